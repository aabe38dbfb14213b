/*
 * Turns an object's published properties into an XML text held in the container's Data, and writes
 * such a text back into an object. ReadFromObject builds the document through WriteObjectToElement
 * and WriteClassProperty: simple kinds become escaped text, string lists become comma text, and
 * objects and collections become nested elements. WriteToObject parses Data and walks it back
 * through ReadElementToObject, ReadProperty and ReadCollection, matching element names to
 * properties exactly. path_ stops the writer from re-entering an object, and readDepth_ bounds the
 * reader. The shared instance is made and released together with the unit's class registration.
 */
#include "persistence/JmStoreUtils.h"

#include "persistence/JProps.h"
#include "platform/classes/Collection.h"
#include "platform/classes/Strings.h"
#include "platform/classes/TypeInfo.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumberText.h"
#include "util/JStrUtils.h"

#include <algorithm>
#include <array>

namespace {

// The name of the document's root element; the object's class element is its only child.
const char kRootName[] = "FORM";
// The child of a collection's element that holds one element per item.
const char kItemsName[] = "CollectionItems.";
// Foreign XML nested deeper than any object graph ends the read instead of the stack.
constexpr int kMaxReadDepth = 256;

AnsiString ReadError() {
  return "Błąd odczytu z obiektu."_a;
}

AnsiString WriteError() {
  return "Błąd zapisu do obiektu."_a;
}

// The kinds written as a single text value. Class properties take their own path, and Interface,
// Int64 and events are neither written nor read.
bool IsSimple(TTypeKind kind) {
  switch (kind) {
  case TTypeKind::Integer:
  case TTypeKind::Char:
  case TTypeKind::Enumeration:
  case TTypeKind::Float:
  case TTypeKind::Set:
  case TTypeKind::WChar:
  case TTypeKind::LString:
  case TTypeKind::WString:
  case TTypeKind::Variant:
    return true;
  default:
    return false;
  }
}

// Only ordinal kinds have a declared default. Floats, strings and variants never count as default,
// so SkipDefaults always writes them.
bool HasDefaultValue(const TObject& object, const TPropInfo& prop) {
  switch (prop.Type->Kind) {
  case TTypeKind::Integer:
  case TTypeKind::Char:
  case TTypeKind::Enumeration:
  case TTypeKind::Set:
    return prop.Default && std::get<std::int64_t>(prop.Get(object)) == *prop.Default;
  default:
    return false;
  }
}

// The common kinds without a variant in between: the writer's hottest step.
AnsiString ValueText(const TObject& object, const TPropInfo& prop) {
  switch (prop.Type->Kind) {
  case TTypeKind::Integer:
    return IntToStr(static_cast<std::int32_t>(std::get<std::int64_t>(prop.Get(object))));
  case TTypeKind::Enumeration:
    return GetEnumName(*prop.Type, std::get<std::int64_t>(prop.Get(object)));
  case TTypeKind::LString:
    return std::get<AnsiString>(prop.Get(object));
  case TTypeKind::Variant:
    return VariantToStoreText(std::get<Variant>(prop.Get(object)));
  case TTypeKind::Float:
    return FloatToPointText(std::get<Extended>(prop.Get(object)));
  default:
    // Char, Set, WChar and WString take the slower route through a variant.
    return VarToStr(GetPropValue(object, prop));
  }
}

// The text of a float in the locale's form, whichever separator it was written with.
AnsiString LocalFloatText(AnsiString text) {
  // A comma separator turns dots into commas; any other separator replaces commas. With '.', "1,5"
  // becomes "1.5"; with ',', "1.5" becomes "1,5".
  const char separator = FormatSettings().DecimalSeparator;
  if (separator == ',')
    std::replace(text.begin(), text.end(), '.', ',');
  else
    std::replace(text.begin(), text.end(), ',', separator);
  return text;
}

// Closes a child element: below the class element's own children an empty one goes.
void Close(TXmlElement parent, TXmlElement child, int depth) {
  // Depth 1 is the class element's own children (ReadFromObject starts there), so those stay even
  // when empty. An element is removed only when it has neither children nor a value.
  if (depth > 1 && !child.HasChildren() && !child.HasValue())
    parent.RemoveChild(child);
}

// Letter case counts, and the first declared match wins. With no match the reader ignores the
// element.
const TPropInfo* FindExactProperty(const TObject& object, std::string_view name) {
  for (const TPropInfo* prop : object.ClassInfo().Properties())
    if (prop->Name == name)
      return prop;
  return nullptr;
}

} // namespace

// ---- escaping ----

// Both directions copy the runs between escapes whole: most values hold none.

AnsiString EscapeStoredText(AnsiString text) {
  // A lookup table marks the only bytes that may start an escape, so every other byte costs one
  // test.
  static constexpr auto kMayEscape = [] {
    std::array<bool, 256> may{};
    for (const unsigned char c : {'<', '>', ' ', '&', '$'})
      may[c] = true;
    return may;
  }();
  AnsiString out; // made at the first escape: most values are handed back as they came
  std::size_t copied = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (!kMayEscape[static_cast<unsigned char>(c)])
      continue;
    const std::string_view rest = std::string_view(text).substr(at + 1);
    std::string_view escape;
    if (c == '<')
      escape = "&lt;";
    else if (c == '>')
      escape = "&gt;";
    else if (c == ' ' && rest.starts_with(' '))
      escape = "$32";
    else if (c == '&' &&
             (rest.starts_with("lt;") || rest.starts_with("gt;") || rest.starts_with("amp;")))
      // only where it would read as an escape: every other text keeps its plain form
      escape = "&amp;";
    else if (c == '$' && (rest.starts_with("32") || rest.starts_with("36")))
      escape = "$36";
    else
      continue;
    // copied is still zero only before the first escape, so the buffer is reserved once.
    if (copied == 0)
      out.reserve(text.size() + 8);
    out.append(text, copied, at - copied).append(escape);
    if (c == ' ')
      ++at; // the pair is one escape
    copied = at + 1;
  }
  // Nothing was escaped: the text goes back unchanged.
  if (copied == 0)
    return text;
  return out.append(text, copied);
}

// Each "&" or "$" is tried against the five escapes. A matched one is replaced, and scanning
// resumes after it, so a replacement is never scanned again: "&amp;lt;" becomes "&lt;", not "<".
// An unmatched "&" or "$" is copied as is.
AnsiString UnescapeStoredText(std::string_view text) {
  static constexpr std::pair<std::string_view, std::string_view> kEscapes[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"$32", "  "}, {"$36", "$"}};
  AnsiString out;
  // Every replacement is no longer than its escape, so the output never outgrows the input.
  out.reserve(text.size());
  std::size_t copied = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '&' && text[at] != '$')
      continue;
    const auto escape = std::find_if(std::begin(kEscapes), std::end(kEscapes), [&](const auto& e) {
      return text.substr(at).starts_with(e.first);
    });
    if (escape == std::end(kEscapes))
      continue;
    out.append(text, copied, at - copied).append(escape->second);
    at += escape->first.size() - 1;
    copied = at + 1;
  }
  return out.append(text, copied);
}

// ---- TStoredContainerPersist ----

TStoredContainerPersist::TStoredContainerPersist(TComponent* owner)
    : TJmInterfacedComponent(owner) {}

TStoredContainerPersist::~TStoredContainerPersist() {
  data_ = Variant::Null();
}

const TClassInfo& TStoredContainerPersist::StaticClassInfo() {
  static const TClassInfo info("TStoredContainerPersist",
                               &TJmInterfacedComponent::StaticClassInfo(), nullptr);
  return info;
}

// Only IStoredContainer is answered here, with this object's own interface; every other IID goes
// to the base.
void* TStoredContainerPersist::FindInterface(const TGUID& iid) {
  if (iid == IStoredContainer::IID)
    return static_cast<IStoredContainer*>(this);
  return TJmInterfacedComponent::FindInterface(iid);
}

// ---- TObjectReaderWriter_ ----

const TClassInfo& TObjectReaderWriter_::StaticClassInfo() {
  static const TClassInfo info("TObjectReaderWriter_", &TStoredContainerPersist::StaticClassInfo(),
                               nullptr);
  return info;
}

// A null source and a source that hands over no object both return false without touching Data.
bool TObjectReaderWriter_::LoadFromSource(IObjectSource* source) {
  TObject* object = source ? source->GetSourceObject() : nullptr;
  return object && LoadFromObject(object);
}

// The target is set first, so GetPropertyFilter during the walk asks this object for its filter.
bool TObjectReaderWriter_::LoadFromObject(TObject* object) {
  SetTarget(object);
  return ReadFromObject(object);
}

bool TObjectReaderWriter_::SaveToSource(IObjectSource* source) {
  TObject* object = source ? source->GetSourceObject() : nullptr;
  return object && SaveToObject(object);
}

bool TObjectReaderWriter_::SaveToObject(TObject* object) {
  SetTarget(object);
  return WriteToObject(object);
}

IntfPtr<IPropertyFilter> TObjectReaderWriter_::GetPropertyFilter() {
  return Supports<IPropertyFilter>(target_);
}

// ---- TObjReaderWriter ----

const TClassInfo& TObjReaderWriter::StaticClassInfo() {
  static const TClassInfo info("TObjReaderWriter", &TObjectReaderWriter_::StaticClassInfo(),
                               &ComponentFactory<TObjReaderWriter>);
  return info;
}

// Each pass starts from an empty document and path. Data changes only after the whole text is
// made, and any std::exception becomes EObjectReaderWriterError with the read message.
bool TObjReaderWriter::ReadFromObject(TObject* object) {
  if (!object)
    return false;
  try {
    document_.Clear();
    path_.clear();
    TXmlElement element = document_.SetRootName(kRootName).AddChild(object->ClassName());
    WriteObjectToElement(element, object, 1);
    MoveData(Variant(document_.SaveToText()));
    return true;
  } catch (const std::exception&) {
    throw EObjectReaderWriterError(ReadError());
  }
}

bool TObjReaderWriter::WriteToObject(TObject* object) {
  const Variant& data = Data();
  if (!object || data.IsNull() || data.IsEmpty())
    return false;
  try {
    document_.LoadFromText(VarToStr(data));
    // A throw past the decrement in ReadElementToObject leaves the counter raised, so each pass
    // starts it again.
    readDepth_ = 0;
    const AnsiString className = object->ClassName();
    // A document without the object's class element changes nothing but still returns true.
    if (TXmlElement element = document_.Root().FindChild(className))
      ReadElementToObject(element, object, className);
    return true;
  } catch (const std::exception&) {
    throw EObjectReaderWriterError(WriteError());
  }
}

void TObjReaderWriter::WriteObjectToElement(TXmlElement element, TObject* object, int depth) {
  // Only an object on the current path is skipped, which ends cycles; the same object reached on
  // two separate branches is written twice.
  if (!object || std::find(path_.begin(), path_.end(), object) != path_.end())
    return;
  path_.push_back(object);
  // The filter is always the target's, and it is also asked about the properties of nested objects
  // and collection items.
  const IntfPtr<IPropertyFilter> filter = GetPropertyFilter();
  for (const TPropInfo* prop : object->ClassInfo().Properties()) {
    if ((filter && !filter->AcceptProperty(AnsiToWide(prop->Name))) || !prop->IsStored(*object))
      continue;
    if (prop->Type->Kind == TTypeKind::Class) {
      WriteClassProperty(element, object, *prop, depth);
      continue;
    }
    if (!IsSimple(prop->Type->Kind))
      continue;
    AnsiString text = ValueText(*object, *prop);
    // Empty texts and default ordinals are dropped before escaping.
    if ((SkipEmpty && text.empty()) || (SkipDefaults && HasDefaultValue(*object, *prop)))
      continue;
    // a number's or a name's text never needs an escape, so it is not scanned
    if (EscapeText && !IsNumberOrName(prop->Type->Kind))
      text = EscapeStoredText(std::move(text));
    TXmlElement child = element.AddChild(prop->Name);
    child.SetValue(text);
    if (text.empty()) // a value keeps its element anyway
      Close(element, child, depth);
  }
  path_.pop_back();
}

void TObjReaderWriter::WriteClassProperty(TXmlElement element, TObject* object,
                                          const TPropInfo& prop, int depth) {
  TObject* value = std::get<TObject*>(prop.Get(*object));
  // A null value, or one that is not TPersistent, gets no element at all.
  if (!value || !dynamic_cast<TPersistent*>(value))
    return;
  TXmlElement child = element.AddChild(prop.Name);
  if (auto* strings = dynamic_cast<TStrings*>(value)) {
    child.SetValue(strings->CommaText());
  } else if (auto* collection = dynamic_cast<TCollection*>(value); collection && WrapCollections) {
    WriteObjectToElement(child, collection, depth + 1);
    if (collection->Count() > 0) {
      TXmlElement items = child.AddChild(kItemsName);
      for (int i = 0; i < collection->Count(); ++i) {
        TCollectionItem* item = collection->Items(i);
        // an item stays even when all its values are defaults, so every item comes back
        WriteObjectToElement(items.AddChild(item->ClassName()), item, depth + 3);
      }
      Close(child, items, depth + 1);
    }
  } else {
    WriteObjectToElement(child, value, depth + 1);
  }
  // The property element goes too when nothing was written into it, unless it sits directly under
  // the class element.
  Close(element, child, depth);
}

void TObjReaderWriter::ReadElementToObject(TXmlElement element, TObject* object,
                                           std::string_view /*name*/) {
  // Every nested element raises the count, and a throw here becomes WriteToObject's write error.
  if (++readDepth_ > kMaxReadDepth)
    throw EObjectReaderWriterError("Dokument XML jest zagnieżdżony zbyt głęboko."_a);
  // Elements with no exactly named property are skipped. Repeated elements are applied in document
  // order, so the last one wins.
  for (TXmlElement child = element.FirstChild(); child; child = child.NextSibling())
    if (const TPropInfo* prop = FindExactProperty(*object, child.Name()))
      ReadProperty(*object, *prop, child);
  --readDepth_;
}

void TObjReaderWriter::ReadProperty(TObject& object, const TPropInfo& prop, TXmlElement element) {
  const TTypeKind kind = prop.Type->Kind;
  // No setter runs for object properties: the getter's object is filled. A null object leaves the
  // element unread.
  if (kind == TTypeKind::Class) {
    // Read-only object properties are filled through the getter, as they were written.
    TObject* value = std::get<TObject*>(prop.Get(object));
    if (auto* strings = dynamic_cast<TStrings*>(value))
      strings->SetCommaText(element.Value());
    else if (auto* collection = dynamic_cast<TCollection*>(value))
      ReadCollection(*collection, element);
    else if (value)
      ReadElementToObject(element, value, prop.Name);
    return;
  }
  const AnsiString text = element.Value();
  // An empty element never clears a value, and read-only simple properties are left alone.
  if (!IsSimple(kind) || !prop.IsWritable() || text.empty())
    return;
  if (kind == TTypeKind::Variant) {
    // Only a string result is unescaped, and the value is always set as text.
    Variant value = StoreTextToVariant(Variant(text));
    if (value.IsString())
      value = UnescapeStoredText(VarToStr(value));
    SetPropValue(object, prop, Variant(VarToStr(value)));
    return;
  }
  const AnsiString plain = UnescapeStoredText(text);
  // The date-time test comes before the kind tests, so a date-time property takes the date
  // conversion whatever its kind.
  if (prop.Type->IsDateTime())
    SetPropValue(object, prop, Variant::FromDate(TextToDateTimeValue(Variant(plain)).AsDouble()));
  else if (kind == TTypeKind::Float)
    SetPropValue(object, prop, Variant(LocalFloatText(plain)));
  else if (kind == TTypeKind::Set)
    SetPropValue(object, prop, Variant("[" + plain + "]"));
  else
    SetPropValue(object, prop, Variant(plain));
}

// The guard ends the update on every exit, including a throw, so the collection reports one change
// for the whole rebuild. The old items are cleared, each item element becomes a new item, and the
// collection's own properties are read last.
void TObjReaderWriter::ReadCollection(TCollection& collection, TXmlElement element) {
  struct TUpdate {
    TCollection& collection;
    ~TUpdate() { collection.EndUpdate(); }
  } update{collection};
  collection.BeginUpdate();
  collection.Clear();
  if (TXmlElement items = element.FindChild(kItemsName))
    for (TXmlElement child = items.FirstChild(); child; child = child.NextSibling()) {
      TCollectionItem* item = collection.Add();
      try {
        ReadElementToObject(child, item, item->ClassName());
      } catch (...) {
        // Its destructor takes it out of the collection before the error goes on.
        delete item; // an item that did not read is not kept half-filled
        throw;
      }
    }
  ReadElementToObject(element, &collection, collection.ClassName());
}

// ---- the shared instance ----

IntfPtr<IStoredContainer>& ObjectReaderWriter() {
  // Empty until StartObjectXmlReaderWriter and again after StopObjectXmlReaderWriter.
  static IntfPtr<IStoredContainer> instance;
  return instance;
}

namespace {

// The unit's classes that streaming may make by name.
std::array<const TClassInfo*, 4> UnitClasses() {
  return {&TJmInterfacedComponent::StaticClassInfo(), &TPersistStoredComponent::StaticClassInfo(),
          &TStoredComponent::StaticClassInfo(), &TObjReaderWriter::StaticClassInfo()};
}

} // namespace

void StartObjectXmlReaderWriter() {
  for (const TClassInfo* info : UnitClasses())
    RegisterClass(*info);
  // The shared instance has no owner and lives through its reference count.
  ObjectReaderWriter() = IntfPtr<IStoredContainer>(
      TJmInterfacedComponent::CreateRefCounted<TObjReaderWriter>(nullptr));
}

void StopObjectXmlReaderWriter() {
  // The instance is released before its class is unregistered.
  ObjectReaderWriter() = nullptr;
  for (const TClassInfo* info : UnitClasses())
    UnregisterClass(*info);
}
