#pragma once

#include "platform/classes/Component.h"
#include "platform/classes/Strings.h"
#include "platform/db/CheckConstraints.h"
#include "platform/db/DataSet.h"

#include <memory>
#include <optional>
#include <string_view>

// The validation-rule engine: constraint texts built from a rules component's items, the check of
// a record against the component's rule table, and condition rulesets.

// Off until a program switches it on; while off every record passes every check.
bool ValidationRulesEnabled();
void SetValidationRulesEnabled(bool enabled);

// Sets the switch for a scope and restores it, for tests.
class ScopedValidationRules {
 public:
  explicit ScopedValidationRules(bool enabled);
  ~ScopedValidationRules();
  ScopedValidationRules(const ScopedValidationRules&) = delete;
  ScopedValidationRules& operator=(const ScopedValidationRules&) = delete;

 private:
  bool saved_;
};

// A rule table's types by their place in the list; a constraint item's Kind uses 0 to 7.
enum TJmRuleType {
  jrtNotNull,
  jrtEq,
  jrtNotEq,
  jrtLess,
  jrtLessEq,
  jrtGreater,
  jrtGreaterEq,
  jrtNotEmpty,
  jrtLengthEq,
  // Stored tables rely on the names as they are: "LENGTH_MAX" passes a text of at least N
  // characters, "LENGTH_MIN" one of at most N.
  jrtLengthMax,
  jrtLengthMin
};

// The type a rule table names, ignoring letter case; none for a name not in the list.
std::optional<TJmRuleType> RuleTypeByName(std::string_view name);

// A check constraint of a rules component, whose text BuildConstraints writes from its parts.
class TJmConstraintItem : public TCheckConstraint {
 public:
  using TCheckConstraint::TCheckConstraint;
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const AnsiString& FieldName() const { return fieldName_; }
  void SetFieldName(std::string_view name) { fieldName_ = AnsiString(name); }
  int Kind() const { return kind_; }
  void SetKind(int kind) { kind_ = kind; }
  const AnsiString& Condition() const { return condition_; }
  void SetCondition(std::string_view condition) { condition_ = AnsiString(condition); }
  const AnsiString& Value() const { return value_; }
  void SetValue(std::string_view value) { value_ = AnsiString(value); }

  void Assign(const TPersistent* source) override;

 private:
  AnsiString fieldName_, condition_, value_;
  int kind_ = jrtNotNull;
};

class TJmConstraints : public TCheckConstraints {
 public:
  explicit TJmConstraints(TPersistent* owner)
      : TCheckConstraints(owner, TJmConstraintItem::StaticClassInfo()) {}
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TJmConstraintItem* Items(int index) const {
    return static_cast<TJmConstraintItem*>(TCollection::Items(index));
  }
  TJmConstraintItem* Add() { return static_cast<TJmConstraintItem*>(TCollection::Add()); }
};

// What the engine asks of a rules component. Where the rules come from and what the component
// does with constraints and single fields is its descendant's business.
class TJmCustomValidationRules : public TComponent {
 public:
  explicit TJmCustomValidationRules(TComponent* owner);
  ~TJmCustomValidationRules() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  bool CheckEnabled() const { return checkEnabled_; }
  void SetCheckEnabled(bool enabled) { checkEnabled_ = enabled; }
  // The data set being checked, written by the engine; emptied when that data set goes.
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  // Fields that get per-field validation.
  TStringList& FieldsWithRules() { return fieldsWithRules_; }
  const TStringList& FieldsWithRules() const { return fieldsWithRules_; }
  TJmConstraints& Constraints() { return constraints_; }

  virtual TDataSet* RulesDataSet() const = 0;
  // Opens the rule table when it is closed.
  virtual void OpenRules() = 0;
  // A new data set holding one condition ruleset's rows, or none.
  virtual std::unique_ptr<TDataSet> OpenConditionRuleset(std::string_view id) = 0;
  // Called once BuildConstraints has rewritten the items for the data set.
  virtual void ApplyConstraints(TDataSet& dataSet) = 0;
  virtual void ValidateField(TField& field) = 0;
  // Called when a data set takes this component as its rules.
  virtual void Attached() = 0;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  bool checkEnabled_ = true;
  TDataSet* dataSet_ = nullptr;
  TStringList fieldsWithRules_;
  TJmConstraints constraints_{this};
};

// True when the rule table is open, after asking the component once to open it.
bool RulesAvailable(TJmCustomValidationRules& rules);
// Points the rules at the data set and, when it has fields, rebuilds and applies the constraints.
void PrepareRules(TJmCustomValidationRules& rules, TDataSet& dataSet);
// Writes each item's constraint text from its field, kind, value and condition.
void BuildConstraints(TJmConstraints& constraints, const TDataSet* dataSet);
bool HasRules(const TJmCustomValidationRules& rules, const TField* field);
// Checks the current record against the rules of one mode (1: before post). Messages gets the
// failed rules' messages, each followed by CR LF; with raiseOnFail they are raised as an Exception.
bool CheckRules(TJmCustomValidationRules& rules, TDataSet& dataSet, int mode, bool raiseOnFail,
                AnsiString& messages);
// The same check over the rows a filter of the rule table selects ("rule_mode = 2 and ...").
bool CheckFilteredRules(TJmCustomValidationRules& rules, TDataSet& dataSet, std::string_view filter,
                        bool raiseOnFail, AnsiString& messages);
// Whether every row of a condition ruleset holds; False for a missing or empty ruleset.
bool EvaluateCondition(TJmCustomValidationRules& rules, TDataSet& dataSet, std::string_view id);

// Our rules component: the rule table is any data set with the columns "fieldname",
// "validation_rule_type", "validation_rule", "condition_ruleset_guid", "err_message" and
// "rule_mode"; condition rulesets come from a second one with the same columns and
// "ruleset_guid". Mode 1 is checked before a post; mode 2 per field, as the field is set.
class TJmValidationRules : public TJmCustomValidationRules {
 public:
  explicit TJmValidationRules(TComponent* owner) : TJmCustomValidationRules(owner) {}
  ~TJmValidationRules() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TDataSet* RulesDataSet() const override { return rulesDataSet_; }
  void SetRulesDataSet(TDataSet* dataSet);
  TDataSet* ConditionsDataSet() const { return conditionsDataSet_; }
  void SetConditionsDataSet(TDataSet* dataSet);
  // The constraint texts ApplyConstraints could not hand over: their field is not in the data
  // set, so the data set could never check them.
  const TStringList& RejectedConstraints() const { return rejected_; }

  // Opens a closed rule table and lists the fields of its mode-2 rows.
  void OpenRules() override;
  // The ruleset's rows copied into a new client data set.
  std::unique_ptr<TDataSet> OpenConditionRuleset(std::string_view id) override;
  // Replaces the data set's constraints by copies of the items with a text.
  void ApplyConstraints(TDataSet& dataSet) override;
  // Raises the messages of the field's failed mode-2 rules, so the field keeps its old value.
  void ValidateField(TField& field) override;
  // Opens the rules and lists their fields, so the data set finds them when it prepares its own.
  void Attached() override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TDataSet* rulesDataSet_ = nullptr;
  TDataSet* conditionsDataSet_ = nullptr;
  TStringList rejected_;
};
