#pragma once

#include "platform/classes/Collection.h"
#include "platform/db/DB.h"

#include <memory>
#include <unordered_map>

class TDataSet;
class TExpression;

// A record-level rule a post must satisfy: an expression over the record's fields.
class TCheckConstraint : public TCollectionItem {
 public:
  explicit TCheckConstraint(TCollection* collection) : TCollectionItem(collection) {}

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const AnsiString& CustomConstraint() const { return customConstraint_; }
  void SetCustomConstraint(std::string_view text) { customConstraint_ = AnsiString(text); }
  const AnsiString& ImportedConstraint() const { return importedConstraint_; }
  void SetImportedConstraint(std::string_view text) { importedConstraint_ = AnsiString(text); }
  const AnsiString& ErrorMessage() const { return errorMessage_; }
  void SetErrorMessage(std::string_view text) { errorMessage_ = AnsiString(text); }
  bool FromDictionary() const { return fromDictionary_; }
  void SetFromDictionary(bool value) { fromDictionary_ = value; }

  AnsiString GetDisplayName() const override;
  void Assign(const TPersistent* source) override;

 private:
  AnsiString customConstraint_, importedConstraint_, errorMessage_;
  bool fromDictionary_ = true;
};

// The data set's constraints. Its item class may be a descendant of TCheckConstraint.
class TCheckConstraints : public TOwnedCollection {
 public:
  explicit TCheckConstraints(TPersistent* owner,
                             const TClassInfo& itemClass = TCheckConstraint::StaticClassInfo());
  ~TCheckConstraints() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TCheckConstraint* Items(int index) const;
  TCheckConstraint* Add() { return static_cast<TCheckConstraint*>(TCollection::Add()); }

  // Raises EDatabaseError with the constraint's message (or one naming the expression) when a
  // constraint, or a field's own constraint, is false for the record being posted. Comparisons
  // follow TNullLogic::Values, so an empty field fails "F = v" and "F <> ''" alike; a constraint
  // that does not parse or names a field the data set lacks refuses the post, naming it. Each
  // text is parsed once.
  void Check(TDataSet& dataSet) const;

 private:
  const TExpression& Parsed(const AnsiString& text) const;
  void CheckOne(TDataSet& dataSet, const AnsiString& text, const AnsiString& message) const;

  mutable std::unordered_map<AnsiString, std::unique_ptr<TExpression>> parsed_;
};
