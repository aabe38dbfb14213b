/*
 * Keeps parent links in a flat data set as records are inserted. InsertSibling and InsertChild set
 * childMode_ and call the data set's Insert. BeforeInsert then notes the new record's parent in
 * pendingParent_ and the values to carry in carried_, and NewRecord writes both into the new
 * record and clears childMode_. The hooks share this state across calls, so for each insert
 * BeforeInsert has to run before NewRecord.
 */
#include "fields/JDB2Tree.h"

#include "platform/classes/TypeInfo.h"
#include "util/JStrUtils.h"

namespace {

constexpr int kGuidTextLength = 38;

// Memo types always pass. The string and GUID types pass only when Size() is at least
// kGuidTextLength, so an ftString of size 36 fails and one of size 38 passes. Any other type
// fails.
bool HoldsGuidText(const TField& field) {
  switch (field.DataType()) {
  case ftMemo:
  case ftFmtMemo:
    return true;
  case ftString:
  case ftWideString:
  case ftFixedChar:
  case ftGuid:
    return field.Size() >= kGuidTextLength;
  default:
    return false;
  }
}

} // namespace

const TClassInfo& TDBTreeController::StaticClassInfo() {
  using T = TDBTreeController;
  // Active and ID_is_AutoUniqueString declare no default, so they are always written.
  static const TClassInfo info(
      "TDBTreeController", &TPersistent::StaticClassInfo(), nullptr,
      {
          Property<T>("IDField", &T::IDField, &T::SetIDField),
          Property<T>("ParentIDField", &T::ParentIDField, &T::SetParentIDField),
          Property<T>("Active", &T::Active, &T::SetActive),
          Property<T>("ID_is_AutoUniqueString", &T::ID_is_AutoUniqueString,
                      &T::SetID_is_AutoUniqueString),
          Property<T>("AutoPostAfterAppend", &T::AutoPostAfterAppend, &T::SetAutoPostAfterAppend,
                      {.Default = true}),
          Property<T>("CopyingFields", &T::CopyingFields, &T::SetCopyingFields),
          Property<T>("LastIDValue", &T::LastIDValue, &T::SetLastIDValue),
      });
  return info;
}

void TDBTreeController::BeforeInsert(TDataSet* dataSet) {
  if (!dataSet || !Active())
    return;
  const TField& id = dataSet->FieldByName(idField_);
  const TField& parent = dataSet->FieldByName(parentIdField_);
  // The field would keep only the first characters of a GUID, and two records the same prefix.
  if (ID_is_AutoUniqueString() && !HoldsGuidText(id))
    throw EDatabaseError("Pole "_a + idField_ + " nie pomieści identyfikatora GUID: potrzeba "_a +
                         std::to_string(kGuidTextLength) + " znaków tekstu."_a);
  // A child's parent is the current record's own ID, while a sibling shares the current record's
  // parent. On an empty data set without the child flag, pendingParent_ keeps whatever it held
  // before.
  if (childMode_)
    pendingParent_ = id.Value();
  else if (!dataSet->IsEmpty())
    pendingParent_ = parent.Value();
  // carried_ holds the current record's values of the copying fields, and NewRecord writes them
  // into the new record.
  if (!copyingFields_.empty())
    carried_ = dataSet->FieldValues(copyingFields_);
}

void TDBTreeController::NewRecord(TDataSet* dataSet) {
  if (!dataSet || !Active())
    return;
  TField& id = dataSet->FieldByName(idField_);
  if (ID_is_AutoUniqueString())
    id.SetAsString(NewGuidText(false));
  dataSet->FieldByName(parentIdField_).SetValue(pendingParent_);
  // The ID is read after any GUID was assigned, so LastIDValue reports the new record's key.
  lastIdValue_ = id.Value();
  if (!copyingFields_.empty())
    dataSet->SetFieldValues(copyingFields_, carried_);
  childMode_ = false;
}

void TDBTreeController::InsertSibling(TDataSet* dataSet) {
  InsertAs(dataSet, false);
}

void TDBTreeController::InsertChild(TDataSet* dataSet) {
  InsertAs(dataSet, true);
}

void TDBTreeController::InsertAs(TDataSet* dataSet, bool child) {
  if (!dataSet)
    dataSet = dataSet_;
  if (!dataSet)
    return;
  // However the insert ends, the next plain insert is a plain one.
  struct ChildModeOff {
    bool& mode;
    ~ChildModeOff() { mode = false; }
  } off{childMode_};
  // The flag is set before Insert so that BeforeInsert can read it during the insert. The guard
  // clears it again even if Insert or Post throws.
  childMode_ = child;
  dataSet->Insert();
  if (autoPost_)
    dataSet->Post();
}
