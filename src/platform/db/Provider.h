#pragma once

#include "platform/classes/Component.h"
#include "platform/classes/Method.h"
#include "platform/db/DB.h"
#include "platform/db/RecordStore.h"

#include <vector>

class TDataSet;
class TFieldDefs;

// A column of a data packet.
struct TColumnDef {
  AnsiString Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  int Precision = 0;
  TFieldAttributes Attributes;
};

// What a provider hands a client: the columns and, unless only definitions were asked for,
// every record in storage form.
struct TDataPacket {
  std::vector<TColumnDef> Columns;
  TRecordStore Records;
};

// A value bound to a statement's parameter: a field's type and its value in the record's storage
// form (dates in their native forms). The session sends it typed; it never becomes statement
// text.
struct TParamValue {
  TFieldType DataType = ftUnknown;
  TFieldValue Value; // IsNull for a Null
  // A single-precision (FLOAT) column's value goes as one, so "column = ?" finds what it holds.
  bool SinglePrecision = false;
};
using TParams = std::vector<TParamValue>;

// Replaces Defs with one definition per column.
void SetFieldDefs(TFieldDefs& defs, const std::vector<TColumnDef>& columns);

using TBeforeUpdateRecordEvent = TMethodRef<TObject*, TDataSet*, TDataSet*, TUpdateKind, bool&>;
enum TResolverResponse { rrSkip, rrAbort, rrMerge, rrApply, rrIgnore };
using TResolverErrorEvent =
    TMethodRef<TObject*, TDataSet*, const Exception&, TUpdateKind, TResolverResponse&>;

// Reads a source data set for a client data set in the same process: the source's data fields
// become the packet's columns and its records, in the source's order, the packet's records.
class TDataSetProvider : public TComponent {
 public:
  explicit TDataSetProvider(TComponent* owner);
  ~TDataSetProvider() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  TProviderOptions Options() const { return options_; }
  void SetOptions(TProviderOptions options) { options_ = options; }
  TUpdateMode UpdateMode() const { return updateMode_; }
  void SetUpdateMode(TUpdateMode mode) { updateMode_ = mode; }

  // Runs for each record being applied; Applied true skips its statement. The resolver that
  // applies deltas arrives with the update side of the client data set.
  TBeforeUpdateRecordEvent BeforeUpdateRecord;
  TResolverErrorEvent OnUpdateError;

  // A command text reaches the source only with poAllowCommandText (EDatabaseError otherwise).
  // The source is opened for the records when it was closed, and closed again afterwards.
  TDataPacket GetRecords(bool definitionsOnly, std::string_view commandText);

  void Notification(TComponent* component, TOperation operation) override;

 private:
  TDataSet* dataSet_ = nullptr;
  TProviderOptions options_;
  TUpdateMode updateMode_ = upWhereAll;
};
