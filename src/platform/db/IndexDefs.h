#pragma once

#include "platform/classes/Collection.h"
#include "platform/db/DB.h"

class TDataSet;

// An order of a data set's records: fields separated by ";", those in DescFields descending,
// those in CaseInsFields ignoring letter case.
class TIndexDef : public TCollectionItem {
 public:
  explicit TIndexDef(TCollection* collection) : TCollectionItem(collection) {}

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const AnsiString& Name() const { return name_; }
  void SetName(std::string_view name) { name_ = AnsiString(name); }
  const AnsiString& Fields() const { return fields_; }
  void SetFields(std::string_view fields) { fields_ = AnsiString(fields); }
  const AnsiString& DescFields() const { return descFields_; }
  void SetDescFields(std::string_view fields) { descFields_ = AnsiString(fields); }
  const AnsiString& CaseInsFields() const { return caseInsFields_; }
  void SetCaseInsFields(std::string_view fields) { caseInsFields_ = AnsiString(fields); }
  TIndexOptions Options() const { return options_; }
  void SetOptions(TIndexOptions options) { options_ = options; }

  AnsiString GetDisplayName() const override { return name_; }
  // Copies name, fields, descending and case-insensitive fields and options.
  void Assign(const TPersistent* source) override;

 private:
  AnsiString name_, fields_, descFields_, caseInsFields_;
  TIndexOptions options_;
};

// Index definitions; they may belong to a data set or stand alone.
class TIndexDefs : public TOwnedCollection {
 public:
  explicit TIndexDefs(TPersistent* owner = nullptr);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TIndexDef* Items(int index) const;
  TIndexDef* AddIndexDef() { return static_cast<TIndexDef*>(TCollection::Add()); }
  TIndexDef* Add(std::string_view name, std::string_view fields, TIndexOptions options);
  int IndexOf(std::string_view name) const; // ignoring letter case; -1 when missing
  TIndexDef* Find(std::string_view name) const;
  TDataSet* DataSet() const;
  // Brings the definitions up to date with the data set; a client data set's definitions are
  // its own, so there is nothing to fetch.
  void Update() {}
};

// ";"-separated names, blanks trimmed, empty pieces dropped.
std::vector<AnsiString> SplitFieldNames(std::string_view names);
