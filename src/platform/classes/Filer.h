#pragma once

#include "platform/classes/Streams.h"
#include "platform/classes/TypeInfo.h"
#include "platform/rtl/Set.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class TCollection;
class TComponent;
class TReader;
class TWriter;

// The kinds of value in the binary component form, one byte each before the value.
enum class TValueType : std::uint8_t {
  vaListEnd,
  vaList,
  vaInt8,
  vaInt16,
  vaInt32,
  vaInt64,
  vaExtended,
  vaSingle,
  vaCurrency,
  vaDate,
  vaIdent,
  vaFalse,
  vaTrue,
  vaNil,
  vaNull,
  vaString,
  vaLString,
  vaWString,
  vaUTF8String,
  vaBinary,
  vaSet,
  vaCollection,
};

enum class TFilerFlag { ffInherited, ffChildPos, ffInline };
using TFilerFlags = TSet<TFilerFlag>;

// Finds a component that is not the root nor one of its own, for references "A.B"; none installed.
inline TComponent* (*FindGlobalComponent)(std::string_view name) = nullptr;

// What writer and reader share: the stream, the root and the defined properties.
class TFiler {
 public:
  explicit TFiler(TStream& stream) : stream_(stream) {}
  TFiler(const TFiler&) = delete;
  TFiler& operator=(const TFiler&) = delete;
  virtual ~TFiler() = default;

  TStream& Stream() const { return stream_; }
  TComponent* Root() const { return root_; }

  // A value an object keeps beside its published properties: WriteData writes it when HasData,
  // ReadData reads what WriteData wrote.
  virtual void DefineProperty(std::string_view name, const std::function<void(TReader&)>& readData,
                              const std::function<void(TWriter&)>& writeData, bool hasData) = 0;

 protected:
  TStream& stream_;
  TComponent* root_ = nullptr;
};

// Writes components in the binary form: the signature, then per component its prefix, class
// name, name, properties, a list end, its children and a list end.
class TWriter : public TFiler {
 public:
  explicit TWriter(TStream& stream);
  // Flushes what is still buffered; a failure there is lost, so writers of their own call
  // FlushBuffer.
  ~TWriter() override;
  void FlushBuffer();

  bool IgnoreChildren = false;

  void WriteRootComponent(TComponent* root);
  void WriteComponent(TComponent* component);
  // Published properties in declaration order, then the defined ones.
  void WriteProperties(TPersistent& instance);
  void DefineProperty(std::string_view name, const std::function<void(TReader&)>& readData,
                      const std::function<void(TWriter&)>& writeData, bool hasData) override;

  void WriteSignature();
  void WritePrefix(TFilerFlags flags, int childPos);
  // A class, component or property name: up to 255 bytes.
  void WriteStr(std::string_view name);
  void WriteValue(TValueType type);
  void WriteListBegin() { WriteValue(TValueType::vaList); }
  void WriteListEnd() { WriteValue(TValueType::vaListEnd); }
  // In the smallest integer type that holds it.
  void WriteInteger(std::int64_t value);
  void WriteBoolean(bool value);
  void WriteFloat(Extended value);
  void WriteSingle(Single value);
  void WriteCurrency(Currency value);
  void WriteDate(TDateTime value);
  // True, False, nil and Null as their own value types.
  void WriteIdent(std::string_view ident);
  void WriteString(std::string_view text);
  void WriteWideString(std::u16string_view text);
  void WriteBinary(std::string_view bytes);
  void WriteSet(const TTypeInfo& setType, std::uint32_t bits);
  void WriteCollection(const TCollection& collection);
  // Empty writes nothing; arrays as lists.
  void WriteVariant(const Variant& value);

 private:
  void WriteProperty(TPersistent& instance, const TPropInfo& prop);
  void WritePropName(std::string_view name) { WriteStr(propPath_ + AnsiString(name)); }
  void WriteReference(const TPropInfo& prop, const TComponent& component);
  void Write(const void* bytes, std::size_t count);
  void WriteLength(std::size_t length);

  AnsiString propPath_; // "ExtOptions." while writing a persistent object's properties
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

// Reads the binary form back. A component read keeps its name when it is the root; children are
// found among the owned components by name and class, or made by their registered class.
// References and event handlers are resolved once everything is read; then every component read
// gets Loaded, in reading order. On an error the components made are freed and none is Loaded.
class TReader : public TFiler {
 public:
  explicit TReader(TStream& stream);
  // Gives the stream back what was read ahead, so it stands after the last value read.
  ~TReader() override;

  TComponent* ReadRootComponent(TComponent* root);
  void DefineProperty(std::string_view name, const std::function<void(TReader&)>& readData,
                      const std::function<void(TWriter&)>& writeData, bool hasData) override;

  void ReadSignature();
  void ReadPrefix(TFilerFlags& flags, int& childPos);
  AnsiString ReadStr();
  // ReadStr, ReadString (narrow strings only) and ReadIdent as views, valid until the next read:
  // long texts are converted without a string per value.
  std::string_view ReadStrView();
  std::string_view ReadNarrowStringView();
  std::string_view ReadIdentView();
  TValueType NextValue() {
    return at_ < end_ ? static_cast<TValueType>(data_[at_]) : NextValueFromStream();
  }
  TValueType ReadValue();
  bool EndOfList() { return NextValue() == TValueType::vaListEnd; }
  void ReadListBegin() { CheckValue(TValueType::vaList); }
  void ReadListEnd() { CheckValue(TValueType::vaListEnd); }
  // Each reads a value of its own type (numbers also from the integer types).
  std::int64_t ReadInteger();
  bool ReadBoolean();
  Extended ReadFloat();
  Single ReadSingle();
  Currency ReadCurrency();
  TDateTime ReadDate();
  // Identifiers with True, False, nil and Null.
  AnsiString ReadIdent();
  // Narrow and wide strings; a wide one goes through the code page (EReadError for a character it
  // lacks).
  AnsiString ReadString();
  // Wide strings, and narrow ones whose bytes stand for the same codes.
  WideString ReadWideString();
  std::string ReadBinary();
  std::vector<AnsiString> ReadSet();
  Variant ReadVariant();
  void SkipValue();

 private:
  struct Fixup {
    TPersistent* instance;
    const TPropInfo* prop;
    AnsiString name;
    AnsiString propPath;
    bool method;
  };

  void ReadComponent(TComponent* parent, TComponent* root);
  void ReadProperty(TPersistent& instance);
  void ReadPropValue(TPersistent& instance, const TPropInfo& prop);
  void ReadCollection(TCollection& collection);
  void ResolveFixups();
  void CheckValue(TValueType expected);
  [[noreturn]] void ValueError(TValueType found);
  std::size_t ReadLength(std::size_t unit);
  template <class T> T ReadRaw();
  AnsiString ReadBytes(std::size_t count) { return AnsiString(ReadBytesView(count)); }
  std::string_view ReadBytesView(std::size_t count);
  void Read(void* bytes, std::size_t count);
  bool Fill();
  TValueType NextValueFromStream();
  std::int64_t Remaining() { return static_cast<std::int64_t>(end_ - at_) + stream_.Remaining(); }

  // A memory stream is read in place; any other stream through the buffer.
  std::unique_ptr<char[]> buffer_;
  const char* data_ = nullptr;
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  AnsiString straddling_; // a view's bytes that lie across the buffer's end
  int depth_ = 0;

  std::vector<TComponent*> read_;
  std::vector<TComponent*> made_;
  std::vector<Fixup> fixups_;
  AnsiString propPath_;      // the dotted name of the property being read
  std::string_view defined_; // the name DefineProperty looks for
  bool definedFound_ = false;
};
