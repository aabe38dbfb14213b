#pragma once

#include "fields/JDBLayout.h"
#include "persistence/JProps.h"

#include <string_view>

class TDataSet;
class TField;
class TLayout;

// The profile contract of a layout. It has no GUID and no operation of its own, so it is
// IProfileStored under the layout's name: queried and counted as that.
using ILayoutProfileStored = IProfileStored;

// A layout's profile: its text is the layout's. It holds a plain reference back to its layout,
// cleared when the layout goes; unbound it reads as empty text and only stores what it is given.
class TLayoutProfileStored : public TProfileStored {
 public:
  explicit TLayoutProfileStored(TLayout* layout) : layout_(layout) {}
  TLayout* Layout() const { return layout_; }

 protected:
  void SetText(const WideString& text) override;
  WideString GetText() override;

 private:
  friend class TLayout;
  TLayout* layout_;
};

// The layout of one data set (referred to, not owned); it answers IProfileStored with its profile
// object, so a profile store keeps column layouts.
class TLayout : public TInterfacedObject, public ILayout {
 public:
  explicit TLayout(TDataSet* dataSet = nullptr);
  ~TLayout() override;

  void* FindInterface(const TGUID& iid) override;
  TObject* InterfaceDelegate(const TGUID& iid) override;

  bool GetActive() override { return active_; }
  void SetActive(bool active) override { active_ = active; }
  void Save() override;
  void Apply() override;
  void SetText(const WideString& text) override { text_ = text; }
  WideString GetText() override { return text_; }
  void SetDataSet(TDataSet* dataSet) override { dataSet_ = dataSet; }

  TLayoutProfileStored& Profile() const { return *profile_; }

 private:
  TDataSet* dataSet_;
  WideString text_;
  bool active_ = true; // carried for the layout's users; the layout itself never asks
  IntfPtr<TLayoutProfileStored> profile_;
};

// One line per field in field order, "name=value\r\n", the value as EncodeFieldLayout writes it.
WideString SaveLayout(TDataSet* dataSet);
// Applies a layout text to the fields named in it (ignoring letter case). A text that Windows-1250
// cannot carry raises before any field changes.
void ApplyLayout(const WideString& text, TDataSet* dataSet);
// "name|index|label|format|width|read-only|visible|alignment|tag", empty texts as "_"; the
// format only for numeric fields.
AnsiString EncodeFieldLayout(const TField* field);
// An old line whose words were separated by ";" and whose numeric format holds a quoted section
// gets "|" between its words, the format keeping its own ";". Every other line stays as it is.
AnsiString RepairLayoutLine(std::string_view line);

// The layout unit's step fills the layout factory slot; its shut-down empties it.
void StartLayoutFactory();
void StopLayoutFactory();
