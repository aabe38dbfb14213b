/*
 * Formats and reads durations for numeric fields. TTimeSecCalc is one of five unit slots, seconds
 * to weeks by index 0 to 4, each keeping the parts of its display pattern and the numbers of the
 * current value; TTimeFmtToolPersist owns the five slots. Formatting converts the stored Currency
 * (raw = value × 10000, in the storage unit) to seconds, splits it over the slots in Decompose and
 * joins their texts; parsing reads typed text, per edit mode, into one raw number per slot, and
 * ComposeRaw sums these back into the storage unit. The custom format text sets the storage unit,
 * work-day and work-week counting, the zero text and the slots. The edit sets and the byte classes
 * ReadUnits uses are module state, filled by StartDurationFormatCharacters and cleared by
 * StopDurationFormatCharacters.
 */
#include "formatting/JmTimeUtils.h"

#include "formatting/FormatNumbers.h"
#include "formatting/JmDisplayFormat.h"
#include "persistence/JClasses.h"
#include "platform/rtl/FloatFormat.h"
#include "platform/rtl/NumberText.h"
#include "util/JStrUtils.h"

#include <algorithm>
#include <utility>

using formatting_detail::Add;
using formatting_detail::DivRoundEven;
using formatting_detail::DivRoundEven64;
using formatting_detail::Int128;
using formatting_detail::Mul;
using formatting_detail::Mul64;
using formatting_detail::MulAdd64;
using formatting_detail::ReadCurrency;
using formatting_detail::ToInt64;

namespace {

// Indexed by slot, seconds to weeks: the letter FmtValue uses as a digit place, then the short and
// the long default unit words.
constexpr char kUnitLetters[5] = {'s', 'm', 'h', 'd', 'w'};
constexpr std::string_view kShortWords[5] = {"s", "m", "h", "d", "t"};
constexpr std::string_view kLongWords[5] = {" sec", " min", " godz", " dn", " ty"};

// How ReadUnits reads each byte: built with the character sets.
enum : std::uint8_t { kOther, kRunChar, kDigitChar, kBlank, kLetter }; // kLetter + 0..4: D H G M S

// Byte classes for ReadUnits. They are all kOther until StartDurationFormatCharacters runs, so
// typed text then finds no runs and is read as one plain number in the default unit.
std::array<std::uint8_t, 256>& ReadingClasses() {
  static std::array<std::uint8_t, 256> classes{};
  return classes;
}

// Four sets, picked by the edit mode's value masked to 0..3 and filled in the order default, only
// digit, point, point.
std::array<TCharSet, 4>& EditSets() {
  static std::array<TCharSet, 4> sets;
  return sets;
}

char DecimalSeparator() {
  return FormatSettings().DecimalSeparator;
}

AnsiString Quoted(std::string_view text) {
  AnsiString result = "\"";
  result += text;
  result += '"';
  return result;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

[[noreturn]] void UnreadableText(std::string_view text) {
  throw EConvertError("Tekstu \""_a + AnsiString(text) +
                      "\" nie można odczytać jako czasu trwania."_a);
}

// Items at ";" with the double quote as quote character: a quoted item loses its quotes and two
// double quotes inside it stand for one. ";a;" gives three items: empty, "a" and empty.
std::vector<AnsiString> SplitQuotedItems(std::string_view s) {
  std::vector<AnsiString> items;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (true) {
    AnsiString item;
    // Only a quote at the item's start opens quoting; whatever follows the closing quote up to ";"
    // is appended as it is, so "\"a\"b;c" gives "ab" and "c".
    if (i < n && s[i] == '"') {
      ++i;
      while (i < n) {
        if (s[i] == '"') {
          if (i + 1 < n && s[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += s[i++];
      }
    }
    while (i < n && s[i] != ';')
      item += s[i++];
    items.push_back(std::move(item));
    // Reaching the end right after an item stops the loop; after a final ";" the loop runs once
    // more and adds the empty last item.
    if (i >= n)
      break;
    ++i;
  }
  return items;
}

// A component (x 10000) as the number a unit renders.
double UnitValue(std::int64_t raw) {
  return static_cast<double>(raw) / 10000;
}

// D, H, G, M and S of either case: 0 to 4; any other byte -1.
constexpr std::array<signed char, 256> kUnitLetterOf = [] {
  std::array<signed char, 256> table{};
  table.fill(-1);
  const char letters[] = "DHGMS";
  for (int i = 0; i < 5; ++i) {
    table[static_cast<unsigned char>(letters[i])] = static_cast<signed char>(i);
    table[static_cast<unsigned char>(letters[i] - 'A' + 'a')] = static_cast<signed char>(i);
  }
  return table;
}();

// The number in front of position p (0-based index of the token, or the text's length for "END"):
// The number reader, with blanks between number and letter skipped (they were a full stop there).
// Adds the digits it took to `digits` when given.
Currency NumberBefore(std::string_view text, std::size_t p, const TCharSet& set, char separator,
                      bool& found, int* digits) {
  // found is cleared first, so every early return reports that no number was found.
  found = false;
  if (p == 0 || p > text.size())
    return {};
  const char before = text[p - 1];
  if (before != ' ' && !IsDigit(before))
    return {};
  std::size_t end = p;
  // Blanks between the number and the token are skipped. The run then extends leftwards over
  // characters of the set, and each digit is counted for the all-digits check.
  while (end > 0 && text[end - 1] == ' ')
    --end;
  std::size_t from = end;
  int taken = 0;
  // Letters are upper-cased before the test while the set holds lower-case letters, so no letter
  // can join the number; signs, commas and separators anywhere in the run do join it.
  while (from > 0 && set.Contains(UpperAscii(text[from - 1]))) {
    --from;
    taken += IsDigit(text[from]);
  }
  if (from == end)
    return {};
  std::string_view number = text.substr(from, end - from);
  AnsiString withoutBlanks;
  if (separator == ' ') { // the only way a blank joins the set
    withoutBlanks = RemoveChar(number, ' ');
    number = withoutBlanks;
  }
  if (number.empty())
    return {};
  found = true;
  if (digits)
    *digits += taken;
  return ReadCurrency(number, separator);
}

// Gives positions in the form NumberBefore expects: 0 stands for a missing token and for a token
// at index 0, and both yield no number.
std::size_t TokenPosition(std::string_view text, std::string_view token,
                          std::string_view alternative) {
  if (token == "END")
    return text.size();
  int p = Pos(token, text);
  if (p == 0 && !alternative.empty())
    p = Pos(alternative, text);
  return p == 0 ? 0 : static_cast<std::size_t>(p - 1);
}

Currency ExtractTracked(std::string_view text, std::string_view token, std::string_view alternative,
                        bool& found, int* digits) {
  found = false;
  const std::size_t p = TokenPosition(text, token, alternative);
  if (p == 0)
    return {};
  // Always reads with the eftDefault set, whatever edit mode the tool is in.
  return NumberBefore(text, p, EditFormatCharSet(eftDefault), DecimalSeparator(), found, digits);
}

// A whole text as one number: empty (or blank) text is 0, anything else must be a number that
// fits Currency.
Currency WholeNumber(std::string_view text) {
  const AnsiString trimmed = Trim(text);
  if (trimmed.empty())
    return {};
  return ReadCurrency(trimmed, DecimalSeparator());
}

// The notice is shown only when an application host exists.
void NotifyZeroHoursPerDay() {
  if (IntfPtr<IApplicationHost> host = ApplicationHost())
    host->NotifyUser(ZeroHoursPerDayWarning());
}

} // namespace

// Maps the storage unit to its format token; a value outside the four units falls back to "TH".
std::string_view TimeUnitToken(TTimeUnitsStore unit) {
  switch (unit) {
  case tusDay:
    return "TD";
  case tusHour:
    return "TH";
  case tusMinute:
    return "TM";
  case tusSecond:
    return "TS";
  }
  return "TH";
}

// The mask keeps any mode value inside the four sets.
const TCharSet& EditFormatCharSet(TEditFormatTimeMode mode) {
  return EditSets()[static_cast<std::size_t>(mode) & 3];
}

// Must run before any reading or editing. The sets capture the decimal separator in force at this
// call, so they follow the locale of that moment.
void StartDurationFormatCharacters() {
  const char separator = DecimalSeparator();
  const TCharSet digits = TCharSet::Range('0', '9');
  TCharSet defaults =
      TCharSet{'+', ',', '-', 'a', 'd', 'e', 'g', 'h', 'i', 'm', 'n', 'o', 's', 'z'} + digits +
      TCharSet{"ń"_a[0]};
  defaults.Include(separator);
  TCharSet onlyDigit = TCharSet{' '} + digits;
  onlyDigit.Include(separator);
  TCharSet point = TCharSet{'.'} + digits;
  point.Include(separator);
  EditSets() = {defaults, onlyDigit, point, point};
  // The unit's classes that streaming may make by name.
  RegisterClass(TTimeFmtToolPersist::StaticClassInfo());
  RegisterClass(TNumericEditCalculator::StaticClassInfo());
  auto& classes = ReadingClasses();
  // Each byte gets one class. A non-lower-case character of the default set joins a run, with
  // digits counted apart; a blank separates; D, H, G, M and S of either case name a unit;
  // everything else ends a run. A blank decimal separator lands in the first branch, so it joins
  // runs.
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    const int letter = kUnitLetterOf[static_cast<std::size_t>(code)];
    // The set's letters are lower-case and typed text is read upper-cased: a lower-case letter
    // never joins a number.
    if (defaults.Contains(c) && !(c >= 'a' && c <= 'z'))
      classes[static_cast<std::size_t>(code)] = IsDigit(c) ? kDigitChar : kRunChar;
    else if (c == ' ')
      classes[static_cast<std::size_t>(code)] = kBlank;
    else if (letter >= 0)
      classes[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(kLetter + letter);
    else
      classes[static_cast<std::size_t>(code)] = kOther;
  }
}

// Undoes the start-up step in reverse order; afterwards the sets are empty and every byte is
// kOther.
void StopDurationFormatCharacters() {
  UnregisterClass(TNumericEditCalculator::StaticClassInfo());
  UnregisterClass(TTimeFmtToolPersist::StaticClassInfo());
  EditSets() = {};
  ReadingClasses() = {};
}

// The text NotifyZeroHoursPerDay shows when the hours per day are not positive.
AnsiString ZeroHoursPerDayWarning() {
  return "Proszę sprawdzić domyślne ustawienia dla zmiennej HoursPerDay, poniewaz teraz wartość jest zerowa"_a;
}

// ---- TTimeSecCalc ----

TTimeSecCalc::TTimeSecCalc(int index) {
  // The slot starts with the value pattern "0", long default unit words and no zero marker, and
  // its display pattern is built at once.
  CheckListIndex(index, 5);
  index_ = static_cast<std::uint8_t>(index);
  SetFormat("", "0", "", "", true, false);
}

const TClassInfo& TTimeSecCalc::StaticClassInfo() {
  using T = TTimeSecCalc;
  // The properties streaming reads and writes for a slot.
  static const TClassInfo info(
      "TTimeSecCalc", &TPersistent::StaticClassInfo(), nullptr,
      {
          Property<T>("Visible", &T::Visible, &T::SetVisible),
          Property<T>("DisplayFormat", &T::DisplayFormat, &T::SetDisplayFormat),
          Property<T>("FmtPre", &T::FmtPre, &T::SetFmtPre),
          Property<T>("FmtValue", &T::FmtValue, &T::SetFmtValue),
          Property<T>("FmtUnits", &T::FmtUnits, &T::SetFmtUnits),
          Property<T>("FmtEmptyInfo", &T::FmtEmptyInfo, &T::SetFmtEmptyInfo),
          Property<T>("FmtLongUnits", &T::FmtLongUnits, &T::SetFmtLongUnits),
          Property<T>("FmtNeedFrac", &T::FmtNeedFrac, &T::SetFmtNeedFrac),
      });
  return info;
}

char TTimeSecCalc::UnitLetter() const {
  return kUnitLetters[index_];
}

std::string_view TTimeSecCalc::DefaultUnitWord(bool longUnits) const {
  return longUnits ? kLongWords[index_] : kShortWords[index_];
}

// index_ is copied as well, so the slot takes the source's letter and default words. The pattern
// is rebuilt rather than copied, and Value and InRange keep their old values.
void TTimeSecCalc::Assign(const TPersistent* source) {
  const auto* unit = dynamic_cast<const TTimeSecCalc*>(source);
  if (!unit) {
    TPersistent::Assign(source);
    return;
  }
  if (unit == this)
    return;
  index_ = unit->index_;
  visible_ = unit->Visible();
  fmtPre_ = unit->fmtPre_;
  fmtValue_ = unit->fmtValue_;
  fmtUnits_ = unit->fmtUnits_;
  fmtLongUnits_ = unit->fmtLongUnits_;
  fmtEmptyInfo_ = unit->fmtEmptyInfo_;
  fmtNeedFrac_ = unit->fmtNeedFrac_;
  RebuildDisplayFormat();
}

void TTimeSecCalc::SetFormat(std::string_view pre, std::string_view value, std::string_view units,
                             std::string_view emptyInfo, bool longUnits, bool needFrac) {
  // Setting a format also puts the slot back in range.
  InRange = true;
  fmtPre_ = AnsiString(pre);
  fmtValue_ = AnsiString(value);
  fmtUnits_ = AnsiString(units);
  fmtEmptyInfo_ = AnsiString(emptyInfo);
  fmtLongUnits_ = longUnits;
  fmtNeedFrac_ = needFrac;
  RebuildDisplayFormat();
}

// Builds the FormatFloat pattern from the quoted prefix, the value pattern with the slot's letter
// (either case) turned into "0", and the quoted units. For the minutes slot with value "mm", no
// units and long units off, it gives 00"m ";-00"m ";"" so zero shows empty. A zero marker keeps
// only the first section, so zero is shown.
void TTimeSecCalc::RebuildDisplayFormat() {
  const AnsiString pre = fmtPre_.empty() ? AnsiString() : Quoted(fmtPre_);
  AnsiString units = fmtUnits_.empty() ? AnsiString(DefaultUnitWord(fmtLongUnits_)) : fmtUnits_;
  // "_" asks for no unit words at all.
  if (units == "_")
    units.clear();
  // A blank is added unless the units already end in a blank, comma, period, colon or the locale
  // separator, so the ":" of the time presets stays tight.
  if (!units.empty()) {
    const char last = units.back();
    if (last != ' ' && last != ',' && last != '.' && last != ':' && last != DecimalSeparator())
      units += ' ';
  }
  const char letter = UnitLetter();
  AnsiString value = ReplaceChar(fmtValue_, letter, '0');
  value = ReplaceChar(value, UpperAscii(letter), '0');
  const AnsiString f = pre + value + Quoted(units);
  displayFormat_ = fmtEmptyInfo_.empty() ? f + ";-" + f + ";\"\"" : f;
}

// Sets the pattern directly; the next change of any part rebuilds it and drops this text.
void TTimeSecCalc::SetDisplayFormat(std::string_view format) {
  if (displayFormat_ != format)
    displayFormat_ = AnsiString(format);
}

// A hidden slot adds nothing to FormatDuration's text.
AnsiString TTimeSecCalc::UnitText() const {
  return visible_ ? FormatFloat(displayFormat_, Value) : AnsiString();
}

// The slot's item of the format text; ApplyUnitPart reads it back, with "/0" becoming the zero
// marker.
AnsiString TTimeSecCalc::PartText() const {
  AnsiString text;
  if (!fmtPre_.empty())
    text += Quoted(fmtPre_);
  text += fmtValue_;
  if (!fmtUnits_.empty())
    text += Quoted(fmtUnits_);
  if (!fmtEmptyInfo_.empty())
    text += "/0";
  return text;
}

// The setters leave the pattern alone when the value is unchanged.
#define JM_SETTER(Name, field, Type)                                                               \
  void TTimeSecCalc::Set##Name(Type value) {                                                       \
    if (field == value)                                                                            \
      return;                                                                                      \
    field = value;                                                                                 \
    RebuildDisplayFormat();                                                                        \
  }
JM_SETTER(FmtPre, fmtPre_, std::string_view)
JM_SETTER(FmtValue, fmtValue_, std::string_view)
JM_SETTER(FmtUnits, fmtUnits_, std::string_view)
JM_SETTER(FmtEmptyInfo, fmtEmptyInfo_, std::string_view)
JM_SETTER(FmtLongUnits, fmtLongUnits_, bool)
JM_SETTER(FmtNeedFrac, fmtNeedFrac_, bool)
#undef JM_SETTER

// ---- TTimeFmtToolPersist: configuration ----

TTimeFmtToolPersist::TTimeFmtToolPersist() {
  // Slot i is seconds, minutes, hours, days or weeks for i = 0..4, the order every table here
  // uses.
  for (int i = 0; i < 5; ++i)
    units_[static_cast<std::size_t>(i)] = std::make_unique<TTimeSecCalc>(i);
  UpdateWorkUnits();
  RebuildFormatText();
}

TTimeFmtToolPersist::~TTimeFmtToolPersist() = default;

const TClassInfo& TTimeFmtToolPersist::StaticClassInfo() {
  using T = TTimeFmtToolPersist;
  // One property per slot: reading returns the slot, and writing Assigns the source into it, so
  // the slot object itself is kept.
  auto unit = [](std::string_view name, int index) {
    return Property<T>(
        name, [index](const T& tool) { return tool.Unit(index); },
        [index](T& tool, TTimeSecCalc* source) { tool.SetUnit(index, source); });
  };
  static const TClassInfo info(
      "TTimeFmtToolPersist", &TPersistent::StaticClassInfo(),
      [](TObject*) -> TObject* { return new TTimeFmtToolPersist(); },
      {
          Property<T>("TimeUnitsStore", &T::TimeUnitsStore, &T::SetTimeUnitsStore,
                      {.Default = tusHour}),
          Property<T>("TimeUnitsDefault", &T::TimeUnitsDefault, &T::SetTimeUnitsDefault,
                      {.Default = tusHour}),
          Property<T>("RoundTo", &T::RoundTo, &T::SetRoundTo, {.Default = trtNone}),
          Property<T>("ZeroText", &T::ZeroText, &T::SetZeroText),
          Property<T>("UseIntervalWeeks", &T::UseIntervalWeeks, &T::SetUseIntervalWeeks,
                      {.Default = 0}),
          Property<T>("UseIntervalDays", &T::UseIntervalDays, &T::SetUseIntervalDays,
                      {.Default = 0}),
          Property<T>("CustomFormatText", &T::CustomFormatText, &T::SetCustomFormatText),
          Property<T>("FormatText", &T::FormatText, nullptr),
          Property<T>("DefaultHoursPerWorkDay", &T::DefaultHoursPerWorkDay,
                      &T::SetDefaultHoursPerWorkDay, {.Default = 8}),
          Property<T>("DefaultDaysPerWorkWeek", &T::DefaultDaysPerWorkWeek,
                      &T::SetDefaultDaysPerWorkWeek, {.Default = 5}),
          Property<T>("DisplayFormatMode", &T::DisplayFormatMode, &T::SetDisplayFormatMode,
                      {.Default = dftCustom}),
          Property<T>("EditFormatMode", &T::EditFormatMode, &T::SetEditFormatMode,
                      {.Default = eftDefault}),
          unit("FmtSecond", 0),
          unit("FmtMinute", 1),
          unit("FmtHour", 2),
          unit("FmtDay", 3),
          unit("FmtWeek", 4),
      });
  return info;
}

// Copies the settings but not the slots, the display mode or the value; only the derived day and
// week counts are recomputed.
void TTimeFmtToolPersist::Assign(const TPersistent* source) {
  const auto* tool = dynamic_cast<const TTimeFmtToolPersist*>(source);
  if (!tool) {
    TPersistent::Assign(source);
    return;
  }
  if (tool == this)
    return;
  timeUnitsStore_ = tool->timeUnitsStore_;
  timeUnitsDefault_ = tool->timeUnitsDefault_;
  zeroText_ = tool->zeroText_;
  useIntervalWeeks_ = tool->useIntervalWeeks_;
  useIntervalDays_ = tool->useIntervalDays_;
  defaultHoursPerWorkDay_ = tool->defaultHoursPerWorkDay_;
  defaultDaysPerWorkWeek_ = tool->defaultDaysPerWorkWeek_;
  editFormatMode_ = tool->editFormatMode_;
  customFormatText_ = tool->customFormatText_;
  roundTo_ = tool->roundTo_;
  UpdateWorkUnits();
}

void TTimeFmtToolPersist::Changed() {
  RebuildFormatText();
}

void TTimeFmtToolPersist::SetTimeUnitsStore(TTimeUnitsStore value) {
  if (timeUnitsStore_ == value)
    return;
  timeUnitsStore_ = value;
  RebuildFormatText();
}

void TTimeFmtToolPersist::SetTimeUnitsDefault(TTimeUnitsStore value) {
  if (timeUnitsDefault_ == value)
    return;
  timeUnitsDefault_ = value;
  RebuildFormatText();
}

void TTimeFmtToolPersist::SetZeroText(std::string_view value) {
  if (zeroText_ == value)
    return;
  zeroText_ = AnsiString(value);
  RebuildFormatText();
}

void TTimeFmtToolPersist::SetUseIntervalWeeks(bool value) {
  if (useIntervalWeeks_ == value)
    return;
  useIntervalWeeks_ = value;
  UpdateWorkUnits();
  RebuildFormatText();
}

void TTimeFmtToolPersist::SetUseIntervalDays(bool value) {
  if (useIntervalDays_ == value)
    return;
  useIntervalDays_ = value;
  UpdateWorkUnits();
  RebuildFormatText();
}

// The text is applied only in custom display mode; in other modes it is only stored.
void TTimeFmtToolPersist::SetCustomFormatText(std::string_view value) {
  if (customFormatText_ == value)
    return;
  customFormatText_ = AnsiString(value);
  if (displayFormatMode_ == dftCustom)
    ApplyCustomFormat();
}

// Changes the counts used in conversion but not the format text.
void TTimeFmtToolPersist::SetDefaultHoursPerWorkDay(int value) {
  if (defaultHoursPerWorkDay_ == value)
    return;
  defaultHoursPerWorkDay_ = value;
  UpdateWorkUnits();
}

void TTimeFmtToolPersist::SetDefaultDaysPerWorkWeek(int value) {
  if (defaultDaysPerWorkWeek_ == value)
    return;
  defaultDaysPerWorkWeek_ = value;
  UpdateWorkUnits();
}

// dftSettings leaves the slots as they are. The point presets pass slot indices: days over hours,
// or hours over minutes.
void TTimeFmtToolPersist::SetDisplayFormatMode(TDisplayFormatTimeMode value) {
  if (displayFormatMode_ == value)
    return;
  displayFormatMode_ = value;
  switch (value) {
  case dftCustom:
    ApplyCustomFormat();
    break;
  case dftSettings:
    break;
  case dftPointDH:
    ApplyPointPreset(3, 2);
    break;
  case dftPointHM:
    ApplyPointPreset(2, 1);
    break;
  case dftTime_dhms:
  case dftTime_dhm:
  case dftTime_hms:
  case dftTime_hm:
    ApplyTimePreset(value);
    break;
  }
}

// Takes effect at the next parse or edit text; nothing is rebuilt.
void TTimeFmtToolPersist::SetEditFormatMode(TEditFormatTimeMode value) {
  editFormatMode_ = value;
}

TTimeSecCalc* TTimeFmtToolPersist::Unit(int index) const {
  CheckListIndex(index, 5);
  return units_[static_cast<std::size_t>(index)].get();
}

void TTimeFmtToolPersist::SetUnit(int index, const TTimeSecCalc* source) {
  Unit(index)->Assign(source);
}

void TTimeFmtToolPersist::UpdateWorkUnits() {
  // Without work intervals a day is 24 hours and a week is 7 days.
  hoursPerDay_ = useIntervalDays_ ? defaultHoursPerWorkDay_ : 24;
  daysPerWeek_ = useIntervalWeeks_ ? defaultDaysPerWorkWeek_ : 7;
}

// Items end at ";" or at any byte from 1 to 32, blanks included. The first item with TS, TM, TH or
// TD is the unit token; "#pd" and "#pw" set the work flags; the first quoted item gives the zero
// text up to its closing quote; other unquoted items are unit parts. For example,
// #TH;#pd;hh;mm;"x" gives token "#TH", WorkDay, parts hh and mm, and zero text x.
TCustomFormatItems TTimeFmtToolPersist::SplitCustomFormat() const {
  TCustomFormatItems result;
  bool tokenSeen = false;
  bool zeroSeen = false;
  auto classify = [&](std::string_view item) {
    if (item.empty())
      return;
    if (Pos("TS", item) || Pos("TM", item) || Pos("TH", item) || Pos("TD", item)) {
      if (!tokenSeen)
        result.UnitToken = AnsiString(item);
      tokenSeen = true;
    } else if (Pos("#pd", item)) {
      result.WorkDay = true;
    } else if (Pos("#pw", item)) {
      result.WorkWeek = true;
    } else if (item.front() != '"') {
      result.UnitParts.emplace_back(item);
    } else if (!zeroSeen) {
      zeroSeen = true;
      result.HasZeroText = true;
      const std::size_t close = item.find('"', 1);
      result.ZeroText =
          AnsiString(item.substr(1, close == std::string_view::npos ? item.npos : close - 1));
    }
  };
  const std::string_view text = customFormatText_;
  std::size_t start = 0;
  // i runs up to the text's length so that the last item is classified too.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool end = i == text.size();
    const auto code = end ? 0 : static_cast<unsigned char>(text[i]);
    if (end || text[i] == ';' || (code >= 1 && code <= 32)) {
      classify(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return result;
}

void TTimeFmtToolPersist::ApplyCustomFormat() {
  const TCustomFormatItems items = SplitCustomFormat();
  const std::string_view token = items.UnitToken;
  if (!token.empty()) {
    // The first token decides the storage unit; a text without one keeps the current unit.
    if (Pos("TS", token))
      timeUnitsStore_ = tusSecond;
    else if (Pos("TM", token))
      timeUnitsStore_ = tusMinute;
    else if (Pos("TH", token))
      timeUnitsStore_ = tusHour;
    else if (Pos("TD", token))
      timeUnitsStore_ = tusDay;
  }
  // The work flags and the zero text take exactly what the text says, with an absent item meaning
  // off or empty.
  useIntervalDays_ = items.WorkDay;
  useIntervalWeeks_ = items.WorkWeek;
  UpdateWorkUnits();
  zeroText_ = items.HasZeroText ? items.ZeroText : AnsiString();
  // Every slot is hidden first, so afterwards only the units named by a part show.
  for (auto& unit : units_)
    unit->SetVisible(false);
  for (const AnsiString& part : items.UnitParts)
    ApplyUnitPart(part);
  RebuildFormatText();
}

void TTimeFmtToolPersist::ApplyUnitPart(std::string_view partText) {
  AnsiString part(partText);
  AnsiString marker;
  // "/0" or "/1" is cut out and becomes the zero marker "0" or "1"; either marker keeps only the
  // first section of the pattern.
  if (Pos("/0", part)) {
    marker = "0";
    part = ReplaceText(part, "/0", "");
  } else if (Pos("/1", part)) {
    marker = "1";
    part = ReplaceText(part, "/1", "");
  }
  part = Trim(part);
  int unit = -1;
  bool longUnits = false;
  bool needFrac = false;
  bool quoted = false;
  AnsiString pattern;
  AnsiString copy = part;
  // Unquoted characters form the pattern and are masked with X. The first W, D, H, M or S found
  // names the slot, an upper-case letter there asks for long words, and any unquoted period asks
  // for a fraction.
  for (std::size_t i = 0; i < part.size(); ++i) {
    const char c = part[i];
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted)
      continue;
    pattern += c;
    copy[i] = 'X';
    if (unit < 0) {
      switch (UpperAscii(c)) {
      case 'W':
        unit = 4;
        break;
      case 'D':
        unit = 3;
        break;
      case 'H':
        unit = 2;
        break;
      case 'M':
        unit = 1;
        break;
      case 'S':
        unit = 0;
        break;
      default:
        break;
      }
      if (unit >= 0)
        longUnits = c >= 'A' && c <= 'Z';
    }
    if (c == '.')
      needFrac = true;
  }
  if (unit < 0)
    return;
  // The X stretch becomes ";pattern;", which splits the part into prefix, value and units: hh":"
  // gives "", "hh" and ":". When the unquoted characters are not one stretch, no split happens and
  // the slot is only made visible.
  const AnsiString run(pattern.size(), 'X');
  copy = ReplaceText(copy, run, ";" + Trim(pattern) + ";");
  const std::vector<AnsiString> items = SplitQuotedItems(copy);
  TTimeSecCalc& target = *units_[static_cast<std::size_t>(unit)];
  target.SetVisible(true);
  if (items.size() >= 3)
    target.SetFormat(items[0], items[1], items[2], marker, longUnits, needFrac);
}

// Builds "#" plus the storage token, then the work flags, the parts and the quoted zero text,
// joined with ";". Custom mode copies the parts of the custom text, the point modes use a fixed
// item, and other modes use each visible slot's PartText from weeks down.
AnsiString TTimeFmtToolPersist::BuildFormatText(TDisplayFormatTimeMode mode) const {
  const TCustomFormatItems items = SplitCustomFormat();
  AnsiString text = "#" + AnsiString(TimeUnitToken(timeUnitsStore_));
  if (useIntervalDays_)
    text = JoinWith(text, "#pd", ";");
  if (useIntervalWeeks_)
    text = JoinWith(text, "#pw", ";");
  switch (mode) {
  case dftCustom:
    for (const AnsiString& part : items.UnitParts)
      text = JoinWith(text, part, ";");
    break;
  case dftPointDH:
    text = JoinWith(text, "[d|h]", ";");
    break;
  case dftPointHM:
    text = JoinWith(text, "[h|m]", ";");
    break;
  default:
    for (int i = 4; i >= 0; --i)
      if (units_[static_cast<std::size_t>(i)]->Visible())
        text = JoinWith(text, units_[static_cast<std::size_t>(i)]->PartText(), ";");
    break;
  }
  if (!zeroText_.empty())
    text = JoinWith(text, Quoted(zeroText_), ";");
  return text;
}

// Only the two slots show. The larger is followed by the decimal separator and the smaller by a
// blank, with minutes in two digits; both get zero marker "0" so zeros print.
void TTimeFmtToolPersist::ApplyPointPreset(int major, int minor) {
  for (int i = 0; i < 5; ++i) {
    TTimeSecCalc& unit = *units_[static_cast<std::size_t>(i)];
    unit.InRange = true;
    unit.SetVisible(i == major || i == minor);
  }
  units_[static_cast<std::size_t>(major)]->SetFormat("", "0", AnsiString(1, DecimalSeparator()),
                                                     "0", false, false);
  units_[static_cast<std::size_t>(minor)]->SetFormat("", minor == 1 ? "00" : "0", " ", "0", false,
                                                     false);
  RebuildFormatText();
}

// Hours and minutes always show, with patterns hh and mm followed by ":"; days and seconds show
// depending on the mode.
void TTimeFmtToolPersist::ApplyTimePreset(TDisplayFormatTimeMode mode) {
  for (auto& unit : units_) {
    unit->InRange = true;
    unit->SetVisible(false);
  }
  const bool days = mode == dftTime_dhms || mode == dftTime_dhm;
  const bool seconds = mode == dftTime_dhms || mode == dftTime_hms;
  if (days) {
    units_[3]->SetVisible(true);
    units_[3]->SetFormat("", "d", "d", "", false, false);
  }
  units_[2]->SetVisible(true);
  units_[2]->SetFormat("", "hh", ":", "0", false, false);
  units_[1]->SetVisible(true);
  units_[1]->SetFormat("", "mm", ":", "0", false, false);
  if (seconds) {
    units_[0]->SetVisible(true);
    units_[0]->SetFormat("", "ss.#", "", "0", false, false);
  }
  RebuildFormatText();
}

// ---- TTimeFmtToolPersist: values ----

std::int64_t TTimeFmtToolPersist::ConversionHoursPerDay(bool warn) const {
  // A count that is not positive is taken as 1, so no division by zero follows; warn asks for the
  // user notice.
  if (hoursPerDay_ > 0)
    return hoursPerDay_;
  if (warn)
    NotifyZeroHoursPerDay();
  return 1;
}

std::int64_t TTimeFmtToolPersist::ConversionDaysPerWeek() const {
  return daysPerWeek_ > 0 ? daysPerWeek_ : 1;
}

// A day counts the work or calendar hours in use.
std::int64_t TTimeFmtToolPersist::SecondsPerUnit(std::int64_t hoursPerDay) const {
  switch (timeUnitsStore_) {
  case tusDay:
    return hoursPerDay * 3600;
  case tusHour:
    return 3600;
  case tusMinute:
    return 60;
  case tusSecond:
    return 1;
  }
  return 3600;
}

// Computes raw × seconds per unit / 10000, rounded half to even: 1.5 h gives 15000 × 3600 / 10000
// = 5400 s. The 128-bit path is taken only when the 64-bit product overflows.
std::int64_t TTimeFmtToolPersist::ToSeconds(Currency value) const {
  const std::int64_t spu = SecondsPerUnit(ConversionHoursPerDay(false));
  std::int64_t product;
  if (!__builtin_mul_overflow(value.Raw, spu, &product))
    return DivRoundEven64(product, 10000);
  return ToInt64(DivRoundEven(Mul(value.Raw, spu), 10000));
}

void TTimeFmtToolPersist::Decompose(Currency value) {
  const std::int64_t h = ConversionHoursPerDay(true);
  const std::int64_t d = ConversionDaysPerWeek();
  const std::int64_t s = ToSeconds(value);
  const std::int64_t daySeconds = h * 3600; // h fits 32 bits
  std::int64_t weekSeconds = 0;
  // A week beyond 64 bits of seconds holds every duration: no whole week then.
  const bool weeksFit = !__builtin_mul_overflow(daySeconds, d, &weekSeconds);
  // whole holds the duration in each unit, and rem holds what is left within the next larger unit;
  // weeks keep their whole count. For 5400 s in calendar time, whole is 5400, 90, 1, 0, 0 and rem
  // is 0, 30, 1, 0, 0.
  const std::int64_t whole[5] = {s, s / 60, s / 3600, s / daySeconds,
                                 weeksFit ? s / weekSeconds : 0};
  const std::int64_t rem[5] = {whole[0] % 60, whole[1] % 60, whole[2] % h, whole[3] % d, whole[4]};
  for (int i = 0; i < 5; ++i) {
    TTimeSecCalc& unit = *units_[static_cast<std::size_t>(i)];
    unit.Whole = whole[i];
    unit.Remainder = Mul64(rem[i], 10000);
    unit.Scaled = Mul64(whole[i], 10000);
  }
  // A slot's carry is the next smaller slot's remainder expressed in its own units, × 10000: 30
  // minutes carry 5000 into hours.
  units_[0]->Carry = 0;
  units_[1]->Carry = DivRoundEven64(units_[0]->Remainder, 60);
  units_[2]->Carry = DivRoundEven64(units_[1]->Remainder, 60);
  units_[3]->Carry = DivRoundEven64(units_[2]->Remainder, h);
  units_[4]->Carry = DivRoundEven64(units_[3]->Remainder, d);

  // first and last are the smallest and the largest slot stored as visible; the slots between them
  // are in range.
  int first = -1;
  int last = -1;
  for (int i = 0; i < 5; ++i)
    if (units_[static_cast<std::size_t>(i)]->StoredVisible()) {
      if (first < 0)
        first = i;
      last = i;
    }
  // With no visible slot, every value is 0.
  if (first < 0) {
    for (auto& unit : units_) {
      unit->InRange = true;
      unit->Value = 0;
    }
    return;
  }
  std::int64_t raw[5] = {};
  for (int i = 0; i < 5; ++i)
    units_[static_cast<std::size_t>(i)]->InRange = i >= first && i <= last;
  // A visible slot shows its remainder when the next larger slot is visible too, and its whole
  // count otherwise, so 5400 s with days hidden shows 1 hour.
  for (int i = 4; i >= 0; --i) {
    const TTimeSecCalc& unit = *units_[static_cast<std::size_t>(i)];
    if (!unit.Visible())
      raw[i] = 0;
    else if (i != 4 && !units_[static_cast<std::size_t>(i + 1)]->Visible())
      raw[i] = unit.Scaled;
    else
      raw[i] = unit.Remainder;
  }
  // When hours or a larger unit is the smallest shown, the next smaller remainder is added as a
  // fraction: 5400 s with only hours shown gives 10000 + 5000, which is 1.5 h.
  if (first >= 2)
    raw[first] = ToInt64(Add(raw[first], units_[static_cast<std::size_t>(first)]->Carry));
  // When minutes ask for a fraction and seconds are shown, a duration of exactly 30 s reads 0.5
  // min and no seconds.
  if (units_[1]->FmtNeedFrac() && units_[0]->Visible() && s == 30) {
    raw[1] += 5000;
    raw[0] = 0;
  }
  // When hours ask for a fraction, exactly 30 minutes move into hours as 0.5, so 1 h 30 min shows
  // as 1.5 h.
  if (units_[2]->FmtNeedFrac() && units_[1]->Visible() && raw[1] == 300000) {
    raw[2] = ToInt64(Add(raw[2], 5000));
    raw[1] = 0;
  }
  for (int i = 0; i < 5; ++i)
    units_[static_cast<std::size_t>(i)]->Value = UnitValue(raw[i]);
}

AnsiString TTimeFmtToolPersist::FormatDuration(bool displayText, Currency value) {
  // Zero is special only in display text; an edit text of zero goes through the modes below.
  if (value.Raw == 0 && displayText)
    return zeroText_.empty() ? AnsiString("0") : zeroText_;
  if (!displayText && editFormatMode_ == eftOnlyDigit)
    return FloatToStr(value.ToExtended());
  Decompose(value);
  // The point edit modes join the slot values, days and hours or hours and two-digit minutes, with
  // a literal comma.
  if (!displayText && editFormatMode_ == eftPointDH)
    return FormatFloat("0", units_[3]->Value) + "," + FormatFloat("0", units_[2]->Value);
  if (!displayText && editFormatMode_ == eftPointHM)
    return FormatFloat("0", units_[2]->Value) + "," +
           FitRight(FormatFloat("0", units_[1]->Value), 2, '0');
  // Otherwise the slot texts are joined from weeks down.
  AnsiString text;
  for (int i = 4; i >= 0; --i)
    text += units_[static_cast<std::size_t>(i)]->UnitText();
  return text;
}

Currency TTimeFmtToolPersist::ExtractNumber(std::string_view upperText, std::string_view token,
                                            std::string_view alternative, bool* found) {
  bool taken = false;
  const Currency number = ExtractTracked(upperText, token, alternative, taken, nullptr);
  if (found)
    *found = taken;
  return number;
}

void TTimeFmtToolPersist::ReadDefault(std::string_view upperText, std::int64_t* raw) const {
  // Maps tusDay .. tusSecond to the days .. seconds slot, and the mask keeps the index inside the
  // table. The whole text goes in as one number, and empty or blank text is 0.
  static constexpr int kUnitOf[4] = {3, 2, 1, 0}; // tusDay .. tusSecond
  raw[kUnitOf[timeUnitsDefault_ & 3]] = WholeNumber(upperText).Raw;
}

void TTimeFmtToolPersist::ReadPoint(std::string_view upperText, std::int64_t* raw) const {
  // A period counts as the separator. The text must be digits, then at most one comma or
  // separator, then digits; anything else raises EConvertError, and empty text leaves every slot
  // at 0.
  const AnsiString text = Trim(ReplaceChar(upperText, '.', DecimalSeparator()));
  if (text.empty())
    return;
  std::size_t i = 0;
  while (i < text.size() && IsDigit(text[i]))
    ++i;
  const std::size_t firstEnd = i;
  if (firstEnd == 0)
    UnreadableText(upperText);
  if (i < text.size() && (text[i] == ',' || text[i] == DecimalSeparator()))
    ++i;
  const std::size_t secondStart = i;
  while (i < text.size() && IsDigit(text[i]))
    ++i;
  if (i != text.size())
    UnreadableText(upperText);
  // The second number is whole units of the smaller slot, not a fraction: in hours-minutes mode
  // "1,30" is 1 h 30 min and "1,5" is 1 h 5 min.
  const int major = editFormatMode_ == eftPointDH ? 3 : 2;
  raw[major] = ToInt64(Mul(StrToInt(text.substr(0, firstEnd)), 10000));
  if (secondStart < text.size())
    raw[major - 1] = ToInt64(Mul(StrToInt(text.substr(secondStart)), 10000));
}

void TTimeFmtToolPersist::ReadUnits(std::string_view text, std::int64_t* raw) const {
  // One pass, left to right, letters read as upper-cased. A run is a stretch of characters of the
  // eftDefault set; the number of a letter is the run right before its first occurrence, blanks
  // between them skipped (ExtractNumber). Each run ends at one letter or at the end, so the runs
  // taken never overlap and every digit of the text must lie in one of them.
  constexpr std::size_t kNone = std::string_view::npos;
  const auto& classes = ReadingClasses();
  struct Run {
    std::size_t start = kNone, end = 0;
    int digits = 0;
  };
  Run runs[6];           // D, H, G, M, S, the end
  bool seen[5] = {};     // the letter occurs
  int digits = 0;        // in the whole text
  Run current;           // the last run
  bool afterRun = false; // only blanks since the last run
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t kind = classes[static_cast<unsigned char>(text[i])];
    if (kind == kRunChar || kind == kDigitChar) {
      // A run continues only when this character directly follows it. A blank between two
      // stretches starts a new run, so in "1 2H" only the 2 is taken and the 1 rejects the text.
      if (!afterRun || current.end != i)
        current = Run{i, i, 0};
      current.end = i + 1;
      const int digit = kind == kDigitChar;
      current.digits += digit;
      digits += digit;
      afterRun = true;
      continue;
    }
    if (kind == kBlank)
      continue;
    const int letter = kind - kLetter;
    // Only a letter's first occurrence counts, and it takes the run only when a blank or digit
    // stands right before it: in "2 GODZ" the G takes 2, while the D follows O and takes nothing.
    if (letter >= 0 && !seen[letter]) {
      seen[letter] = true;
      const char before = i > 0 ? text[i - 1] : '\0';
      if (afterRun && (before == ' ' || IsDigit(before)))
        runs[letter] = current;
    }
    afterRun = false;
  }
  // A run at the end of the text becomes the trailing number under the same rule.
  if (afterRun && (text.back() == ' ' || IsDigit(text.back())))
    runs[5] = current;

  const char separator = DecimalSeparator();
  bool any = false;
  int taken = 0;
  // take counts the digits of each run it reads, for the final check.
  auto take = [&](const Run& run) -> std::int64_t {
    if (run.start == kNone)
      return 0;
    any = true;
    taken += run.digits;
    const std::string_view number = text.substr(run.start, run.end - run.start);
    if (separator == ' ') // the only way a blank joins the set
      return ReadCurrency(RemoveChar(number, ' '), separator).Raw;
    return ReadCurrency(number, separator).Raw;
  };
  const std::int64_t days = take(runs[0]);
  // H wins over G whenever H occurs, even without a number; a G run is then never taken, and its
  // digits reject the text.
  std::int64_t hours = take(seen[1] ? runs[1] : runs[2]);
  std::int64_t minutes = take(runs[3]);
  std::int64_t seconds = take(runs[4]);
  // No letter took a number, so the whole text is read in the default unit and any trailing run is
  // ignored.
  if (!any) {
    ReadDefault(text, raw);
    return;
  }
  const std::int64_t last = take(runs[5]);
  // The trailing number follows the smallest unit given: after minutes it is seconds, after hours
  // alone it is minutes, otherwise it is hours. So "1H30" is 1 h 30 min, "2M15" is 2 min 15 s and
  // "1D 4" is 1 d 4 h.
  if (last != 0) {
    if (seconds == 0 && minutes != 0)
      seconds = last;
    else if (minutes == 0 && hours != 0)
      minutes = last;
    else
      hours = last;
  }
  if (taken != digits)
    UnreadableText(text);
  // No week number is read; the weeks slot keeps the 0 that ParseDuration gave it.
  raw[3] = days;
  raw[2] = hours;
  raw[1] = minutes;
  raw[0] = seconds;
}

Currency TTimeFmtToolPersist::ParseDuration(std::string_view text) {
  // The readers read letters as upper-cased (ASCII); digits, signs and separators are alike.
  std::int64_t raw[5] = {};
  // raw starts at zero, so each reader fills only the slots it reads.
  switch (editFormatMode_) {
  case eftOnlyDigit:
    ReadDefault(text, raw);
    break;
  case eftPointDH:
  case eftPointHM:
    ReadPoint(text, raw);
    break;
  case eftDefault:
    ReadUnits(text, raw);
    break;
  }
  // The slot values take the parsed numbers before composing; ComposeRaw may overwrite them when
  // rounding.
  for (int i = 0; i < 5; ++i)
    units_[static_cast<std::size_t>(i)]->Value = UnitValue(raw[i]);
  return ComposeRaw(raw);
}

// Composes from the slot values as they stand, each converted to raw.
Currency TTimeFmtToolPersist::Compose() {
  std::int64_t raw[5];
  for (int i = 0; i < 5; ++i)
    raw[i] = Currency::FromExtended(units_[static_cast<std::size_t>(i)]->Value).Raw;
  return ComposeRaw(raw);
}

Currency TTimeFmtToolPersist::ComposeRaw(const std::int64_t* raw) {
  const std::int64_t h = ConversionHoursPerDay(true);
  const std::int64_t d = ConversionDaysPerWeek();
  std::int64_t s = 0;
  std::int64_t sum64 = 0;
  // Sums the raw slots to ten-thousandths of seconds by Horner's scheme (weeks × d + days, × h +
  // hours, × 60 + minutes, × 60 + seconds), then rounds half to even to whole seconds. The 128-bit
  // path is used once any 64-bit step fails. For 1 h 30 min: (10000 × 60 + 300000) × 60 =
  // 54000000, which is 5400 s.
  if (MulAdd64(raw[4], d, raw[3], sum64) && MulAdd64(sum64, h, raw[2], sum64) &&
      MulAdd64(sum64, 60, raw[1], sum64) && MulAdd64(sum64, 60, raw[0], sum64)) {
    s = DivRoundEven64(sum64, 10000);
  } else {
    Int128 sum = Add(Mul(raw[4], d), raw[3]);
    sum = Add(Mul(sum, h), raw[2]);
    sum = Add(Mul(sum, 60), raw[1]);
    sum = Add(Mul(sum, 60), raw[0]);
    s = ToInt64(DivRoundEven(sum, 10000));
  }
  // Rounding drops every part below the chosen unit: seconds, minutes and hours for a day; seconds
  // and minutes for an hour; seconds otherwise. The whole parts are then written back to the slots
  // and the seconds are summed again.
  if (roundTo_ != trtNone) {
    const int k = roundTo_ == trtDay ? 3 : roundTo_ == trtHour ? 2 : 1;
    const Int128 daySeconds = Int128{h} * 3600;
    const Int128 weekSeconds = daySeconds * d;
    std::int64_t part[5] = {s % 60, (s / 60) % 60, (s / 3600) % h, ToInt64((s / daySeconds) % d),
                            ToInt64(s / weekSeconds)};
    for (int i = 0; i < k; ++i)
      part[i] = 0;
    for (int i = 0; i < 5; ++i)
      units_[static_cast<std::size_t>(i)]->Value = static_cast<double>(part[i]);
    Int128 total = Add(Mul(part[4], d), part[3]);
    total = Add(Mul(total, h), part[2]);
    total = Add(Mul(total, 60), part[1]);
    total = Add(Mul(total, 60), part[0]);
    s = ToInt64(total);
  }
  // Converts the seconds back into the storage unit, × 10000 and rounded half to even: 5400 s in
  // hours gives 15000, which is 1.5 h.
  const std::int64_t spu = SecondsPerUnit(h);
  std::int64_t scaled = 0;
  std::int64_t resultRaw = 0;
  if (__builtin_mul_overflow(s, 10000, &scaled))
    resultRaw = ToInt64(DivRoundEven(Mul(s, 10000), spu));
  else if (spu == 3600) // the usual storage units divide by a constant
    resultRaw = DivRoundEven64(scaled, 3600);
  else if (spu == 60)
    resultRaw = DivRoundEven64(scaled, 60);
  else
    resultRaw = DivRoundEven64(scaled, spu);
  const Currency result = Currency::FromRaw(resultRaw);
  SetValue(result);
  return result;
}

void TTimeFmtToolPersist::SetValue(Currency value) {
  // StoreValue runs only when the value actually changes.
  if (value == value_)
    return;
  value_ = value;
  StoreValue();
}
