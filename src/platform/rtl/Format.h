#pragma once

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Variant.h"

#include <initializer_list>
#include <span>
#include <string_view>

// Builds text from a pattern and arguments. Directives: %[index:][-][width][.precision]type with
// type d (integer; precision = least digits), x (upper-case hexadecimal), s (text; precision = most
// characters), f (fixed, precision default 2), n (as f with thousands separators), e (scientific),
// g (general, precision default 15) and %% for a percent sign. Numbers use the locale's
// separators. A directive without a fitting argument raises EConvertError.
AnsiString Format(std::string_view pattern, std::span<const Variant> args);
inline AnsiString Format(std::string_view pattern, std::initializer_list<Variant> args) {
  return Format(pattern, std::span<const Variant>(args.begin(), args.size()));
}
