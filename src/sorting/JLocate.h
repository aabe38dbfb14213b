#pragma once

#include "platform/classes/Interface.h"
#include "platform/rtl/Variant.h"

class TDataSet;

// A search over a data set that a control hands the value sought to.
struct ILocateObject : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{CDC28AF5-C40C-4ABC-8513-52781D4615C0}");
  virtual TDataSet* GetDataSet() = 0;
  // Operations whose meaning nothing here settles keep neutral names; only their answers are fixed.
  virtual bool Operation2() = 0;
  virtual void Operation3() = 0;
  virtual void Operation4() = 0;
  // Goes to the row holding the value; fromEnd searches backwards from the last row.
  virtual bool Search(const Variant& value, bool fromEnd) = 0;
  // Search, and when nothing is found, goes to the edge the search started from.
  virtual bool SearchOrEdge(const Variant& value, bool fromEnd) = 0;
};

// The framework's default locate object: no data set, and a search that finds nothing. A
// descendant supplies the data set and the search.
class TDBLocateObjectPersist : public TInterfacedObject, public ILocateObject {
 public:
  void* FindInterface(const TGUID& iid) override;

  TDataSet* GetDataSet() override { return nullptr; }
  bool Operation2() override { return true; }
  void Operation3() override {}
  void Operation4() override {}
  bool Search(const Variant&, bool) override { return false; }
  bool SearchOrEdge(const Variant& value, bool fromEnd) override;
};

// The locate-object factory slot: empty until the unit starts, and again once it stops.
using TLocateObjectFactory = IntfPtr<ILocateObject> (*)();
TLocateObjectFactory& LocateObjectFactory();

// The unit's start-up step fills the slot with the default locate object; its shut-down empties it.
void StartLocateObjectFactory();
void StopLocateObjectFactory();
