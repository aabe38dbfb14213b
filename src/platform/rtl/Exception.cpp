/*
 * Keeps each error message as Windows-1250 text plus a UTF-8 copy for what(), and gives errno
 * texts in Windows-1250.
 */
#include "platform/rtl/Exception.h"

#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <string_view>
#include <utility>

Exception::Exception(AnsiString message) {
  SetMessage(std::move(message));
}

AnsiString SystemErrorMessage(int code) {
  if (std::string_view(nl_langinfo(CODESET)) == "UTF-8") {
    try {
      return Utf8ToAnsi(std::strerror(code));
    } catch (const EEncodingError&) {
      // a character the code page lacks: the C locale's text says the same
    }
  }
  // Created once and reused by every later call.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  return AnsiString(strerror_l(code, c));
}

void ListIndexError(int index) {
  throw EListError("Indeks listy poza zakresem (" + std::to_string(index) + ").");
}

void Exception::SetMessage(AnsiString message) {
  // Converted first, because the move on the next line takes message's text.
  utf8_ = AnsiToUtf8Replacing(message);
  message_ = std::move(message);
}
