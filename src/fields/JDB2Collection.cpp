/*
 * Keeps per-field settings as a collection of items matched to data set fields by name.
 * UpdateFromFields reads fields into items and adds an item for each unmatched field.
 * ApplyToFields and ApplyDisplayToFields push items back onto the fields that exist and mark each
 * item with NoExists. SyncFieldDefs adjusts field definitions from the items, and
 * CreateAggregateFields builds footer aggregates on a closed data set from each item's summary
 * options.
 */
#include "fields/JDB2Collection.h"

#include "platform/db/FieldTypes.h"

#include <memory>

namespace {

template <class F> const F& As(const TField& field) {
  if (const auto* typed = dynamic_cast<const F*>(&field))
    return *typed;
  throw EDatabaseError("Pole "_a + field.FieldName() + " ma inny typ."_a);
}

// Only numeric and date-time targets take a format; for those, a source of a different type throws
// EDatabaseError naming the field.
void CopyFormat(const TField& from, TField& to) {
  if (auto* numeric = dynamic_cast<TNumericField*>(&to))
    numeric->SetDisplayFormat(As<TNumericField>(from).DisplayFormat());
  else if (auto* temporal = dynamic_cast<TDateTimeField*>(&to))
    temporal->SetDisplayFormat(As<TDateTimeField>(from).DisplayFormat());
}

} // namespace

// ---- TPersistFieldDefsCollection ----

TPersistFieldDefsCollection::TPersistFieldDefsCollection(TPersistent* owner)
    : TOwnedCollection(owner, TFieldDefsItem::StaticClassInfo()) {}

const TClassInfo& TPersistFieldDefsCollection::StaticClassInfo() {
  static const TClassInfo info("TPersistFieldDefsCollection", &TOwnedCollection::StaticClassInfo(),
                               nullptr);
  return info;
}

TFieldDefsItem* TPersistFieldDefsCollection::Items(int index) const {
  return static_cast<TFieldDefsItem*>(TOwnedCollection::Items(index));
}

// Names are compared ASCII case-insensitively; the first match wins, and -1 means no item has the
// name.
int TPersistFieldDefsCollection::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i)
    if (SameTextAscii(Items(i)->FieldName, name))
      return i;
  return -1;
}

TFieldDefsItem* TPersistFieldDefsCollection::FindItem(std::string_view name) const {
  // An empty name never matches, so items whose FieldName is still empty are never found by name.
  if (name.empty())
    return nullptr;
  const int index = IndexOfName(name);
  return index < 0 ? nullptr : Items(index);
}

void TPersistFieldDefsCollection::SyncFieldDefs(TFieldDefs& fieldDefs) {
  if (Count() == 0)
    return;
  // An item named * keeps unlisted definitions visible; without it, every definition with no item
  // is hidden.
  const bool keepUnlisted = FindItem("*") != nullptr;
  for (int i = fieldDefs.Count() - 1; i >= 0; --i) {
    TFieldDef* def = fieldDefs.Items(i);
    TFieldDefsItem* item = FindItem(def->Name());
    if (!item) {
      if (!keepUnlisted) {
        TFieldAttributes attributes = def->Attributes();
        attributes.Include(faHiddenCol);
        def->SetAttributes(attributes);
      }
      continue;
    }
    // The item takes its data type from the definition, never the other way.
    if (item->DataType() != def->DataType())
      item->StoreDataType(def->DataType());
    const bool text = def->DataType() == ftString || def->DataType() == ftWideString;
    // Only a text size changes, and only upward: item Size 50 turns a string definition of 20 into
    // 50, while one of 80 stays 80.
    if (text && item->Size > 0 && def->Size() < item->Size)
      def->SetSize(item->Size);
  }
}

void TPersistFieldDefsCollection::ApplyFields(const TFields& fields, bool keep) {
  const TDataSet* dataSet = fields.Count() > 0 ? fields[0]->DataSet() : nullptr;
  // With default fields the items are only applied, with setKind true. Otherwise they are first
  // read from the fields, respecting keep, and then applied with setKind false. A field list with
  // no fields takes the second branch.
  if (dataSet && dataSet->DefaultFields()) {
    ApplyToFields(fields, true);
  } else {
    UpdateFromFields(fields, keep);
    ApplyToFields(fields, false);
  }
  AfterApplyFields(fields);
}

void TPersistFieldDefsCollection::UpdateFromFields(const TFields& fields, bool keep) {
  const std::vector<TField*> inOrder(fields.begin(), fields.end());
  for (TField* field : inOrder) {
    TFieldDefsItem* item = FindItem(field->FieldName());
    // FindItem refuses an empty name, so FindOrAdd("") always adds a new item. New items are
    // always read from their field; existing ones only when keep is false.
    const bool made = !item;
    if (made)
      item = FindOrAdd("");
    if (item && (made || !keep))
      item->ReadFromField(field);
  }
}

template <class Apply>
void TPersistFieldDefsCollection::EachItemOnItsField(const TFields& fields, Apply apply) {
  TDataSet* dataSet = fields.Count() > 0 ? fields[0]->DataSet() : nullptr;
  // Controls stay disabled for the whole pass and are enabled again on both the normal and the
  // failing path.
  if (dataSet)
    dataSet->DisableControls();
  try {
    for (int i = Count() - 1; i >= 0; --i) {
      TFieldDefsItem* item = Items(i);
      TField* field = item->FieldName.empty() ? nullptr : fields.FindField(item->FieldName);
      // Every item gets NoExists, which is 1 when its name is empty or no field has it; apply runs
      // only for matched items.
      item->NoExists = field ? 0 : 1;
      if (field)
        apply(*item, field);
    }
  } catch (...) {
    if (dataSet)
      dataSet->EnableControls();
    throw;
  }
  if (dataSet)
    dataSet->EnableControls();
}

void TPersistFieldDefsCollection::ApplyToFields(const TFields& fields, bool setKind) {
  EachItemOnItsField(fields, [setKind](TFieldDefsItem& item, TField* field) {
    item.ApplyToField(field, setKind);
  });
}

void TPersistFieldDefsCollection::ApplyDisplayToFields(const TFields& fields) {
  EachItemOnItsField(fields,
                     [](TFieldDefsItem& item, TField* field) { item.ApplyDisplayToField(field); });
}

// ---- TFieldDefsCollection ----

const TClassInfo& TFieldDefsCollection::StaticClassInfo() {
  static const TClassInfo info("TFieldDefsCollection",
                               &TPersistFieldDefsCollection::StaticClassInfo(), nullptr);
  return info;
}

TFieldDefsItem* TFieldDefsCollection::Add() {
  return static_cast<TFieldDefsItem*>(TOwnedCollection::Add());
}

TFieldDefsItem* TFieldDefsCollection::FindOrAdd(std::string_view name) {
  if (TFieldDefsItem* item = FindItem(name))
    return item;
  // Only reached when no item has the name; an empty name always reaches it.
  TFieldDefsItem* item = Add();
  item->FieldName = AnsiString(name);
  return item;
}

void TFieldDefsCollection::LoadFromDataSet(TDataSet* dataSet, bool clearFirst) {
  if (!dataSet)
    return;
  if (clearFirst)
    Clear();
  // keep is false, so items already present are overwritten from the fields.
  UpdateFromFields(dataSet->Fields(), false);
}

void TFieldDefsCollection::ApplyToDataSet(TDataSet* dataSet) {
  if (dataSet)
    ApplyToFields(dataSet->Fields(), false);
}

void TFieldDefsCollection::CreateAggregateFields(TDataSet* dataSet) {
  // Nothing is done on an open data set; otherwise every earlier aggregate field is cleared first.
  if (!dataSet || dataSet->Active())
    return;
  dataSet->ClearAggregateFields();
  for (int i = 0; i < Count(); ++i) {
    const TFieldDefsItem* item = Items(i);
    const TFieldDefsSummaryOptions& summary = *item->SummaryOptions();
    if (item->FieldName.empty() || !summary.AggActive)
      continue;
    // Name choice for item Qty: SUMQty, or _Qty when a field already has that name. If both are
    // taken, the item gets no aggregate.
    AnsiString name = AnsiString("SUM") + item->FieldName;
    if (dataSet->FindField(name)) {
      name = AnsiString("_") + item->FieldName;
      if (dataSet->FindField(name))
        continue;
    }
    AnsiString expression = summary.AggExpression;
    // A custom expression wins; otherwise the footer kind decides, and a kind with no expression
    // skips the item.
    if (expression.empty())
      expression = SummaryExpression(summary.FooterKind, item->FieldName);
    if (expression.empty())
      continue;
    TAggregateField* field = CreateAggregateField(dataSet, name, item->DisplayLabel(), expression);
    field->SetDisplayFormat(summary.FooterFormat.empty() ? item->DisplayFormat
                                                         : summary.FooterFormat);
    field->SetActive(true);
  }
}

// ---- routines ----

TAggregateField* CreateAggregateField(TDataSet* dataSet, std::string_view fieldName,
                                      std::string_view displayLabel, std::string_view expression) {
  // Held by unique_ptr until every setter has run, so a throw before release frees the half-built
  // field.
  auto field = std::make_unique<TAggregateField>(dataSet);
  field->SetFieldKind(fkAggregate);
  field->SetFieldName(fieldName);
  // a field name need not make an identifier ("Nr ewid."): such a field stays unnamed
  const AnsiString name = (dataSet ? dataSet->Name() : AnsiString()) + AnsiString(fieldName);
  // The component name is the data set's name plus the field name. It is skipped when the data set
  // already holds a component of that name.
  if (TComponent::IsValidIdent(name) && !(dataSet && dataSet->FindComponent(name)))
    field->SetName(name);
  field->SetDisplayLabel(displayLabel);
  field->SetDisplayFormat("");
  field->SetExpression(expression);
  field->SetDataSet(dataSet);
  return field.release();
}

AnsiString SummaryExpression(TJmSummaryKind kind, std::string_view fieldName) {
  static constexpr std::string_view kFunctions[] = {"", "SUM", "MIN", "MAX", "", "AVG"};
  if (kind == jskCount)
    return "COUNT(*)";
  if (kind == jskNone)
    return {};
  // a name that is no identifier ("Nr ewid.") is bracketed, or the expression would not parse
  const AnsiString name = TComponent::IsValidIdent(fieldName)
                              ? AnsiString(fieldName)
                              : AnsiString("[").append(fieldName).append("]");
  // Example: the kind at index 1 with field Qty gives SUM(Qty), and with Nr ewid. it gives SUM([Nr
  // ewid.]).
  return AnsiString(kFunctions[kind]) + "(" + name + ")";
}

void CopyFieldSettingsToQuery(TDataSet* client, TDataSet* query, bool withFormats) {
  if (!client || !query)
    return;
  // A throw from any field ends the whole pass: that field and every one after it get no further
  // settings.
  try {
    for (const TField* from : client->Fields()) {
      if (from->FieldKind() != fkData)
        continue;
      TField* to = query->Fields().FindField(from->FieldName());
      if (!to)
        continue;
      // Only the GUID field takes its kind from the client.
      if (to->FieldName() == "GUID")
        to->SetFieldKind(from->FieldKind());
      to->StoreProviderFlags(from->ProviderFlags());
      to->SetReadOnly(from->ReadOnly());
      // Size, lookup and key settings are copied only while the query is closed.
      if (!query->Active()) {
        to->SetAutoGenerateValue(from->AutoGenerateValue());
        to->SetSize(from->Size());
        to->SetLookupDataSet(from->LookupDataSet());
        to->SetLookupCache(from->LookupCache());
        to->SetLookupKeyFields(from->LookupKeyFields());
        to->SetLookupResultField(from->LookupResultField());
        to->SetKeyFields(from->KeyFields());
      }
      if (withFormats)
        CopyFormat(*from, *to);
      to->StoreDefaultExpression(from->DefaultExpression());
      to->SetLookup(from->Lookup());
      to->SetAlignment(from->Alignment());
      to->SetDisplayLabel(from->DisplayLabel());
      to->SetDisplayWidth(from->DisplayWidth());
    }
  } catch (...) {
    // settings are a courtesy to the provider: a field that will not take one keeps its own
  }
}
