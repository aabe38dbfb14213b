#pragma once

#include "platform/classes/Object.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/Variant.h"

#include <string_view>

// Lets a flat data set hold a tree: each record names its parent by the parent-identifier field,
// and a new record becomes a sibling or a child of the record current when its insert began.
class TDBTreeController : public TPersistent {
 public:
  explicit TDBTreeController(TDataSet* dataSet) : dataSet_(dataSet) {}

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const AnsiString& IDField() const { return idField_; }
  void SetIDField(std::string_view name) { idField_ = AnsiString(name); }
  const AnsiString& ParentIDField() const { return parentIdField_; }
  void SetParentIDField(std::string_view name) { parentIdField_ = AnsiString(name); }
  // On only while switched on with both fields named.
  bool Active() const { return active_ && !idField_.empty() && !parentIdField_.empty(); }
  void SetActive(bool active) { active_ = active; }
  bool ID_is_AutoUniqueString() const { return autoUniqueId_ && Active(); }
  void SetID_is_AutoUniqueString(bool value) { autoUniqueId_ = value; }
  bool AutoPostAfterAppend() const { return autoPost_; }
  void SetAutoPostAfterAppend(bool value) { autoPost_ = value; }
  // Fields whose values the new record takes from the record current when its insert began.
  const AnsiString& CopyingFields() const { return copyingFields_; }
  void SetCopyingFields(std::string_view names) { copyingFields_ = AnsiString(names); }
  const Variant& LastIDValue() const { return lastIdValue_; }
  void SetLastIDValue(const Variant& value) { lastIdValue_ = value; }

  // The data set's steps before an insert and for the new record; nothing while inactive.
  virtual void BeforeInsert(TDataSet* dataSet);
  virtual void NewRecord(TDataSet* dataSet);
  // Insert beside or below the current record (the owning data set when none is given), posting
  // at once with AutoPostAfterAppend.
  virtual void InsertSibling(TDataSet* dataSet);
  virtual void InsertChild(TDataSet* dataSet);

  TPersistent* GetOwner() const override { return dataSet_; }

 private:
  void InsertAs(TDataSet* dataSet, bool child);

  TDataSet* dataSet_;
  AnsiString idField_, parentIdField_, copyingFields_;
  bool active_ = false;
  bool autoUniqueId_ = false;
  bool autoPost_ = true;
  Variant lastIdValue_;
  Variant pendingParent_;
  Variant carried_;
  bool childMode_ = false;
};
