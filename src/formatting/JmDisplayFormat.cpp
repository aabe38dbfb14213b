/*
 * Turns numbers, dates and strings into display text and reads unit-bearing input back. Date
 * patterns gain a genitive month name, float patterns a "[00]" form, and string patterns a "%s"
 * slot. TMultiplyFormatCalcCollection is filled from one fixed group of units, each with a factor
 * relative to the group's first unit. Values are held in the table's default unit and converted by
 * the ratio of two factors on the way out and on the way in. FormatShrink picks a unit by size for
 * some groups. TNumericEditCalculator owns a table and a duration tool and remembers unit names
 * the current group lacks, applying them once a group change refills the table.
 */
#include "formatting/JmDisplayFormat.h"

#include "platform/rtl/DateTimeFormat.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumberText.h"
#include "util/JStrUtils.h"

#include <cmath>
#include <span>

namespace {

// A built-in unit: factor is how many of it make one of the group's first unit (km 0.001, so 1 m =
// 0.001 km), plus an optional display format.
struct UnitDef {
  std::string_view name;
  Extended factor;
  std::string_view displayFormat = {};
};

constexpr UnitDef kMetr[] = {
    {"m", 1},      {"km", 0.001L}, {"dm", 10},      {"cm", 100},    {"mm", 1000, " #,##0.#"},
    {"mim", 1e6L}, {"nm", 1e9L},   {"cal", 39.37L}, {"in", 39.37L}, {"ft", 3.2808L}};
constexpr UnitDef kMetr2[] = {{"m2", 1},    {"ar", 0.01L},  {"har", 0.0001L}, {"km2", 1e-6L},
                              {"dm2", 100}, {"cm2", 10000}, {"mm2", 1e6L}};
constexpr UnitDef kMetr3[] = {{"m3", 1},   {"km3", 1e-9L}, {"dm3", 1000},
                              {"l", 1000}, {"cm3", 1e6L},  {"mm3", 1e9L}};
constexpr UnitDef kWeight[] = {{"kg", 1}, {"t", 0.001L}, {"dag", 100}, {"g", 1000}, {"mg", 1e6L}};
constexpr UnitDef kVolume[] = {{"l", 1},      {"km3", 1e-12L}, {"m3", 0.001L}, {"cub", 0.001L},
                               {"hl", 0.01L}, {"dm3", 1},      {"cl", 100},    {"ml", 1000}};
constexpr UnitDef kSpeed[] = {{"m/s", 1},
                              {"m/h", 3600},
                              {"km/h", 3.6L},
                              {"kmph", 3.6L},
                              {"km/s", 0.001L},
                              {"mph", 2.2369807719630992815L},
                              {"mmph", 2.2369807719630992815L},
                              {"fps", 3.2808398950131233596L},
                              {"c", 1.0L / 300000000}};

// mfNone and any group without a table give an empty span, so Fill leaves the table empty and
// resets its indices.
std::span<const UnitDef> UnitsOf(TMultiplyFormat group) {
  switch (group) {
  case mfMetr:
    return kMetr;
  case mfMetr2:
    return kMetr2;
  case mfMetr3:
    return kMetr3;
  case mfWeight:
    return kWeight;
  case mfVolume:
    return kVolume;
  case mfSpeed:
    return kSpeed;
  default:
    return {};
  }
}

// A group's key set: digits, '+', ',' and '-' plus the given letters.
constexpr TCharSet Chars(std::string_view letters) {
  TCharSet set = TCharSet{'+', ',', '-'} + TCharSet::Range('0', '9');
  for (char c : letters)
    set.Include(c);
  return set;
}

// Indexed by the group's ordinal masked to 0..7 in MultiplyFormatKeySet; the first two entries add
// no letters.
constexpr TCharSet kKeySets[] = {Chars(""),         Chars(""),          Chars("cdkmn"),
                                 Chars("cdkmn"),    Chars("cdklmn"),    Chars("adgkt"),
                                 Chars("bcdhlmnu"), Chars("/cdfhkmnps")};

// |a x - T| <= 1e-7 with T = a x + 0.5 truncated towards zero.
bool Whole(Extended ax) {
  // Example: 12.00000005 gives T = 12, difference 5e-8, true; 12.3 gives T = 12, difference 0.3,
  // false.
  return std::fabs(ax - std::trunc(ax + 0.5L)) <= 1e-7L;
}

// After the call the name holds the table's own spelling, e.g. wanted "KM" on the kMetr table sets
// index 1 and name "km". An exact, case-sensitive match returns at once.
void SetNamedUnit(const TMultiplyFormatCalcCollection& table, int& index, AnsiString& name,
                  std::string_view wanted) {
  if (name == wanted)
    return;
  int i = table.IndexOfUnit(wanted);
  // An unknown name keeps the current index and only re-syncs the name to it; with no current
  // index nothing changes.
  if (i == -1)
    i = index;
  if (i == -1)
    return;
  index = i;
  // An index past the end keeps the old name.
  if (i < table.Count())
    name = table.Unit(i)->Name;
}

// Bytes from 0x80 up count as letters, so non-ASCII letters also start the unit part in
// ParseWithUnit.
bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || static_cast<unsigned char>(c) >= 0x80;
}

} // namespace

// ---- display formats ----

AnsiString GenitiveMonthName(int month) {
  static const AnsiString names[12] = {"stycznia"_a, "lutego"_a,       "marca"_a,     "kwietnia"_a,
                                       "maja"_a,     "czerwca"_a,      "lipca"_a,     "sierpnia"_a,
                                       "września"_a, "października"_a, "listopada"_a, "grudnia"_a};
  // Month 1..12 maps to slot 0..11; the range is checked before indexing.
  CheckListIndex(month - 1, 12);
  return names[month - 1];
}

// Example with a comma separator: "0.[00]" becomes "0.00", 5 prints "5,00" and then ",__", while
// 5.25 stays "5,25". The replacement writes a comma whatever the locale's separator is.
AnsiString FormatFloatEx(std::string_view pattern, Extended value) {
  if (!Pos("[00]", pattern))
    return FormatFloat(pattern, value);
  const AnsiString plain = RemoveChar(RemoveChar(pattern, '['), ']');
  const AnsiString text = FormatFloat(plain, value);
  return ReplaceText(text, AnsiString(1, FormatSettings().DecimalSeparator) + "00", ",__");
}

AnsiString FormatStringDisplay(std::string_view pattern, std::string_view text) {
  // An empty pattern, or one without "%s", gives the text unchanged.
  if (!pattern.empty() && Pos("%s", pattern))
    return ReplaceText(pattern, "%s", text);
  return AnsiString(text);
}

AnsiString FormatDateDisplay(std::string_view pattern, TDateTime value) {
  // Lower-case "mmmmm" is folded first; the month name goes in double quotes so FormatDateTime
  // prints it literally instead of reading its letters as codes.
  AnsiString text = ReplaceText(pattern, "mmmmm", "MMMMM");
  if (Pos("MMMMM", text)) {
    AnsiString quoted(1, '"');
    quoted += GenitiveMonthName(DecodeDate(value).Month);
    quoted += '"';
    text = ReplaceText(text, "MMMMM", quoted);
  }
  return FormatDateTime(text, value);
}

// ---- unit items and tables ----

const TCharSet& MultiplyFormatKeySet(TMultiplyFormat group) {
  // The mask keeps the index within the eight entries.
  return kKeySets[static_cast<std::size_t>(group) & 7];
}

const TClassInfo& TMultiplyFormatItem::StaticClassInfo() {
  static const TClassInfo info("TMultiplyFormatItem", &TCollectionItem::StaticClassInfo(),
                               [](TObject* owner) -> TObject* {
                                 // The dynamic_cast gives null when the owner is not a collection.
                                 return new TMultiplyFormatItem(dynamic_cast<TCollection*>(owner));
                               });
  return info;
}

void TMultiplyFormatItem::Assign(const TPersistent* source) {
  const auto* item = dynamic_cast<const TMultiplyFormatItem*>(source);
  if (!item) {
    TCollectionItem::Assign(source);
    return;
  }
  // The cached pattern is not copied; it is rebuilt on the next UnitPattern because Name or
  // DisplayFormat no longer match its key.
  Name = item->Name;
  Factor = item->Factor;
  DisplayFormat = item->DisplayFormat;
}

const AnsiString& TMultiplyFormatItem::UnitPattern() const {
  // The cache is keyed on Name and DisplayFormat; the returned reference stays valid until a call
  // that rebuilds it.
  if (!patternBuilt_ || patternName_ != Name || patternFormat_ != DisplayFormat) {
    // Only the positive section (text before ';') is kept; with no format "#,##0.####" is used.
    const AnsiString p = TextBefore(DisplayFormat.empty() ? std::string_view("#,##0.####")
                                                          : std::string_view(DisplayFormat),
                                    ';') +
                         "\"" + Name + "\"";
    // For mm: positive ' #,##0.#"mm"', negative the same after '-', zero '""' so a zero prints
    // nothing.
    pattern_ = p + ";-" + p + ";\"\"";
    patternName_ = Name;
    patternFormat_ = DisplayFormat;
    patternBuilt_ = true;
  }
  return pattern_;
}

AnsiString TMultiplyFormatItem::GetDisplayName() const {
  return Name.empty() ? TCollectionItem::GetDisplayName() : Name;
}

// The item class is TMultiplyFormatItem, so Unit's static_cast holds for items made by Add.
TMultiplyFormatCalcCollection::TMultiplyFormatCalcCollection()
    : TCollection(TMultiplyFormatItem::StaticClassInfo()) {}

TMultiplyFormatCalcCollection::~TMultiplyFormatCalcCollection() = default;

const TClassInfo& TMultiplyFormatCalcCollection::StaticClassInfo() {
  static const TClassInfo info("TMultiplyFormatCalcCollection", &TCollection::StaticClassInfo(),
                               nullptr);
  return info;
}

void TMultiplyFormatCalcCollection::Assign(const TPersistent* source) {
  // The base copies the items; the unit settings follow only from another table and never from
  // itself.
  TCollection::Assign(source);
  const auto* table = dynamic_cast<const TMultiplyFormatCalcCollection*>(source);
  if (!table || table == this)
    return;
  DefaultIndex = table->DefaultIndex;
  OutIndex = table->OutIndex;
  InIndex = table->InIndex;
  DefaultName = table->DefaultName;
  OutName = table->OutName;
  InName = table->InName;
  MultiplyFormat = table->MultiplyFormat;
  CalcShrink = table->CalcShrink;
}

// The first unit becomes the default. When the group has units, Out and In indices and their names
// stay as they were; an empty group sets all three indices to -1 and clears only DefaultName.
void TMultiplyFormatCalcCollection::Fill() {
  Clear();
  for (const UnitDef& unit : UnitsOf(MultiplyFormat))
    AddUnit(unit.name, unit.displayFormat, unit.factor);
  if (Count() == 0) {
    DefaultIndex = OutIndex = InIndex = -1;
    DefaultName.clear();
  } else {
    DefaultIndex = 0;
    DefaultName = Unit(0)->Name;
  }
}

TMultiplyFormatItem* TMultiplyFormatCalcCollection::Unit(int index) const {
  return static_cast<TMultiplyFormatItem*>(Items(index));
}

// Case-insensitive ASCII match; the first match wins, -1 when none.
int TMultiplyFormatCalcCollection::IndexOfUnit(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameTextAscii(Unit(i)->Name, name))
      return i;
  return -1;
}

TMultiplyFormatItem* TMultiplyFormatCalcCollection::AddUnit(std::string_view name,
                                                            std::string_view displayFormat,
                                                            Extended factor) {
  // A zero factor is refused with null because Convert divides by the source factor.
  if (factor == 0)
    return nullptr;
  const int i = IndexOfUnit(name);
  // An existing name, in any case, is updated in place and takes the new spelling, so no
  // duplicates arise.
  TMultiplyFormatItem* item = i >= 0 ? Unit(i) : static_cast<TMultiplyFormatItem*>(Add());
  item->Name = AnsiString(name);
  item->Factor = factor;
  item->DisplayFormat = AnsiString(displayFormat);
  return item;
}

// Example: 2500 mm to km is 2500 * 0.001 / 1000 = 0.0025. Both indices must name existing units.
Extended TMultiplyFormatCalcCollection::Convert(int fromIndex, int toIndex, Extended x) const {
  return x * Unit(toIndex)->Factor / Unit(fromIndex)->Factor;
}

Extended TMultiplyFormatCalcCollection::ToDefault(int fromIndex, Extended x) const {
  return Convert(fromIndex, DefaultIndex, x);
}

Extended TMultiplyFormatCalcCollection::FromDefault(int toIndex, Extended x) const {
  return Convert(DefaultIndex, toIndex, x);
}

Extended TMultiplyFormatCalcCollection::ToDefaultByName(std::string_view name, Extended x) const {
  const int i = IndexOfUnit(name);
  // An unknown name returns x unchanged.
  return i < 0 ? x : ToDefault(i, x);
}

void TMultiplyFormatCalcCollection::SetDefaultUnit(std::string_view name) {
  SetNamedUnit(*this, DefaultIndex, DefaultName, name);
}

void TMultiplyFormatCalcCollection::SetOutUnit(std::string_view name) {
  SetNamedUnit(*this, OutIndex, OutName, name);
}

void TMultiplyFormatCalcCollection::SetInUnit(std::string_view name) {
  SetNamedUnit(*this, InIndex, InName, name);
}

Extended TMultiplyFormatCalcCollection::ParseWithUnit(std::string_view text,
                                                      std::string_view unitName) const {
  const TFormatSettings& settings = FormatSettings();
  const char separator = settings.DecimalSeparator;
  // A point typed on a numeric keypad is the decimal point where the locale writes a comma and
  // groups thousands with a blank.
  const bool keypadPoint = separator == ',' && (settings.ThousandSeparator == ' ' ||
                                                settings.ThousandSeparator == '\xA0');
  AnsiString number;
  AnsiString unit;
  bool letterSeen = false;
  // Until the first letter, numeric characters build the number and anything else goes to the
  // unit; from the first letter on, everything is unit. So "1 500,5 km2" with a comma separator
  // gives number "1500,5" and unit "KM2": the blank is dropped later and the 2 stays in the unit.
  for (char c : UpperCase(text)) {
    const bool numeric = c == '+' || c == '-' || c == separator || (c >= '0' && c <= '9');
    if (!letterSeen && numeric)
      number += c;
    else if (!letterSeen && keypadPoint && c == '.')
      number += separator;
    else {
      unit += c;
      letterSeen = letterSeen || IsLetter(c);
    }
  }
  // Stripping these merges thousands groups out of the unit and leaves names like "M/S" whole.
  for (char c : {' ', '+', ',', '-', '.'})
    unit = RemoveChar(unit, c);
  // No number: blank text reads as 0, anything else raises.
  if (number.empty()) {
    if (Trim(text).empty())
      return 0;
    throw EConvertError("\""_a + AnsiString(text) + "\" nie jest liczbą z jednostką."_a);
  }
  const Extended value = StrToFloat(number);
  // A typed unit is converted to the default: 1500,5 km with default m gives 1500.5 * 1 / 0.001 =
  // 1500500.
  if (!unit.empty()) {
    if (IndexOfUnit(unit) < 0)
      throw EConvertError("Nieznana jednostka \""_a + unit + "\"."_a);
    return ToDefaultByName(unit, value);
  }
  // With no typed unit, the caller's unit, then the In unit, is assumed; with neither, the value
  // is taken as already in the default unit.
  AnsiString name(unitName);
  if (name.empty() && InIndex >= 0 && InIndex < Count())
    name = Unit(InIndex)->Name;
  return name.empty() ? value : ToDefaultByName(name, value);
}

AnsiString TMultiplyFormatCalcCollection::FormatWithUnit(std::string_view unitName,
                                                         Extended x) const {
  // An empty name uses the Out unit; an unknown name or an unset Out unit falls back to the
  // default.
  int i = unitName.empty() ? OutIndex : IndexOfUnit(unitName);
  if (i == -1)
    i = DefaultIndex;
  return FormatAt(i, x);
}

AnsiString TMultiplyFormatCalcCollection::FormatAt(int index, Extended x) const {
  const TMultiplyFormatItem& item = *Unit(index);
  // x is in the default unit and is printed in the unit at index with its pattern.
  return FormatFloatEx(item.UnitPattern(), FromDefault(index, x));
}

AnsiString TMultiplyFormatCalcCollection::FormatShrink(std::string_view unitName,
                                                       Extended x) const {
  int i = unitName.empty() ? OutIndex : IndexOfUnit(unitName);
  if (i == -1)
    i = DefaultIndex;
  std::string_view unit = Unit(i)->Name;
  // Sizing applies only when the default is the group's base unit. With mfMetr: 2500 gives km (25
  // is whole), 2550 gives m, 3 gives OutName, 0.25 gives cm, 0.123 gives mm.
  if (CalcShrink) {
    struct Rule {
      TMultiplyFormat group;
      std::string_view base;
      Extended threshold;
      std::string_view over, above5, small100, small;
    };
    static constexpr Rule rules[] = {
        {mfMetr, "m", 1000, "km", "m", "cm", "mm"},
        {mfWeight, "kg", 1000, "t", "kg", "dag", "g"},
        {mfVolume, "l", 5000, "m3", "l", "cl", "ml"},
    };
    bool ruled = false;
    for (const Rule& rule : rules)
      if (MultiplyFormat == rule.group && SameTextAscii(DefaultName, rule.base)) {
        ruled = true;
        if (x > rule.threshold && Whole(0.01L * x))
          unit = rule.over;
        else if (x > 5)
          unit = rule.above5;
        else if (x >= 1)
          unit = OutName;
        else
          unit = Whole(100 * x) ? rule.small100 : rule.small;
      }
    // For m2, 0.25 gives dm2 (25 is whole) and 0.123 gives cm2; for m3 anything below 1 gives dm3.
    if (!ruled && MultiplyFormat == mfMetr2 && SameTextAscii(DefaultName, "m2")) {
      if (x > 1000000)
        unit = "km2";
      else if (x >= 1)
        unit = OutName;
      else
        unit = Whole(100 * x) ? "dm2" : "cm2";
    } else if (!ruled && MultiplyFormat == mfMetr3 && SameTextAscii(DefaultName, "m3")) {
      if (x > 5)
        unit = "m3";
      else if (x >= 1)
        unit = OutName;
      else
        unit = "dm3";
    }
  }
  // An empty OutName resolves to the Out index there; a name the table lacks resolves to the
  // default.
  return FormatWithUnit(unit, x);
}

// ---- the calculator ----

TNumericEditCalculator::TNumericEditCalculator()
    : TNumericEditCalculator(
          [](TNumericEditCalculator& self) { return self.CreateDurationTool(); }) {
  // Only this constructor runs InitDefaults; one built with a factory does not.
  InitDefaults();
}

TNumericEditCalculator::TNumericEditCalculator(const ToolFactory& createTool)
    : units_(std::make_unique<TMultiplyFormatCalcCollection>()), tool_(createTool(*this)) {
  // A null tool from the factory is replaced, so tool_ is non-null after construction.
  if (!tool_)
    tool_ = std::make_unique<TTimeFmtToolPersist>();
}

TNumericEditCalculator::~TNumericEditCalculator() = default;

std::unique_ptr<TTimeFmtToolPersist> TNumericEditCalculator::CreateDurationTool() {
  return std::make_unique<TTimeFmtToolPersist>();
}

const TClassInfo& TNumericEditCalculator::StaticClassInfo() {
  using T = TNumericEditCalculator;
  // The class factory uses the default constructor, so created instances get InitDefaults.
  static const TClassInfo info(
      "TNumericEditCalculator", &TInterfacedPersistent::StaticClassInfo(),
      [](TObject*) -> TObject* { return new TNumericEditCalculator(); },
      {
          Property<T>("DefaultCalcUnit", &T::DefaultCalcUnit, &T::SetDefaultCalcUnit),
          Property<T>("DefaultCalcOutUnit", &T::DefaultCalcOutUnit, &T::SetDefaultCalcOutUnit),
          Property<T>("DefaultCalcInUnit", &T::DefaultCalcInUnit, &T::SetDefaultCalcInUnit),
          Property<T>("MultiplyFormat", &T::MultiplyFormat, &T::SetMultiplyFormat,
                      {.Default = mfNone}),
          Property<T>("CalcShrink", &T::CalcShrink, &T::SetCalcShrink, {.Default = 1}),
          Property<T>("DisplayFormatWithUnits", &T::DisplayFormatWithUnits,
                      &T::SetDisplayFormatWithUnits, {.Default = 1}),
          Property<T>("DurationTool", &T::DurationTool, &T::SetDurationTool),
      });
  return info;
}

void TNumericEditCalculator::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TNumericEditCalculator*>(source);
  if (!other) {
    TInterfacedPersistent::Assign(source);
    return;
  }
  // Assigning from itself does nothing. Otherwise the table (items and unit settings), the pending
  // names and the tool are copied.
  if (other == this)
    return;
  units_->Assign(other->units_.get());
  displayFormatWithUnits_ = other->displayFormatWithUnits_;
  wantedDefault_ = other->wantedDefault_;
  wantedOut_ = other->wantedOut_;
  wantedIn_ = other->wantedIn_;
  tool_->Assign(other->tool_.get());
}

namespace {

// The name is kept as wanted when the table did not take it.
void Want(AnsiString& wanted, std::string_view name, const AnsiString& taken) {
  // Example: "km" on a weight table is unknown, the table keeps its unit, so "km" is remembered;
  // "KM" on a kMetr table is taken as "km" and nothing is remembered.
  wanted = SameTextAscii(taken, name) ? AnsiString() : AnsiString(name);
}

} // namespace

// Each setter updates the table first, then records what it did not take, then signals Changed.
void TNumericEditCalculator::SetDefaultCalcUnit(std::string_view name) {
  units_->SetDefaultUnit(name);
  Want(wantedDefault_, name, units_->DefaultName);
  Changed();
}

void TNumericEditCalculator::SetDefaultCalcOutUnit(std::string_view name) {
  units_->SetOutUnit(name);
  Want(wantedOut_, name, units_->OutName);
  Changed();
}

void TNumericEditCalculator::SetDefaultCalcInUnit(std::string_view name) {
  units_->SetInUnit(name);
  Want(wantedIn_, name, units_->InName);
  Changed();
}

void TNumericEditCalculator::ApplyWantedUnits() {
  // After a refill each remembered name the new table has is applied and forgotten; the rest wait
  // for a later group.
  if (!wantedDefault_.empty() && units_->IndexOfUnit(wantedDefault_) >= 0) {
    units_->SetDefaultUnit(wantedDefault_);
    wantedDefault_.clear();
  }
  if (!wantedOut_.empty() && units_->IndexOfUnit(wantedOut_) >= 0) {
    units_->SetOutUnit(wantedOut_);
    wantedOut_.clear();
  }
  if (!wantedIn_.empty() && units_->IndexOfUnit(wantedIn_) >= 0) {
    units_->SetInUnit(wantedIn_);
    wantedIn_.clear();
  }
}

void TNumericEditCalculator::SetMultiplyFormat(TMultiplyFormat value) {
  // The table is refilled only on a real change, which resets the default to the first unit before
  // any wanted default replaces it; Changed runs either way.
  if (units_->MultiplyFormat != value) {
    units_->MultiplyFormat = value;
    units_->Fill();
    ApplyWantedUnits();
  }
  Changed();
}

void TNumericEditCalculator::SetCalcShrink(bool value) {
  units_->CalcShrink = value;
  Changed();
}

void TNumericEditCalculator::SetDurationTool(const TTimeFmtToolPersist* source) {
  // The source's settings are copied into the owned tool; the caller keeps the source.
  tool_->Assign(source);
  Changed();
}
