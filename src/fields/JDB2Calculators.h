#pragma once

#include "formatting/JmDisplayFormat.h"
#include "formatting/JmTimeUtils.h"
#include "platform/classes/TypeInfo.h"

#include <memory>
#include <string_view>

// The two option objects of a float field that decide how its number is shown and typed: the
// time controller (time mode) and the numeric calculator (units and durations).

class TField;
class TJFloatField;

enum TTimeStoreHM { tsHour, tsMinute };
template <> struct EnumTraits<TTimeStoreHM> {
  static constexpr std::string_view Name = "TTimeStoreHM";
  static constexpr std::array<std::string_view, 2> Names{"tsHour", "tsMinute"};
};
static_assert(NamesEveryEnumerator(tsMinute));

// The time format text of a time-mode field, edited token by token: every setting lives in the
// text and is read back from it. While any controller replaces a token, the setters of all of
// them (but Active and TimeFormat) do nothing.
class TTimeFieldController : public TPersistent {
 public:
  explicit TTimeFieldController(TField* owner = nullptr) : owner_(owner) {}

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Active directly, then the settings read from the source's text, one token at a time: the
  // receiver's word styles stay and the source's are not carried over.
  void Assign(const TPersistent* source) override;
  // Removes every Old and appends New unless the result holds it already.
  void ReplaceToken(std::string_view oldToken, std::string_view newToken);
  // Sets every setting again from the text, normalising it.
  void Activate();

  TField* OwnerField() const { return owner_; }

  TTimeStoreHM TimeStore() const;
  void SetTimeStore(TTimeStoreHM value);
  bool IncludeDays() const { return Has("#d"); }
  void SetIncludeDays(bool value) { SetToken("#d", value, IncludeDays()); }
  bool IncludeWeeks() const { return Has("#w"); }
  void SetIncludeWeeks(bool value) { SetToken("#w", value, IncludeWeeks()); }
  bool UseIntervalWeeks() const { return Has("#pw"); }
  void SetUseIntervalWeeks(bool value) { SetToken("#pw", value, UseIntervalWeeks()); }
  bool UseIntervalDays() const { return Has("#pd"); }
  void SetUseIntervalDays(bool value) { SetToken("#pd", value, UseIntervalDays()); }
  // The text between the first two double quotes.
  AnsiString ZeroText() const;
  void SetZeroText(std::string_view value);
  bool EditOnlyDigits() const { return Has("#v"); }
  void SetEditOnlyDigits(bool value) { SetToken("#v", value, EditOnlyDigits()); }
  bool Active() const { return active_; }
  void SetActive(bool value);
  const AnsiString& TimeFormat() const { return timeFormat_; }
  void SetTimeFormat(std::string_view value) { timeFormat_ = AnsiString(value); }

 private:
  bool Has(std::string_view token) const { return timeFormat_.find(token) != AnsiString::npos; }
  void SetToken(std::string_view token, bool value, bool current);

  TField* owner_;
  bool active_ = false;
  bool reapplying_ = false;
  AnsiString timeFormat_;
};

class TNumericFieldCalculator;

// The duration tool of a field's calculator: its value is the field's.
class TTimeFmtToolField : public TTimeFmtToolPersist {
 public:
  explicit TTimeFmtToolField(TNumericFieldCalculator* calculator = nullptr)
      : calculator_(calculator) {}

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TNumericFieldCalculator* Calculator() const { return calculator_; }
  void SetCalculator(TNumericFieldCalculator* calculator) { calculator_ = calculator; }
  // Without a field, neither reads nor writes anything.
  void LoadValue() override;
  void StoreValue() override;

 private:
  TField* Field() const;

  TNumericFieldCalculator* calculator_;
};

// The calculator of a float field: quantities in the unit table, durations through its own field
// tool (stored in hours, shown as days of 8 hours, hours with a half-hour fraction and minutes,
// zero as "(brak)").
class TNumericFieldCalculator : public TNumericEditCalculator {
 public:
  explicit TNumericFieldCalculator(TJFloatField* field = nullptr);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // The field's accepted keys for the chosen unit group, or the duration keys.
  void Changed() override;
  void InitDefaults() override {}
  std::unique_ptr<TTimeFmtToolPersist> CreateDurationTool() override { return MakeTool(this); }

  TJFloatField* Field() const { return field_; }
  void SetField(TJFloatField* field) { field_ = field; }

  // The field's text by its unit group; without a field the text stays as given.
  void GetFieldText(AnsiString& text, bool displayText) const;
  // Typed text into the field: a duration, or a quantity in the base unit.
  void SetFieldText(const AnsiString& text);

 private:
  static std::unique_ptr<TTimeFmtToolPersist> MakeTool(TNumericFieldCalculator* calculator);

  TJFloatField* field_;
};
