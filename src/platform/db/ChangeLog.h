#pragma once

#include "platform/db/DataSet.h"
#include "platform/db/RecordStore.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

// The changes made to a client data set's records since they arrived or were last merged. A
// changed row keeps its status and its original block (records are immutable, so the block
// stays as it was); every change is kept in order, for undoing the last. A row edited back to
// its original values is unmodified again, and one inserted then deleted leaves nothing.
class TChangeLog {
 public:
  struct TEntry {
    TUpdateStatus status = usUnmodified;
    TRecordBlock original = nullptr; // null for an inserted row
    std::uint64_t order = 0;         // when the row was first changed
  };
  // One change: the row's block before it (null for an insert), where a deleted row stood in
  // natural order, and the row's entry before it.
  struct TStep {
    TRowId row = 0;
    TRecordBlock before = nullptr;
    std::size_t natural = 0;
    std::optional<TEntry> entry;
  };

  void Clear();
  int Count() const { return static_cast<int>(entries_.size()); }
  bool Empty() const { return entries_.empty(); }
  const TEntry* Find(TRowId row) const;
  // Logs a post or delete of `row` in `store`: `before` is its block before (null for an
  // insert); an erased row's block is null now. A post that changed no value is not logged.
  void Record(const TRecordStore& store, TRowId row, TRecordBlock before, std::size_t natural);
  // Takes the last change off the log and sets the row's entry back; the caller sets the row.
  std::optional<TStep> PopLast();
  // Drops the row's entry and its changes: it was reverted or applied.
  void Forget(TRowId row);
  // The changed rows in the order they were first changed.
  std::vector<TRowId> RowsInOrder() const;

 private:
  std::unordered_map<TRowId, TEntry> entries_;
  std::vector<TStep> steps_;
  std::uint64_t next_ = 0;
};

// The changed records of a client data set, read-only, in the order the changes were first
// made: a deleted record with its original values, the others as they are now. Its fields copy
// the client's data fields (name, type, kind, provider flags, read-only, tag, auto-generation
// and origin); OldValue and NewValue read the log's original.
class TDeltaDataSet : public TDataSet {
 public:
  TDeltaDataSet(const TDataSet& client, const TChangeLog& log);

  TUpdateStatus UpdateStatus() const override;
  bool OriginalFieldData(const TField& field, TFieldData& data) const override;
  // The client's row of the current record.
  TRowId SourceRow() const;

 protected:
  void LoadRecords() override;

 private:
  struct TDeltaRow {
    TRowId source;
    TUpdateStatus status;
    TRecordBlock current, original;
  };
  std::vector<TDeltaRow> rows_; // by the delta's row id
  TRecordStore originals_;
};
