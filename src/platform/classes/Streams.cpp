#include "platform/classes/Streams.h"

#include <algorithm>
#include <cstring>

EParserError::EParserError(const AnsiString& message, int line)
    : Exception("Błąd w wierszu "_a + std::to_string(line) + ": " + message), line_(line) {}

std::int64_t TStream::Size() {
  const std::int64_t position = Position();
  const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(position, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
  if (count > 0 && Read(buffer, count) != count)
    throw EReadError("Błąd odczytu strumienia: za mało danych."_a);
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
  if (count > 0 && Write(buffer, count) != count)
    throw EWriteError("Błąd zapisu strumienia."_a);
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
  const std::int64_t available = std::max<std::int64_t>(Size() - position_, 0);
  count = std::clamp<std::int64_t>(count, 0, available);
  if (count > 0)
    std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(count));
  position_ += count;
  return count;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0)
    return 0;
  const auto end = static_cast<std::size_t>(position_ + count);
  if (end > data_.size())
    data_.resize(end);
  std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ += count;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                            : origin == TSeekOrigin::soCurrent ? position_
                                                               : Size();
  position_ = std::max<std::int64_t>(base + offset, 0);
  return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
  data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}
