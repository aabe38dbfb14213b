#pragma once

#include "platform/classes/Interface.h"
#include "platform/rtl/AnsiString.h"

class TDataSet;

// A column layout of one data set: a text that records every field's place and display settings
// and can be applied back to fields of the same names.
struct ILayout : virtual IInterface {
  static constexpr TGUID IID = GuidLiteral("{340424E2-22FF-11D6-B676-E0E6F4887422}");
  virtual bool GetActive() = 0;
  virtual void SetActive(bool active) = 0;
  // Captures the data set's fields into the text; nothing without a data set.
  virtual void Save() = 0;
  // Applies the text to the data set's fields; nothing without a data set.
  virtual void Apply() = 0;
  virtual void SetText(const WideString& text) = 0;
  virtual WideString GetText() = 0;
  virtual void SetDataSet(TDataSet* dataSet) = 0;
};

// The layout factory slot: a new layout for a data set. Empty until the unit that makes layouts
// starts, and again once it stops.
using TLayoutFactory = IntfPtr<ILayout> (*)(TDataSet* dataSet);
TLayoutFactory& LayoutFactory();

// The slot's owner empties it when it starts; the layout unit's step, which runs next, fills it.
void StartLayoutFactorySlot();
