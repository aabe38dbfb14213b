/*
 * Registers the provider's class record under its base class and answers IFieldProps with the
 * provider itself, passing every other identifier to the base.
 */
#include "fields/JDB2FieldProps.h"

const TClassInfo& TFieldPropsProvider::StaticClassInfo() {
  static const TClassInfo info("TFieldPropsProvider", &TInterfacedPersistent::StaticClassInfo(),
                               nullptr);
  return info;
}

void* TFieldPropsProvider::FindInterface(const TGUID& iid) {
  if (iid == IFieldProps::IID)
    return static_cast<IFieldProps*>(this);
  return TInterfacedPersistent::FindInterface(iid);
}
