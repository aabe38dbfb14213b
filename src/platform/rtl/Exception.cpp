#include "platform/rtl/Exception.h"

#include <string>
#include <utility>

Exception::Exception(AnsiString message) {
  SetMessage(std::move(message));
}

void ListIndexError(int index) {
  throw EListError("Indeks listy poza zakresem (" + std::to_string(index) + ").");
}

void Exception::SetMessage(AnsiString message) {
  utf8_ = AnsiToUtf8Replacing(message);
  message_ = std::move(message);
}
