/*
 * Turns a rules component's constraint items into constraint expressions for a data set, and
 * checks a record against the rows of the component's rule table. PrepareRules runs
 * BuildConstraints and then the component's ApplyConstraints, which copies the finished texts into
 * the data set's own constraints. CheckRules and CheckFilteredRules narrow the rule table with a
 * TRuleFilter and walk its rows through TRuleColumns and Passes. A row naming a condition ruleset
 * counts only when EvaluateCondition holds for that ruleset's rows, which OpenConditionRuleset
 * copies into a data set of their own. The global switch and each component's CheckEnabled must
 * both be on for any check to run.
 */
#include "fields/JDB2Rules.h"

#include "platform/classes/TypeInfo.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/TextRoutines.h"

#include <algorithm>
#include <array>

namespace {

// Process-wide and shared by every rules component; false until SetValidationRulesEnabled or
// ScopedValidationRules changes it.
bool rulesEnabled = false;

// A name's index is its TJmRuleType value, so this order must match the enum's order exactly;
// RuleTypeByName casts the index straight to the enum.
constexpr std::array<std::string_view, 11> kRuleTypeNames{
    "NOT_NULL",   "EQ",        "NOT_EQ",    "LESS",       "LESS_EQ",   "GREATER",
    "GREATER_EQ", "NOT_EMPTY", "LENGTH_EQ", "LENGTH_MAX", "LENGTH_MIN"};

// "|" separates items as ";" does; quoted items may hold either, blanks separate unquoted ones.
std::vector<AnsiString> OperandList(std::string_view operand) {
  AnsiString text(operand);
  // For example "3|5" becomes "3;5" and splits into "3" and "5".
  std::replace(text.begin(), text.end(), '|', ';');
  TStringList items;
  items.SetDelimiter(';');
  items.SetQuoteChar('"');
  items.SetDelimitedText(text);
  return items.Lines();
}

bool Compares(TJmRuleType type, TVariantRelationship relation) {
  using enum TVariantRelationship;
  // VarCompareValue's relation is matched per type, so NOT_EQ holds for every relation other than
  // equal. Length and null types reach the default and never pass here.
  switch (type) {
  case jrtEq:
    return relation == vrEqual;
  case jrtNotEq:
    return relation != vrEqual;
  case jrtLess:
    return relation == vrLessThan;
  case jrtLessEq:
    return relation == vrLessThan || relation == vrEqual;
  case jrtGreater:
    return relation == vrGreaterThan;
  case jrtGreaterEq:
    return relation == vrGreaterThan || relation == vrEqual;
  default:
    return false;
  }
}

// Whether the field passes one rule. In a condition ruleset a listed operand ("a|b") makes the
// comparing types ask for the field's text to be one of the items, letter case counting.
bool Passes(const TField& field, TJmRuleType type, const AnsiString& operand, bool inCondition) {
  // The length is the byte count of the field's text, taken again on each call; a null field
  // counts as text of length 0.
  const auto length = [&] {
    return static_cast<int>(field.AsString().size());
  };
  switch (type) {
  case jrtNotNull:
    return !field.IsNull();
  case jrtNotEmpty:
    return length() != 0;
  case jrtLengthEq: {
    std::vector<int> lengths; // all converted first: a bad item raises whatever the text
    for (const AnsiString& item : OperandList(operand))
      lengths.push_back(StrToInt(item));
    // LENGTH_EQ "3|5" against "abcd" gives lengths 3 and 5, and length 4 matches neither, so the
    // rule fails.
    return std::find(lengths.begin(), lengths.end(), length()) != lengths.end();
  }
  case jrtLengthMax:
    // With operand "3", "abcd" passes because 3 <= 4, and "ab" fails.
    return StrToInt(operand) <= length();
  case jrtLengthMin:
    return length() <= StrToInt(operand);
  default:
    // Outside a condition ruleset a "|" gets no special meaning, and the whole operand is compared
    // as one value.
    if (inCondition && operand.find('|') != AnsiString::npos) {
      const std::vector<AnsiString> items = OperandList(operand);
      return std::find(items.begin(), items.end(), field.AsString()) != items.end();
    }
    // The operand text is wrapped in a Variant, so the comparison follows the field value's
    // variant type.
    return Compares(type, VarCompareValue(field.Value(), Variant(operand)));
  }
}

// A rule table's columns, found once for a walk over its rows.
class TRuleColumns {
 public:
  // The three references point into the table's field objects, so an instance must not outlive
  // them; one is built for each walk.
  explicit TRuleColumns(const TDataSet& table)
      : fieldName_(table.FieldByName("fieldname")),
        type_(table.FieldByName("validation_rule_type")),
        operand_(table.FieldByName("validation_rule")) {}

  // The checked record's field the current row tests, if the data set has it.
  const TField* RowField(const TDataSet& dataSet) const {
    // A null result lets callers skip rows for fields the checked data set lacks, rather than fail
    // them.
    return dataSet.FindField(fieldName_.AsString());
  }
  // Whether the record passes the current row's rule; a row of a type not in the list holds.
  bool RowHolds(const TField& field, bool inCondition) const {
    const auto type = RuleTypeByName(type_.AsString());
    // An unknown type name has no enum value, so the row holds without testing the field.
    return !type || Passes(field, *type, operand_.AsString(), inCondition);
  }

 private:
  const TField& fieldName_;
  const TField& type_;
  const TField& operand_;
};

// The rule table's filter is emptied whatever happens; its filtering switch stays on.
class TRuleFilter {
 public:
  TRuleFilter(TDataSet& table, std::string_view filter) : table_(table) {
    try {
      table_.SetFilter(filter);
      table_.SetFiltered(true);
    } catch (const Exception&) {
      // Clearing before rethrowing leaves the table unfiltered even though the destructor never
      // runs for a half-built object.
      Clear(); // a filter naming a column the table lacks fails only once it is applied
      throw;
    }
  }
  ~TRuleFilter() { Clear(); }
  TRuleFilter(const TRuleFilter&) = delete;
  TRuleFilter& operator=(const TRuleFilter&) = delete;

 private:
  // Errors are swallowed because Clear also runs from the destructor, and an exception must not
  // escape it.
  void Clear() {
    try {
      table_.SetFilter("");
    } catch (const Exception&) {
    }
  }

  TDataSet& table_;
};

// Points a reference at another component and asks to hear when that one is freed. The old
// link stays: links run both ways, and the other side may still need to hear of this one.
void Repoint(TComponent& self, TDataSet*& reference, TDataSet* target) {
  reference = target;
  if (reference)
    self.FreeNotification(reference);
}

} // namespace

bool ValidationRulesEnabled() {
  return rulesEnabled;
}

void SetValidationRulesEnabled(bool enabled) {
  rulesEnabled = enabled;
}

// The prior value is saved before overwriting, so nested scopes restore in reverse order.
ScopedValidationRules::ScopedValidationRules(bool enabled) : saved_(rulesEnabled) {
  rulesEnabled = enabled;
}

ScopedValidationRules::~ScopedValidationRules() {
  rulesEnabled = saved_;
}

std::optional<TJmRuleType> RuleTypeByName(std::string_view name) {
  for (std::size_t i = 0; i < kRuleTypeNames.size(); ++i)
    if (SameText(name, kRuleTypeNames[i]))
      return static_cast<TJmRuleType>(i);
  return std::nullopt;
}

// ---- constraint items ----

const TClassInfo& TJmConstraintItem::StaticClassInfo() {
  using C = TJmConstraintItem;
  // The property table lets the class registry read and write each part by name when items are
  // streamed.
  static const TClassInfo info("TJmConstraintItem", &TCheckConstraint::StaticClassInfo(),
                               &ItemFactory<TJmConstraintItem>,
                               {
                                   Property<C>("FieldName", &C::FieldName, &C::SetFieldName),
                                   Property<C>("Kind", &C::Kind, &C::SetKind),
                                   Property<C>("Condition", &C::Condition, &C::SetCondition),
                                   Property<C>("Value", &C::Value, &C::SetValue),
                               });
  return info;
}

void TJmConstraintItem::Assign(const TPersistent* source) {
  TCheckConstraint::Assign(source);
  // The base parts are copied first; the four parts of this class are copied only when the source
  // is also a TJmConstraintItem.
  if (const auto* other = dynamic_cast<const TJmConstraintItem*>(source)) {
    fieldName_ = other->fieldName_;
    kind_ = other->kind_;
    condition_ = other->condition_;
    value_ = other->value_;
  }
}

const TClassInfo& TJmConstraints::StaticClassInfo() {
  static const TClassInfo info("TJmConstraints", &TCheckConstraints::StaticClassInfo(), nullptr,
                               {});
  return info;
}

// ---- the rules contract ----

TJmCustomValidationRules::TJmCustomValidationRules(TComponent* owner) : TComponent(owner) {}

TJmCustomValidationRules::~TJmCustomValidationRules() = default;

const TClassInfo& TJmCustomValidationRules::StaticClassInfo() {
  using R = TJmCustomValidationRules;
  // The Default of true matches checkEnabled_'s initial value. Constraints has a getter only, and
  // the const_cast lets it reach the non-const accessor.
  static const TClassInfo info(
      "TJmCustomValidationRules", &TComponent::StaticClassInfo(), nullptr,
      {
          Property<R>("CheckEnabled", &R::CheckEnabled, &R::SetCheckEnabled, {.Default = true}),
          Property<R>(
              "Constraints", [](const R& r) { return &const_cast<R&>(r).Constraints(); }, nullptr),
      });
  return info;
}

void TJmCustomValidationRules::SetDataSet(TDataSet* dataSet) {
  Repoint(*this, dataSet_, dataSet);
}

void TJmCustomValidationRules::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Only a removal of the very data set held clears it; other notifications pass through
  // unchanged.
  if (operation == TOperation::opRemove && component == dataSet_)
    dataSet_ = nullptr;
}

// ---- the engine ----

bool RulesAvailable(TJmCustomValidationRules& rules) {
  const auto open = [&] {
    return rules.RulesDataSet() && rules.RulesDataSet()->Active();
  };
  if (open())
    return true;
  // OpenRules is asked at most once per call; a component that cannot open its table leaves the
  // result false.
  rules.OpenRules();
  return open();
}

void PrepareRules(TJmCustomValidationRules& rules, TDataSet& dataSet) {
  if (!RulesAvailable(rules))
    return;
  // Without rules the data set is never recorded. With rules but no fields, it is recorded while
  // the constraints are left as they were.
  rules.SetDataSet(&dataSet);
  if (dataSet.Fields().Count() == 0)
    return;
  BuildConstraints(rules.Constraints(), &dataSet);
  rules.ApplyConstraints(dataSet);
}

namespace {

// The test a constraint item's kind puts after its field name; empty for a kind without one.
AnsiString ConstraintTest(const TJmConstraintItem& item, const TDataSet* dataSet) {
  switch (item.Kind()) {
  case jrtNotNull:
    return "IS NOT NULL";
  case jrtEq:
    return "= " + item.Value();
  case jrtNotEq:
    return "<> " + item.Value();
  case jrtLess:
    return "< " + item.Value();
  case jrtLessEq:
    return "<= " + item.Value();
  case jrtGreater:
    return "> " + item.Value();
  case jrtGreaterEq:
    return ">= " + item.Value();
  case jrtNotEmpty: {
    const TField* field = dataSet ? dataSet->FindField(item.FieldName()) : nullptr;
    if (!field)
      return "*";
    if (field->DataType() == ftDate || field->DataType() == ftDateTime)
      return "IS NOT NULL";
    // The result is "<> ''", an empty-text comparison; date fields use the null test instead
    // because they hold no text.
    return Format("<> %s", {"''"});
  }
  default:
    return {};
  }
}

} // namespace

void BuildConstraints(TJmConstraints& constraints, const TDataSet* dataSet) {
  for (int i = 0; i < constraints.Count(); ++i) {
    TJmConstraintItem& item = *constraints.Items(i);
    const AnsiString test = ConstraintTest(item, dataSet);
    // An item with no test keeps whatever constraint text it already had, since it is not
    // overwritten.
    if (test.empty())
      continue;
    AnsiString expression = item.FieldName() + " " + test;
    if (!item.Condition().empty() && !SameText(item.Condition(), "FALSE"))
      expression = Format("NOT (%s) OR (%s)", {item.Condition(), expression});
    item.SetCustomConstraint(expression);
  }
}

bool HasRules(const TJmCustomValidationRules& rules, const TField* field) {
  // A null field never has rules; otherwise the field name is looked up in the list OpenRules
  // fills.
  return field && rules.FieldsWithRules().IndexOf(field->FieldName()) >= 0;
}

bool CheckRules(TJmCustomValidationRules& rules, TDataSet& dataSet, int mode, bool raiseOnFail,
                AnsiString& messages) {
  // Mode 1 gives the filter "rule_mode = 1".
  return CheckFilteredRules(rules, dataSet, Format("rule_mode = %d", {mode}), raiseOnFail,
                            messages);
}

bool CheckFilteredRules(TJmCustomValidationRules& rules, TDataSet& dataSet, std::string_view filter,
                        bool raiseOnFail, AnsiString& messages) {
  // Messages are emptied even when checking is switched off, so a caller never sees an earlier
  // check's text.
  messages.clear();
  if (!rules.CheckEnabled() || !ValidationRulesEnabled())
    return true;
  TDataSet* table = rules.RulesDataSet();
  // Unlike PrepareRules, this does not ask the component to open its table, and a closed table is
  // an error rather than a pass.
  if (!table || !table->Active())
    throw EDatabaseError(
        "Tabela reguł walidacji nie jest otwarta, więc rekordu nie można sprawdzić."_a);
  rules.SetDataSet(&dataSet);
  bool passed = true;
  {
    const TRuleFilter filtered(*table, filter);
    const TRuleColumns columns(*table);
    const TField& conditionColumn = table->FieldByName("condition_ruleset_guid");
    const TField& messageColumn = table->FieldByName("err_message");
    for (table->First(); !table->Eof(); table->Next()) {
      const TField* field = columns.RowField(dataSet);
      if (!field)
        continue;
      const AnsiString condition = conditionColumn.AsString();
      // A row whose condition ruleset does not hold is skipped, so it can neither fail nor add a
      // message.
      if (!condition.empty() && !EvaluateCondition(rules, dataSet, condition))
        continue;
      // Rule rows test with inCondition false, so a "|" in their operand is compared as plain
      // text.
      if (!columns.RowHolds(*field, false)) {
        passed = false;
        // Every failing row is collected before anything is raised; two failures give
        // "msg1\r\nmsg2\r\n".
        messages += messageColumn.AsString() + "\r\n";
      }
    }
  }
  if (!passed && raiseOnFail)
    throw Exception(messages);
  return passed;
}

bool EvaluateCondition(TJmCustomValidationRules& rules, TDataSet& dataSet, std::string_view id) {
  const std::unique_ptr<TDataSet> ruleset = rules.OpenConditionRuleset(id);
  // A ruleset that cannot be opened, or has no rows, counts as not holding, so the rule that
  // depends on it is skipped.
  if (!ruleset || !ruleset->Active() || ruleset->IsEmpty())
    return false;
  const TRuleColumns columns(*ruleset);
  for (ruleset->First(); !ruleset->Eof(); ruleset->Next())
    if (const TField* field = columns.RowField(dataSet); field && !columns.RowHolds(*field, true))
      return false;
  return true;
}

// ---- our rules component ----

TJmValidationRules::~TJmValidationRules() = default;

const TClassInfo& TJmValidationRules::StaticClassInfo() {
  using R = TJmValidationRules;
  // Both data set properties go through Repoint, so a streamed reference also gets free
  // notification.
  static const TClassInfo info(
      "TJmValidationRules", &TJmCustomValidationRules::StaticClassInfo(),
      &ComponentFactory<TJmValidationRules>,
      {
          Property<R>("RulesDataSet", &R::RulesDataSet, &R::SetRulesDataSet),
          Property<R>("ConditionsDataSet", &R::ConditionsDataSet, &R::SetConditionsDataSet),
      });
  return info;
}

void TJmValidationRules::SetRulesDataSet(TDataSet* dataSet) {
  Repoint(*this, rulesDataSet_, dataSet);
}

void TJmValidationRules::SetConditionsDataSet(TDataSet* dataSet) {
  Repoint(*this, conditionsDataSet_, dataSet);
}

void TJmValidationRules::Notification(TComponent* component, TOperation operation) {
  TJmCustomValidationRules::Notification(component, operation);
  if (operation != TOperation::opRemove)
    return;
  // The two references are checked separately because one data set may serve as both tables.
  if (component == rulesDataSet_)
    rulesDataSet_ = nullptr;
  if (component == conditionsDataSet_)
    conditionsDataSet_ = nullptr;
}

void TJmValidationRules::OpenRules() {
  // With no table, the existing list of fields is left as it was.
  if (!rulesDataSet_)
    return;
  if (!rulesDataSet_->Active())
    rulesDataSet_->Open();
  // The list is rebuilt from scratch, and each name is added once however many mode-2 rows mention
  // it.
  FieldsWithRules().Clear();
  const TRuleFilter perField(*rulesDataSet_, "rule_mode = 2");
  for (rulesDataSet_->First(); !rulesDataSet_->Eof(); rulesDataSet_->Next()) {
    const AnsiString name = rulesDataSet_->FieldByName("fieldname").AsString();
    if (FieldsWithRules().IndexOf(name) < 0)
      FieldsWithRules().Add(name);
  }
}

std::unique_ptr<TDataSet> TJmValidationRules::OpenConditionRuleset(std::string_view id) {
  if (!conditionsDataSet_)
    return nullptr;
  if (!conditionsDataSet_->Active())
    conditionsDataSet_->Open();
  // The copy has no owner; the caller holds it through the returned pointer and frees it.
  auto ruleset = std::make_unique<TClientDataSet>(nullptr);
  const TFields& columns = conditionsDataSet_->Fields();
  for (int i = 0; i < columns.Count(); ++i)
    ruleset->FieldDefs().Add(columns[i]->FieldName(), columns[i]->DataType(), columns[i]->Size());
  ruleset->CreateDataSet();
  // The id is quoted with single quotes, doubling any quote inside it, so it stays one literal in
  // the filter.
  const TRuleFilter ofRuleset(*conditionsDataSet_, "ruleset_guid = " + QuotedText(id, '\''));
  for (conditionsDataSet_->First(); !conditionsDataSet_->Eof(); conditionsDataSet_->Next()) {
    ruleset->Append();
    for (int i = 0; i < columns.Count(); ++i)
      ruleset->Fields()[i]->SetValue(columns[i]->Value());
    ruleset->Post();
  }
  return ruleset;
}

void TJmValidationRules::ApplyConstraints(TDataSet& dataSet) {
  TCheckConstraints& target = dataSet.Constraints();
  // The update bracket lets the data set take the whole replacement as one change.
  target.BeginUpdate();
  target.Clear();
  // Rejections are recomputed on each call, so the list reflects only the latest data set.
  rejected_.Clear();
  for (int i = 0; i < Constraints().Count(); ++i) {
    const TJmConstraintItem& item = *Constraints().Items(i);
    if (item.CustomConstraint().empty())
      continue;
    if (!dataSet.FindField(item.FieldName())) {
      rejected_.Add(item.CustomConstraint());
      continue;
    }
    TCheckConstraint* copy = target.Add();
    copy->SetCustomConstraint(item.CustomConstraint());
    copy->SetErrorMessage(item.ErrorMessage());
  }
  target.EndUpdate();
}

void TJmValidationRules::ValidateField(TField& field) {
  TDataSet* dataSet = field.DataSet();
  if (!dataSet)
    return;
  AnsiString messages;
  // Only this field's mode-2 rows are selected, and a failure raises, so the caller's assignment
  // is abandoned.
  CheckFilteredRules(*this, *dataSet,
                     "rule_mode = 2 and fieldname = " + QuotedText(field.FieldName(), '\''), true,
                     messages);
}

void TJmValidationRules::Attached() {
  // Listing the fields here means HasRules answers correctly before any constraints are prepared.
  OpenRules();
}
