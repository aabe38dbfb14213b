#pragma once

#include "platform/classes/Object.h"
#include "platform/classes/TypeInfo.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/TextRoutines.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// The duration format tool, its unit parts and its value conversions. Durations travel as Currency
// (value x 10000) in the tool's storage unit; the tool works in whole seconds, always in 64 bits.

enum TTimeUnitsStore : std::uint8_t { tusDay, tusHour, tusMinute, tusSecond };
enum TTimeRoundTo : std::uint8_t { trtNone, trtDay, trtHour, trtMinute };
enum TDisplayFormatTimeMode : std::uint8_t {
  dftCustom,
  dftSettings,
  dftPointDH,
  dftPointHM,
  dftTime_dhms,
  dftTime_dhm,
  dftTime_hms,
  dftTime_hm,
};
enum TEditFormatTimeMode : std::uint8_t { eftDefault, eftOnlyDigit, eftPointDH, eftPointHM };

template <> struct EnumTraits<TTimeUnitsStore> {
  static constexpr std::string_view Name = "TTimeUnitsStore";
  static constexpr std::array<std::string_view, 4> Names{"tusDay", "tusHour", "tusMinute",
                                                         "tusSecond"};
};
template <> struct EnumTraits<TTimeRoundTo> {
  static constexpr std::string_view Name = "TTimeRoundTo";
  static constexpr std::array<std::string_view, 4> Names{"trtNone", "trtDay", "trtHour",
                                                         "trtMinute"};
};
template <> struct EnumTraits<TDisplayFormatTimeMode> {
  static constexpr std::string_view Name = "TDisplayFormatTimeMode";
  static constexpr std::array<std::string_view, 8> Names{
      "dftCustom",    "dftSettings", "dftPointDH",  "dftPointHM",
      "dftTime_dhms", "dftTime_dhm", "dftTime_hms", "dftTime_hm"};
};
template <> struct EnumTraits<TEditFormatTimeMode> {
  static constexpr std::string_view Name = "TEditFormatTimeMode";
  static constexpr std::array<std::string_view, 4> Names{"eftDefault", "eftOnlyDigit", "eftPointDH",
                                                         "eftPointHM"};
};
static_assert(NamesEveryEnumerator(tusSecond));
static_assert(NamesEveryEnumerator(trtMinute));
static_assert(NamesEveryEnumerator(dftTime_hm));
static_assert(NamesEveryEnumerator(eftPointHM));

// The unit token of a storage unit: "TD", "TH", "TM", "TS".
std::string_view TimeUnitToken(TTimeUnitsStore unit);

// The characters taken out of typed text by edit mode, each with the locale's decimal
// separator added by the start-up step "duration format characters"; empty before it runs. The
// step also registers TTimeFmtToolPersist and TNumericEditCalculator for making by name.
const TCharSet& EditFormatCharSet(TEditFormatTimeMode mode);
void StartDurationFormatCharacters();
void StopDurationFormatCharacters();

// The warning sent to the host services when HoursPerDay is 0 or below.
AnsiString ZeroHoursPerDayWarning();

// ---- one unit part of a duration ----

class TTimeSecCalc : public TPersistent {
 public:
  // 0 seconds, 1 minutes, 2 hours, 3 days, 4 weeks; EListError for any other index.
  explicit TTimeSecCalc(int index);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  void Assign(const TPersistent* source) override;

  void SetFormat(std::string_view pre, std::string_view value, std::string_view units,
                 std::string_view emptyInfo, bool longUnits, bool needFrac);
  void RebuildDisplayFormat();
  AnsiString UnitText() const;
  AnsiString PartText() const;

  // InRange and the stored flag.
  bool Visible() const { return InRange && visible_; }
  bool StoredVisible() const { return visible_; }
  void SetVisible(bool visible) { visible_ = visible; }
  const AnsiString& DisplayFormat() const { return displayFormat_; }
  void SetDisplayFormat(std::string_view format);
  std::uint8_t Index() const { return index_; }

  const AnsiString& FmtPre() const { return fmtPre_; }
  const AnsiString& FmtValue() const { return fmtValue_; }
  const AnsiString& FmtUnits() const { return fmtUnits_; }
  const AnsiString& FmtEmptyInfo() const { return fmtEmptyInfo_; }
  bool FmtLongUnits() const { return fmtLongUnits_; }
  bool FmtNeedFrac() const { return fmtNeedFrac_; }
  void SetFmtPre(std::string_view text);
  void SetFmtValue(std::string_view text);
  void SetFmtUnits(std::string_view text);
  void SetFmtEmptyInfo(std::string_view text);
  void SetFmtLongUnits(bool value);
  void SetFmtNeedFrac(bool value);

  // The unit letter ("s", "m", "h", "d", "w") and the default unit word.
  char UnitLetter() const;
  std::string_view DefaultUnitWord(bool longUnits) const;

  bool InRange = true;
  // Component values of the last breakdown or summing.
  std::int64_t Whole = 0;
  std::int64_t Remainder = 0; // x 10000
  std::int64_t Scaled = 0;    // x 10000
  std::int64_t Carry = 0;     // x 10000
  double Value = 0;

 private:
  bool visible_ = false;
  AnsiString displayFormat_;
  bool fmtLongUnits_ = true;
  std::uint8_t index_ = 0;
  AnsiString fmtUnits_;
  bool fmtNeedFrac_ = false;
  AnsiString fmtPre_;
  AnsiString fmtEmptyInfo_;
  AnsiString fmtValue_;
};

// ---- the duration format tool ----

// The items of a coded format text, sorted (SplitCustomFormat).
struct TCustomFormatItems {
  AnsiString UnitToken; // empty when none
  bool WorkDay = false;
  bool WorkWeek = false;
  std::vector<AnsiString> UnitParts;
  bool HasZeroText = false;
  AnsiString ZeroText;
};

class TTimeFmtToolPersist : public TPersistent {
 public:
  TTimeFmtToolPersist();
  ~TTimeFmtToolPersist() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  void Assign(const TPersistent* source) override;
  virtual void Changed();
  virtual void LoadValue() {}
  virtual void StoreValue() {}

  // Published properties.
  TTimeUnitsStore TimeUnitsStore() const { return timeUnitsStore_; }
  void SetTimeUnitsStore(TTimeUnitsStore value);
  TTimeUnitsStore TimeUnitsDefault() const { return timeUnitsDefault_; }
  void SetTimeUnitsDefault(TTimeUnitsStore value);
  TTimeRoundTo RoundTo() const { return roundTo_; }
  void SetRoundTo(TTimeRoundTo value) { roundTo_ = value; }
  const AnsiString& ZeroText() const { return zeroText_; }
  void SetZeroText(std::string_view value);
  bool UseIntervalWeeks() const { return useIntervalWeeks_; }
  void SetUseIntervalWeeks(bool value);
  bool UseIntervalDays() const { return useIntervalDays_; }
  void SetUseIntervalDays(bool value);
  const AnsiString& CustomFormatText() const { return customFormatText_; }
  void SetCustomFormatText(std::string_view value);
  const AnsiString& FormatText() const { return formatText_; }
  int DefaultHoursPerWorkDay() const { return defaultHoursPerWorkDay_; }
  void SetDefaultHoursPerWorkDay(int value);
  int DefaultDaysPerWorkWeek() const { return defaultDaysPerWorkWeek_; }
  void SetDefaultDaysPerWorkWeek(int value);
  TDisplayFormatTimeMode DisplayFormatMode() const { return displayFormatMode_; }
  void SetDisplayFormatMode(TDisplayFormatTimeMode value);
  TEditFormatTimeMode EditFormatMode() const { return editFormatMode_; }
  void SetEditFormatMode(TEditFormatTimeMode value);
  // Units 0 seconds .. 4 weeks; EListError outside. Setting assigns into the owned unit.
  TTimeSecCalc* Unit(int index) const;
  void SetUnit(int index, const TTimeSecCalc* source);

  // Derived work units, as configured (0 or below possible); the conversions use 1 then.
  int HoursPerDay() const { return hoursPerDay_; }
  int DaysPerWeek() const { return daysPerWeek_; }
  Currency Value() const { return value_; }

  void UpdateWorkUnits();
  TCustomFormatItems SplitCustomFormat() const;
  void ApplyCustomFormat();
  void ApplyUnitPart(std::string_view part);
  AnsiString BuildFormatText(TDisplayFormatTimeMode mode) const;

  // Values: display and edit texts, seconds, components.
  AnsiString FormatDuration(bool displayText, Currency value);
  Currency ParseDuration(std::string_view text);
  std::int64_t ToSeconds(Currency value) const;
  void Decompose(Currency value);
  Currency Compose();
  void SetValue(Currency value);
  // The number written in front of the first Token (or Alternative) in the upper-cased text,
  // with blanks between number and letter skipped. Found tells whether a number
  // was taken; invalid number text raises EConvertError.
  static Currency ExtractNumber(std::string_view upperText, std::string_view token,
                                std::string_view alternative = {}, bool* found = nullptr);

 private:
  void ApplyPointPreset(int major, int minor);
  void ApplyTimePreset(TDisplayFormatTimeMode mode);
  void RebuildFormatText() { formatText_ = BuildFormatText(displayFormatMode_); }
  std::int64_t SecondsPerUnit(std::int64_t hoursPerDay) const;
  std::int64_t ConversionHoursPerDay(bool warn) const;
  std::int64_t ConversionDaysPerWeek() const;
  // The readers of ParseDuration fill the components (x 10000), seconds to weeks.
  void ReadDefault(std::string_view upperText, std::int64_t* raw) const;
  void ReadPoint(std::string_view upperText, std::int64_t* raw) const;
  void ReadUnits(std::string_view upperText, std::int64_t* raw) const;
  Currency ComposeRaw(const std::int64_t* raw);

  AnsiString customFormatText_;
  int defaultDaysPerWorkWeek_ = 5;
  int defaultHoursPerWorkDay_ = 8;
  TTimeUnitsStore timeUnitsStore_ = tusHour;
  AnsiString zeroText_;
  bool useIntervalDays_ = false;
  bool useIntervalWeeks_ = false;
  TDisplayFormatTimeMode displayFormatMode_ = dftCustom;
  TEditFormatTimeMode editFormatMode_ = eftDefault;
  TTimeRoundTo roundTo_ = trtNone;
  int hoursPerDay_ = 24;
  int daysPerWeek_ = 7;
  AnsiString formatText_;
  TTimeUnitsStore timeUnitsDefault_ = tusHour;
  Currency value_;
  std::array<std::unique_ptr<TTimeSecCalc>, 5> units_;
};
