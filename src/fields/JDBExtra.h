#pragma once

#include "fields/JDBFieldProps.h"
#include "persistence/JProps.h"
#include "platform/db/IndexDefs.h"

#include <memory>
#include <string_view>

class TDataSet;

// What a user made of one data set's view (column places, labels, widths, formats, visibility,
// aggregate fields, index definitions and the current sort), kept as a profile whose text is the
// container's own object text. Unbound it only stores and copies its properties.
class TDataSetPropsContainer : public TStoredComponent {
 public:
  explicit TDataSetPropsContainer(TComponent* owner);
  ~TDataSetPropsContainer() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // The data set served; not owned, forgotten when it goes.
  TDataSet* DataSet() const { return dataSet_; }
  void Bind(TDataSet* dataSet);

  // The bound data set's state into the properties.
  void CollectProps();
  // The properties onto the bound data set; the sort is restored through the system's sort agent
  // from IndexInfo, else IndexFieldNames, else IndexName.
  void ApplyProps();

  // The text kept is the container's object text, written after collecting.
  void SaveProps() override;
  // The kept text is read back under this container's name and applied; a text that does not
  // read raises before the container or its data set change.
  void LoadProps() override;
  // Only from another container; other sources change nothing.
  void Assign(const TPersistent* source) override;

  TFieldPropsCollection* Fields() const { return fields_.get(); }
  void SetFields(const TFieldPropsCollection* value) { fields_->Assign(value); }
  TAggFieldPropsCollection* AggFields() const { return aggFields_.get(); }
  void SetAggFields(const TAggFieldPropsCollection* value) { aggFields_->Assign(value); }
  TIndexDefs* IndexDefs() const { return indexDefs_.get(); }
  void SetIndexDefs(const TIndexDefs* value) { indexDefs_->Assign(value); }

  AnsiString IndexName;
  AnsiString IndexFieldNames;
  // "NAZWA=0;ILOSC=1;": a field name and its direction (1 descending) per sort field.
  AnsiString IndexInfo;
  bool Visual_LineHorizontal = false;
  bool Visual_LineVertical = false;
  int Visual_Color = 0;
  int Visual_ColorTag = 0;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void RestoreSort();

  std::unique_ptr<TFieldPropsCollection> fields_;
  std::unique_ptr<TAggFieldPropsCollection> aggFields_;
  std::unique_ptr<TIndexDefs> indexDefs_;
  TDataSet* dataSet_ = nullptr;
};
