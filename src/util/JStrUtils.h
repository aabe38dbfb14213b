#pragma once

#include "platform/classes/Component.h"
#include "platform/classes/Interface.h"
#include "platform/rtl/AnsiString.h"
#include "platform/rtl/TextRoutines.h"
#include "platform/rtl/Variant.h"

#include <cstdint>
#include <string_view>

// The framework's shared routines on text, words, stored values, GUID text and rounding.
// Positions are 1-based; texts are Windows-1250.

// The position of the first Ch at or after Start (Start below 1 counts as 1); Length(S) + 1 when
// there is none; 0 when Start lies beyond the end.
int CharPosFrom(std::string_view s, char ch, int start);
AnsiString RemoveChar(std::string_view s, char ch);
AnsiString RemoveCharsInSet(std::string_view s, const TCharSet& set);
AnsiString ReplaceChar(std::string_view s, char oldChar, char newChar);
// All of S when Ch does not occur.
AnsiString TextBefore(std::string_view s, char ch);
// At most 255 characters after the first Ch; empty when Ch does not occur.
AnsiString TextAfter(std::string_view s, char ch);
AnsiString TextBetween(std::string_view s, char open, char close);
// Occurrences of Ch, the last character of S never counted.
int CountCharButLast(std::string_view s, char ch);
// Every occurrence of Old, left to right without overlap, case-sensitive; an empty Old changes
// nothing.
AnsiString ReplaceText(std::string_view s, std::string_view oldText, std::string_view newText);
// A + Sep + B when both are non-empty, otherwise the non-empty one.
AnsiString JoinWith(std::string_view a, std::string_view b, std::string_view sep);
AnsiString EmptyToUnderscore(std::string_view s);
AnsiString UnderscoreToEmpty(std::string_view s);
AnsiString RepeatChar(char ch, int count);
AnsiString PadLeft(char ch, std::string_view s, int length);
// The last N characters of a longer S, otherwise S padded on the left with Ch to N.
AnsiString FitRight(std::string_view s, int length, char ch);
AnsiString SemicolonsToLines(std::string_view s);
AnsiString LinesToSemicolons(std::string_view s);

// Words are maximal runs of characters outside Delims.
int CountWords(std::string_view s, const TCharSet& delims);
// 0 when S has fewer than N words (also for N below 1).
int NthWordStart(int n, std::string_view s, const TCharSet& delims);
AnsiString NthWord(int n, std::string_view s, const TCharSet& delims);

// The stored text form of a value: integers in decimal, floats and currency as point text with a
// final "C", dates as point text with a final "D", the rest in their ordinary text form.
AnsiString VariantToStoreText(const Variant& v);
// The reverse of VariantToStoreText; a text without a final "C" or "D" comes back unchanged.
Variant StoreTextToVariant(const Variant& v);
// The value as a double in the shortest general float text that reads back to it bit for bit,
// with "." as the decimal point: "1.5", "0.1", "45418.5", "0.30000000000000004".
AnsiString FloatToPointText(Extended x);
// A date-time number from a date, a float, a number text or, failing that, a date text.
Variant TextToDateTimeValue(const Variant& v);
bool VariantHasValue(const Variant& v);

// A new GUID as "{8-4-4-4-12}", or as 32 hex digits when Compact; empty text when none could be
// made.
AnsiString NewGuidText(bool compact);
AnsiString NewGuidText();

// The interface I of an object, with a reference: a component answers through its own interface
// query, an interfaced persistent through the standard support test; any other object has none.
template <class I> IntfPtr<I> ObjectSupports(TObject* object) {
  if (auto* component = dynamic_cast<TComponent*>(object)) {
    void* found = nullptr;
    if (!component->QueryInterface(I::IID, &found))
      return {};
    return IntfPtr<I>::Adopt(static_cast<I*>(found)); // the query took the reference
  }
  if (dynamic_cast<TInterfacedPersistent*>(object))
    return Supports<I>(object);
  return {};
}

// sign(X) * trunc(|X| / 10^Digit + 0.5) * 10^Digit, computed with the rounding mode set to round
// down; the mode is left at round-to-nearest afterwards.
double RoundAwayFromZero(double x, std::int8_t digit);
