/*
 * Converts components to and from their object text, and keeps component settings as stored
 * profiles. ComponentToText writes a component into a memory stream kept per thread and nesting
 * depth, then TBinaryToText walks that binary form with a TReader and writes indented text,
 * filtered by object and property names. TextToComponent finds an "object Name" header, rewrites
 * accented quotes, turns the text back into binary and reads it into the component.
 * TStoredComponent routes its profile text through TCustomStoreProps, whose ini hooks save and
 * load the stored properties. The profile classes share helpers that write and commit to a store
 * in write mode, or otherwise apply the store's text.
 */
#include "persistence/JProps.h"

#include "persistence/JPropsEx.h"
#include "platform/classes/Filer.h"
#include "platform/classes/ObjectText.h"
#include "platform/classes/Strings.h"
#include "platform/rtl/FloatFormat.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

namespace {

// Characters of a quoted string per line: a longer string starts on a line of its own, and each
// run of this many characters ends with " +" when more follows.
constexpr std::size_t kLineLength = 64;
// Bytes per hex line; a binary value of 32 bytes or more puts each chunk on its own line, so 40
// bytes give lines of 64 and 16 hex digits.
constexpr std::size_t kBinaryChunk = 32;
// Limit on depth_, checked in Enter; passing it throws, which ends the conversion with the text
// written so far.
constexpr int kMaxNesting = 256;
const AnsiString kNewLine = "\r\n";

// Searching resumes after the inserted text, so a replacement that contains `from` is not matched
// again.
AnsiString ReplaceAll(AnsiString text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != AnsiString::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A float in the shortest text of the kind it holds: a double as a double, so 0.1 is "0.1".
void AppendFloatText(AnsiString& out, Extended value) {
  // The round trip through double shows whether the value loses nothing as a double; only then is
  // the shorter double text used.
  const auto asDouble = static_cast<double>(value);
  if (static_cast<Extended>(asDouble) == value)
    AppendFloatRoundTrip(out, asDouble, '.');
  else
    AppendFloatRoundTrip(out, value, '.');
}

// Binary form to text. Output is written only while the current object is selected and no
// property filter is skipping.
// The binary form between a component and its text goes into a buffer kept per thread and
// nesting depth (a property may write or read a text of its own meanwhile): a fresh buffer of a
// large component's size costs more in first touches of its pages than the work itself.
class TKeptBinary {
 public:
  // Takes the pool's stream for the current depth and creates one only when the pool is that
  // short, so a nested conversion gets its own stream and a later one at the same depth reuses its
  // allocation.
  TKeptBinary() {
    if (depth_ == pool_.size())
      pool_.push_back(std::make_unique<TMemoryStream>());
    stream_ = pool_[depth_++].get();
    stream_->SetSize(0);
    stream_->SetPosition(0);
  }
  // Depth is released in the reverse order of creation, which holds for the scoped locals that use
  // this class.
  ~TKeptBinary() { --depth_; }
  TKeptBinary(const TKeptBinary&) = delete;
  TKeptBinary& operator=(const TKeptBinary&) = delete;

  TMemoryStream& Stream() { return *stream_; }

 private:
  // The pool owns every stream; a stream lives until its thread ends and keeps its capacity
  // between uses.
  static thread_local std::vector<std::unique_ptr<TMemoryStream>> pool_;
  static thread_local std::size_t depth_;
  TMemoryStream* stream_;
};

thread_local std::vector<std::unique_ptr<TMemoryStream>> TKeptBinary::pool_;
thread_local std::size_t TKeptBinary::depth_ = 0;

class TBinaryToText {
 public:
  // textSize_ is declared before reader_, so it is measured before the reader consumes the input;
  // a negative remaining size counts as 0.
  TBinaryToText(TStream& input, std::string_view objectFilter, std::string_view propertyFilter)
      : textSize_(static_cast<std::size_t>(std::max<std::int64_t>(input.Remaining(), 0)) * 2),
        reader_(input), objectFilter_(objectFilter), propertyFilter_(propertyFilter) {}

  // Any Exception, whether from a malformed stream, an unknown value or the nesting limit, ends
  // the walk; out_ is then cut to the bytes actually written.
  AnsiString Convert() {
    out_.resize(textSize_);
    try {
      reader_.ReadSignature();
      ConvertObject();
    } catch (const Exception&) {
      // what was written so far is the text
    }
    out_.resize(used_);
    return std::move(out_);
  }

 private:
  // Output needs the current object selected and no enclosing property skipped.
  bool OutputOn() const { return selected_ && skipCount_ < 1; }
  // The text is written into room made ahead: most pieces are a few bytes, where a string's append
  // costs more in its call and checks than in the copying.
  [[gnu::always_inline]] char* Room(std::size_t size) {
    // Growth at least doubles: used_ 10 and size 100 with 16 bytes reserved gives max(32, 110) =
    // 110.
    if (size > out_.size() - used_)
      out_.resize(std::max(out_.size() * 2, used_ + size));
    char* at = out_.data() + used_;
    used_ += size;
    return at;
  }
  [[gnu::always_inline]] void Put(std::string_view text) {
    std::memcpy(Room(text.size()), text.data(), text.size());
  }
  [[gnu::always_inline]] void Emit(std::string_view text) {
    if (OutputOn())
      Put(text);
  }
  // Two spaces per nesting level, written only while output is on.
  void Indent() {
    if (OutputOn()) {
      const auto size = static_cast<std::size_t>(nesting_) * 2;
      std::memset(Room(size), ' ', size);
    }
  }
  // A stream nested deeper than any real one ends the text instead of the stack.
  void Enter() {
    // One counter covers objects, lists and collections. Leave is not called when an exception
    // passes, but that exception ends the conversion.
    if (++depth_ > kMaxNesting)
      throw EReadError("Strumień jest zagnieżdżony zbyt głęboko."_a);
  }
  void Leave() { --depth_; }
  void NewLine() {
    Emit(kNewLine);
    Indent();
  }
  // 24 characters hold any 64-bit integer, including the sign.
  void EmitInteger(std::int64_t value) {
    char digits[24];
    Emit(std::string_view(digits, std::to_chars(digits, std::end(digits), value).ptr));
  }

  void ConvertObject();
  void ConvertProperty();
  void ConvertValue();
  void ConvertCollection();
  void ConvertBinary(std::string_view bytes);
  // Narrow text writes bytes as they are; wide text writes codes 32 to 255 as one byte each.
  template <class Text> void ConvertQuoted(const Text& text);

  std::size_t
      textSize_; // what the text is likely to take, measured before the reader takes the input
  TReader reader_;
  std::string_view objectFilter_;
  std::string_view propertyFilter_;
  AnsiString out_; // written up to used_
  std::size_t used_ = 0;
  AnsiString floatText_;
  int nesting_ = 0;
  bool first_ = true;
  bool selected_ = true;
  int skipCount_ = 0;
  int depth_ = 0; // objects, lists and collections open around the current value
};

// The binary order is prefix, class name, object name, properties up to a list end, then child
// objects up to a list end.
void TBinaryToText::ConvertObject() {
  Enter();
  TFilerFlags flags;
  int position = 0;
  reader_.ReadPrefix(flags, position);
  const AnsiString className = reader_.ReadStr();
  const AnsiString name = reader_.ReadStr();
  // The first object is always written; later ones when their name occurs in the filter.
  const bool selected =
      first_ || objectFilter_.empty() || objectFilter_.find(name) != std::string_view::npos;
  first_ = false;
  selected_ = selected;
  Indent();
  Emit(flags.Contains(TFilerFlag::ffInherited) ? "inherited "
       : flags.Contains(TFilerFlag::ffInline)  ? "inline "
                                               : "object ");
  if (!name.empty())
    Emit(name + ": ");
  Emit(className);
  // The child position comes out as, for example, " [3]".
  if (flags.Contains(TFilerFlag::ffChildPos))
    Emit(" [" + std::to_string(position) + "]");
  Emit(kNewLine);
  // An unselected object adds no level, so its selected children come out one level up.
  const bool nested = OutputOn();
  if (nested)
    ++nesting_;
  while (!reader_.EndOfList())
    ConvertProperty();
  reader_.ReadListEnd();
  while (!reader_.EndOfList())
    ConvertObject();
  // A child leaves its own selection in selected_; restoring it lets the end line follow this
  // object.
  selected_ = selected;
  reader_.ReadListEnd();
  if (nested)
    --nesting_;
  // Indent comes after the level is lowered, so "end" lines up with its object line.
  Indent();
  Emit("end" + kNewLine);
  Leave();
}

// A skipped property's value is still read, so the reader stays in step while nothing is written.
void TBinaryToText::ConvertProperty() {
  const std::string_view name = reader_.ReadStrView();
  // Only the property that starts skipping ends it, so nothing inside it comes out.
  const bool skipped =
      !propertyFilter_.empty() && propertyFilter_.find(name) == std::string_view::npos;
  if (skipped)
    ++skipCount_;
  Indent();
  Emit(name);
  Emit(" = ");
  ConvertValue();
  Emit(kNewLine);
  if (skipped)
    --skipCount_;
}

// Each case reads exactly one value from the reader, so the caller's next read finds the following
// property.
void TBinaryToText::ConvertValue() {
  switch (reader_.NextValue()) {
  // Items each start on a new line one level deeper; ")" follows the last item directly.
  case TValueType::vaList:
    Enter();
    reader_.ReadListBegin();
    Emit("(");
    ++nesting_;
    while (!reader_.EndOfList()) {
      NewLine();
      ConvertValue();
    }
    reader_.ReadListEnd();
    --nesting_;
    Emit(")");
    Leave();
    return;
  case TValueType::vaInt8:
  case TValueType::vaInt16:
  case TValueType::vaInt32:
  case TValueType::vaInt64:
    EmitInteger(reader_.ReadInteger());
    return;
  case TValueType::vaExtended: {
    const Extended value = reader_.ReadFloat();
    floatText_.clear();
    AppendFloatText(floatText_, value);
    Emit(floatText_);
    return;
  }
  // The suffixes s, c and d tell a single, a currency and a date apart from a plain float; a
  // currency is written as its raw integer.
  case TValueType::vaSingle:
    Emit(FloatToStrRoundTrip(reader_.ReadSingle(), '.') + "s");
    return;
  case TValueType::vaCurrency:
    Emit(std::to_string(reader_.ReadCurrency().Raw) + "c");
    return;
  case TValueType::vaDate:
    Emit(FloatToStrRoundTrip(reader_.ReadDate(), '.') + "d");
    return;
  // Identifiers and the named constants are written as the identifier text the reader returns.
  case TValueType::vaIdent:
  case TValueType::vaFalse:
  case TValueType::vaTrue:
  case TValueType::vaNil:
  case TValueType::vaNull:
    Emit(reader_.ReadIdentView());
    return;
  case TValueType::vaString:
  case TValueType::vaLString:
    ConvertQuoted(reader_.ReadNarrowStringView());
    return;
  case TValueType::vaWString:
  case TValueType::vaUTF8String:
    ConvertQuoted(reader_.ReadWideString());
    return;
  case TValueType::vaBinary:
    ConvertBinary(reader_.ReadBinary());
    return;
  // Set elements are joined as "[a, b]"; an empty set gives "[]".
  case TValueType::vaSet: {
    AnsiString names;
    for (const AnsiString& element : reader_.ReadSet())
      names += (names.empty() ? "" : ", ") + element;
    Emit("[" + names + "]");
    return;
  }
  case TValueType::vaCollection:
    ConvertCollection();
    return;
  // An unknown value type throws, which stops the text in Convert.
  default:
    throw EReadError("Niepoprawna wartość w strumieniu."_a);
  }
}

// Writes "<", then per item "item", an optional " [n]" index, its properties one level deeper and
// "end", and ">" after the last item.
void TBinaryToText::ConvertCollection() {
  Enter();
  reader_.ReadValue();
  Emit("<");
  ++nesting_;
  while (!reader_.EndOfList()) {
    NewLine();
    Emit("item");
    if (const TValueType type = reader_.NextValue();
        type >= TValueType::vaInt8 && type <= TValueType::vaInt64)
      Emit(" [" + std::to_string(reader_.ReadInteger()) + "]");
    Emit(kNewLine);
    reader_.ReadListBegin();
    ++nesting_;
    while (!reader_.EndOfList())
      ConvertProperty();
    reader_.ReadListEnd();
    --nesting_;
    Indent();
    Emit("end");
  }
  reader_.ReadListEnd();
  --nesting_;
  Emit(">");
  Leave();
}

// Each byte becomes two uppercase hex digits, so 0x3A gives "3A"; under 32 bytes the digits stay
// on the brace's line, as "{0A0B}".
void TBinaryToText::ConvertBinary(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const bool chunked = bytes.size() >= kBinaryChunk;
  Emit("{");
  ++nesting_;
  for (std::size_t at = 0; at < bytes.size(); at += kBinaryChunk) {
    if (chunked)
      NewLine();
    AnsiString hex;
    for (const char byte : bytes.substr(at, kBinaryChunk)) {
      hex += kHex[static_cast<unsigned char>(byte) >> 4];
      hex += kHex[static_cast<unsigned char>(byte) & 15];
    }
    Emit(hex);
  }
  --nesting_;
  Emit("}");
}

// Printable runs go in quotes and other codes as #n, so "it's" gives 'it'#39's' and a wide code
// 300 gives #300.
template <class Text> void TBinaryToText::ConvertQuoted(const Text& text) {
  if (text.empty()) {
    Emit("''");
    return;
  }
  const auto code = [&](std::size_t i) -> unsigned {
    if constexpr (std::is_same_v<Text, std::string_view>)
      return static_cast<unsigned char>(text[i]);
    else
      return text[i];
  };
  const auto isCode = [&](std::size_t i) {
    const unsigned c = code(i);
    return c < 32 || c == '\'' || c > 255;
  };
  ++nesting_;
  // Only strings longer than a line move to a new line, one level deeper than the property.
  if (text.size() > kLineLength)
    NewLine();
  std::size_t onLine = 0; // characters of the string since the value's current line began
  for (std::size_t i = 0; i < text.size();) {
    if (isCode(i)) {
      Emit("#");
      EmitInteger(code(i));
      ++i;
      ++onLine;
    } else {
      const std::size_t start = i;
      // A run stops where the line's remaining room ends, so a wrap can split a run into two
      // quoted pieces.
      const std::size_t limit = std::min(text.size(), i + (kLineLength - onLine));
      while (i < limit && !isCode(i))
        ++i;
      onLine += i - start;
      if (OutputOn()) {
        // Two extra bytes hold the quotes; the run is copied straight into the reserved room, so
        // the output check is made here instead of in Emit.
        char* at = Room(i - start + 2);
        *at++ = '\'';
        if constexpr (std::is_same_v<Text, std::string_view>)
          at = std::copy(text.begin() + static_cast<std::ptrdiff_t>(start),
                         text.begin() + static_cast<std::ptrdiff_t>(i), at);
        else
          for (std::size_t c = start; c < i; ++c)
            *at++ = static_cast<char>(text[c]);
        *at = '\'';
      }
    }
    // Wraps only when text remains, so the string never ends with a dangling " +".
    if (onLine >= kLineLength && i < text.size()) {
      Emit(" +");
      NewLine();
      onLine = 0;
    }
  }
  --nesting_;
}

} // namespace

// Reads from the input's current position; the filters are used as described at ConvertObject and
// ConvertProperty.
AnsiString ObjectBinaryToText(TStream& input, std::string_view objectFilter,
                              std::string_view propertyFilter) {
  return TBinaryToText(input, objectFilter, propertyFilter).Convert();
}

// Returns the text unchanged unless a quote comes right before the accent. The longer pattern
// ending in "#" is replaced first, since the second pattern is its prefix: "x''ó'#13" becomes
// "x'#243#13".
AnsiString NormalizeAccents(AnsiString text) {
  const AnsiString accent = "ó"_a;
  if (text.find("'" + accent) == AnsiString::npos)
    return text;
  return ReplaceAll(ReplaceAll(std::move(text), "''" + accent + "'#", "'#243#"), "''" + accent,
                    "'#243'");
}

// ignoreChildren is set before writing, so children are left out of the binary form and of the
// text.
AnsiString ComponentToText(TComponent* component, bool ignoreChildren,
                           std::string_view objectFilter, std::string_view propertyFilter) {
  TKeptBinary binary;
  TWriter writer(binary.Stream());
  writer.IgnoreChildren = ignoreChildren;
  writer.WriteRootComponent(component);
  binary.Stream().SetPosition(0);
  // The accent normalisation would change nothing here: it needs "''" before "ó", and the
  // converter writes "''" only as an empty string, which ends its value (a quote inside a string
  // is "#39"; names are identifiers).
  return ObjectBinaryToText(binary.Stream(), objectFilter, propertyFilter);
}

// The first occurrence of the header starts the text read back, and anything before it is dropped.
// An empty name uses the component's own, and a missing header leaves the component unchanged.
void TextToComponent(const AnsiString& text, std::string_view name, TComponent* component) {
  const AnsiString header = "object " + AnsiString(name.empty() ? component->Name() : name);
  const std::size_t at = text.find(header);
  if (at == AnsiString::npos)
    return;
  TKeptBinary binary;
  ObjectTextToBinary(NormalizeAccents(text.substr(at)), binary.Stream());
  binary.Stream().SetPosition(0);
  binary.Stream().ReadComponent(component);
}

// The first line becomes "object Name: Class" unless it already contains that text; later lines
// are kept.
AnsiString NormalizeObjectHeader(const AnsiString& text, TComponent* component) {
  TStringList lines;
  lines.SetText(text);
  const AnsiString header = "object " + component->Name() + ": " + component->ClassName();
  if (lines.Strings(0).find(header) == AnsiString::npos)
    lines.SetString(0, header);
  return lines.Text();
}

// ---- stored components and profiles ----

namespace {

// A null store is ignored. In write mode the profile text is written and committed; otherwise the
// store's text replaces the profile's.
void ExchangeProfile(IProfileStored& profile, IProfileStore* store) {
  if (!store)
    return;
  if (store->IsWriteMode()) {
    store->WriteText(profile.GetStoredText());
    store->Commit();
  } else {
    profile.SetStoredText(store->ReadText());
  }
}

// Writes without Commit, leaving the commit to the caller.
void PutProfile(IProfileStored& profile, IProfileStore* store) {
  if (store)
    store->WriteText(profile.GetStoredText());
}

// An unassigned event is skipped.
void Raise(const TNotifyEvent& event, TObject* sender) {
  if (event)
    event(sender);
}

} // namespace

TPersistStoredComponent::TPersistStoredComponent(TComponent* owner)
    : TJmInterfacedComponent(owner) {}

// CoreID and Title are marked NotStored, so the stream carries only the four Stored_ properties.
const TClassInfo& TPersistStoredComponent::StaticClassInfo() {
  using P = TPersistStoredComponent;
  // The identity declares no stream default: the type is always written, texts when not empty.
  static const TClassInfo info(
      "TPersistStoredComponent", &TJmInterfacedComponent::StaticClassInfo(), &ComponentFactory<P>,
      {
          Property<P>("Stored_IdStored", &P::Stored_IdStored, &P::SetStored_IdStored),
          Property<P>("Stored_Name", &P::Stored_Name, &P::SetStored_Name),
          Property<P>("Stored_Type", &P::Stored_Type, &P::SetStored_Type),
          Property<P>("Stored_Version", &P::Stored_Version, &P::SetStored_Version),
          Property<P>("CoreID", &P::CoreID, &P::SetCoreID, {.StoredIf = NotStored}),
          Property<P>("Title", &P::Title, &P::SetTitle, {.StoredIf = NotStored}),
      });
  return info;
}

// Answers IProfileStored itself and passes every other identity to the base.
void* TPersistStoredComponent::FindInterface(const TGUID& iid) {
  if (iid == IProfileStored::IID)
    return static_cast<IProfileStored*>(this);
  return TJmInterfacedComponent::FindInterface(iid);
}

// An empty version reads as "6.0", so a stream always carries a version.
WideString TPersistStoredComponent::Stored_Version() const {
  return version_.empty() ? u"6.0" : version_;
}

void TPersistStoredComponent::ExchangeWithStore(IProfileStore* store) {
  ExchangeProfile(*this, store);
}

void TPersistStoredComponent::PutIntoStore(IProfileStore* store) {
  PutProfile(*this, store);
}

void TPersistStoredComponent::SetWideText(const WideString& text) {
  SetText(WideToAnsi(text));
}

WideString TPersistStoredComponent::GetWideText() {
  return AnsiToWide(GetText());
}

// ---- TCustomStoreProps ----

AnsiString TCustomStoreProps::ReadValue(std::string_view section, std::string_view key,
                                        std::string_view defaultValue) {
  return ini_.ReadString(section, key, defaultValue);
}

void TCustomStoreProps::WriteValue(std::string_view section, std::string_view key,
                                   std::string_view value) {
  ini_.WriteString(section, key, value);
}

// Without a root nothing is written. The hook clears the section before SaveStoredProperties
// writes it, so keys that are no longer stored do not remain.
void TCustomStoreProps::SaveToIni() {
  if (!root_)
    return;
  TPropsStorage storage;
  storage.SetSectionName("StoredSection");
  storage.SetWriteHook([this](std::string_view section, std::string_view key,
                              std::string_view value) { WriteValue(section, key, value); });
  storage.SetClearSectionHook([this](std::string_view section) { ini_.EraseSection(section); });
  storage.SaveStoredProperties(root_, &storedList_);
}

void TCustomStoreProps::LoadFromIni() {
  try {
    TPropsStorage storage;
    storage.SetSectionName("StoredSection");
    storage.SetReadHook(
        [this](std::string_view section, std::string_view key, std::string_view defaultValue) {
          return ReadValue(section, key, defaultValue);
        });
    storage.LoadStoredProperties(root_, &storedList_);
  } catch (const std::exception&) {
    // Loading a profile never fails outward; what did not load keeps its value.
  }
}

// ---- TStoredComponent ----

TStoredComponent::TStoredComponent(TComponent* owner)
    : TPersistStoredComponent(owner), storeProps_(std::make_unique<TCustomStoreProps>()) {
  // Sets this component as root; initialText_ stays empty until SaveInitialProps fills it.
  PrepareStoreProps();
  initialText_.clear();
}

TStoredComponent::~TStoredComponent() = default;

const TClassInfo& TStoredComponent::StaticClassInfo() {
  using S = TStoredComponent;
  static const TClassInfo info(
      "TStoredComponent", &TPersistStoredComponent::StaticClassInfo(), &ComponentFactory<S>,
      {
          Property<S>("OnAfterSetProps", &S::OnAfterSetProps, &S::OnAfterSetProps),
          Property<S>("OnBeforeGetProps", &S::OnBeforeGetProps, &S::OnBeforeGetProps),
          Property<S>("Descryption", &S::Descryption, &S::Descryption),
          Property<S>("OnGetStoredDataSet", &S::OnGetStoredDataSet, &S::OnGetStoredDataSet),
          Property<S>("OnCheckDataSetProfile", &S::OnCheckDataSetProfile,
                      &S::OnCheckDataSetProfile),
          Property<S>("OnToVisual", &S::OnToVisual, &S::OnToVisual),
          Property<S>("OnFromVisual", &S::OnFromVisual, &S::OnFromVisual),
          Property<S>("OnWantEditProfile", &S::OnWantEditProfile, &S::OnWantEditProfile),
          Property<S>("OnWantChoiceProfile", &S::OnWantChoiceProfile, &S::OnWantChoiceProfile),
          Property<S>("OnAfterRestoreInitialProps", &S::OnAfterRestoreInitialProps,
                      &S::OnAfterRestoreInitialProps),
          Property<S>("OnBeforeEditorProps", &S::OnBeforeEditorProps, &S::OnBeforeEditorProps),
      });
  return info;
}

// Each save and load calls this, so the stored list is rebuilt and the root reset every time.
TCustomStoreProps& TStoredComponent::PrepareStoreProps() {
  storeProps_->StoredList().Clear();
  storeProps_->SetRoot(this);
  return *storeProps_;
}

void TStoredComponent::SaveProps() {
  PrepareStoreProps().SaveToIni();
}

void TStoredComponent::LoadProps() {
  PrepareStoreProps().LoadFromIni();
}

// SaveProps runs first on every path, so the ini text is current even when custom or kept text is
// returned.
AnsiString TStoredComponent::GetText() {
  SaveProps();
  if (CustomText())
    return GetCustomText();
  if (KeepsText())
    return keptText_;
  return storeProps_->GetIniText();
}

// The text goes to the same place GetText reads from, custom, then kept, then ini; LoadProps then
// applies it to the properties.
void TStoredComponent::SetText(const AnsiString& text) {
  if (CustomText())
    SetCustomText(text);
  else if (KeepsText())
    keptText_ = text;
  else
    storeProps_->SetIniText(text);
  LoadProps();
}

WideString TStoredComponent::GetWideText() {
  Raise(OnBeforeGetProps, this);
  return AnsiToWide(GetText());
}

void TStoredComponent::SetWideText(const WideString& text) {
  const AnsiString converted = WideToAnsi(text); // refused before anything changes
  // The initial snapshot is taken before the new text is applied, so it holds the values from
  // before the first change.
  SaveInitialProps();
  SetText(converted);
  Raise(OnAfterSetProps, this);
}

// Takes the snapshot once, only when keepInitial_ is set; later calls find initialText_ filled and
// do nothing.
void TStoredComponent::SaveInitialProps() {
  if (keepInitial_ && initialText_.empty())
    initialText_ = GetWideText();
}

// With no snapshot nothing happens. Otherwise SetWideText raises OnAfterSetProps before the
// after-restore and before-editor events run, and it takes no new snapshot, since initialText_ is
// not empty.
void TStoredComponent::RestoreInitial() {
  if (initialText_.empty())
    return;
  SetWideText(initialText_);
  AfterRestoreInitial();
  BeforeEditorProps();
}

void TStoredComponent::AfterRestoreInitial() {
  Raise(OnAfterRestoreInitialProps, this);
}

// The snapshot is taken before the base class's Loaded runs.
void TStoredComponent::Loaded() {
  SaveInitialProps();
  TPersistStoredComponent::Loaded();
}

// Without a handler the answer is false.
bool TStoredComponent::WantEditProfile() {
  bool accept = false;
  if (OnWantEditProfile)
    OnWantEditProfile(this, accept);
  return accept;
}

// The handler may change idn as well as accept.
bool TStoredComponent::WantChoiceProfile(AnsiString& idn) {
  bool accept = false;
  if (OnWantChoiceProfile)
    OnWantChoiceProfile(this, idn, accept);
  return accept;
}

void TStoredComponent::BeforeEditorProps() {
  Raise(OnBeforeEditorProps, this);
}

void TStoredComponent::FromVisual() {
  Raise(OnFromVisual, this);
}

void TStoredComponent::ToVisual() {
  Raise(OnToVisual, this);
}

// ---- TProfileStored ----

void* TProfileStored::FindInterface(const TGUID& iid) {
  // IProfileStored is looked up first; every other identity goes to TInterfacedObject.
  if (void* found = InterfaceOf<TProfileStored, IProfileStored>(this, iid))
    return found;
  return TInterfacedObject::FindInterface(iid);
}

void TProfileStored::ExchangeWithStore(IProfileStore* store) {
  ExchangeProfile(*this, store);
}

void TProfileStored::PutIntoStore(IProfileStore* store) {
  PutProfile(*this, store);
}
