#pragma once

#include "platform/db/DB.h"
#include "platform/db/RowList.h"
#include "platform/rtl/AnsiString.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

// A value in a record's storage form, borrowed from the record (Text points into it).
struct TFieldData {
  std::int64_t Int = 0;
  double Float = 0;
  std::string_view Text;
};

// A value being edited: owned, and null until given one.
struct TFieldValue {
  bool IsNull = true;
  std::int64_t Int = 0;
  double Float = 0;
  AnsiString Text;

  static TFieldValue FromData(const TFieldData& data) {
    return {false, data.Int, data.Float, AnsiString(data.Text)};
  }
  TFieldData AsData() const { return {Int, Float, Text}; }
  friend bool operator==(const TFieldValue&, const TFieldValue&) = default;
};

// A record's block: written once and never changed, so a handle to an old version of a record
// stays valid until the store is reset. Null stands for no record.
using TRecordBlock = const std::byte*;

// Whether two stored values (null pointers for null) are the same; an empty text or blob counts
// as null, as a string field keeps an empty text.
bool SameStoredValue(TStorage storage, const TFieldData* a, const TFieldData* b);

// A value moved from one storage form to the one a type keeps: decimal text with "." (the
// server's form, whatever the locale) exactly to a BCD's currency-scaled integer rounded half to
// even, to an integer rounded half away from zero or to a double; numbers between integer and
// double, a double to a BCD's integer through Currency::FromExtended. Null stays null. Text that
// is no number, or a number the target cannot hold, raises EConvertError naming it; a number
// into a text form raises EDatabaseError.
TFieldValue ConvertStorage(const TFieldValue& value, TStorage from, TFieldType to);

// The end of a record's text of `length` bytes placed at `offset` in its block; EDatabaseError
// when it lies beyond the 4 GiB a block's 32-bit text slots reach.
std::size_t RecordTextEnd(std::size_t offset, std::size_t length);

// The records of a data set: each record one contiguous block in an arena (a null bitmap, an
// eight-byte slot per column and the texts), and the live records in their natural order.
// Records are immutable blocks; replacing one writes a new block.
class TRecordStore {
 public:
  TRecordStore() = default;
  TRecordStore(const TRecordStore&) = delete;
  TRecordStore& operator=(const TRecordStore&) = delete;
  TRecordStore(TRecordStore&&) noexcept = default;
  TRecordStore& operator=(TRecordStore&&) noexcept = default;

  // Drops every record and sets the columns' storage forms.
  void Reset(std::vector<TStorage> columns);
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  TStorage Storage(int column) const { return columns_[static_cast<std::size_t>(column)]; }

  // Live records in natural order.
  const TRowList& Rows() const { return rows_; }
  std::size_t RecordCount() const { return rows_.size(); }
  // A live record's position in natural order, and whether one live record comes before
  // another there: both without walking the order.
  std::size_t NaturalIndex(TRowId row) const;
  bool Precedes(TRowId a, TRowId b) const { return labels_[a] < labels_[b]; }

  // Adds a record before the record at natural position `before` (at the end when it is the
  // count); returns its id. Insert and Replace refuse a record whose texts pass RecordTextEnd's
  // limit, leaving the store unchanged.
  TRowId Insert(std::size_t before, const std::vector<TFieldValue>& values);
  TRowId Append(const std::vector<TFieldValue>& values) { return Insert(rows_.size(), values); }
  void Replace(TRowId row, const std::vector<TFieldValue>& values);
  // Takes the record out of the natural order; returns the position it had there.
  std::size_t Erase(TRowId row);

  // The record's current block (null once erased); Restore makes an older block of the same row
  // current again, Revive puts an erased row back at a natural position with the given block.
  TRecordBlock Block(TRowId row) const { return blocks_[row]; }
  void Restore(TRowId row, TRecordBlock block) { blocks_[row] = block; }
  void Revive(TRowId row, std::size_t before, TRecordBlock block);

  // False for a null value.
  bool Get(TRowId row, int column, TFieldData& data) const {
    return Get(blocks_[row], column, data);
  }
  bool Get(TRecordBlock block, int column, TFieldData& data) const;
  std::vector<TFieldValue> Values(TRowId row) const;
  // Whether two blocks of this store hold the same values; an empty text or blob counts as null.
  bool SameValues(TRecordBlock a, TRecordBlock b) const;
  bool SameValue(TRecordBlock a, TRecordBlock b, int column) const;

  // Adds a copy of another store's record or block; the columns must have the same storage forms.
  TRowId AppendCopy(const TRecordStore& from, TRowId row) { return AppendCopy(from.blocks_[row]); }
  TRowId AppendCopy(TRecordBlock source);
  // Adds, for each of another store's rows, a record of the listed columns, column i of this
  // store taken from column columns[i] there; each pair must have the same storage form.
  void AppendColumns(const TRecordStore& from, const TRowList& rows,
                     const std::vector<int>& columns);

  // Bytes held by the arena, for memory measurements.
  std::size_t ArenaBytes() const { return arenaBytes_; }

 private:
  std::byte* Allocate(std::size_t size);
  std::byte* Encode(const std::vector<TFieldValue>& values);
  std::size_t FixedSize() const { return (columns_.size() + 7) / 8 + 8 * columns_.size(); }
  // Puts a record into the natural order before position `before` and labels it.
  void Place(TRowId row, std::size_t before);
  void Relabel(std::size_t at);

  std::vector<TStorage> columns_;
  std::vector<const std::byte*> blocks_; // by row id; null once erased
  TRowList rows_;
  // By row id: increasing along the natural order, with gaps, so a record inserted between two
  // others usually takes a label between theirs and only a neighbourhood is ever relabelled.
  std::vector<std::uint64_t> labels_;
  std::vector<std::unique_ptr<std::byte[]>> chunks_;
  std::size_t chunkUsed_ = 0, chunkSize_ = 0, arenaBytes_ = 0;
};
