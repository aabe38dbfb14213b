#pragma once

#include "formatting/JmTimeUtils.h"
#include "platform/classes/Collection.h"
#include "platform/classes/Interface.h"
#include "platform/classes/TypeInfo.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/TextRoutines.h"

#include <functional>
#include <memory>
#include <string_view>

// Display-format routines, unit tables of quantities and the numeric calculator.

// ---- display formats ----

// A number pattern that may ask for "[00]": the decimals "00" are then shown as ",__".
AnsiString FormatFloatEx(std::string_view pattern, Extended value);
// The pattern with every "%s" replaced by the text, or the text when the pattern has no "%s".
AnsiString FormatStringDisplay(std::string_view pattern, std::string_view text);
// A date-time pattern where "MMMMM" (or "mmmmm") names the month in the Polish genitive.
AnsiString FormatDateDisplay(std::string_view pattern, TDateTime value);
// The genitive month name, months 1 to 12 ("stycznia" .. "grudnia").
AnsiString GenitiveMonthName(int month);

// ---- quantity units ----

enum TMultiplyFormat : std::uint8_t {
  mfNone,
  mfDuration,
  mfMetr,
  mfMetr2,
  mfMetr3,
  mfWeight,
  mfVolume,
  mfSpeed,
};

template <> struct EnumTraits<TMultiplyFormat> {
  static constexpr std::string_view Name = "TMultiplyFormat";
  static constexpr std::array<std::string_view, 8> Names{
      "mfNone", "mfDuration", "mfMetr", "mfMetr2", "mfMetr3", "mfWeight", "mfVolume", "mfSpeed"};
};
static_assert(NamesEveryEnumerator(mfSpeed));

// The characters a field of the group accepts while edited (no locale separator added); a
// duration uses DurationKeySet() of JmTimeText instead.
const TCharSet& MultiplyFormatKeySet(TMultiplyFormat group);

class TMultiplyFormatItem : public TCollectionItem {
 public:
  explicit TMultiplyFormatItem(TCollection* collection) : TCollectionItem(collection) {}

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // Name, Factor and DisplayFormat.
  void Assign(const TPersistent* source) override;
  AnsiString GetDisplayName() const override;

  // The pattern FormatWithUnit applies: the item's pattern (or "#,##0.####") cut at its first ";",
  // the name in double quotes appended, as positive; negative with "-"; empty zero. Kept until
  // Name or DisplayFormat change.
  const AnsiString& UnitPattern() const;

  Extended Factor = 1.0L;
  AnsiString Name;
  AnsiString DisplayFormat;

 private:
  mutable AnsiString patternName_;
  mutable AnsiString patternFormat_;
  mutable AnsiString pattern_;
  mutable bool patternBuilt_ = false;
};

class TMultiplyFormatCalcCollection : public TCollection {
 public:
  TMultiplyFormatCalcCollection();
  ~TMultiplyFormatCalcCollection() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // The items (name, factor, display format), then the indices, names, group and CalcShrink.
  void Assign(const TPersistent* source) override;
  // Clears the items and adds the units of MultiplyFormat.
  virtual void Fill();

  TMultiplyFormatItem* Unit(int index) const; // EListError outside
  int IndexOfUnit(std::string_view name) const;
  // Reuses an item of that name or appends one; a factor of 0 adds and changes nothing (null).
  TMultiplyFormatItem* AddUnit(std::string_view name, std::string_view displayFormat,
                               Extended factor);
  Extended Convert(int fromIndex, int toIndex, Extended x) const;
  Extended ToDefault(int fromIndex, Extended x) const;
  Extended FromDefault(int toIndex, Extended x) const;
  Extended ToDefaultByName(std::string_view name, Extended x) const;
  void SetDefaultUnit(std::string_view name);
  void SetOutUnit(std::string_view name);
  void SetInUnit(std::string_view name);
  // A typed quantity in the base unit. Empty text is 0; text that is not a number with a unit of
  // the table raises EConvertError.
  Extended ParseWithUnit(std::string_view text, std::string_view unitName) const;
  AnsiString FormatWithUnit(std::string_view unitName, Extended x) const;
  AnsiString FormatShrink(std::string_view unitName, Extended x) const;
  // FormatWithUnit of the item at the index (EListError outside).
  AnsiString FormatAt(int index, Extended x) const;

  int DefaultIndex = 0;
  TMultiplyFormat MultiplyFormat = mfNone;
  int OutIndex = 0;
  int InIndex = 0;
  AnsiString DefaultName;
  AnsiString OutName;
  bool CalcShrink = true;
  AnsiString InName;
};

// The settings of a numeric field or editor: a unit table chosen by MultiplyFormat and a duration
// tool. A descendant that owns a tool of its own class passes its factory to the protected
// constructor and runs its InitDefaults at the end of its own constructor (C++ does not dispatch
// to a descendant from a base constructor).
class TNumericEditCalculator : public TInterfacedPersistent {
 public:
  TNumericEditCalculator();
  ~TNumericEditCalculator() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  void Assign(const TPersistent* source) override;
  virtual void Changed() {}
  virtual void InitDefaults() {}
  virtual std::unique_ptr<TTimeFmtToolPersist> CreateDurationTool();

  const AnsiString& DefaultCalcUnit() const { return units_->DefaultName; }
  void SetDefaultCalcUnit(std::string_view name);
  const AnsiString& DefaultCalcOutUnit() const { return units_->OutName; }
  void SetDefaultCalcOutUnit(std::string_view name);
  const AnsiString& DefaultCalcInUnit() const { return units_->InName; }
  void SetDefaultCalcInUnit(std::string_view name);
  TMultiplyFormat MultiplyFormat() const { return units_->MultiplyFormat; }
  void SetMultiplyFormat(TMultiplyFormat value);
  bool CalcShrink() const { return units_->CalcShrink; }
  void SetCalcShrink(bool value);
  bool DisplayFormatWithUnits() const { return displayFormatWithUnits_; }
  void SetDisplayFormatWithUnits(bool value) { displayFormatWithUnits_ = value; }
  TTimeFmtToolPersist* DurationTool() const { return tool_.get(); }
  void SetDurationTool(const TTimeFmtToolPersist* source);

  TMultiplyFormatCalcCollection& Units() const { return *units_; }

 protected:
  using ToolFactory = std::function<std::unique_ptr<TTimeFmtToolPersist>(TNumericEditCalculator&)>;
  // Creates the table and the tool by the factory; does not run InitDefaults.
  explicit TNumericEditCalculator(const ToolFactory& createTool);

 private:
  void ApplyWantedUnits();

  std::unique_ptr<TMultiplyFormatCalcCollection> units_;
  bool displayFormatWithUnits_ = false;
  std::unique_ptr<TTimeFmtToolPersist> tool_;
  // Unit names set before the table held them (streaming sets them before MultiplyFormat): kept
  // and applied once a Fill brings the unit.
  AnsiString wantedDefault_;
  AnsiString wantedOut_;
  AnsiString wantedIn_;
};
