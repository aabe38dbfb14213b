/*
 * Converts TGUID to and from its braced text and makes new GUIDs from libuuid's random generator.
 * All reading goes through guid_text::Parse.
 */
#include "platform/rtl/Guid.h"

#include "platform/rtl/Exception.h"

#include <uuid/uuid.h>

AnsiString GUIDToString(const TGUID& guid) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // D1 to D3 are laid out most significant byte first, then D4, the same order in which Parse puts
  // them together.
  std::uint8_t bytes[16] = {
      static_cast<std::uint8_t>(guid.D1 >> 24), static_cast<std::uint8_t>(guid.D1 >> 16),
      static_cast<std::uint8_t>(guid.D1 >> 8),  static_cast<std::uint8_t>(guid.D1),
      static_cast<std::uint8_t>(guid.D2 >> 8),  static_cast<std::uint8_t>(guid.D2),
      static_cast<std::uint8_t>(guid.D3 >> 8),  static_cast<std::uint8_t>(guid.D3)};
  for (int i = 0; i < 8; ++i)
    bytes[8 + i] = guid.D4[i];
  AnsiString text = "{";
  for (int i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping.
    if (i == 4 || i == 6 || i == 8 || i == 10)
      text += '-';
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text + "}";
}

bool TryStringToGUID(std::string_view text, TGUID& guid) {
  return guid_text::Parse(text, guid);
}

TGUID StringToGUID(std::string_view text) {
  TGUID guid;
  if (!guid_text::Parse(text, guid))
    throw EConvertError("\"" + AnsiString(text) + "\" nie jest poprawnym identyfikatorem GUID."_a);
  return guid;
}

bool CreateGUID(TGUID& guid) {
  uuid_t bytes;
  uuid_generate_random(bytes);
  if (uuid_is_null(bytes))
    return false;
  // The unparsed text is 36 characters plus the terminator. Bracing it and parsing it back gives
  // the same byte order that StringToGUID would.
  char text[37];
  uuid_unparse_upper(bytes, text);
  std::string braced(1, '{');
  return guid_text::Parse(braced.append(text).append(1, '}'), guid);
}
