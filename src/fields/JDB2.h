#pragma once

#include "platform/db/DataSet.h"

// Pushes the client data set's field settings down to the same-named fields of its internal
// query, so that the provider writes changes back by them: provider flags and read-only always;
// auto-generation, size, lookup and key settings only while the query is closed; display
// formats of numeric and date-time fields with WithFormats; then the default expression, the
// lookup switch, alignment, label and width. A field the query names exactly "GUID" takes the
// client field's kind. The first failure ends the walk silently, leaving the remaining fields
// as they were.
void CopyFieldSettingsToQuery(TDataSet* client, TDataSet* query, bool withFormats);
