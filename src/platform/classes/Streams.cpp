/*
 * Implements the byte streams. TStream finds its size by seeking to the end and back, and it turns
 * short reads or writes into exceptions. TMemoryStream keeps its bytes in one growable buffer with
 * a separate logical size, capacity and position. Each read or write moves the position by the
 * bytes it moved. A write past the end zero-fills the gap first, and growth goes through Reserve,
 * which copies only the bytes in use.
 */
#include "platform/classes/Streams.h"

#include <algorithm>
#include <cstring>

// The line number is kept for Line and is also put into the message text.
EParserError::EParserError(const AnsiString& message, int line)
    : Exception("Błąd w wierszu "_a + std::to_string(line) + ": " + message), line_(line) {}

std::int64_t TStream::Size() {
  const std::int64_t position = Position();
  const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  // Measuring by seeking to the end moves the position, so the caller's position is restored.
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  // A zero or negative count does nothing and never raises.
  if (count > 0 && Read(buffer, count) != count)
    throw EReadError("Błąd odczytu strumienia: za mało danych."_a);
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count > 0 && Write(buffer, count) != count)
    throw EWriteError("Błąd zapisu strumienia."_a);
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  // A position beyond the end leaves nothing available, so the read returns 0 and the position
  // stays put.
  const std::int64_t available = std::max<std::int64_t>(Size() - position_, 0);
  count = std::clamp<std::int64_t>(count, 0, available);
  if (count > 0)
    std::memcpy(buffer, data_.get() + position_, static_cast<std::size_t>(count));
  position_ += count;
  return count;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0)
    return 0;
  const auto at = static_cast<std::size_t>(position_);
  const auto end = at + static_cast<std::size_t>(count);
  if (end > capacity_)
    Reserve(std::max(end, capacity_ * 2));
  if (at > size_) // a gap left by a position beyond the end reads as zeros
    std::memset(data_.get() + size_, 0, at - size_);
  std::memcpy(data_.get() + at, buffer, static_cast<std::size_t>(count));
  size_ = std::max(size_, end);
  position_ += count;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                            : origin == TSeekOrigin::soCurrent ? position_
                                                               : Size();
  // A negative result is clamped to 0, but a position beyond the end is kept.
  position_ = std::max<std::int64_t>(base + offset, 0);
  return position_;
}

void TMemoryStream::Reserve(std::size_t capacity) {
  // Callers only pass a capacity above the current one, so the size_ bytes always fit. Bytes past
  // them stay uninitialised until written or zeroed.
  auto grown = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0)
    std::memcpy(grown.get(), data_.get(), size_);
  data_ = std::move(grown);
  capacity_ = capacity;
}

void TMemoryStream::SetSize(std::int64_t size) {
  const auto wanted = static_cast<std::size_t>(std::max<std::int64_t>(size, 0));
  if (wanted > capacity_)
    Reserve(wanted);
  if (wanted > size_)
    std::memset(data_.get() + size_, 0, wanted - size_);
  size_ = wanted;
}

void TMemoryStream::Clear() {
  // This frees the buffer, unlike SetSize(0), which keeps its capacity.
  data_.reset();
  size_ = capacity_ = 0;
  position_ = 0;
}
