#pragma once

#include "platform/db/ChangeLog.h"
#include "platform/db/DataSet.h"
#include "platform/db/IndexDefs.h"
#include "platform/db/Provider.h"

#include <memory>

// A data set whose records live in memory: filled through an in-process provider (or made empty
// by CreateDataSet), ordered by an index of its own.
class TClientDataSet : public TDataSet {
 public:
  explicit TClientDataSet(TComponent* owner);
  ~TClientDataSet() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // The provider link: attached directly, without a provider name; the data set must be closed.
  TDataSetProvider* Provider() const { return provider_; }
  void SetProvider(TDataSetProvider* provider);

  const AnsiString& CommandText() const { return commandText_; }
  void SetCommandText(std::string_view text) { SetCommandTextValue(text); }
  void PSSetCommandText(std::string_view text) override { SetCommandTextValue(text); }

  // Opens with the current field definitions and no records.
  void CreateDataSet();

  // ---- indexes ----
  // Ascending by the listed fields; clears IndexName.
  const AnsiString& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(std::string_view names);
  // An index definition of IndexDefs; clears IndexFieldNames. EDatabaseError on an open data set
  // for a name it does not have, and nothing changes.
  const AnsiString& IndexName() const { return indexName_; }
  void SetIndexName(std::string_view name);
  TIndexDefs& IndexDefs() { return *indexDefs_; }
  const TIndexDefs& IndexDefs() const { return *indexDefs_; }
  void SetIndexDefs(TIndexDefs* defs) { indexDefs_->Assign(defs); }
  void AddIndex(std::string_view name, std::string_view fields, TIndexOptions options,
                std::string_view descFields = {}, std::string_view caseInsFields = {});
  void DeleteIndex(std::string_view name);

  // ---- the change log ----
  // Changed records (an edited record back at its values counts no more); Close discards them.
  int ChangeCount() const { return log_.Count(); }
  TUpdateStatus UpdateStatus() const override;
  bool OriginalFieldData(const TField& field, TFieldData& data) const override;
  // Takes back the last change; with FollowChange the cursor goes to its record. False when
  // nothing was logged.
  bool UndoLastChange(bool followChange);
  // Sets the current record back to its original (an inserted one goes).
  void RevertRecord();
  void CancelUpdates();
  // The changes become the records' original state.
  void MergeChangeLog();
  bool LogChanges() const { return logChanges_; }
  void SetLogChanges(bool value) { logChanges_ = value; }
  // The changed records as a read-only data set of their own.
  std::unique_ptr<TDeltaDataSet> Delta() const;
  // Posts a pending edit and hands the delta to the provider (nothing when the log is empty):
  // on its commit the records it wrote leave the log and auto-increment ids come back; a
  // rollback leaves the log as it was. Returns the record errors.
  virtual int ApplyUpdates(int maxErrors);

  // Records arrive in one packet; the setting is kept for the data sets that page.
  bool FetchOnDemand() const { return fetchOnDemand_; }
  void SetFetchOnDemand(bool value) { fetchOnDemand_ = value; }

  void Notification(TComponent* component, TOperation operation) override;

  // One key column of the order.
  struct KeySpec {
    int column;
    TStorage storage;
    bool decimal; // exact decimal text (FMT BCD), ordered by its value
    bool descending;
    bool caseInsensitive;
  };

 protected:
  virtual void SetCommandTextValue(std::string_view text);
  void OpenCursor(bool infoQuery) override;
  void InternalInitFieldDefs() override;
  void LoadRecords() override;
  void InternalClose() override;
  void OrderRows(std::vector<TRowId>& rows) const override;
  std::size_t RowPosition(TRowId row) const override;
  bool KeepsPlace(TRowId row, std::size_t at) const override;
  bool LocateRange(const std::vector<const TField*>& keys, const std::vector<Variant>& values,
                   TLocateOptions options, std::size_t& from, std::size_t& to) const override;
  void RecordChanged(TRowId row, TRecordBlock before, std::size_t natural) override;
  // Takes one logged change back, moving the row; false when the log is empty.
  bool UndoStep(TRowId* row);

 private:
  void Reorder();
  // The key columns of IndexFieldNames or IndexName; none for natural order.
  std::vector<KeySpec> KeySpecs() const;
  // Sets both index settings; a failed reorder restores them.
  void ChangeIndex(std::string_view fieldNames, std::string_view name);

  TDataSetProvider* provider_ = nullptr;
  AnsiString commandText_;
  std::unique_ptr<TDataPacket> packet_;
  bool creating_ = false;
  AnsiString indexFieldNames_, indexName_;
  std::unique_ptr<TIndexDefs> indexDefs_;
  bool fetchOnDemand_ = true;
  TChangeLog log_;
  bool logChanges_ = true;
};
