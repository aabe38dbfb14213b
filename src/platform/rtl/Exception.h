#pragma once

#include "platform/rtl/AnsiString.h"

#include <exception>
#include <string>

// The base of every error of the system; its message is Windows-1250 text.
class Exception : public std::exception {
 public:
  explicit Exception(AnsiString message);

  const AnsiString& Message() const noexcept { return message_; }
  void SetMessage(AnsiString message);

  // The message as UTF-8, for the console and logs read by people.
  const char* what() const noexcept override { return utf8_.c_str(); }

 private:
  AnsiString message_;
  std::string utf8_;
};

// Text that cannot be carried between Windows-1250 and Unicode.
class EEncodingError : public Exception {
 public:
  using Exception::Exception;
};

// Text that is not a number, date or value of the kind asked for.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// The silent abort: cancels the current operation; the error display shows nothing for it.
class EAbort : public Exception {
 public:
  using Exception::Exception;
};

// An index outside a list.
class EListError : public Exception {
 public:
  using Exception::Exception;
};

// The system's text for an errno value, in Windows-1250: the process locale's text when that locale
// speaks UTF-8 and the code page holds every character, else the C locale's.
AnsiString SystemErrorMessage(int code);

[[noreturn]] void ListIndexError(int index);
// Raises EListError naming the index unless 0 <= index < count.
inline void CheckListIndex(int index, int count) {
  if (index < 0 || index >= count)
    ListIndexError(index);
}
