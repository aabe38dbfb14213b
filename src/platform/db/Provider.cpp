/*
 * Serves a client from a source data set in two directions. GetRecords opens the source if needed,
 * turns its data fields into packet columns, and copies the cursor's rows in one of three ways.
 * ApplyUpdates first checks that the delta can be written. It then sends one parameterised
 * statement per delta record inside one transaction. Record errors are counted or resolved by
 * OnUpdateError, and the transaction is committed or rolled back at the end. SetDataSet and
 * Notification keep dataSet_ from pointing at a removed data set.
 */
#include "platform/db/Provider.h"

#include "platform/classes/TypeInfo.h"
#include "platform/db/ChangeLog.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/TextRoutines.h"

#include <algorithm>

void SetFieldDefs(TFieldDefs& defs, const std::vector<TColumnDef>& columns) {
  // Cleared first, so the definitions match the columns exactly and in the same order.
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
  // Goes through SetDataSet so the notification link to the data set is released.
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
  // Moves the removal notification from the old data set to the new one, so Notification can clear
  // dataSet_.
  MoveFreeNotification(dataSet_, dataSet);
  dataSet_ = dataSet;
}

void TDataSetProvider::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == dataSet_)
    dataSet_ = nullptr;
}

namespace {

// Precision comes from the field's definition when there is one, otherwise 0. The attributes come
// from Required, ReadOnly and the pfHidden provider flag.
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
    // Closed before the text changes, so the Open below runs the new command.
    dataSet_->Close();
    dataSet_->PSSetCommandText(commandText);
  }

  TDataPacket packet;
  // Without opening the source, only its field definitions are read. An already active source
  // falls through and yields columns from its fields with no records.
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
      // Otherwise the fields' columns copy straight across where their storage is the same.
      std::vector<int> columns;
      bool sameStorage = true;
      for (std::size_t i = 0; i < fields.size(); ++i) {
        columns.push_back(fields[i]->FieldNo() - 1);
        sameStorage = sameStorage &&
                      packet.Records.Storage(static_cast<int>(i)) == source.Storage(columns.back());
      }
      const TRowList& rows = dataSet_->CursorRows();
      if (sameLayout) {
        for (const TRowId row : rows)
          packet.Records.AppendCopy(source, row);
      } else if (sameStorage) {
        packet.Records.AppendColumns(source, rows, columns);
      } else {
        // Fallback path: each value is converted one by one. A column with no data becomes an
        // empty value.
        std::vector<TFieldValue> values(fields.size());
        for (const TRowId row : rows) {
          for (std::size_t i = 0; i < fields.size(); ++i) {
            TFieldData data;
            values[i] =
                source.Get(row, columns[i], data) ? TFieldValue::FromData(data) : TFieldValue{};
          }
          packet.Records.Append(values);
        }
      }
    }
  } catch (...) {
    // On success and on error, the source is closed only if it was closed before.
    if (!wasActive)
      dataSet_->Close();
    throw;
  }
  if (!wasActive)
    dataSet_->Close();
  return packet;
}

// ---- applying a delta ----

namespace {

AnsiString QuoteIdentifier(std::string_view name) {
  return QuotedText(name, '`');
}

// "db.table" as `db`.`table`.
AnsiString QuoteTable(std::string_view name) {
  AnsiString quoted;
  // Example: "db.table" quotes "db", adds ".", then the rest up to npos quotes "table". A name
  // without a dot is one quoted identifier.
  for (std::size_t from = 0;;) {
    const std::size_t dot = name.find('.', from);
    quoted += QuoteIdentifier(name.substr(from, dot - from));
    if (dot == std::string_view::npos)
      return quoted;
    quoted += '.';
    from = dot + 1;
  }
}

// A record error: the database (or the provider's options) refused this one record.
[[noreturn]] void RefuseRecord(const AnsiString& message) {
  // Failure code 0 with Refused marks the exception as a record error for IsRecordError.
  throw EDatabaseError(message, 0, TDatabaseFailure::Refused);
}

constexpr int kDeadlock = 1213;

bool IsRecordError(const EDatabaseError& error) {
  // A deadlock is refused too, but it is not one record's fault. It propagates, and the whole
  // apply rolls back.
  return error.Failure() == TDatabaseFailure::Refused && error.ErrorCode() != kDeadlock;
}

// A column of the delta as the source describes it: the source's field of that name, or the
// delta's copy of the client's when the source has none.
struct TColumn {
  // The delta's field, which holds the values.
  const TField* field;
  // The source's field of the same name, or the delta's own field; flags and read-only come from
  // here.
  const TField* settings;
  // The column name in SQL: the settings field's Origin when set, otherwise the field name.
  AnsiString name;
  bool single;

  TProviderFlags Flags() const { return settings->ProviderFlags(); }
  bool Updatable() const {
    // The column needs pfInUpdate, and neither the source's nor the delta's field may be
    // read-only.
    return Flags().Contains(pfInUpdate) && !settings->ReadOnly() && !field->ReadOnly();
  }
  bool Changed() const { return !field->NewValue().IsEmpty(); }
  TParamValue Param(bool original) const {
    TFieldData data;
    // The original value is used for the WHERE clause and the current value for SET and VALUES.
    const bool present =
        original ? field->DataSet()->OriginalFieldData(*field, data) : field->GetData(data);
    TParamValue param{field->DataType(), present ? TFieldValue::FromData(data) : TFieldValue{},
                      single};
    return param;
  }
};

// A FLOAT column's definition carries its single-precision digits.
constexpr int kSingleDigits = 7;

std::vector<TColumn> Columns(TDeltaDataSet& delta, const TDataSet& source) {
  std::vector<TColumn> columns;
  const std::vector<TFieldDef*> defs = delta.FieldDefList();
  for (const TField* field : delta.Fields()) {
    const TField* settings = source.Fields().FindField(field->FieldName());
    if (!settings)
      settings = field;
    const TFieldDef* def = defs[static_cast<std::size_t>(field->FieldNo() - 1)];
    // Example: a FLOAT with precision 7 is sent as single precision; precision 0 or 15 is not.
    const bool single =
        field->DataType() == ftFloat && def->Precision() > 0 && def->Precision() <= kSingleDigits;
    columns.push_back({field, settings,
                       settings->Origin().empty() ? field->FieldName() : settings->Origin(),
                       single});
  }
  return columns;
}

bool InWhere(const TColumn& column, TUpdateMode mode) {
  // Blobs never take part in finding a row.
  if (column.field->IsBlob())
    return false;
  switch (mode) {
  case upWhereAll:
    return column.Flags().Contains(pfInWhere);
  case upWhereKeyOnly:
    return column.Flags().Contains(pfInKey);
  case upWhereChanged:
    break;
  }
  // upWhereChanged: key fields plus every changed field.
  return column.Flags().Contains(pfInKey) || column.Changed();
}

TUpdateKind KindOf(TUpdateStatus status) {
  // Any status other than inserted or deleted is treated as a modification.
  return status == usInserted ? ukInsert : status == usDeleted ? ukDelete : ukModify;
}

// One record's statement, run; the ids an insert gave go to `ids`.
void ApplyRecord(const TDataSetProvider& provider, TDeltaDataSet& delta, TUpdateKind kind,
                 const AnsiString& table, const std::vector<TColumn>& columns,
                 std::vector<TApplyOutcome::TNewId>& ids) {
  const TProviderOptions options = provider.Options();
  // Option refusals are record errors, raised before any statement is built.
  if (options.Contains(poReadOnly) || (kind == ukModify && options.Contains(poDisableEdits)) ||
      (kind == ukInsert && options.Contains(poDisableInserts)) ||
      (kind == ukDelete && options.Contains(poDisableDeletes)))
    RefuseRecord("Dostawca "_a + provider.Name() + " nie pozwala na tę zmianę."_a);
  TDataSet& source = *provider.DataSet();

  AnsiString statement;
  TParams params;
  if (kind == ukInsert) {
    AnsiString names, marks;
    for (const TColumn& column : columns)
      if (column.Updatable() && column.Changed()) {
        names += (names.empty() ? "" : ", ") + QuoteIdentifier(column.name);
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(column.Param(false));
      }
    statement = "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")";
  } else {
    if (kind == ukModify) {
      AnsiString sets;
      for (const TColumn& column : columns)
        if (column.Updatable() && column.Changed()) {
          sets += (sets.empty() ? "" : ", ") + QuoteIdentifier(column.name) + " = ?";
          params.push_back(column.Param(false));
        }
      // A modification that changes no writable column is refused instead of sending an empty SET.
      if (sets.empty())
        RefuseRecord("Zmieniony rekord nie ma pól do zapisania w tabeli "_a + table + ".");
      statement = "UPDATE " + table + " SET " + sets;
    } else {
      statement = "DELETE FROM " + table;
    }
    AnsiString where;
    for (const TColumn& column : columns) {
      if (!InWhere(column, provider.UpdateMode()))
        continue;
      TParamValue old = column.Param(true);
      where += (where.empty() ? "" : " AND ") + QuoteIdentifier(column.name);
      // A null original takes "IS NULL" and no parameter, since "= NULL" matches nothing. The
      // WHERE parameters follow the SET parameters, matching the order of the "?" marks.
      if (old.Value.IsNull) {
        where += " IS NULL";
      } else {
        where += " = ?";
        params.push_back(std::move(old));
      }
    }
    statement += " WHERE " + where;
  }

  const std::int64_t rows = source.PSExecuteStatement(statement, params);
  // No row matched for an update or delete: a record error, because the row changed or
  // disappeared.
  if (kind != ukInsert && rows == 0)
    RefuseRecord("Nie znaleziono rekordu do zapisania w tabeli "_a + table +
                 ": został zmieniony lub usunięty przez innego użytkownika."_a);
  // More than one row matched: not a record error, so the whole transaction rolls back.
  if (rows > 1)
    throw EDatabaseError("Zmiana jednego rekordu objęła "_a + std::to_string(rows) +
                         " rekordy tabeli " + table + "; wszystkie zmiany wycofano."_a);
  // After an insert, each auto-increment field left null gets the id the database generated, tied
  // to the client row.
  if (kind == ukInsert)
    for (const TColumn& column : columns)
      if (column.settings->AutoGenerateValue() == arAutoInc && column.field->IsNull())
        ids.push_back({delta.SourceRow(), column.field->FieldName(), source.PSLastInsertId()});
}

} // namespace

TApplyOutcome TDataSetProvider::ApplyUpdates(TDeltaDataSet& delta, int maxErrors) {
  if (!dataSet_)
    throw EDatabaseError("Dostawca "_a + Name() + " nie ma zbioru danych."_a);
  TDataSet& source = *dataSet_;
  // The source's table name, which OnGetTableName may replace; a blank result aborts before
  // anything is sent.
  AnsiString table = source.PSGetTableName();
  if (OnGetTableName)
    OnGetTableName(this, &source, table);
  if (Trim(table).empty())
    throw EDatabaseError("Dostawca "_a + Name() +
                         " nie zna tabeli, do której zapisać zmiany (polecenie bez FROM)."_a);
  const AnsiString quotedTable = QuoteTable(table);
  const std::vector<TColumn> columns = Columns(delta, source);

  // What cannot be written is refused before anything is sent.
  bool findsRows = false;
  // Only updates and deletes need a WHERE clause, so an all-insert delta skips the check. This
  // pass leaves the delta at Eof; the loop below starts again with First.
  for (delta.First(); !delta.Eof(); delta.Next())
    findsRows = findsRows || delta.UpdateStatus() != usInserted;
  if (findsRows) {
    // Both upWhereKeyOnly and upWhereChanged need at least one non-blob pfInKey field.
    const bool keyed = updateMode_ != upWhereAll;
    const bool any = std::any_of(columns.begin(), columns.end(), [&](const TColumn& column) {
      return !column.field->IsBlob() && column.Flags().Contains(keyed ? pfInKey : pfInWhere);
    });
    if (!any)
      throw EDatabaseError(
          "Dostawca "_a + Name() +
          (keyed ? " nie ma pola klucza (pfInKey), po którym znaleźć zmieniane rekordy."_a
                 : " nie ma pól warunku (pfInWhere), po których znaleźć zmieniane rekordy."_a));
  }

  TApplyOutcome outcome;
  bool aborted = false;
  // The transaction starts only after every check has passed.
  source.PSStartTransaction();
  try {
    for (delta.First(); !delta.Eof() && !aborted; delta.Next()) {
      const TUpdateKind kind = KindOf(delta.UpdateStatus());
      const TRowId row = delta.SourceRow();
      bool applied = false;
      if (BeforeUpdateRecord)
        BeforeUpdateRecord(this, &source, &delta, kind, applied);
      // A record the handler applied counts as merged without a statement.
      if (applied) {
        outcome.Merged.push_back(row);
        continue;
      }
      std::vector<TApplyOutcome::TNewId> ids;
      try {
        ApplyRecord(*this, delta, kind, quotedTable, columns, ids);
      } catch (const EDatabaseError& error) {
        // Any other error goes to the outer catch, which rolls back and rethrows.
        if (!IsRecordError(error))
          throw;
        TResolverResponse response = rrSkip;
        if (OnUpdateError)
          OnUpdateError(this, &delta, error, kind, response);
        if (response == rrSkip || response == rrAbort) {
          ++outcome.ErrorCount;
          // Example: with maxErrors 0 the first error aborts; with 2, the third; with -1, only
          // rrAbort aborts.
          aborted = response == rrAbort || (maxErrors >= 0 && outcome.ErrorCount > maxErrors);
        } else {
          outcome.Merged.push_back(row);
        }
        continue;
      }
      outcome.Merged.push_back(row);
      // New ids are kept only for records whose statement succeeded.
      outcome.NewIds.insert(outcome.NewIds.end(), ids.begin(), ids.end());
    }
  } catch (...) {
    try {
      // A failed rollback is swallowed so that the original exception is the one rethrown.
      source.PSEndTransaction(false);
    } catch (...) {
      // the first error tells what happened; a failed rollback leaves nothing committed either
    }
    throw;
  }
  if (aborted) {
    // After an abort nothing is committed, so no record is reported as merged and no id as new;
    // ErrorCount is kept.
    source.PSEndTransaction(false);
    outcome.Merged.clear();
    outcome.NewIds.clear();
    return outcome;
  }
  // If the commit throws, Committed stays false and the exception reaches the caller.
  source.PSEndTransaction(true);
  outcome.Committed = true;
  return outcome;
}
