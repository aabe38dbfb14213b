#pragma once

#include "platform/classes/Object.h"
#include "platform/rtl/Exception.h"

#include <cstdint>
#include <memory>
#include <string_view>

class TComponent;

// A file or stream that cannot be created, opened, read or written.
class EStreamError : public Exception {
 public:
  using Exception::Exception;
};
// A file that cannot be created or written.
class EFCreateError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
// A file that cannot be opened or read.
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// Component streaming: a stream that is not a component's, a value that does not fit its
// property, a class that is not registered.
class EFilerError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};
class EReadError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EWriteError : public EFilerError {
 public:
  using EFilerError::EFilerError;
};
class EClassNotFound : public EFilerError {
 public:
  using EFilerError::EFilerError;
};

// Object text that does not parse; Line is 1-based.
class EParserError : public Exception {
 public:
  EParserError(const AnsiString& message, int line);
  int Line() const { return line_; }

 private:
  int line_;
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A sequence of bytes with a position.
class TStream : public TObject {
 public:
  // Up to Count bytes; how many were read or written.
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // The new position; a position beyond the end is allowed and reads nothing.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

  std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
  virtual std::int64_t Size();
  std::int64_t Remaining() { return Size() - Position(); }

  // Exactly Count bytes or EReadError / EWriteError; a short read leaves the position after what
  // was there.
  void ReadBuffer(void* buffer, std::int64_t count);
  void WriteBuffer(const void* buffer, std::int64_t count);

  // The component, its properties and children, in the binary component form.
  void WriteComponent(TComponent* instance);
  // Reads into Instance, which keeps its name; EReadError when the stream is not a component's.
  TComponent* ReadComponent(TComponent* instance);
};

// A stream held in memory; writing past the end grows it.
class TMemoryStream : public TStream {
 public:
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(size_); }

  void SetSize(std::int64_t size); // the position stays, also beyond a shortened end
  void Clear();
  const char* Memory() const { return data_.get(); }
  std::string_view Bytes() const { return {data_.get(), size_}; }

 private:
  // Grows by doubling without clearing what will be written over anyway.
  void Reserve(std::size_t capacity);

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::int64_t position_ = 0;
};
