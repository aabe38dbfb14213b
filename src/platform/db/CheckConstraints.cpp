#include "platform/db/CheckConstraints.h"

#include "platform/classes/TypeInfo.h"
#include "platform/db/DataSet.h"
#include "platform/db/Expression.h"

namespace {

void CheckOne(TDataSet& dataSet, const AnsiString& text, const AnsiString& message) {
  if (Trim(text).empty())
    return;
  const TExpression expression(text);
  const Variant result = expression.Evaluate([&](std::string_view name) -> std::optional<Variant> {
    if (const TField* field = dataSet.FindField(name))
      return field->Value();
    return std::nullopt;
  });
  if (result.IsBoolean() && !result.AsBoolean())
    throw EDatabaseError(message.empty() ? "Rekord narusza ograniczenie: "_a + text : message);
}

} // namespace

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
  return customConstraint_.empty() ? importedConstraint_ : customConstraint_;
}

void TCheckConstraint::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TCheckConstraint*>(source);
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

TCheckConstraint* TCheckConstraints::Items(int index) const {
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
