#pragma once

#include "persistence/JClasses.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Variant.h"
#include "platform/xml/XmlDocument.h"

#include <string_view>
#include <vector>

struct TPropInfo;
class TCollection;

// An object's published state as an XML document held in a variant, and back.

// Reading an object's state or writing a document into an object failed.
class EObjectReaderWriterError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// An outside object that hands over the object to read or write.
struct IObjectSource : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{C4E2A7B9-1F3D-4B6A-9E08-5D7C2B1A3F64}");
  virtual TObject* GetSourceObject() = 0; // may be null
};

// Implemented by an object that wants some of its properties left out.
struct IPropertyFilter : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{A15164B4-76DB-4AA4-9946-814CAFDEFE32}");
  virtual bool AcceptProperty(const WideString& name) = 0;
};

struct IStoredContainer : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{3A8746A3-3BFD-47D1-A95E-236626E51802}");
  // The source's (or the object's) state into Data.
  virtual bool LoadFromSource(IObjectSource* source) = 0;
  virtual bool LoadFromObject(TObject* object) = 0;
  virtual bool LoadFromObjectAlias(TObject* object) = 0;
  // Data into the source's (or the given) object.
  virtual bool SaveToSource(IObjectSource* source) = 0;
  virtual bool SaveToObject(TObject* object) = 0;
  virtual bool SaveToObjectAlias(TObject* object) = 0;
  virtual Variant GetData() = 0;
  virtual void SetData(const Variant& data) = 0;
};

// Holds Data, Null until set, and emptied on destruction.
class TStoredContainerPersist : public TJmInterfacedComponent, public IStoredContainer {
 public:
  explicit TStoredContainerPersist(TComponent* owner);
  ~TStoredContainerPersist() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
  void* FindInterface(const TGUID& iid) override;

  Variant GetData() override { return data_; }
  void SetData(const Variant& data) override { data_ = data; }

 protected:
  const Variant& Data() const { return data_; }
  void MoveData(Variant&& data) { data_ = std::move(data); }

 private:
  Variant data_ = Variant::Null();
};

// The read and write protocol: the object becomes the target, then its state is read or written.
class TObjectReaderWriter_ : public TStoredContainerPersist {
 public:
  using TStoredContainerPersist::TStoredContainerPersist;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  bool LoadFromSource(IObjectSource* source) override;
  bool LoadFromObject(TObject* object) override;
  bool LoadFromObjectAlias(TObject* object) override { return LoadFromObject(object); }
  bool SaveToSource(IObjectSource* source) override;
  bool SaveToObject(TObject* object) override;
  bool SaveToObjectAlias(TObject* object) override { return SaveToObject(object); }

  // The target's filter; none when it has no IPropertyFilter.
  virtual IntfPtr<IPropertyFilter> GetPropertyFilter();
  virtual void SetTarget(TObject* object) { target_ = object; }
  // Data into the object: false, changing nothing, for no object or a Null or Empty Data.
  virtual bool WriteToObject(TObject* object) = 0;
  // The object's state into Data: false for no object.
  virtual bool ReadFromObject(TObject* object) = 0;

  // Never changed in this system.
  bool SkipEmpty = true;  // values with empty text are not written
  bool EscapeText = true; // "<", ">", two blanks and the escapes themselves are escaped
  bool WrapCollections = true;
  bool SkipDefaults = true; // ordinals equal to their declared default are not written

 protected:
  TObject* Target() const { return target_; }

 private:
  TObject* target_ = nullptr;
};

// The XML form: root "FORM", an element named by the object's class, an element per written
// property holding its text or, for an object, its own properties; a collection's items inside
// "CollectionItems.", one element per item named by its class. Element names match property
// names with letter case.
class TObjReaderWriter : public TObjectReaderWriter_ {
 public:
  using TObjectReaderWriter_::TObjectReaderWriter_;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // EObjectReaderWriterError with "Błąd zapisu do obiektu." for every failure; an item that does
  // not read is not kept.
  bool WriteToObject(TObject* object) override;
  // EObjectReaderWriterError with "Błąd odczytu z obiektu." for every failure, also for a wide
  // text that Windows-1250 cannot carry.
  bool ReadFromObject(TObject* object) override;

  // Elements right under the class element are never removed, nor are collection items; an
  // object already being written is not entered again.
  virtual void WriteObjectToElement(TXmlElement element, TObject* object, int depth);
  virtual void ReadElementToObject(TXmlElement element, TObject* object, std::string_view name);

 private:
  void WriteClassProperty(TXmlElement element, TObject* object, const TPropInfo& prop, int depth);
  void ReadProperty(TObject& object, const TPropInfo& prop, TXmlElement element);
  void ReadCollection(TCollection& collection, TXmlElement element);

  TXmlDocument document_; // a plain member: an owned component would keep a counted owner alive
  std::vector<const TObject*> path_;
  int readDepth_ = 0;
};

// The value escaping of the XML form, and its reverse in one pass.
AnsiString EscapeStoredText(AnsiString text);
AnsiString UnescapeStoredText(std::string_view text);

// The shared instance, between the unit's start-up and shut-down.
IntfPtr<IStoredContainer>& ObjectReaderWriter();

// Start-up: the unit's classes registered for making by name, the shared instance made counted;
// shut-down releases it and unregisters them.
void StartObjectXmlReaderWriter();
void StopObjectXmlReaderWriter();
