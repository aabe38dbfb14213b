/*
 * Provides the root class entries, class name and ancestry checks, and interface lookup that falls
 * through to InterfaceDelegate. Assign is double dispatch: the destination hands the copy to the
 * source's AssignTo, whose base raises EConvertError naming both classes.
 */
#include "platform/classes/Object.h"

#include "platform/classes/Interface.h"
#include "platform/classes/TypeInfo.h"

const TClassInfo& TObject::StaticClassInfo() {
  static const TClassInfo info("TObject", nullptr, nullptr);
  return info;
}

AnsiString TObject::ClassName() const {
  return AnsiString(ClassInfo().Name);
}

bool TObject::InheritsFrom(const TClassInfo& ancestor) const {
  return ClassInfo().InheritsFrom(ancestor);
}

void* TObject::FindInterface(const TGUID& iid) {
  TObject* part = InterfaceDelegate(iid);
  return part ? part->FindInterface(iid) : nullptr;
}

const TClassInfo& TPersistent::StaticClassInfo() {
  static const TClassInfo info("TPersistent", &TObject::StaticClassInfo(), nullptr);
  return info;
}

void TPersistent::Assign(const TPersistent* source) {
  // A null source raises at once, before AssignTo would be called on null.
  if (!source)
    AssignError(nullptr);
  source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest) const {
  dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* source) const {
  throw EConvertError("Nie można przypisać "_a + (source ? source->ClassName() : "nil") + " do " +
                      ClassName() + ".");
}

// Example: an owner whose path is "Form1" gives "Form1.TFont"; an owner with an empty path leaves
// only the class name.
AnsiString TPersistent::GetNamePath() const {
  AnsiString path = ClassName();
  if (const TPersistent* owner = GetOwner()) {
    const AnsiString ownerPath = owner->GetNamePath();
    if (!ownerPath.empty())
      path = ownerPath + "." + path;
  }
  return path;
}
