#pragma once

#include "platform/db/DataSet.h"

#include <array>
#include <string_view>

// The summary a field definition asks for in a footer or group.
enum TJmSummaryKind { jskNone, jskSum, jskMin, jskMax, jskCount, jskAverage };
template <> struct EnumTraits<TJmSummaryKind> {
  static constexpr std::string_view Name = "TJmSummaryKind";
  static constexpr std::array<std::string_view, 6> Names{"jskNone", "jskSum",   "jskMin",
                                                         "jskMax",  "jskCount", "jskAverage"};
};
static_assert(NamesEveryEnumerator(jskAverage));

// The aggregate expression of a summary over a field: "SUM(Name)" and so on, "COUNT(*)" for a
// count, empty for none.
AnsiString SummaryExpression(TJmSummaryKind kind, std::string_view fieldName);

// Pushes the client data set's field settings down to the same-named fields of its internal
// query, so that the provider writes changes back by them: provider flags and read-only always;
// auto-generation, size, lookup and key settings only while the query is closed; display
// formats of numeric and date-time fields with WithFormats; then the default expression, the
// lookup switch, alignment, label and width. A field the query names exactly "GUID" takes the
// client field's kind. The first failure ends the walk silently, leaving the remaining fields
// as they were.
void CopyFieldSettingsToQuery(TDataSet* client, TDataSet* query, bool withFormats);
