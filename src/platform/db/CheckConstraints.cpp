/*
 * Checks record-level constraint expressions before a post and describes TCheckConstraint for
 * streaming. Check runs each item's custom and imported constraint, then each field's, through
 * CheckOne. CheckOne parses the text once through the Parsed cache and resolves every field it
 * names. It then evaluates the text against the fields' current values and refuses the post when
 * the result is boolean false.
 */
#include "platform/db/CheckConstraints.h"

#include "platform/classes/TypeInfo.h"
#include "platform/db/DataSet.h"
#include "platform/db/Expression.h"

#include <algorithm>

namespace {

[[noreturn]] void Refuse(const AnsiString& text, const AnsiString& reason) {
  throw EDatabaseError("Ograniczenie \""_a + text + "\" jest błędne: "_a + reason);
}

} // namespace

const TExpression& TCheckConstraints::Parsed(const AnsiString& text) const {
  auto found = parsed_.find(text);
  // A text that fails to parse is not cached, so each check parses it again and refuses again.
  if (found == parsed_.end()) {
    try {
      auto expression =
          std::make_unique<TExpression>(text, TCompareCase::Sensitive, TNullLogic::Values);
      found = parsed_.emplace(text, std::move(expression)).first;
    } catch (const EExpressionError& error) {
      Refuse(text, error.Message());
    }
  }
  return *found->second;
}

void TCheckConstraints::CheckOne(TDataSet& dataSet, const AnsiString& text,
                                 const AnsiString& message) const {
  // An empty or blank constraint is always satisfied.
  if (Trim(text).empty())
    return;
  const TExpression& expression = Parsed(text);
  // Every field is looked up before evaluating: AND and OR may never read a misspelled one.
  std::vector<const TField*> fields;
  for (const AnsiString& name : expression.FieldNames()) {
    const TField* field = dataSet.FindField(name);
    if (!field)
      Refuse(text, "nie ma pola "_a + name + ".");
    fields.push_back(field);
  }
  const Variant result = expression.Evaluate([&](std::string_view name) -> std::optional<Variant> {
    const auto& names = expression.FieldNames();
    // Field names map by index to the fields resolved above, in the same order.
    const auto at = std::find(names.begin(), names.end(), name) - names.begin();
    return fields[static_cast<std::size_t>(at)]->Value();
  });
  // Only a boolean false refuses the post. Null or a non-boolean result lets it through.
  if (result.IsBoolean() && !result.AsBoolean())
    throw EDatabaseError(message.empty() ? "Rekord narusza ograniczenie: "_a + text : message);
}

const TClassInfo& TCheckConstraint::StaticClassInfo() {
  using C = TCheckConstraint;
  static const TClassInfo info(
      "TCheckConstraint", &TCollectionItem::StaticClassInfo(), &ItemFactory<TCheckConstraint>,
      {
          Property<C>("CustomConstraint", &C::CustomConstraint, &C::SetCustomConstraint),
          Property<C>("ErrorMessage", &C::ErrorMessage, &C::SetErrorMessage),
          Property<C>("FromDictionary", &C::FromDictionary, &C::SetFromDictionary,
                      {.Default = true}),
          Property<C>("ImportedConstraint", &C::ImportedConstraint, &C::SetImportedConstraint),
      });
  return info;
}

AnsiString TCheckConstraint::GetDisplayName() const {
  // The custom constraint wins when both are set.
  return customConstraint_.empty() ? importedConstraint_ : customConstraint_;
}

void TCheckConstraint::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TCheckConstraint*>(source);
  // Sources that are not check constraints are left to TCollectionItem.
  if (!other) {
    TCollectionItem::Assign(source);
    return;
  }
  customConstraint_ = other->customConstraint_;
  importedConstraint_ = other->importedConstraint_;
  errorMessage_ = other->errorMessage_;
  fromDictionary_ = other->fromDictionary_;
}

const TClassInfo& TCheckConstraints::StaticClassInfo() {
  static const TClassInfo info("TCheckConstraints", &TOwnedCollection::StaticClassInfo(), nullptr);
  return info;
}

TCheckConstraints::TCheckConstraints(TPersistent* owner, const TClassInfo& itemClass)
    : TOwnedCollection(owner, itemClass) {}

TCheckConstraints::~TCheckConstraints() = default;

TCheckConstraint* TCheckConstraints::Items(int index) const {
  // The collection's item class is TCheckConstraint or a descendant, so the downcast holds.
  return static_cast<TCheckConstraint*>(TCollection::Items(index));
}

void TCheckConstraints::Check(TDataSet& dataSet) const {
  for (int i = 0; i < Count(); ++i) {
    const TCheckConstraint* item = Items(i);
    CheckOne(dataSet, item->CustomConstraint(), item->ErrorMessage());
    CheckOne(dataSet, item->ImportedConstraint(), item->ErrorMessage());
  }
  for (const TField* field : dataSet.Fields()) {
    CheckOne(dataSet, field->CustomConstraint(), field->ConstraintErrorMessage());
    CheckOne(dataSet, field->ImportedConstraint(), field->ConstraintErrorMessage());
  }
}
