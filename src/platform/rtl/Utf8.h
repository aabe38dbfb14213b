/*
 * Decodes one UTF-8 character and reports any malformed form as length 0.
 */
#pragma once

#include <cstddef>
#include <string_view>

namespace utf8 {

struct Decoded {
  char32_t codePoint;
  std::size_t length; // 0: malformed (truncated, overlong, surrogate, beyond U+10FFFF)
};

// Decodes the character starting at `at`; constexpr so that compile-time literals share it.
constexpr Decoded Decode(std::string_view text, std::size_t at) {
  // The position at must lie inside the text.
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80)
    return {lead, 1};
  std::size_t length = 0;
  char32_t codePoint = 0, smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, codePoint = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07, smallest = 0x10000;
  } else {
    // A continuation byte, or any byte from 0xF8 up, cannot lead a character.
    return {0, 0};
  }
  if (text.size() - at < length)
    return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80)
      return {0, 0};
    // The bytes E2 82 AC build 0x2, then 0x82, then 0x20AC.
    codePoint = codePoint << 6 | (next & 0x3F);
  }
  // Rejects overlong forms such as C0 80 for 0, surrogates such as ED A0 80, and values past
  // U+10FFFF.
  if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return {0, 0};
  return {codePoint, length};
}

} // namespace utf8
