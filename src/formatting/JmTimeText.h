#pragma once

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/TextRoutines.h"

#include <string_view>

// The duration text of time-mode float fields: a stored number of hours or minutes
// (Currency, value x 10000) shown as Polish text, and typed text read back. The time format text
// carries the settings: "TH"/"TM" at its start, "#pd", "#v", "#Fmt0".."#Fmt2" and the zero text
// in double quotes.

// Display or edit text of a stored value; the first form writes into a field's text in place.
void FormatTimeText(AnsiString& text, std::string_view timeFormat, bool displayText,
                    Currency value);
AnsiString FormatTimeText(std::string_view timeFormat, bool displayText, Currency value);
// The stored value of a typed text. Text that cannot be read whole raises EConvertError; an empty
// text is 0.
Currency ParseTimeText(std::string_view text, std::string_view timeFormat);

// The keys a time-mode field accepts while edited, and the characters of a number in typed
// durations; both with the locale's decimal separator added by the start-up step "duration text
// characters", empty before it.
const TCharSet& DurationKeySet();
const TCharSet& TimeNumberCharSet();
void StartDurationTextCharacters();
void StopDurationTextCharacters();
