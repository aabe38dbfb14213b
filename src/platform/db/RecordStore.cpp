#include "platform/db/RecordStore.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::size_t kAlign = alignof(std::uint64_t);

struct TextSlot {
  std::uint32_t offset;
  std::uint32_t length;
};

} // namespace

TFieldValue ConvertStorage(const TFieldValue& value, TStorage from, TFieldType to) {
  if (value.IsNull)
    return value;
  long double number = 0;
  switch (from) {
  case TStorage::Int:
    number = static_cast<long double>(value.Int);
    break;
  case TStorage::Float:
    number = value.Float;
    break;
  case TStorage::Text: {
    double parsed = 0; // the server's decimals use "." whatever the process locale says
    std::from_chars(value.Text.data(), value.Text.data() + value.Text.size(), parsed);
    number = parsed;
    break;
  }
  case TStorage::None:
    break;
  }
  TFieldValue converted{false, 0, 0, {}};
  switch (StorageOf(to)) {
  case TStorage::Int:
    converted.Int = static_cast<std::int64_t>(std::llround(to == ftBCD ? number * 10000 : number));
    break;
  case TStorage::Float:
    converted.Float = static_cast<double>(number);
    break;
  default:
    converted.Text = value.Text;
  }
  return converted;
}

void TRecordStore::Reset(std::vector<TStorage> columns) {
  columns_ = std::move(columns);
  blocks_.clear();
  rows_.clear();
  chunks_.clear();
  chunkUsed_ = chunkSize_ = arenaBytes_ = 0;
}

std::byte* TRecordStore::Allocate(std::size_t size) {
  size = (size + kAlign - 1) / kAlign * kAlign;
  if (chunks_.empty() || chunkUsed_ + size > chunkSize_) {
    chunkSize_ = std::max(kChunkSize, size);
    chunks_.push_back(std::make_unique<std::byte[]>(chunkSize_));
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
      size += values[c].Text.size();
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
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(std::min(before, rows_.size())), id);
  return id;
}

void TRecordStore::Replace(TRowId row, const std::vector<TFieldValue>& values) {
  blocks_[row] = Encode(values);
}

void TRecordStore::Erase(TRowId row) {
  blocks_[row] = nullptr;
  rows_.erase(std::find(rows_.begin(), rows_.end(), row));
}

bool TRecordStore::Get(TRowId row, int column, TFieldData& data) const {
  const std::byte* block = blocks_[row];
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

TRowId TRecordStore::AppendCopy(const TRecordStore& from, TRowId row) {
  const std::byte* source = from.blocks_[row];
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
  rows_.push_back(id);
  return id;
}
