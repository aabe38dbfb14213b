/*
 * Implements the default locate object's interface lookup and its search fallback, and holds the
 * factory slot that the start-up steps fill and empty.
 */
#include "sorting/JLocate.h"

#include "platform/db/DataSet.h"

void* TDBLocateObjectPersist::FindInterface(const TGUID& iid) {
  if (void* found = InterfaceOf<TDBLocateObjectPersist, ILocateObject>(this, iid))
    return found;
  return TInterfacedObject::FindInterface(iid);
}

bool TDBLocateObjectPersist::SearchOrEdge(const Variant& value, bool fromEnd) {
  const bool found = Search(value, fromEnd);
  if (found)
    return true;
  // Only an active data set is moved; with the default GetDataSet returning null, a failed search
  // changes nothing.
  TDataSet* dataSet = GetDataSet();
  if (dataSet && dataSet->Active()) {
    if (fromEnd)
      dataSet->Last();
    else
      dataSet->First();
  }
  return false;
}

TLocateObjectFactory& LocateObjectFactory() {
  // Function-local, so a caller reaching the slot before StartLocateObjectFactory sees null rather
  // than an unset value.
  static TLocateObjectFactory slot = nullptr;
  return slot;
}

namespace {

IntfPtr<ILocateObject> NewDefaultLocateObject() {
  return MakeIntf<TDBLocateObjectPersist>();
}

} // namespace

void StartLocateObjectFactory() {
  LocateObjectFactory() = NewDefaultLocateObject;
}

void StopLocateObjectFactory() {
  LocateObjectFactory() = nullptr;
}
