#pragma once

#include "platform/classes/TypeInfo.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Set.h"

#include <array>
#include <string_view>

// The data-access layer's shared vocabulary: field types and kinds, states, options, errors.

enum TFieldType {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftBCD,
  ftDate,
  ftTime,
  ftDateTime,
  ftBytes,
  ftVarBytes,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftFmtMemo,
  ftParadoxOle,
  ftDBaseOle,
  ftTypedBinary,
  ftCursor,
  ftFixedChar,
  ftWideString,
  ftLargeint,
  ftADT,
  ftArray,
  ftReference,
  ftDataSet,
  ftOraBlob,
  ftOraClob,
  ftVariant,
  ftInterface,
  ftIDispatch,
  ftGuid,
  ftTimeStamp,
  ftFMTBcd,
};

template <> struct EnumTraits<TFieldType> {
  static constexpr std::string_view Name = "TFieldType";
  static constexpr std::array<std::string_view, 38> Names{
      "ftUnknown",    "ftString",     "ftSmallint", "ftInteger",     "ftWord",      "ftBoolean",
      "ftFloat",      "ftCurrency",   "ftBCD",      "ftDate",        "ftTime",      "ftDateTime",
      "ftBytes",      "ftVarBytes",   "ftAutoInc",  "ftBlob",        "ftMemo",      "ftGraphic",
      "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor",    "ftFixedChar",
      "ftWideString", "ftLargeint",   "ftADT",      "ftArray",       "ftReference", "ftDataSet",
      "ftOraBlob",    "ftOraClob",    "ftVariant",  "ftInterface",   "ftIDispatch", "ftGuid",
      "ftTimeStamp",  "ftFMTBcd"};
};
static_assert(NamesEveryEnumerator(ftFMTBcd));

// How a record keeps a value of each type: a 64-bit integer (integers, Booleans, currency-scaled
// BCD, dates as day numbers, times as milliseconds), a double (floats, date-times as milliseconds
// since 0001-01-01, time stamps likewise) or bytes (texts, blobs, exact decimals).
enum class TStorage { None, Int, Float, Text };
TStorage StorageOf(TFieldType type);

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
template <> struct EnumTraits<TFieldKind> {
  static constexpr std::string_view Name = "TFieldKind";
  static constexpr std::array<std::string_view, 5> Names{"fkData", "fkCalculated", "fkLookup",
                                                         "fkInternalCalc", "fkAggregate"};
};
static_assert(NamesEveryEnumerator(fkAggregate));

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
template <> struct EnumTraits<TAlignment> {
  static constexpr std::string_view Name = "TAlignment";
  static constexpr std::array<std::string_view, 3> Names{"taLeftJustify", "taRightJustify",
                                                         "taCenter"};
};
static_assert(NamesEveryEnumerator(taCenter));

enum TProviderFlag { pfInUpdate, pfInWhere, pfInKey, pfHidden };
template <> struct EnumTraits<TProviderFlag> {
  static constexpr std::string_view Name = "TProviderFlag";
  static constexpr std::array<std::string_view, 4> Names{"pfInUpdate", "pfInWhere", "pfInKey",
                                                         "pfHidden"};
};
static_assert(NamesEveryEnumerator(pfHidden));
using TProviderFlags = TSet<TProviderFlag>;

enum TAutoRefreshFlag { arNone, arAutoInc, arDefault };
template <> struct EnumTraits<TAutoRefreshFlag> {
  static constexpr std::string_view Name = "TAutoRefreshFlag";
  static constexpr std::array<std::string_view, 3> Names{"arNone", "arAutoInc", "arDefault"};
};
static_assert(NamesEveryEnumerator(arDefault));

enum TFieldAttribute { faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed };
template <> struct EnumTraits<TFieldAttribute> {
  static constexpr std::string_view Name = "TFieldAttribute";
  static constexpr std::array<std::string_view, 6> Names{"faHiddenCol", "faReadonly", "faRequired",
                                                         "faLink",      "faUnNamed",  "faFixed"};
};
static_assert(NamesEveryEnumerator(faFixed));
using TFieldAttributes = TSet<TFieldAttribute>;

enum TIndexOption {
  ixPrimary,
  ixUnique,
  ixDescending,
  ixCaseInsensitive,
  ixExpression,
  ixNonMaintained
};
template <> struct EnumTraits<TIndexOption> {
  static constexpr std::string_view Name = "TIndexOption";
  static constexpr std::array<std::string_view, 6> Names{"ixPrimary",    "ixUnique",
                                                         "ixDescending", "ixCaseInsensitive",
                                                         "ixExpression", "ixNonMaintained"};
};
static_assert(NamesEveryEnumerator(ixNonMaintained));
using TIndexOptions = TSet<TIndexOption>;

enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = TSet<TLocateOption>;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields };

enum TUpdateMode { upWhereAll, upWhereChanged, upWhereKeyOnly };
template <> struct EnumTraits<TUpdateMode> {
  static constexpr std::string_view Name = "TUpdateMode";
  static constexpr std::array<std::string_view, 3> Names{"upWhereAll", "upWhereChanged",
                                                         "upWhereKeyOnly"};
};
static_assert(NamesEveryEnumerator(upWhereKeyOnly));

enum TUpdateKind { ukModify, ukInsert, ukDelete };

enum TUpdateStatus { usUnmodified, usModified, usInserted, usDeleted };
template <> struct EnumTraits<TUpdateStatus> {
  static constexpr std::string_view Name = "TUpdateStatus";
  static constexpr std::array<std::string_view, 4> Names{"usUnmodified", "usModified", "usInserted",
                                                         "usDeleted"};
};
static_assert(NamesEveryEnumerator(usDeleted));

enum TProviderOption {
  poFetchBlobsOnDemand,
  poFetchDetailsOnDemand,
  poIncFieldProps,
  poCascadeDeletes,
  poCascadeUpdates,
  poReadOnly,
  poAllowMultiRecordUpdates,
  poDisableInserts,
  poDisableEdits,
  poDisableDeletes,
  poNoReset,
  poAutoRefresh,
  poPropogateChanges,
  poAllowCommandText,
  poRetainServerOrder,
  poUseQuoteChar,
};
template <> struct EnumTraits<TProviderOption> {
  static constexpr std::string_view Name = "TProviderOption";
  static constexpr std::array<std::string_view, 16> Names{"poFetchBlobsOnDemand",
                                                          "poFetchDetailsOnDemand",
                                                          "poIncFieldProps",
                                                          "poCascadeDeletes",
                                                          "poCascadeUpdates",
                                                          "poReadOnly",
                                                          "poAllowMultiRecordUpdates",
                                                          "poDisableInserts",
                                                          "poDisableEdits",
                                                          "poDisableDeletes",
                                                          "poNoReset",
                                                          "poAutoRefresh",
                                                          "poPropogateChanges",
                                                          "poAllowCommandText",
                                                          "poRetainServerOrder",
                                                          "poUseQuoteChar"};
};
static_assert(NamesEveryEnumerator(poUseQuoteChar));
using TProviderOptions = TSet<TProviderOption>;

// What kind of failure a database session met, as its driver tells it: the window leads each kind
// with a sentence for the people at the terminal.
enum class TDatabaseFailure {
  Other,      // not the session's (a field, a state, a value), or of no kind below
  Connection, // the server cannot be reached, or the connection was lost
  Refused,    // the server ran the statement and refused it with an error of its own
  Timeout,    // the server did not answer in time
};

// A failure of the data-access layer: a missing field, a wrong state, a refused value, or an
// error reported by the database server (with its error number and kind).
class EDatabaseError : public Exception {
 public:
  explicit EDatabaseError(AnsiString message, int errorCode = 0,
                          TDatabaseFailure failure = TDatabaseFailure::Other)
      : Exception(std::move(message)), errorCode_(errorCode), failure_(failure) {}
  int ErrorCode() const { return errorCode_; }
  TDatabaseFailure Failure() const { return failure_; }

 private:
  int errorCode_;
  TDatabaseFailure failure_;
};
