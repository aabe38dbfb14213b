/*
 * Writes a component tree to a stream in a tagged binary form and reads it back. TWriter buffers
 * its output and writes a signature. For each component it then writes the class name, the name,
 * the stored properties, an end mark, the children and a second end mark, and every value starts
 * with a TValueType byte. TReader walks the same layout: it finds or creates each component and
 * sets properties through their type info. Method handlers and component references are queued and
 * resolved against the root only after the whole tree is read, and then Loaded runs for every
 * component read.
 */
#include "platform/classes/Filer.h"

#include "platform/classes/Collection.h"
#include "platform/classes/Component.h"
#include "platform/rtl/TextRoutines.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

// Numbers are copied to and from the stream in machine byte order with memcpy, so the format is
// little-endian only on a little-endian host.
static_assert(std::endian::native == std::endian::little, "the binary form is little-endian");

namespace {

constexpr char kSignature[4] = {'R', 'J', 'S', '1'};
// Prefix bytes run from 0xF0 to 0xFF. The reader takes flags from the low three bits.
constexpr std::uint8_t kPrefixMark = 0xF0; // a prefix byte: the mark with the flags in its low bits
constexpr std::size_t kExtendedBytes = 10; // the 80-bit extended without its padding
constexpr std::size_t kBufferSize = 4096;
// Components, lists and collections nested deeper than this are a damaged stream, not a reason to
// run out of stack.
constexpr int kMaxNesting = 256;

bool Fits(std::int64_t value, std::int64_t min, std::int64_t max) {
  return value >= min && value <= max;
}

[[noreturn]] void WriteError(const AnsiString& what) {
  throw EWriteError(what);
}

// The root, the root's own components and any ownerless component are written by plain name.
// Anything deeper is written as "Owner.Name", which FindReference resolves by the same rules.
AnsiString ReferenceName(const TComponent& component, const TComponent* root) {
  const TComponent* owner = component.Owner();
  if (&component == root || owner == root || !owner)
    return component.Name();
  return owner->Name() + "." + component.Name();
}

// Plain names are the root or one of its components; "A.B" is B of A, where A is the root, one
// of its components or what FindGlobalComponent finds.
TComponent* FindReference(TComponent* root, std::string_view name) {
  const auto byName = [root](std::string_view part) -> TComponent* {
    if (!part.empty() && SameText(root->Name(), part))
      return root;
    return root->FindComponent(part);
  };
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos)
    return byName(name);
  TComponent* base = byName(name.substr(0, dot));
  // A global lookup is tried only for the part before the dot, and only when the root and its
  // components have no match.
  if (!base && FindGlobalComponent)
    base = FindGlobalComponent(name.substr(0, dot));
  return base ? base->FindComponent(name.substr(dot + 1)) : nullptr;
}

} // namespace

// ---- writing ----

TWriter::TWriter(TStream& stream)
    : TFiler(stream), buffer_(std::make_unique<char[]>(kBufferSize)) {}

TWriter::~TWriter() {
  try {
    // A failing stream must not throw out of a destructor, so any error from the last flush is
    // dropped here.
    FlushBuffer();
  } catch (const Exception&) {
  }
}

void TWriter::FlushBuffer() {
  // used_ is reset before the write, so if WriteBuffer throws, the pending bytes are dropped and
  // are not written a second time later.
  const std::size_t pending = std::exchange(used_, 0);
  if (pending > 0)
    stream_.WriteBuffer(buffer_.get(), static_cast<std::int64_t>(pending));
}

void TWriter::Write(const void* bytes, std::size_t count) {
  // Bytes already buffered are flushed first so their order is kept. With used_ 4000 and count
  // 200, the buffer is flushed and the 200 bytes start a new buffer. A count of 5000 is flushed
  // past and written directly.
  if (used_ + count > kBufferSize)
    FlushBuffer();
  if (count >= kBufferSize) {
    stream_.WriteBuffer(bytes, static_cast<std::int64_t>(count));
    return;
  }
  std::memcpy(buffer_.get() + used_, bytes, count);
  used_ += count;
}

void TWriter::WriteRootComponent(TComponent* root) {
  root_ = root;
  WriteSignature();
  WriteComponent(root);
  FlushBuffer();
}

void TWriter::WriteComponent(TComponent* component) {
  // The earlier flag is restored on success and on failure, so a component written while it is
  // already being written keeps csWriting.
  const bool wasWriting = component->ComponentState().Contains(TComponentStateFlag::csWriting);
  component->SetState(TComponentStateFlag::csWriting, true);
  try {
    WriteStr(component->ClassName());
    WriteStr(component->Name());
    WriteProperties(*component);
    WriteListEnd();
    // The first end mark closes the property list and the second closes the child list. Both are
    // written even when children are skipped, so the reader sees the same layout either way.
    if (!IgnoreChildren)
      component->GetChildren([this](TComponent* child) { WriteComponent(child); }, root_);
    WriteListEnd();
  } catch (...) {
    component->SetState(TComponentStateFlag::csWriting, wasWriting);
    throw;
  }
  component->SetState(TComponentStateFlag::csWriting, wasWriting);
}

void TWriter::WriteProperties(TPersistent& instance) {
  for (const TPropInfo* prop : instance.ClassInfo().Properties())
    WriteProperty(instance, *prop);
  instance.DefineProperties(*this);
}

void TWriter::DefineProperty(std::string_view name, const std::function<void(TReader&)>&,
                             const std::function<void(TWriter&)>& writeData, bool hasData) {
  if (!hasData || !writeData)
    return;
  WritePropName(name);
  writeData(*this);
}

void TWriter::WriteProperty(TPersistent& instance, const TPropInfo& prop) {
  const TTypeInfo& type = *prop.Type;
  if (type.Kind == TTypeKind::Interface || !prop.IsStored(instance))
    return;
  // Read-only properties of class type still go through, because their object's contents (a
  // collection, a nested persistent or a reference) can be written even though the pointer itself
  // cannot be set.
  if (!prop.IsWritable() && type.Kind != TTypeKind::Class)
    return;
  const TPropValue value = GetPropRaw(instance, prop);
  // An ordinal equal to its declared default is left out, so on reading it keeps the value its
  // constructor gave it.
  if (type.IsOrdinal() && prop.Default && std::get<std::int64_t>(value) == *prop.Default)
    return;
  switch (type.Kind) {
  case TTypeKind::Integer:
  case TTypeKind::Int64:
    WritePropName(prop.Name);
    WriteInteger(std::get<std::int64_t>(value));
    break;
  case TTypeKind::Char:
    WritePropName(prop.Name);
    WriteString(AnsiString(1, static_cast<char>(std::get<std::int64_t>(value))));
    break;
  case TTypeKind::WChar:
    WritePropName(prop.Name);
    WriteWideString(WideString(1, static_cast<char16_t>(std::get<std::int64_t>(value))));
    break;
  case TTypeKind::Enumeration:
    WritePropName(prop.Name);
    if (&type == &BooleanType())
      WriteBoolean(std::get<std::int64_t>(value) != 0);
    else
      WriteIdent(GetEnumName(type, std::get<std::int64_t>(value)));
    break;
  case TTypeKind::Set:
    WritePropName(prop.Name);
    WriteSet(type, static_cast<std::uint32_t>(std::get<std::int64_t>(value)));
    break;
  case TTypeKind::Float: {
    const Extended number = std::get<Extended>(value);
    // Zero is never written, so after reading such a property keeps whatever the constructor set.
    if (number == 0)
      return;
    WritePropName(prop.Name);
    if (type.IsDateTime())
      WriteDate(static_cast<TDateTime>(number));
    else if (type.FloatType == TFloatType::Single)
      WriteSingle(static_cast<Single>(number));
    else if (type.FloatType == TFloatType::Currency)
      WriteCurrency(Currency::FromExtended(number));
    else
      WriteFloat(number);
    break;
  }
  case TTypeKind::LString:
    if (!std::get<AnsiString>(value).empty()) {
      WritePropName(prop.Name);
      WriteString(std::get<AnsiString>(value));
    }
    break;
  case TTypeKind::WString:
    if (!std::get<WideString>(value).empty()) {
      WritePropName(prop.Name);
      WriteWideString(std::get<WideString>(value));
    }
    break;
  case TTypeKind::Variant:
    if (!std::get<Variant>(value).IsEmpty()) {
      WritePropName(prop.Name);
      WriteVariant(std::get<Variant>(value));
    }
    break;
  case TTypeKind::Method: {
    // Only a handler the reader can find again: a published method of the root.
    const TMethod& method = std::get<TMethod>(value);
    // The handler is written only when it is bound to the root and the root's class info can name
    // its code. Any other handler is left out without notice.
    const TMethodInfo* published = method.Assigned() && root_ && method.Data == root_
                                       ? root_->ClassInfo().FindMethod(method.Code)
                                       : nullptr;
    if (published) {
      WritePropName(prop.Name);
      WriteIdent(published->Name);
    }
    break;
  }
  case TTypeKind::Class: {
    TObject* object = std::get<TObject*>(value);
    if (const auto* component = dynamic_cast<const TComponent*>(object)) {
      if (prop.IsWritable())
        WriteReference(prop, *component);
    } else if (const auto* collection = dynamic_cast<const TCollection*>(object)) {
      WritePropName(prop.Name);
      WriteCollection(*collection);
    } else if (auto* persistent = dynamic_cast<TPersistent*>(object)) {
      // The nested object's properties are written under the path extended by "Name.", which
      // ReadProperty later splits on the dots. The outer path is restored whether or not writing
      // succeeds.
      const AnsiString outer = propPath_;
      propPath_ += AnsiString(prop.Name) + ".";
      try {
        WriteProperties(*persistent);
      } catch (...) {
        propPath_ = outer;
        throw;
      }
      propPath_ = outer;
    }
    break;
  }
  default:
    break;
  }
}

void TWriter::WriteReference(const TPropInfo& prop, const TComponent& component) {
  const AnsiString name = ReferenceName(component, root_);
  if (name.empty())
    return; // a nameless component cannot be found again
  WritePropName(prop.Name);
  WriteIdent(name);
}

void TWriter::WriteSignature() {
  Write(kSignature, sizeof kSignature);
}

void TWriter::WritePrefix(TFilerFlags flags, int childPos) {
  if (flags.Empty())
    return;
  // The flags sit in the low bits of the mark byte. The child position follows only when
  // ffChildPos is among them.
  const auto prefix = static_cast<std::uint8_t>(kPrefixMark | flags.Bits());
  Write(&prefix, 1);
  if (flags.Contains(TFilerFlag::ffChildPos))
    WriteInteger(childPos);
}

void TWriter::WriteStr(std::string_view name) {
  // A length from the prefix mark up would read as a prefix.
  if (name.size() >= kPrefixMark)
    WriteError("Nazwa \""_a + AnsiString(name.substr(0, 32)) + "...\" jest za długa."_a);
  const auto length = static_cast<std::uint8_t>(name.size());
  Write(&length, 1);
  Write(name.data(), name.size());
}

void TWriter::WriteValue(TValueType type) {
  Write(&type, 1);
}

// The length is written as four little-endian bytes, so anything above 4294967295 is refused
// rather than cut down.
void TWriter::WriteLength(std::size_t length) {
  if (length > std::numeric_limits<std::uint32_t>::max())
    WriteError("Wartość jest za długa do zapisu."_a);
  const auto count = static_cast<std::uint32_t>(length);
  Write(&count, sizeof count);
}

void TWriter::WriteInteger(std::int64_t value) {
  // The narrowest type that holds the value is used. For 200, int8 fails at 127, so the output is
  // vaInt16 followed by two bytes. For -5 it is vaInt8 and one byte.
  if (Fits(value, INT8_MIN, INT8_MAX)) {
    WriteValue(TValueType::vaInt8);
    const auto v = static_cast<std::int8_t>(value);
    Write(&v, sizeof v);
  } else if (Fits(value, INT16_MIN, INT16_MAX)) {
    WriteValue(TValueType::vaInt16);
    const auto v = static_cast<std::int16_t>(value);
    Write(&v, sizeof v);
  } else if (Fits(value, INT32_MIN, INT32_MAX)) {
    WriteValue(TValueType::vaInt32);
    const auto v = static_cast<std::int32_t>(value);
    Write(&v, sizeof v);
  } else {
    WriteValue(TValueType::vaInt64);
    Write(&value, sizeof value);
  }
}

void TWriter::WriteBoolean(bool value) {
  WriteValue(value ? TValueType::vaTrue : TValueType::vaFalse);
}

void TWriter::WriteFloat(Extended value) {
  WriteValue(TValueType::vaExtended);
  Write(&value, kExtendedBytes);
}

void TWriter::WriteSingle(Single value) {
  WriteValue(TValueType::vaSingle);
  Write(&value, sizeof value);
}

void TWriter::WriteCurrency(Currency value) {
  WriteValue(TValueType::vaCurrency);
  Write(&value.Raw, sizeof value.Raw);
}

void TWriter::WriteDate(TDateTime value) {
  WriteValue(TValueType::vaDate);
  Write(&value, sizeof value);
}

void TWriter::WriteIdent(std::string_view ident) {
  // Names matching these four words, ignoring letter case, become single value bytes.
  // ReadIdentView turns them back into their canonical spelling.
  if (SameText(ident, "False"))
    WriteValue(TValueType::vaFalse);
  else if (SameText(ident, "True"))
    WriteValue(TValueType::vaTrue);
  else if (SameText(ident, "nil"))
    WriteValue(TValueType::vaNil);
  else if (SameText(ident, "Null"))
    WriteValue(TValueType::vaNull);
  else {
    WriteValue(TValueType::vaIdent);
    WriteStr(ident);
  }
}

void TWriter::WriteString(std::string_view text) {
  // Up to 255 bytes the string takes vaString with a one-byte length. Longer text takes vaLString
  // with a four-byte length.
  if (text.size() <= 255) {
    WriteValue(TValueType::vaString);
    const auto length = static_cast<std::uint8_t>(text.size());
    Write(&length, 1);
  } else {
    WriteValue(TValueType::vaLString);
    WriteLength(text.size());
  }
  Write(text.data(), text.size());
}

void TWriter::WriteWideString(std::u16string_view text) {
  WriteValue(TValueType::vaWString);
  WriteLength(text.size());
  Write(text.data(), text.size() * sizeof(char16_t));
}

void TWriter::WriteBinary(std::string_view bytes) {
  WriteValue(TValueType::vaBinary);
  WriteLength(bytes.size());
  Write(bytes.data(), bytes.size());
}

void TWriter::WriteSet(const TTypeInfo& setType, std::uint32_t bits) {
  WriteValue(TValueType::vaSet);
  const auto names = setType.ElementType->EnumNames;
  // The element names of the set bits are written in order, and an empty name ends the list. For
  // bits 0b101 the output is names[0], names[2] and then "". Elements past 31 cannot be written.
  for (std::size_t i = 0; i < names.size() && i < 32; ++i)
    if (bits & (std::uint32_t{1} << i))
      WriteStr(names[i]);
  WriteStr("");
}

void TWriter::WriteCollection(const TCollection& collection) {
  WriteValue(TValueType::vaCollection);
  const AnsiString outer = propPath_;
  // Item property names are relative to the item, so the outer path is cleared while the items are
  // written and restored afterwards.
  propPath_.clear();
  try {
    for (int i = 0; i < collection.Count(); ++i) {
      WriteListBegin();
      WriteProperties(*collection.Items(i));
      WriteListEnd();
    }
  } catch (...) {
    propPath_ = outer;
    throw;
  }
  propPath_ = outer;
  WriteListEnd();
}

void TWriter::WriteVariant(const Variant& value) {
  switch (value.VarType()) {
  case TVarType::Empty:
    return;
  case TVarType::Null:
    WriteValue(TValueType::vaNull);
    return;
  case TVarType::Boolean:
    WriteBoolean(value.AsBoolean());
    return;
  case TVarType::UInt64:
    // A value above INT64_MAX cannot go through WriteInteger, so it is written as an extended
    // float instead.
    if (value.AsUInt64() > static_cast<std::uint64_t>(INT64_MAX))
      WriteFloat(static_cast<Extended>(value.AsUInt64()));
    else
      WriteInteger(value.AsInt64());
    return;
  case TVarType::Single:
    WriteSingle(static_cast<Single>(value.AsExtended()));
    return;
  case TVarType::Double:
    WriteFloat(value.AsExtended());
    return;
  case TVarType::Currency:
    WriteCurrency(value.AsCurrency());
    return;
  case TVarType::Date:
    WriteDate(value.AsDateTime());
    return;
  case TVarType::String:
    WriteString(value.AsString());
    return;
  case TVarType::WideString:
    WriteWideString(value.AsWideString());
    return;
  // An array becomes a list of its elements, and each element is written by the same rules. The
  // reader turns such a list back into an array.
  case TVarType::Array:
    WriteListBegin();
    for (int i = 0; i < value.Count(); ++i)
      WriteVariant(value[i]);
    WriteListEnd();
    return;
  default:
    WriteInteger(value.AsInt64());
  }
}

// ---- reading ----

namespace {

// The index is the numeric value of the TValueType. Values outside the table get a placeholder.
AnsiString ValueTypeName(TValueType type) {
  static constexpr std::string_view kNames[] = {
      "koniec listy", "lista", "liczba", "liczba",       "liczba", "liczba",  "liczba", "liczba",
      "kwota",        "data",  "nazwa",  "False",        "True",   "nil",     "Null",   "tekst",
      "tekst",        "tekst", "tekst",  "dane binarne", "zbiór",  "kolekcja"};
  const auto index = static_cast<std::size_t>(type);
  return index < std::size(kNames) ? AnsiString(kNames[index]) : "?";
}

// A read error that already names its property and class.
class EPropertyReadError : public EReadError {
 public:
  // A read error built this way names the property path and the instance's class. ReadProperty and
  // ResolveFixups pass it on unchanged, so the message is never wrapped twice.
  EPropertyReadError(std::string_view path, const TPersistent& instance, const AnsiString& why)
      : EReadError("Błąd odczytu właściwości "_a + AnsiString(path) + " klasy " +
                   instance.ClassName() + ": " + why) {}
};

// One level deeper for as long as it lives.
class TNesting {
 public:
  // The counter is lowered again before throwing, because a constructor that throws gets no
  // destructor call.
  explicit TNesting(int& depth) : depth_(depth) {
    if (++depth_ > kMaxNesting) {
      --depth_;
      throw EReadError("Strumień jest zagnieżdżony zbyt głęboko."_a);
    }
  }
  ~TNesting() { --depth_; }
  TNesting(const TNesting&) = delete;
  TNesting& operator=(const TNesting&) = delete;

 private:
  int& depth_;
};

bool IsInteger(TValueType type) {
  return type >= TValueType::vaInt8 && type <= TValueType::vaInt64;
}

} // namespace

TReader::TReader(TStream& stream) : TFiler(stream) {
  // A memory stream is read in place: data_ points at its bytes from the current position, and the
  // stream is moved to its end. The destructor seeks back over whatever was not consumed.
  if (const auto* memory = dynamic_cast<const TMemoryStream*>(&stream)) {
    const std::string_view bytes = memory->Bytes();
    const auto position = static_cast<std::size_t>(std::max<std::int64_t>(stream.Position(), 0));
    if (position < bytes.size()) {
      data_ = bytes.data() + position;
      end_ = bytes.size() - position;
      stream.SetPosition(static_cast<std::int64_t>(bytes.size()));
    }
  }
}

TReader::~TReader() {
  // This leaves the stream just after the last byte actually used, whether the data came from a
  // memory stream or from a buffer read ahead.
  if (end_ > at_)
    stream_.Seek(-static_cast<std::int64_t>(end_ - at_), TSeekOrigin::soCurrent);
}

bool TReader::Fill() {
  if (!buffer_)
    buffer_ = std::make_unique<char[]>(kBufferSize);
  data_ = buffer_.get();
  at_ = 0;
  // After this, data_ points into the reader's own buffer, so views returned earlier from the
  // memory stream's bytes are not affected.
  end_ = static_cast<std::size_t>(stream_.Read(buffer_.get(), kBufferSize));
  return end_ > 0;
}

void TReader::Read(void* bytes, std::size_t count) {
  auto* out = static_cast<char*>(bytes);
  while (count > 0) {
    if (at_ == end_) {
      // A request of a whole buffer or more, met with an empty buffer, is read straight into the
      // caller's memory.
      if (count >= kBufferSize) {
        stream_.ReadBuffer(out, static_cast<std::int64_t>(count));
        return;
      }
      if (!Fill())
        throw EReadError("Błąd odczytu strumienia: za mało danych."_a);
    }
    const std::size_t part = std::min(count, end_ - at_);
    std::memcpy(out, data_ + at_, part);
    at_ += part;
    out += part;
    count -= part;
  }
}

TComponent* TReader::ReadRootComponent(TComponent* root) {
  root_ = root;
  try {
    ReadSignature();
    ReadComponent(nullptr, root);
    ResolveFixups();
  } catch (...) {
    // Every component touched loses csReading and csLoading. Only the ones this reader created are
    // freed, so the root the caller gave and components found by name survive.
    for (TComponent* component : read_) {
      component->SetState(TComponentStateFlag::csReading, false);
      component->SetState(TComponentStateFlag::csLoading, false);
    }
    // Later ones may be owned by earlier ones: free them first.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
      delete *it;
    read_.clear();
    made_.clear();
    fixups_.clear();
    throw;
  }
  for (TComponent* component : read_)
    component->SetState(TComponentStateFlag::csReading, false);
  // read_ is moved out first, so the reader's lists are already empty while the Loaded hooks run.
  // Loaded then runs in read order, root first.
  const std::vector<TComponent*> loaded = std::move(read_);
  read_.clear();
  made_.clear();
  for (TComponent* component : loaded)
    component->Loaded();
  return root;
}

void TReader::ReadComponent(TComponent* parent, TComponent* root) {
  const TNesting nesting(depth_);
  TFilerFlags flags;
  int childPos = 0;
  ReadPrefix(flags, childPos);
  const AnsiString className = ReadStr();
  const AnsiString name = ReadStr();
  TComponent* component = root;
  if (!component) {
    // A component the parent already has, for example one made by its constructor, is reused by
    // name. It must have the class the stream names, ignoring letter case. An empty name never
    // matches, so a new component is made.
    component = parent->FindComponent(name);
    if (component && !SameText(component->ClassName(), className))
      throw EReadError("Komponent "_a + name + " jest klasy " + component->ClassName() +
                       ", a nie " + className + ".");
  }
  if (!component) {
    const TClassInfo* info = FindClass(className);
    if (!info || !info->Create)
      throw EReadError("Nie znaleziono klasy "_a + className + ".");
    // The parent becomes the new component's owner through the factory.
    TObject* made = info->Create(parent);
    component = dynamic_cast<TComponent*>(made);
    if (!component) {
      delete made;
      throw EReadError("Klasa "_a + className + " nie jest komponentem.");
    }
    // The component is recorded before SetName, so if the name is rejected the failure cleanup
    // still frees it.
    made_.push_back(component);
    try {
      component->SetName(name);
    } catch (const Exception& e) {
      throw EReadError(e.Message());
    }
  }
  component->Loading();
  component->SetState(TComponentStateFlag::csReading, true);
  read_.push_back(component);
  while (!EndOfList())
    ReadProperty(*component);
  ReadListEnd();
  while (!EndOfList())
    ReadComponent(component, nullptr);
  ReadListEnd();
}

void TReader::ReadProperty(TPersistent& instance) {
  propPath_ = ReadStr();
  const auto fail = [&](const AnsiString& why) -> void {
    throw EPropertyReadError(propPath_, instance, why);
  };
  try {
    // "ExtOptions.Editing": through the persistent objects the dotted parts name.
    TPersistent* target = &instance;
    std::string_view rest = propPath_;
    // Each dotted part must be a class-typed property whose object is a TPersistent. The last part
    // is looked up on the object reached. For "ExtOptions.Editing", ExtOptions is followed and
    // Editing is read on its object.
    for (std::size_t dot; (dot = rest.find('.')) != std::string_view::npos;
         rest.remove_prefix(dot + 1)) {
      const TPropInfo* prop = target->ClassInfo().FindProperty(rest.substr(0, dot));
      if (!prop || prop->Type->Kind != TTypeKind::Class)
        fail("nie ma takiej właściwości."_a);
      target = dynamic_cast<TPersistent*>(std::get<TObject*>(GetPropRaw(*target, *prop)));
      if (!target)
        fail("nie ma takiej właściwości."_a);
    }
    if (const TPropInfo* prop = target->ClassInfo().FindProperty(rest)) {
      ReadPropValue(*target, *prop);
      return;
    }
    // When no published property matches, DefineProperties is asked. DefineProperty reads the
    // value only for the name matching defined_, and definedFound_ records whether one did.
    defined_ = rest;
    definedFound_ = false;
    target->DefineProperties(*this);
    defined_ = {};
    if (!definedFound_)
      fail("nie ma takiej właściwości."_a);
  } catch (const EPropertyReadError&) {
    throw;
  } catch (const Exception& e) {
    fail(e.Message());
  }
}

void TReader::DefineProperty(std::string_view name, const std::function<void(TReader&)>& readData,
                             const std::function<void(TWriter&)>&, bool) {
  // Only the first matching definition reads, so a name defined twice consumes its value once.
  if (definedFound_ || defined_.empty() || !SameText(name, defined_) || !readData)
    return;
  definedFound_ = true;
  readData(*this);
}

void TReader::ReadPropValue(TPersistent& instance, const TPropInfo& prop) {
  const TTypeInfo& type = *prop.Type;
  if (!prop.IsWritable() && type.Kind != TTypeKind::Class)
    throw EPropertyError("właściwość jest tylko do odczytu."_a);
  // Every ordinal, including a character code or an enum value, is checked against the type's
  // MinValue..MaxValue before it is set.
  const auto ordinal = [&](std::int64_t value) {
    if (value < type.MinValue || value > type.MaxValue)
      throw EPropertyError("wartość "_a + std::to_string(value) + " jest poza zakresem.");
    SetPropRaw(instance, prop, value);
  };
  switch (type.Kind) {
  case TTypeKind::Integer:
  case TTypeKind::Int64:
    ordinal(ReadInteger());
    return;
  case TTypeKind::Char: {
    const AnsiString text = ReadString();
    if (text.size() != 1)
      throw EPropertyError("oczekiwano jednego znaku."_a);
    ordinal(static_cast<unsigned char>(text[0]));
    return;
  }
  case TTypeKind::WChar: {
    const WideString text = ReadWideString();
    if (text.size() != 1)
      throw EPropertyError("oczekiwano jednego znaku."_a);
    ordinal(text[0]);
    return;
  }
  case TTypeKind::Enumeration: {
    // An enumeration may be stored either as its number or as its identifier.
    if (IsInteger(NextValue())) {
      ordinal(ReadInteger());
      return;
    }
    const AnsiString name = ReadIdent();
    const int value = GetEnumValue(type, name);
    if (value < 0)
      throw EPropertyError("nieznana wartość "_a + name + ".");
    ordinal(value);
    return;
  }
  case TTypeKind::Set: {
    std::uint32_t bits = 0;
    for (const AnsiString& name : ReadSet()) {
      const int value = GetEnumValue(*type.ElementType, name);
      // The set is held in 32 bits, so an element whose value is above 31 is refused along with
      // unknown names.
      if (value < 0 || value > 31)
        throw EPropertyError("nieznany element zbioru "_a + name + ".");
      bits |= std::uint32_t{1} << value;
    }
    SetPropRaw(instance, prop, static_cast<std::int64_t>(bits));
    return;
  }
  case TTypeKind::Float:
    SetPropRaw(instance, prop, ReadFloat());
    return;
  case TTypeKind::LString:
    SetPropRaw(instance, prop, ReadString());
    return;
  case TTypeKind::WString:
    SetPropRaw(instance, prop, ReadWideString());
    return;
  case TTypeKind::Variant:
    SetPropRaw(instance, prop, ReadVariant());
    return;
  case TTypeKind::Method:
    if (NextValue() == TValueType::vaNil) {
      ReadValue();
      SetPropRaw(instance, prop, TMethod{});
    } else {
      // A handler name is not resolved here. It is queued with the current path and looked up in
      // the root's class after the whole stream is read.
      fixups_.push_back({&instance, &prop, ReadIdent(), propPath_, true});
    }
    return;
  case TTypeKind::Class:
    switch (NextValue()) {
    case TValueType::vaCollection:
      // A collection is filled in place through the object the property already holds.
      if (auto* collection =
              dynamic_cast<TCollection*>(std::get<TObject*>(GetPropRaw(instance, prop)))) {
        ReadCollection(*collection);
        return;
      }
      break;
    case TValueType::vaNil:
      ReadValue();
      SetPropRaw(instance, prop, static_cast<TObject*>(nullptr));
      return;
    case TValueType::vaIdent:
    case TValueType::vaString:
      if (!prop.IsWritable())
        throw EPropertyError("właściwość jest tylko do odczytu."_a);
      // A reference is queued by name, because the component it names may appear later in the
      // stream.
      fixups_.push_back({&instance, &prop,
                         NextValue() == TValueType::vaIdent ? ReadIdent() : ReadString(), propPath_,
                         false});
      return;
    default:
      break;
    }
    ValueError(ReadValue());
  default:
    ValueError(ReadValue());
  }
}

void TReader::ReadCollection(TCollection& collection) {
  const TNesting nesting(depth_);
  CheckValue(TValueType::vaCollection);
  const AnsiString path = propPath_;
  // The collection is cleared and rebuilt within one update bracket. The bracket is closed on
  // failure too, so the update count stays balanced.
  collection.BeginUpdate();
  try {
    collection.Clear();
    while (!EndOfList()) {
      // An item may start with its position. The number is read and dropped, and items are
      // appended in stream order.
      if (IsInteger(NextValue()))
        ReadInteger(); // the item's place; items come in order
      ReadListBegin();
      TCollectionItem* item = collection.Add();
      while (!EndOfList())
        ReadProperty(*item);
      ReadListEnd();
    }
    ReadListEnd();
  } catch (...) {
    collection.EndUpdate();
    throw;
  }
  collection.EndUpdate();
  // ReadProperty replaced the path for each item property, so the path of the property that holds
  // the collection is put back.
  propPath_ = path;
}

void TReader::ResolveFixups() {
  for (const Fixup& fixup : fixups_) {
    const auto fail = [&](const AnsiString& why) {
      throw EPropertyReadError(fixup.propPath, *fixup.instance, why);
    };
    try {
      if (fixup.method) {
        const TMethodInfo* method = root_->ClassInfo().FindMethod(fixup.name);
        if (!method)
          fail("nie ma metody "_a + fixup.name + " w klasie " + root_->ClassName() + ".");
        SetPropRaw(*fixup.instance, *fixup.prop, TMethod{root_, method->Code});
      } else if (TComponent* component = FindReference(root_, fixup.name)) {
        SetPropRaw(*fixup.instance, *fixup.prop, static_cast<TObject*>(component));
      }
    } catch (const EPropertyReadError&) {
      throw;
    } catch (const Exception& e) {
      fail(e.Message());
    }
  }
  fixups_.clear();
}

void TReader::ReadSignature() {
  char signature[sizeof kSignature];
  // The length is checked first, so a stream shorter than four bytes gets the same format error as
  // a wrong signature instead of a short-read error.
  if (Remaining() < static_cast<std::int64_t>(sizeof signature) ||
      (Read(signature, sizeof signature), std::memcmp(signature, kSignature, sizeof signature)) !=
          0)
    throw EReadError("Niepoprawny format strumienia komponentu."_a);
}

void TReader::ReadPrefix(TFilerFlags& flags, int& childPos) {
  flags = {};
  childPos = 0;
  const auto first = static_cast<std::uint8_t>(NextValue());
  // Any first byte whose top four bits are not all set is the class name's length byte and stays
  // unread.
  if ((first & kPrefixMark) != kPrefixMark)
    return;
  ReadRaw<std::uint8_t>();
  flags = TFilerFlags::FromBits(first & 0x07);
  if (flags.Contains(TFilerFlag::ffChildPos)) {
    const std::int64_t position = ReadInteger();
    if (!Fits(position, INT32_MIN, INT32_MAX))
      throw EReadError("Niepoprawna pozycja komponentu."_a);
    childPos = static_cast<int>(position);
  }
}

template <class T> T TReader::ReadRaw() {
  T value;
  // The fast path copies straight from the buffer. A value split across the buffer's end goes
  // through Read, which refills the buffer.
  if (end_ - at_ >= sizeof value) {
    std::memcpy(&value, data_ + at_, sizeof value);
    at_ += sizeof value;
  } else {
    Read(&value, sizeof value);
  }
  return value;
}

std::string_view TReader::ReadBytesView(std::size_t count) {
  // The returned view points into the current buffer or into straddling_. It is valid only until
  // the next read refills the buffer or reuses straddling_.
  if (end_ - at_ >= count) {
    at_ += count;
    return {data_ + at_ - count, count};
  }
  straddling_.resize(count);
  Read(straddling_.data(), count);
  return straddling_;
}

std::size_t TReader::ReadLength(std::size_t unit) {
  const auto length = ReadRaw<std::uint32_t>();
  // A length beyond the stream is a damaged stream, not a reason to allocate.
  if (static_cast<std::int64_t>(length) * static_cast<std::int64_t>(unit) > Remaining())
    throw EReadError("Błąd odczytu strumienia: za mało danych."_a);
  return length;
}

AnsiString TReader::ReadStr() {
  return AnsiString(ReadStrView());
}

std::string_view TReader::ReadStrView() {
  return ReadBytesView(ReadRaw<std::uint8_t>());
}

std::string_view TReader::ReadNarrowStringView() {
  switch (const TValueType type = ReadValue()) {
  case TValueType::vaString:
    return ReadBytesView(ReadRaw<std::uint8_t>());
  case TValueType::vaLString:
    return ReadBytesView(ReadLength(1));
  default:
    ValueError(type);
  }
}

TValueType TReader::NextValueFromStream() {
  // The buffer is refilled and its first byte is returned without consuming it.
  if (!Fill())
    throw EReadError("Błąd odczytu strumienia: za mało danych."_a);
  return static_cast<TValueType>(data_[at_]);
}

TValueType TReader::ReadValue() {
  return static_cast<TValueType>(ReadRaw<std::uint8_t>());
}

void TReader::CheckValue(TValueType expected) {
  const TValueType found = ReadValue();
  if (found != expected)
    ValueError(found);
}

void TReader::ValueError(TValueType found) {
  throw EReadError("Niepoprawna wartość w strumieniu: "_a + ValueTypeName(found) + ".");
}

std::int64_t TReader::ReadInteger() {
  const TValueType type = ReadValue();
  switch (type) {
  case TValueType::vaInt8:
    return ReadRaw<std::int8_t>();
  case TValueType::vaInt16:
    return ReadRaw<std::int16_t>();
  case TValueType::vaInt32:
    return ReadRaw<std::int32_t>();
  case TValueType::vaInt64:
    return ReadRaw<std::int64_t>();
  default:
    ValueError(type);
  }
}

bool TReader::ReadBoolean() {
  const TValueType type = ReadValue();
  if (type != TValueType::vaFalse && type != TValueType::vaTrue)
    ValueError(type);
  return type == TValueType::vaTrue;
}

Extended TReader::ReadFloat() {
  const TValueType type = NextValue();
  // An integer is accepted wherever a float is expected and converted to Extended.
  if (IsInteger(type))
    return static_cast<Extended>(ReadInteger());
  switch (ReadValue()) {
  case TValueType::vaExtended: {
    Extended value = 0;
    // Only the ten stored bytes are read. The initial zero keeps any padding bytes of Extended
    // defined.
    Read(&value, kExtendedBytes);
    return value;
  }
  case TValueType::vaSingle:
    return ReadRaw<Single>();
  case TValueType::vaCurrency:
    return Currency::FromRaw(ReadRaw<std::int64_t>()).ToExtended();
  case TValueType::vaDate:
    return ReadRaw<double>();
  default:
    ValueError(type);
  }
}

Single TReader::ReadSingle() {
  CheckValue(TValueType::vaSingle);
  return ReadRaw<Single>();
}

Currency TReader::ReadCurrency() {
  CheckValue(TValueType::vaCurrency);
  return Currency::FromRaw(ReadRaw<std::int64_t>());
}

TDateTime TReader::ReadDate() {
  CheckValue(TValueType::vaDate);
  return ReadRaw<double>();
}

AnsiString TReader::ReadIdent() {
  return AnsiString(ReadIdentView());
}

std::string_view TReader::ReadIdentView() {
  const TValueType type = ReadValue();
  switch (type) {
  case TValueType::vaIdent:
    return ReadStrView();
  case TValueType::vaFalse:
    return "False";
  case TValueType::vaTrue:
    return "True";
  case TValueType::vaNil:
    return "nil";
  case TValueType::vaNull:
    return "Null";
  default:
    ValueError(type);
  }
}

AnsiString TReader::ReadString() {
  const TValueType type = NextValue();
  switch (type) {
  case TValueType::vaString:
  case TValueType::vaLString:
    return AnsiString(ReadNarrowStringView());
  case TValueType::vaWString:
  case TValueType::vaUTF8String:
    try {
      return WideToAnsi(ReadWideString());
    } catch (const EEncodingError& e) {
      throw EReadError(e.Message());
    }
  default:
    ValueError(ReadValue());
  }
}

WideString TReader::ReadWideString() {
  const TValueType type = ReadValue();
  switch (type) {
  case TValueType::vaString:
  case TValueType::vaLString: {
    // Each byte stands for the code equal to it.
    const std::size_t length =
        type == TValueType::vaString ? ReadRaw<std::uint8_t>() : ReadLength(1);
    const AnsiString bytes = ReadBytes(length);
    WideString wide(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
      wide[i] = static_cast<unsigned char>(bytes[i]);
    return wide;
  }
  case TValueType::vaWString: {
    WideString text(ReadLength(sizeof(char16_t)), u'\0');
    Read(text.data(), text.size() * sizeof(char16_t));
    return text;
  }
  case TValueType::vaUTF8String: {
    const AnsiString bytes = ReadBytes(ReadLength(1));
    WideString text;
    for (std::size_t at = 0; at < bytes.size();) {
      const utf8::Decoded decoded = utf8::Decode(bytes, at);
      if (decoded.length == 0)
        throw EReadError("Niepoprawny tekst UTF-8 w strumieniu."_a);
      // A code point above 0xFFFF becomes a UTF-16 surrogate pair. For 0x1F600, 0xD7C0 + 0x7D
      // gives 0xD83D and 0xDC00 + 0x200 gives 0xDE00.
      if (decoded.codePoint > 0xFFFF) {
        text += static_cast<char16_t>(0xD7C0 + (decoded.codePoint >> 10));
        text += static_cast<char16_t>(0xDC00 + (decoded.codePoint & 0x3FF));
      } else {
        text += static_cast<char16_t>(decoded.codePoint);
      }
      at += decoded.length;
    }
    return text;
  }
  default:
    ValueError(type);
  }
}

std::string TReader::ReadBinary() {
  CheckValue(TValueType::vaBinary);
  return ReadBytes(ReadLength(1));
}

std::vector<AnsiString> TReader::ReadSet() {
  CheckValue(TValueType::vaSet);
  std::vector<AnsiString> names;
  // Names are read until the empty name that WriteSet puts at the end.
  for (AnsiString name = ReadStr(); !name.empty(); name = ReadStr())
    names.push_back(std::move(name));
  return names;
}

Variant TReader::ReadVariant() {
  const TValueType type = NextValue();
  switch (type) {
  case TValueType::vaNull:
    ReadValue();
    return Variant::Null();
  case TValueType::vaFalse:
  case TValueType::vaTrue:
    return ReadBoolean();
  case TValueType::vaInt8:
    // Each integer width is narrowed back to its own C++ type, so the Variant is built from the
    // type the stream recorded.
    return static_cast<std::int8_t>(ReadInteger());
  case TValueType::vaInt16:
    return static_cast<std::int16_t>(ReadInteger());
  case TValueType::vaInt32:
    return static_cast<std::int32_t>(ReadInteger());
  case TValueType::vaInt64:
    return static_cast<long long>(ReadInteger());
  case TValueType::vaExtended:
    return static_cast<double>(ReadFloat());
  case TValueType::vaSingle:
    return ReadSingle();
  case TValueType::vaCurrency:
    return ReadCurrency();
  case TValueType::vaDate:
    return Variant::FromDate(ReadDate());
  case TValueType::vaString:
  case TValueType::vaLString:
    return ReadString();
  case TValueType::vaWString:
  case TValueType::vaUTF8String:
    return ReadWideString();
  case TValueType::vaList: {
    // A nested list counts as one level deeper, so a deeply nested variant ends in a read error
    // rather than running out of stack.
    const TNesting nesting(depth_);
    ReadValue();
    std::vector<Variant> items;
    while (!EndOfList())
      items.push_back(ReadVariant());
    ReadListEnd();
    return Variant::Array(std::move(items));
  }
  default:
    ValueError(ReadValue());
  }
}

void TReader::SkipValue() {
  // A value is consumed without being stored, for example the value of a property being skipped.
  // Lists and collections are walked recursively under the same depth limit, and any other kind is
  // read through ReadVariant and dropped.
  const TNesting nesting(depth_);
  switch (NextValue()) {
  case TValueType::vaList:
    ReadValue();
    while (!EndOfList())
      SkipValue();
    ReadListEnd();
    return;
  case TValueType::vaIdent:
  case TValueType::vaFalse:
  case TValueType::vaTrue:
  case TValueType::vaNil:
    ReadIdent();
    return;
  case TValueType::vaBinary:
    ReadBinary();
    return;
  case TValueType::vaSet:
    ReadSet();
    return;
  case TValueType::vaCollection:
    ReadValue();
    while (!EndOfList()) {
      if (IsInteger(NextValue()))
        ReadInteger();
      ReadListBegin();
      while (!EndOfList()) {
        ReadStr();
        SkipValue();
      }
      ReadListEnd();
    }
    ReadListEnd();
    return;
  default:
    ReadVariant();
  }
}

// ---- TStream's component calls ----

void TStream::WriteComponent(TComponent* instance) {
  // The writer flushes in WriteRootComponent, before it goes out of scope.
  TWriter writer(*this);
  writer.WriteRootComponent(instance);
}

TComponent* TStream::ReadComponent(TComponent* instance) {
  // When the reader goes out of scope, its destructor moves the stream back to just after the
  // component's data.
  TReader reader(*this);
  return reader.ReadRootComponent(instance);
}
