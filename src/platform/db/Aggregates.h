#pragma once

#include "platform/db/RecordStore.h"
#include "platform/rtl/Variant.h"

#include <memory>
#include <vector>

class TDataSet;
class TField;
class TAggregateField;

// The values of a data set's active aggregate fields over the rows its cursor shows, kept up to
// date one row at a time. An expression is arithmetic over SUM, MIN, MAX and AVG of a field or a
// row expression, COUNT(*) and COUNT of a field or expression; Nulls are skipped. Sums of
// integers, BCD and exact decimals are exact 128-bit integers; sums of doubles, minimums and
// maximums sit in trees over the rows, so a change costs O(log n), a double's sum does not drift
// with the edits, and deleting the extreme finds the next.
class TAggregates {
 public:
  // Parses each active aggregate field's expression; EExpressionError naming the position for a
  // malformed one, EDatabaseError naming a field the data set lacks.
  explicit TAggregates(const TDataSet& dataSet);
  ~TAggregates();

  bool Empty() const { return fields_.empty(); }
  // Recomputes from the cursor's rows.
  void Rebuild();
  // A row left the cursor's rows, joined them or changed its values.
  void RowChanged(TRowId row, bool shown);
  // Null for a field without an aggregate here.
  Variant Value(const TAggregateField& field) const;

 private:
  class TCall;
  struct TFieldAggregate;

  const TDataSet& dataSet_;
  std::vector<std::unique_ptr<TCall>> calls_;
  std::vector<std::unique_ptr<TFieldAggregate>> fields_;
};
