#include "platform/rtl/Exception.h"

#include <utility>

Exception::Exception(AnsiString message) {
  SetMessage(std::move(message));
}

void Exception::SetMessage(AnsiString message) {
  utf8_ = AnsiToUtf8Replacing(message);
  message_ = std::move(message);
}
