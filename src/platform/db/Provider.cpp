#include "platform/db/Provider.h"

#include "platform/classes/TypeInfo.h"
#include "platform/db/DataSet.h"

void SetFieldDefs(TFieldDefs& defs, const std::vector<TColumnDef>& columns) {
  defs.Clear();
  for (const TColumnDef& column : columns) {
    TFieldDef* def = defs.AddFieldDef();
    def->SetName(column.Name);
    def->SetDataType(column.DataType);
    def->SetSize(column.Size);
    def->SetPrecision(column.Precision);
    def->SetAttributes(column.Attributes);
  }
}

TDataSetProvider::TDataSetProvider(TComponent* owner) : TComponent(owner) {}

TDataSetProvider::~TDataSetProvider() {
  SetDataSet(nullptr);
}

const TClassInfo& TDataSetProvider::StaticClassInfo() {
  using P = TDataSetProvider;
  static const TClassInfo info(
      "TDataSetProvider", &TComponent::StaticClassInfo(), &ComponentFactory<TDataSetProvider>,
      {
          Property<P>("DataSet", &P::DataSet, &P::SetDataSet),
          Property<P>("Options", &P::Options, &P::SetOptions, {.Default = 0}),
          Property<P>("UpdateMode", &P::UpdateMode, &P::SetUpdateMode, {.Default = upWhereAll}),
          Property<P>("BeforeUpdateRecord", &P::BeforeUpdateRecord, &P::BeforeUpdateRecord),
          Property<P>("OnUpdateError", &P::OnUpdateError, &P::OnUpdateError),
      });
  return info;
}

void TDataSetProvider::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_)
    return;
  if (dataSet_)
    RemoveFreeNotification(dataSet_);
  dataSet_ = dataSet;
  if (dataSet_)
    FreeNotification(dataSet_);
}

void TDataSetProvider::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == dataSet_)
    dataSet_ = nullptr;
}

namespace {

TColumnDef ColumnOf(const TField& field, const TFieldDef* def) {
  TColumnDef column{
      field.FieldName(), field.DataType(), field.Size(), def ? def->Precision() : 0, {}};
  if (field.Required())
    column.Attributes.Include(faRequired);
  if (field.ReadOnly())
    column.Attributes.Include(faReadonly);
  if (field.ProviderFlags().Contains(pfHidden))
    column.Attributes.Include(faHiddenCol);
  return column;
}

} // namespace

TDataPacket TDataSetProvider::GetRecords(bool definitionsOnly, std::string_view commandText) {
  if (!dataSet_)
    throw EDatabaseError("Dostawca "_a + Name() + " nie ma zbioru danych."_a);
  if (!commandText.empty()) {
    if (!options_.Contains(poAllowCommandText))
      throw EDatabaseError("Dostawca "_a + Name() + " nie pozwala zmieniać tekstu polecenia."_a);
    dataSet_->Close();
    dataSet_->PSSetCommandText(commandText);
  }

  TDataPacket packet;
  if (definitionsOnly && !dataSet_->Active()) {
    dataSet_->InitFieldDefs();
    for (const TFieldDef* def : dataSet_->FieldDefList())
      packet.Columns.push_back(
          {def->FullName(), def->DataType(), def->Size(), def->Precision(), def->Attributes()});
    return packet;
  }

  const bool wasActive = dataSet_->Active();
  dataSet_->Open();
  try {
    const std::vector<TFieldDef*> defs = dataSet_->FieldDefList();
    std::vector<const TField*> fields;
    for (const TField* field : dataSet_->Fields())
      if (field->FieldKind() == fkData && field->FieldNo() > 0) {
        fields.push_back(field);
        packet.Columns.push_back(
            ColumnOf(*field, defs[static_cast<std::size_t>(field->FieldNo() - 1)]));
      }
    std::vector<TStorage> storage;
    for (const TColumnDef& column : packet.Columns)
      storage.push_back(StorageOf(column.DataType));
    packet.Records.Reset(std::move(storage));

    if (!definitionsOnly) {
      const TRecordStore& source = dataSet_->Records();
      // The fields cover the source's columns one to one: whole records copy as they are.
      bool sameLayout = static_cast<int>(fields.size()) == source.ColumnCount();
      for (std::size_t i = 0; sameLayout && i < fields.size(); ++i)
        sameLayout = fields[i]->FieldNo() == static_cast<int>(i) + 1;
      std::vector<TFieldValue> values(fields.size());
      for (const TRowId row : dataSet_->CursorRows()) {
        if (sameLayout) {
          packet.Records.AppendCopy(source, row);
          continue;
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
          TFieldData data;
          values[i] = source.Get(row, fields[i]->FieldNo() - 1, data) ? TFieldValue::FromData(data)
                                                                      : TFieldValue{};
        }
        packet.Records.Append(values);
      }
    }
  } catch (...) {
    if (!wasActive)
      dataSet_->Close();
    throw;
  }
  if (!wasActive)
    dataSet_->Close();
  return packet;
}
