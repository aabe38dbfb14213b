#pragma once

#include "platform/rtl/AnsiString.h"

#include <cstdint>
#include <string_view>

// A GUID; interfaces are identified by one. The text form is
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (38 characters, hex digits in upper case).
struct TGUID {
  std::uint32_t D1 = 0;
  std::uint16_t D2 = 0;
  std::uint16_t D3 = 0;
  std::uint8_t D4[8] = {};

  friend constexpr bool operator==(const TGUID&, const TGUID&) = default;
};

namespace guid_text {

constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

// False for anything but the braced 38-character form (hex digits in either case).
constexpr bool Parse(std::string_view text, TGUID& guid) {
  constexpr std::string_view kShape = "{........-....-....-....-............}";
  if (text.size() != kShape.size())
    return false;
  std::uint8_t bytes[16] = {};
  int nibble = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (kShape[i] != '.') {
      if (text[i] != kShape[i])
        return false;
      continue;
    }
    const int digit = HexDigit(text[i]);
    if (digit < 0)
      return false;
    bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] << 4 | digit);
    ++nibble;
  }
  guid.D1 = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
            std::uint32_t{bytes[2]} << 8 | bytes[3];
  guid.D2 = static_cast<std::uint16_t>(bytes[4] << 8 | bytes[5]);
  guid.D3 = static_cast<std::uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i)
    guid.D4[i] = bytes[8 + i];
  return true;
}

} // namespace guid_text

// An interface identifier written in source: a malformed text does not compile.
consteval TGUID GuidLiteral(std::string_view text) {
  TGUID guid;
  if (!guid_text::Parse(text, guid))
    throw "malformed GUID literal";
  return guid;
}

AnsiString GUIDToString(const TGUID& guid);
bool TryStringToGUID(std::string_view text, TGUID& guid);
TGUID StringToGUID(std::string_view text); // EConvertError on a malformed text
// A new GUID from the operating system's generator; false when it could not make one.
bool CreateGUID(TGUID& guid);
