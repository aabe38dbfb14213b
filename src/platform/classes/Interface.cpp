/*
 * Implements interface lookup and reference counting for the object classes. QueryThroughFind
 * follows InterfaceDelegate down to the part that answers an IID, asks that part's FindInterface
 * and takes the caller's reference through that part's IInterface. TInterfacedObject keeps its own
 * atomic count and deletes itself when the count reaches zero. TInterfacedPersistent has no count
 * of its own: it forwards each count change to its owner's IInterface and answers -1 when it has
 * no owner.
 */
#include "platform/classes/Interface.h"

#include "platform/classes/TypeInfo.h"

bool QueryThroughFind(TObject& object, const TGUID& iid, void** out) {
  // the reference belongs to whoever implements the interface, or the caller's release would
  // free a part still in use and leave its holder counted forever
  if (TObject* part = object.InterfaceDelegate(iid))
    return QueryThroughFind(*part, iid, out);
  *out = object.FindInterface(iid);
  // Nothing found: Out stays null and no reference is taken.
  if (!*out)
    return false;
  // The delegates have already been followed, so this counts the object that implements Iid, not
  // the object first asked.
  static_cast<IInterface*>(object.FindInterface(IInterface::IID))->_AddRef();
  return true;
}

const TClassInfo& TInterfacedObject::StaticClassInfo() {
  static const TClassInfo info("TInterfacedObject", &TObject::StaticClassInfo(), nullptr);
  return info;
}

void* TInterfacedObject::FindInterface(const TGUID& iid) {
  if (iid == IInterface::IID)
    return static_cast<IInterface*>(this);
  return TObject::FindInterface(iid);
}

bool TInterfacedObject::QueryInterface(const TGUID& iid, void** out) {
  return QueryThroughFind(*this, iid, out);
}

int TInterfacedObject::_AddRef() {
  return ++refCount_;
}

// The count is copied before the delete, so returning it reads no freed memory.
int TInterfacedObject::_Release() {
  const int count = --refCount_;
  if (count == 0)
    delete this;
  return count;
}

const TClassInfo& TInterfacedPersistent::StaticClassInfo() {
  static const TClassInfo info("TInterfacedPersistent", &TPersistent::StaticClassInfo(), nullptr);
  return info;
}

void* TInterfacedPersistent::FindInterface(const TGUID& iid) {
  if (iid == IInterface::IID)
    return static_cast<IInterface*>(this);
  return TPersistent::FindInterface(iid);
}

bool TInterfacedPersistent::QueryInterface(const TGUID& iid, void** out) {
  return QueryThroughFind(*this, iid, out);
}

// A missing owner, or an owner without IInterface, gives null, which leaves the calls below
// uncounted.
IInterface* TInterfacedPersistent::OwnerInterface() const {
  TPersistent* owner = GetOwner();
  return owner ? static_cast<IInterface*>(owner->FindInterface(IInterface::IID)) : nullptr;
}

int TInterfacedPersistent::_AddRef() {
  IInterface* owner = OwnerInterface();
  // -1 signals that nothing was counted; the object stays alive whatever the caller does.
  return owner ? owner->_AddRef() : -1;
}

int TInterfacedPersistent::_Release() {
  IInterface* owner = OwnerInterface();
  return owner ? owner->_Release() : -1;
}
