/*
 * Tracks which rows of a client data set changed and how, with an undo list, and builds a
 * read-only data set of those rows. Record updates a row's entry and pushes a step holding the
 * entry it replaced. PopLast puts that entry back, and Forget drops a row's entry and steps
 * together. TDeltaDataSet copies the client's field definitions and data fields and snapshots the
 * changed rows in first-change order. LoadRecords then fills its store from that snapshot,
 * together with a parallel store of originals.
 */
#include "platform/db/ChangeLog.h"

#include "platform/db/FieldDefs.h"

#include <algorithm>

void TChangeLog::Clear() {
  entries_.clear();
  steps_.clear();
}

const TChangeLog::TEntry* TChangeLog::Find(TRowId row) const {
  const auto found = entries_.find(row);
  return found == entries_.end() ? nullptr : &found->second;
}

void TChangeLog::Record(const TRecordStore& store, TRowId row, TRecordBlock before,
                        std::size_t natural) {
  // A null block here means the row was erased.
  const TRecordBlock after = store.Block(row);
  // Only a post between two existing blocks can be a no-op. An insert or delete is always logged.
  if (before && after && store.SameValues(before, after))
    return;
  const auto found = entries_.find(row);
  std::optional<TEntry> previous;
  if (found != entries_.end())
    previous = found->second;
  // The replaced entry is saved so PopLast can restore the row's status exactly.
  steps_.push_back({row, before, natural, previous});

  if (!before) {
    entries_[row] = {usInserted, nullptr, next_++};
  } else if (!after) {
    // Deleting an inserted row leaves no entry. Any other deleted row keeps its earliest original
    // and first-change order.
    if (previous && previous->status == usInserted)
      entries_.erase(row);
    else
      entries_[row] = {usDeleted, previous ? previous->original : before,
                       previous ? previous->order : next_++};
  } else if (!previous) {
    entries_[row] = {usModified, before, next_++};
  } else if (previous->status == usModified && store.SameValues(previous->original, after)) {
    entries_.erase(row); // edited back to what it was
  }
}

std::optional<TChangeLog::TStep> TChangeLog::PopLast() {
  if (steps_.empty())
    return std::nullopt;
  TStep step = steps_.back();
  steps_.pop_back();
  // An empty entry means the row had none before this step.
  if (step.entry)
    entries_[step.row] = *step.entry;
  else
    entries_.erase(step.row);
  return step;
}

void TChangeLog::Forget(TRowId row) {
  entries_.erase(row);
  std::erase_if(steps_, [&](const TStep& step) { return step.row == row; });
}

std::vector<TRowId> TChangeLog::RowsInOrder() const {
  std::vector<std::pair<std::uint64_t, TRowId>> ordered;
  ordered.reserve(entries_.size());
  for (const auto& [row, entry] : entries_)
    ordered.emplace_back(entry.order, row);
  // Orders come from a counter that only increases, so ties cannot occur and rows come out in
  // first-change order.
  std::sort(ordered.begin(), ordered.end());
  std::vector<TRowId> rows;
  rows.reserve(ordered.size());
  for (const auto& [order, row] : ordered)
    rows.push_back(row);
  return rows;
}

// ---- TDeltaDataSet ----

TDeltaDataSet::TDeltaDataSet(const TDataSet& client, const TChangeLog& log) : TDataSet(nullptr) {
  SetName(client.Name().empty() ? AnsiString("Delta") : client.Name() + "Delta");
  for (const TFieldDef* def : client.FieldDefList()) {
    TFieldDef* copy = FieldDefs().AddFieldDef();
    copy->SetName(def->FullName());
    copy->SetDataType(def->DataType());
    copy->SetSize(def->Size());
    copy->SetPrecision(def->Precision());
    copy->SetAttributes(def->Attributes());
  }
  for (const TField* field : client.Fields()) {
    if (field->FieldKind() != fkData || field->FieldNo() <= 0)
      continue;
    TFieldDef* def = FieldDefs().Items(field->FieldNo() - 1);
    TField* copy = def->CreateField(this, nullptr, field->FieldName());
    copy->SetProviderFlags(field->ProviderFlags());
    copy->SetReadOnly(field->ReadOnly());
    copy->SetTag(field->Tag());
    copy->SetAutoGenerateValue(field->AutoGenerateValue());
    copy->SetOrigin(field->Origin());
  }
  const TRecordStore& records = client.Records();
  for (const TRowId row : log.RowsInOrder()) {
    const TChangeLog::TEntry& entry = *log.Find(row);
    rows_.push_back({row, entry.status,
                     entry.status == usDeleted ? entry.original : records.Block(row),
                     entry.original});
  }
  Open();
  SetReadOnly(true);
}

void TDeltaDataSet::LoadRecords() {
  TRecordStore& records = MutableRecords();
  std::vector<TStorage> columns;
  for (int c = 0; c < records.ColumnCount(); ++c)
    columns.push_back(records.Storage(c));
  originals_.Reset(std::move(columns));
  // Inserted rows have no original. An empty row keeps originals_ aligned with the delta's row
  // ids.
  const std::vector<TFieldValue> none(static_cast<std::size_t>(records.ColumnCount()));
  for (const TDeltaRow& row : rows_) {
    records.AppendCopy(row.current);
    if (row.original)
      originals_.AppendCopy(row.original);
    else
      originals_.Append(none);
  }
}

TUpdateStatus TDeltaDataSet::UpdateStatus() const {
  TRowId row;
  // Delta row ids index rows_, as LoadRecords appended them in rows_ order.
  return CurrentRow(row) ? rows_[row].status : usUnmodified;
}

bool TDeltaDataSet::OriginalFieldData(const TField& field, TFieldData& data) const {
  TRowId row;
  return field.FieldNo() > 0 && CurrentRow(row) && originals_.Get(row, field.FieldNo() - 1, data);
}

TRowId TDeltaDataSet::SourceRow() const {
  TRowId row;
  if (!CurrentRow(row))
    throw EDatabaseError("Zbiór zmian "_a + Name() + " nie ma bieżącego rekordu."_a);
  return rows_[row].source;
}
