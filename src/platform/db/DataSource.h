#pragma once

#include "platform/classes/Component.h"
#include "platform/classes/Method.h"
#include "platform/db/DataSet.h"

#include <vector>

class TDataLink;

using TDataChangeEvent = TMethodRef<TObject*, TField*>;

// Connects controls to a data set: it passes the data set's events to its links.
class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner);
  ~TDataSource() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  TDataSetState State() const;

  TNotifyEvent OnStateChange;
  TDataChangeEvent OnDataChange;

  void DataEvent(TDataEvent event, TField* field);
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  std::vector<TDataLink*> links_;
  TDataSetState lastState_ = dsInactive;
};

// What a control implements to follow a data set through a data source.
class TDataLink {
 public:
  TDataLink() = default;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  virtual ~TDataLink();

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  bool Active() const { return active_; }

  // Called by the data source.
  void Notify(TDataEvent event, TField* field);

 protected:
  virtual void ActiveChanged() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled() { DataSetChanged(); }
  virtual void RecordChanged(TField*) {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void UpdateData() {}

 private:
  void UpdateActive();

  TDataSource* dataSource_ = nullptr;
  bool active_ = false;
};

// A link to one field of the data set, by name; Field() is null while the data set is closed or
// has no such field.
class TFieldDataLink : public TDataLink {
 public:
  const AnsiString& FieldName() const { return fieldName_; }
  void SetFieldName(std::string_view name);
  TField* Field() const { return field_; }

  TMethodRef<TFieldDataLink*> OnDataChange;

 protected:
  void ActiveChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;

 private:
  void UpdateField();
  AnsiString fieldName_;
  TField* field_ = nullptr;
};
