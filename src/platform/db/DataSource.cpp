/*
 * TDataSource registers with one data set and relays its events to a list of TDataLink objects,
 * which each control subclasses. Each link keeps an active flag derived from its source's
 * effective state and turns events into overridable hooks; TFieldDataLink also resolves one field
 * by name whenever its activity or the layout changes. The source's links_ and each link's
 * dataSource_ are kept in step by SetDataSource, AddLink and RemoveLink.
 */
#include "platform/db/DataSource.h"

#include "platform/classes/TypeInfo.h"

#include <algorithm>

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

// Each SetDataSource(nullptr) calls RemoveLink, shrinking links_, so this loop ends once every
// link is detached.
TDataSource::~TDataSource() {
  SetDataSet(nullptr);
  while (!links_.empty())
    links_.back()->SetDataSource(nullptr);
}

const TClassInfo& TDataSource::StaticClassInfo() {
  using S = TDataSource;
  static const TClassInfo info(
      "TDataSource", &TComponent::StaticClassInfo(), &ComponentFactory<TDataSource>,
      {
          Property<S>("DataSet", &S::DataSet, &S::SetDataSet),
          Property<S>("Enabled", &S::Enabled, &S::SetEnabled, {.Default = true}),
          Property<S>("OnStateChange", &S::OnStateChange, &S::OnStateChange),
          Property<S>("OnDataChange", &S::OnDataChange, &S::OnDataChange),
      });
  return info;
}

// The free notification lets a destroyed data set reach Notification, and the deUpdateState event
// lets links recompute their active flag.
void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_)
    return;
  if (dataSet_) {
    dataSet_->RemoveDataSource(this);
    RemoveFreeNotification(dataSet_);
  }
  dataSet_ = dataSet;
  if (dataSet_) {
    dataSet_->AddDataSource(this);
    FreeNotification(dataSet_);
  }
  DataEvent(deUpdateState, nullptr);
}

void TDataSource::SetEnabled(bool enabled) {
  if (enabled == enabled_)
    return;
  enabled_ = enabled;
  DataEvent(deUpdateState, nullptr);
}

// A disabled source reports dsInactive even over an open data set, so its links go inactive.
TDataSetState TDataSource::State() const {
  return dataSet_ && enabled_ ? dataSet_->State() : dsInactive;
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // RemoveDataSource is not called here because the data set is being freed.
  if (operation == TOperation::opRemove && component == dataSet_) {
    dataSet_ = nullptr;
    DataEvent(deUpdateState, nullptr);
  }
}

void TDataSource::DataEvent(TDataEvent event, TField* field) {
  // OnStateChange fires only when the effective state differs from the last reported one; for
  // example, disabling a source on a browsing data set goes from dsBrowse to dsInactive and fires
  // once.
  if (event == deUpdateState && State() != lastState_) {
    lastState_ = State();
    if (OnStateChange)
      OnStateChange(this);
  }
  // A copy is iterated because a link's handler may add or remove links during notification.
  for (TDataLink* link : std::vector<TDataLink*>(links_))
    link->Notify(event, field);
  if (OnDataChange && (event == deFieldChange || event == deRecordChange ||
                       event == deDataSetChange || event == deDataSetScroll))
    OnDataChange(this, event == deFieldChange ? field : nullptr);
}

void TDataSource::AddLink(TDataLink* link) {
  links_.push_back(link);
}

void TDataSource::RemoveLink(TDataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

TDataLink::~TDataLink() {
  if (dataSource_)
    dataSource_->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == dataSource_)
    return;
  if (dataSource_)
    dataSource_->RemoveLink(this);
  dataSource_ = source;
  if (dataSource_)
    dataSource_->AddLink(this);
  UpdateActive();
}

TDataSet* TDataLink::DataSet() const {
  return dataSource_ ? dataSource_->DataSet() : nullptr;
}

void TDataLink::UpdateActive() {
  const bool active = dataSource_ && dataSource_->State() != dsInactive;
  if (active == active_)
    return;
  active_ = active;
  ActiveChanged();
}

void TDataLink::Notify(TDataEvent event, TField* field) {
  switch (event) {
  // deUpdateState reaches inactive links too, since it is what can make them active; the other
  // events reach only active links.
  case deUpdateState:
    UpdateActive();
    EditingChanged();
    break;
  case deFieldChange:
  case deRecordChange:
    if (active_)
      RecordChanged(field);
    break;
  case deDataSetChange:
    if (active_)
      DataSetChanged();
    break;
  case deDataSetScroll:
    if (active_)
      DataSetScrolled();
    break;
  case deLayoutChange:
    if (active_)
      LayoutChanged();
    break;
  case deUpdateRecord:
    if (active_)
      UpdateData();
    break;
  default:
    break;
  }
}

void TFieldDataLink::SetFieldName(std::string_view name) {
  fieldName_ = AnsiString(name);
  UpdateField();
}

void TFieldDataLink::UpdateField() {
  TDataSet* dataSet = DataSet();
  // FindField ignores letter case; OnDataChange fires even when the resolved field is unchanged.
  field_ = Active() && dataSet && !fieldName_.empty() ? dataSet->FindField(fieldName_) : nullptr;
  if (OnDataChange)
    OnDataChange(this);
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
}
void TFieldDataLink::LayoutChanged() {
  UpdateField();
}

void TFieldDataLink::RecordChanged(TField* field) {
  // A null field means the whole record changed, so every field link reacts.
  if ((!field || field == field_) && OnDataChange)
    OnDataChange(this);
}
