/*
 * Converts between the Windows-1250 AnsiString and Qt's UTF-16 QString: strictly in both
 * directions, or with replacement characters for text that is only shown to people.
 */
#include "platform/ui/QtText.h"

AnsiString TextOf(const QString& text) {
  return WideToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                        static_cast<std::size_t>(text.size())));
}

QString ToQString(std::string_view text) {
  return QString::fromStdU16String(AnsiToWide(text));
}

QString ToDisplayQString(std::string_view text) {
  return QString::fromStdString(AnsiToUtf8Replacing(text));
}
