#include "fields/JDBExtra.h"

#include "platform/classes/TypeInfo.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/TextRoutines.h"
#include "sorting/JIndex.h"

namespace {

// A client data set fetches nothing on demand while its view is restored, whatever happens.
class TFetchOnDemandOff {
 public:
  explicit TFetchOnDemandOff(TDataSet* dataSet)
      : dataSet_(dynamic_cast<TClientDataSet*>(dataSet)),
        fetchOnDemand_(dataSet_ && dataSet_->FetchOnDemand()) {
    if (dataSet_)
      dataSet_->SetFetchOnDemand(false);
  }
  ~TFetchOnDemandOff() {
    if (dataSet_)
      dataSet_->SetFetchOnDemand(fetchOnDemand_);
  }
  TFetchOnDemandOff(const TFetchOnDemandOff&) = delete;
  TFetchOnDemandOff& operator=(const TFetchOnDemandOff&) = delete;

 private:
  TClientDataSet* dataSet_;
  bool fetchOnDemand_;
};

// The system's sort agent serves whichever data set it was last pointed at and hears nothing of
// its end, so the container points it at its data set only while it uses it.
class TSortAgentUse {
 public:
  explicit TSortAgentUse(TDataSet* dataSet) : agent_(SystemSortAgent()) {
    if (agent_)
      agent_->SetDataSet(dataSet);
  }
  ~TSortAgentUse() {
    if (agent_)
      agent_->SetDataSet(nullptr);
  }
  TSortAgentUse(const TSortAgentUse&) = delete;
  TSortAgentUse& operator=(const TSortAgentUse&) = delete;
  TDBSortAgent* Agent() const { return agent_; }

 private:
  TDBSortAgent* agent_;
};

} // namespace

TDataSetPropsContainer::TDataSetPropsContainer(TComponent* owner) : TStoredComponent(owner) {
  SetKeepsText(true);
  SetStored_Type(201);
  fields_ = std::make_unique<TFieldPropsCollection>(this);
  aggFields_ = std::make_unique<TAggFieldPropsCollection>(this);
  indexDefs_ = std::make_unique<TIndexDefs>();
  Descryption = "Description";
}

TDataSetPropsContainer::~TDataSetPropsContainer() = default;

const TClassInfo& TDataSetPropsContainer::StaticClassInfo() {
  using C = TDataSetPropsContainer;
  static const TClassInfo info(
      "TDataSetPropsContainer", &TStoredComponent::StaticClassInfo(), &ComponentFactory<C>,
      {
          Property<C>("Fields", &C::Fields, &C::SetFields),
          Property<C>("AggFields", &C::AggFields, &C::SetAggFields),
          Property<C>("IndexDefs", &C::IndexDefs, &C::SetIndexDefs, {.StoredIf = NotStored}),
          Property<C>("IndexName", &C::IndexName, &C::IndexName),
          Property<C>("IndexFieldNames", &C::IndexFieldNames, &C::IndexFieldNames),
          Property<C>("IndexInfo", &C::IndexInfo, &C::IndexInfo),
          Property<C>("Visual_LineHorizontal", &C::Visual_LineHorizontal,
                      &C::Visual_LineHorizontal),
          Property<C>("Visual_LineVertical", &C::Visual_LineVertical, &C::Visual_LineVertical),
          Property<C>("Visual_Color", &C::Visual_Color, &C::Visual_Color),
          Property<C>("Visual_ColorTag", &C::Visual_ColorTag, &C::Visual_ColorTag),
      });
  return info;
}

void TDataSetPropsContainer::Bind(TDataSet* dataSet) {
  if (dataSet == dataSet_)
    return;
  MoveFreeNotification(dataSet_, dataSet);
  dataSet_ = dataSet;
}

void TDataSetPropsContainer::Notification(TComponent* component, TOperation operation) {
  TStoredComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == dataSet_)
    dataSet_ = nullptr;
}

void TDataSetPropsContainer::CollectProps() {
  if (!dataSet_)
    return;
  fields_->LoadFromDataSet(dataSet_);
  aggFields_->LoadFromDataSet(dataSet_);
  const TSortAgentUse use(dataSet_);
  TDBSortAgent* agent = use.Agent();
  if (!agent)
    return;
  // the copy carries each definition's descending fields along
  if (const TIndexDefs* defs = agent->GetIndexDefs())
    indexDefs_->Assign(defs);
  IndexName = agent->GetIndexName();
  IndexFieldNames = agent->GetIndexFieldNames();
  agent->ReadSortState();
  IndexInfo = StringReplace(agent->SortList().Text(), "\r\n", ";", rfReplaceAll);
}

void TDataSetPropsContainer::ApplyProps() {
  if (!dataSet_)
    return;
  fields_->ApplyToDataSet(dataSet_);
  aggFields_->ApplyToDataSet(dataSet_);
  const TFetchOnDemandOff fetchOff(dataSet_);
  EnsureFieldIndexes(indexDefs_.get(), dataSet_);
  RestoreSort();
}

void TDataSetPropsContainer::RestoreSort() {
  const TSortAgentUse use(dataSet_);
  TDBSortAgent* agent = use.Agent();
  if (!agent)
    return;
  if (!IndexInfo.empty()) {
    agent->ApplySortState(IndexInfo);
  } else if (!IndexFieldNames.empty()) {
    agent->SortByFields(IndexFieldNames, 0, false);
  } else if (!IndexName.empty()) {
    const TIndexDefs* defs = agent->GetIndexDefs();
    if (defs && defs->Find(IndexName))
      agent->SetIndexName(IndexName);
    else if (dataSet_->FindField(IndexName))
      agent->SortByFields(IndexName, 0, false);
  }
}

void TDataSetPropsContainer::SaveProps() {
  TStoredComponent::SaveProps();
  CollectProps();
  SetKeptText(ComponentToText(this, false, "", ""));
}

void TDataSetPropsContainer::LoadProps() {
  TStoredComponent::LoadProps();
  const AnsiString text = NormalizeObjectHeader(KeptText(), this);
  {
    // A reader error leaves what it read so far behind, so the text is tried on a copy first.
    TDataSetPropsContainer trial(nullptr);
    trial.SetName(Name());
    TextToComponent(text, Name(), &trial);
  }
  // A text that reads may still not apply (a sort the data set cannot use): the container and
  // the data set's view then go back to what they were.
  TDataSetPropsContainer before(nullptr);
  before.Assign(this);
  TDataSetPropsContainer view(nullptr);
  view.Bind(dataSet_);
  view.CollectProps();
  IndexFieldNames.clear();
  IndexName.clear();
  try {
    TextToComponent(text, Name(), this);
    ApplyProps();
  } catch (...) {
    Assign(&before);
    try {
      view.ApplyProps();
    } catch (...) {
      // the first error is the one the caller needs
    }
    throw;
  }
}

void TDataSetPropsContainer::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TDataSetPropsContainer*>(source);
  if (!other || other == this)
    return;
  fields_->Assign(other->fields_.get());
  aggFields_->Assign(other->aggFields_.get());
  indexDefs_->Assign(other->indexDefs_.get());
  IndexName = other->IndexName;
  IndexFieldNames = other->IndexFieldNames;
  Visual_LineHorizontal = other->Visual_LineHorizontal;
  Visual_LineVertical = other->Visual_LineVertical;
  Visual_Color = other->Visual_Color;
  Visual_ColorTag = other->Visual_ColorTag;
  IndexInfo = other->IndexInfo;
}
