#include "platform/db/RecordStore.h"

#include "platform/rtl/Decimal.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::size_t kFirstChunkSize = 1024;
constexpr std::size_t kAlign = alignof(std::uint64_t);

// RecordTextEnd keeps every offset and length within 32 bits.
struct TextSlot {
  std::uint32_t offset;
  std::uint32_t length;
};

[[noreturn]] void CannotConvert(TFieldType to) {
  throw EDatabaseError("Wartości nie da się zamienić na typ "_a +
                       AnsiString(EnumTraits<TFieldType>::Names[to]) + ".");
}

// Whole numbers round half away from zero, as the server rounds a DECIMAL into an integer.
std::int64_t Int64Of(const TFieldValue& value, TStorage from) {
  switch (from) {
  case TStorage::Int:
    return value.Int;
  case TStorage::Float: {
    constexpr double kLimit = 0x1p63;
    const double whole = std::round(value.Float);
    if (!(whole >= -kLimit && whole < kLimit))
      throw EConvertError("Liczba "_a + FloatToStr(value.Float) +
                          " nie mieści się w zakresie liczb całkowitych 64-bitowych."_a);
    return static_cast<std::int64_t>(whole);
  }
  case TStorage::Text: // the server's decimals use "." whatever the process locale says
    return TDecimal::Parse(value.Text, '.').ToInt64(TDecimalRounding::HalfAwayFromZero);
  case TStorage::None:
    break;
  }
  CannotConvert(ftLargeint);
}

Currency CurrencyOf(const TFieldValue& value, TStorage from) {
  switch (from) {
  case TStorage::Int:
    return TDecimal::FromInt64(value.Int).ToCurrency();
  case TStorage::Float:
    return Currency::FromExtended(value.Float);
  case TStorage::Text:
    return TDecimal::Parse(value.Text, '.').ToCurrency();
  case TStorage::None:
    break;
  }
  CannotConvert(ftBCD);
}

double DoubleOf(const TFieldValue& value, TStorage from) {
  switch (from) {
  case TStorage::Int:
    return static_cast<double>(value.Int);
  case TStorage::Float:
    return value.Float;
  case TStorage::Text: {
    const Extended number = PointTextToFloat(value.Text);
    if (!std::isfinite(static_cast<double>(number)))
      throw EConvertError("Liczba "_a + value.Text +
                          " nie mieści się w zakresie liczb zmiennoprzecinkowych."_a);
    return static_cast<double>(number);
  }
  case TStorage::None:
    break;
  }
  CannotConvert(ftFloat);
}

// The integers a field of a narrower integer type holds; wider values would wrap in it.
void CheckIntegerRange(std::int64_t value, TFieldType to) {
  std::int64_t low = std::numeric_limits<std::int64_t>::min();
  std::int64_t high = std::numeric_limits<std::int64_t>::max();
  switch (to) {
  case ftSmallint:
    low = std::numeric_limits<std::int16_t>::min(), high = std::numeric_limits<std::int16_t>::max();
    break;
  case ftWord:
    low = 0, high = std::numeric_limits<std::uint16_t>::max();
    break;
  case ftInteger:
  case ftAutoInc:
    low = std::numeric_limits<std::int32_t>::min(), high = std::numeric_limits<std::int32_t>::max();
    break;
  default:
    return;
  }
  if (value < low || value > high)
    throw EConvertError("Liczba "_a + AnsiString(std::to_string(value)) +
                        " nie mieści się w zakresie typu "_a +
                        AnsiString(EnumTraits<TFieldType>::Names[to]) + ".");
}

} // namespace

TFieldValue ConvertStorage(const TFieldValue& value, TStorage from, TFieldType to) {
  if (value.IsNull)
    return value;
  TFieldValue converted{false, 0, 0, {}};
  switch (StorageOf(to)) {
  case TStorage::Int:
    converted.Int = to == ftBCD ? CurrencyOf(value, from).Raw : Int64Of(value, from);
    CheckIntegerRange(converted.Int, to);
    return converted;
  case TStorage::Float:
    converted.Float = DoubleOf(value, from);
    return converted;
  case TStorage::Text:
    // Only text moves to text: an integer or a double may be a scaled amount or a date here.
    if (from != TStorage::Text)
      break;
    converted.Text = value.Text;
    return converted;
  case TStorage::None:
    break;
  }
  CannotConvert(to);
}

bool SameStoredValue(TStorage storage, const TFieldData* a, const TFieldData* b) {
  switch (storage) {
  case TStorage::Int:
    return a && b ? a->Int == b->Int : a == b;
  case TStorage::Float:
    return a && b ? a->Float == b->Float : a == b;
  case TStorage::Text:
    return (a ? a->Text : std::string_view()) == (b ? b->Text : std::string_view());
  case TStorage::None:
    break;
  }
  return true;
}

std::size_t RecordTextEnd(std::size_t offset, std::size_t length) {
  constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
  if (offset > kLimit || length > kLimit - offset)
    throw EDatabaseError(
        "Rekord nie mieści się w zbiorze danych: jego teksty zajmują ponad 4 GiB."_a);
  return offset + length;
}

void TRecordStore::Reset(std::vector<TStorage> columns) {
  columns_ = std::move(columns);
  blocks_.clear();
  rows_.clear();
  labels_.clear();
  chunks_.clear();
  chunkUsed_ = chunkSize_ = arenaBytes_ = 0;
}

std::byte* TRecordStore::Allocate(std::size_t size) {
  size = (size + kAlign - 1) / kAlign * kAlign;
  if (chunks_.empty() || chunkUsed_ + size > chunkSize_) {
    // Chunks grow from small, as most stores hold a few records (a view of one row is opened
    // on every scan), and are left unzeroed: Encode writes every byte that is read.
    const std::size_t next =
        chunks_.empty() ? kFirstChunkSize : std::min(kChunkSize, chunkSize_ * 2);
    chunkSize_ = std::max(next, size);
    chunks_.push_back(std::make_unique_for_overwrite<std::byte[]>(chunkSize_));
    arenaBytes_ += chunkSize_;
    chunkUsed_ = 0;
  }
  std::byte* block = chunks_.back().get() + chunkUsed_;
  chunkUsed_ += size;
  return block;
}

std::byte* TRecordStore::Encode(const std::vector<TFieldValue>& values) {
  const std::size_t fixed = FixedSize();
  std::size_t size = fixed;
  for (std::size_t c = 0; c < columns_.size(); ++c)
    if (columns_[c] == TStorage::Text && !values[c].IsNull)
      size = RecordTextEnd(size, values[c].Text.size());
  std::byte* block = Allocate(size);
  std::memset(block, 0, fixed);
  const std::size_t bitmap = (columns_.size() + 7) / 8;
  std::size_t tail = fixed;
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    const TFieldValue& value = values[c];
    if (value.IsNull)
      continue;
    block[c / 8] |= std::byte{1} << (c % 8);
    std::byte* slot = block + bitmap + 8 * c;
    switch (columns_[c]) {
    case TStorage::Int:
      std::memcpy(slot, &value.Int, 8);
      break;
    case TStorage::Float:
      std::memcpy(slot, &value.Float, 8);
      break;
    case TStorage::Text: {
      const TextSlot text{static_cast<std::uint32_t>(tail),
                          static_cast<std::uint32_t>(value.Text.size())};
      std::memcpy(slot, &text, 8);
      std::memcpy(block + tail, value.Text.data(), value.Text.size());
      tail += value.Text.size();
      break;
    }
    case TStorage::None:
      break;
    }
  }
  return block;
}

TRowId TRecordStore::Insert(std::size_t before, const std::vector<TFieldValue>& values) {
  const auto id = static_cast<TRowId>(blocks_.size());
  blocks_.push_back(Encode(values));
  Place(id, before);
  return id;
}

namespace {

// Room enough for 32 inserts at one place before anything is relabelled.
constexpr std::uint64_t kLabelGap = std::uint64_t{1} << 32;

} // namespace

void TRecordStore::Place(TRowId row, std::size_t before) {
  if (labels_.size() <= row)
    labels_.resize(blocks_.size());
  before = std::min(before, rows_.size());
  rows_.insert(before, row);
  const std::uint64_t low = before == 0 ? 0 : labels_[rows_[before - 1]];
  if (before + 1 == rows_.size()) {
    if (low <= UINT64_MAX - kLabelGap) {
      labels_[row] = low + kLabelGap;
      return;
    }
  } else if (const std::uint64_t high = labels_[rows_[before + 1]]; high - low >= 2) {
    labels_[row] = low + (high - low) / 2;
    return;
  }
  Relabel(before);
}

// Spreads the labels of the smallest window around `at`, doubling, whose span leaves each of
// its records a gap at least as wide as the window: denser windows would soon be relabelled
// again. A window reaching the end takes the appending gap when it can, so the labels never
// creep towards the largest one.
void TRecordStore::Relabel(std::size_t at) {
  const std::size_t size = rows_.size();
  for (std::size_t width = 2;; width *= 2) {
    const std::size_t from = std::min(at - std::min(at, width / 2), size - std::min(size, width));
    const std::size_t to = std::min(size, from + width);
    const std::uint64_t low = from == 0 ? 0 : labels_[rows_[from - 1]];
    const std::uint64_t high = to == size ? UINT64_MAX : labels_[rows_[to]];
    std::uint64_t gap = (high - low) / (to - from + 1);
    if (to == size)
      gap = std::min(gap, kLabelGap);
    if (gap >= std::max<std::uint64_t>(to - from, 2) || (from == 0 && to == size)) {
      for (std::size_t i = from; i < to; ++i)
        labels_[rows_[i]] = low + gap * (i - from + 1);
      return;
    }
  }
}

std::size_t TRecordStore::NaturalIndex(TRowId row) const {
  const auto at =
      std::lower_bound(rows_.begin(), rows_.end(), labels_[row],
                       [&](TRowId r, std::uint64_t label) { return labels_[r] < label; });
  return static_cast<std::size_t>(at - rows_.begin());
}

void TRecordStore::Replace(TRowId row, const std::vector<TFieldValue>& values) {
  blocks_[row] = Encode(values);
}

std::size_t TRecordStore::Erase(TRowId row) {
  blocks_[row] = nullptr;
  const std::size_t position = NaturalIndex(row);
  rows_.erase(position);
  return position;
}

void TRecordStore::Revive(TRowId row, std::size_t before, TRecordBlock block) {
  blocks_[row] = block;
  Place(row, before);
}

bool TRecordStore::SameValue(TRecordBlock a, TRecordBlock b, int column) const {
  TFieldData x, y;
  const bool hasX = Get(a, column, x), hasY = Get(b, column, y);
  return SameStoredValue(columns_[static_cast<std::size_t>(column)], hasX ? &x : nullptr,
                         hasY ? &y : nullptr);
}

bool TRecordStore::SameValues(TRecordBlock a, TRecordBlock b) const {
  if (a == b)
    return true;
  for (int c = 0; c < ColumnCount(); ++c)
    if (!SameValue(a, b, c))
      return false;
  return true;
}

bool TRecordStore::Get(TRecordBlock block, int column, TFieldData& data) const {
  const auto c = static_cast<std::size_t>(column);
  if ((block[c / 8] & (std::byte{1} << (c % 8))) == std::byte{0})
    return false;
  const std::byte* slot = block + (columns_.size() + 7) / 8 + 8 * c;
  switch (columns_[c]) {
  case TStorage::Int:
    std::memcpy(&data.Int, slot, 8);
    break;
  case TStorage::Float:
    std::memcpy(&data.Float, slot, 8);
    break;
  case TStorage::Text: {
    TextSlot text;
    std::memcpy(&text, slot, 8);
    data.Text = std::string_view(reinterpret_cast<const char*>(block) + text.offset, text.length);
    break;
  }
  case TStorage::None:
    return false;
  }
  return true;
}

std::vector<TFieldValue> TRecordStore::Values(TRowId row) const {
  std::vector<TFieldValue> values(columns_.size());
  for (int c = 0; c < ColumnCount(); ++c) {
    TFieldData data;
    if (Get(row, c, data))
      values[static_cast<std::size_t>(c)] = TFieldValue::FromData(data);
  }
  return values;
}

TRowId TRecordStore::AppendCopy(TRecordBlock source) {
  // The block's size is its fixed part plus the end of its last text.
  std::size_t size = FixedSize();
  for (std::size_t c = 0; c < columns_.size(); ++c) {
    if (columns_[c] != TStorage::Text ||
        (source[c / 8] & (std::byte{1} << (c % 8))) == std::byte{0})
      continue;
    TextSlot text;
    std::memcpy(&text, source + (columns_.size() + 7) / 8 + 8 * c, 8);
    size = std::max<std::size_t>(size, text.offset + text.length);
  }
  std::byte* block = Allocate(size);
  std::memcpy(block, source, size);
  const auto id = static_cast<TRowId>(blocks_.size());
  blocks_.push_back(block);
  Place(id, rows_.size());
  return id;
}

void TRecordStore::AppendColumns(const TRecordStore& from, const TRowList& rows,
                                 const std::vector<int>& columns) {
  static_assert(std::endian::native == std::endian::little, "null bits are read as words");
  // Worked out once for all rows. Columns that follow each other in both stores make runs:
  // their null bits move by the shift of a word, their number slots by one copy. A null's slot
  // is zero in every block, so slots copy without looking at the bits.
  struct TRun {
    std::size_t from, to, count; // bits (of null bits) or bytes (of slots)
  };
  struct TSlot {
    std::size_t from, to; // offsets of the slot in the source's block and in this store's
  };
  const std::size_t count = columns_.size(), bitmap = (count + 7) / 8, fixed = FixedSize();
  const std::size_t sourceBitmap = (from.columns_.size() + 7) / 8;
  std::vector<TRun> bitRuns, numberRuns;
  std::vector<TSlot> texts;
  for (std::size_t c = 0; c < count; ++c) {
    const auto s = static_cast<std::size_t>(columns[c]);
    // A run of bits stays in one word here and in 57 bits there, which one load reaches.
    if (TRun* run = bitRuns.empty() ? nullptr : &bitRuns.back();
        run && run->from + run->count == s && run->count < 57 && c % 64 != 0)
      ++run->count;
    else
      bitRuns.push_back({s, c, 1});
    const TSlot slot{sourceBitmap + 8 * s, bitmap + 8 * c};
    if (columns_[c] == TStorage::Text)
      texts.push_back(slot);
    else if (TRun* run = numberRuns.empty() ? nullptr : &numberRuns.back();
             run && run->from + run->count == slot.from && run->to + run->count == slot.to)
      run->count += 8;
    else
      numberRuns.push_back({slot.from, slot.to, 8});
  }
  blocks_.reserve(blocks_.size() + rows.size());
  for (const TRowId row : rows) {
    const TRecordBlock source = from.blocks_[row];
    const auto textAt = [source](std::size_t slot) {
      TextSlot text;
      std::memcpy(&text, source + slot, 8);
      return text;
    };
    std::size_t textBytes = 0;
    for (const TSlot& text : texts)
      textBytes += textAt(text.from).length;
    std::byte* block = Allocate(RecordTextEnd(fixed, textBytes));
    // Eight bytes always fit: the slots follow the bitmap, and are written after it.
    std::uint64_t word = 0;
    for (const TRun& run : bitRuns) {
      if (run.to % 64 == 0 && run.to != 0) {
        std::memcpy(block + (run.to / 64 - 1) * 8, &word, 8);
        word = 0;
      }
      std::uint64_t bits;
      std::memcpy(&bits, source + run.from / 8, 8);
      word |= (bits >> (run.from % 8) & ((std::uint64_t{1} << run.count) - 1)) << (run.to % 64);
    }
    if (count != 0)
      std::memcpy(block + (count - 1) / 64 * 8, &word, 8);
    for (const TRun& run : numberRuns)
      std::memcpy(block + run.to, source + run.from, run.count);
    // Texts that follow each other there copy as one run.
    std::size_t tail = fixed, runFrom = 0, runTo = tail, runLength = 0;
    for (const TSlot& text : texts) {
      const TextSlot was = textAt(text.from);
      // A text's offset is never zero, as the fixed part comes first: zero marks a null.
      const TextSlot slot{was.offset == 0 ? 0 : static_cast<std::uint32_t>(tail), was.length};
      std::memcpy(block + text.to, &slot, 8);
      if (was.length != 0 && was.offset != runFrom + runLength) {
        std::memcpy(block + runTo, source + runFrom, runLength);
        runFrom = was.offset;
        runTo = tail;
        runLength = 0;
      }
      runLength += was.length;
      tail += was.length;
    }
    std::memcpy(block + runTo, source + runFrom, runLength);
    const auto id = static_cast<TRowId>(blocks_.size());
    blocks_.push_back(block);
    Place(id, rows_.size());
  }
}
