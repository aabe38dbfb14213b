/*
 * Turns a summary kind into an aggregate expression and copies the settings of a client data set's
 * data fields onto the same-named fields of a query.
 */
#include "fields/JDB2.h"

#include "platform/db/FieldTypes.h"

namespace {

template <class F> const F& As(const TField& field) {
  if (const auto* typed = dynamic_cast<const F*>(&field))
    return *typed;
  throw EDatabaseError("Pole "_a + field.FieldName() + " ma inny typ."_a);
}

// Only numeric and date-time targets take a format. For those, a source of another type makes As
// throw EDatabaseError naming the field.
void CopyFormat(const TField& from, TField& to) {
  if (auto* numeric = dynamic_cast<TNumericField*>(&to))
    numeric->SetDisplayFormat(As<TNumericField>(from).DisplayFormat());
  else if (auto* temporal = dynamic_cast<TDateTimeField*>(&to))
    temporal->SetDisplayFormat(As<TDateTimeField>(from).DisplayFormat());
}

} // namespace

AnsiString SummaryExpression(TJmSummaryKind kind, std::string_view fieldName) {
  static constexpr std::string_view kFunctions[] = {"", "SUM", "MIN", "MAX", "", "AVG"};
  if (kind == jskCount)
    return "COUNT(*)";
  if (kind == jskNone)
    return {};
  // The kind indexes kFunctions directly, so a kind at index 1 with field Qty gives SUM(Qty).
  // Count and none are decided above.
  return AnsiString(kFunctions[kind]) + "(" + AnsiString(fieldName) + ")";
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
      // Only the GUID field takes its kind from the client, and since only data fields reach here,
      // that kind is fkData.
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
