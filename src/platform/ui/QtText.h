#pragma once

#include "platform/rtl/AnsiString.h"

#include <QString>

// Text crossing the window edge: the system's Windows-1250 on one side, Qt's UTF-16 on the other.

// EEncodingError for a character that Windows-1250 cannot carry.
AnsiString TextOf(const QString& text);
// EEncodingError for a byte without a character.
QString ToQString(std::string_view text);
// For texts only shown to people (error messages): a byte without a character becomes U+FFFD.
QString ToDisplayQString(std::string_view text);
