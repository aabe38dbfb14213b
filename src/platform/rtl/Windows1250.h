#pragma once

#include <array>
#include <cstdint>

// The Windows-1250 code page as constexpr tables, shared by the run-time conversions and the
// compile-time literal. Bytes 0x00-0x7F are ASCII; five bytes of the upper half have no character.
namespace windows1250 {

inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

inline constexpr std::array<char16_t, 128> kUpperHalf{
    0x20AC, 0,      0x201A, 0,      0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0,      0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179, // 0x88
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0,      0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, // 0x98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7, // 0xA0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, // 0xA8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7, // 0xB0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, // 0xB8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, // 0xC0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E, // 0xC8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, // 0xD0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, // 0xD8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7, // 0xE0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, // 0xE8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7, // 0xF0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9, // 0xF8
};

// The upper half's characters lie in U+0080..U+02DF and U+2000..U+212F; a direct table for each
// range keeps the reverse lookup a single index.
inline constexpr char32_t kLowRangeBegin = 0x80, kLowRangeEnd = 0x2E0;
inline constexpr char32_t kHighRangeBegin = 0x2000, kHighRangeEnd = 0x2130;

template <char32_t Begin, char32_t End>
consteval std::array<std::uint8_t, End - Begin> ReverseTable() {
  std::array<std::uint8_t, End - Begin> table{};
  for (unsigned i = 0; i < kUpperHalf.size(); ++i) {
    const char32_t c = kUpperHalf[i];
    if (c >= Begin && c < End)
      table[c - Begin] = static_cast<std::uint8_t>(0x80 + i);
  }
  return table;
}

inline constexpr auto kLowRange = ReverseTable<kLowRangeBegin, kLowRangeEnd>();
inline constexpr auto kHighRange = ReverseTable<kHighRangeBegin, kHighRangeEnd>();

// The character of a byte, or kNoCharacter.
constexpr char32_t ToUnicode(std::uint8_t byte) {
  if (byte < 0x80)
    return byte;
  const char16_t c = kUpperHalf[byte - 0x80];
  return c ? c : kNoCharacter;
}

// The byte of a character, or -1 when the code page has none.
constexpr int FromUnicode(char32_t c) {
  if (c < 0x80)
    return static_cast<int>(c);
  std::uint8_t byte = 0;
  if (c < kLowRangeEnd)
    byte = kLowRange[c - kLowRangeBegin];
  else if (c >= kHighRangeBegin && c < kHighRangeEnd)
    byte = kHighRange[c - kHighRangeBegin];
  return byte ? byte : -1;
}

// Letter pairs of the upper half outside the regular block 0xC0-0xDE <-> 0xE0-0xFE (where 0xD7 and
// 0xF7 are the multiplication and division signs, and 0xDF has no capital).
inline constexpr std::uint8_t kIrregularLetterPairs[][2] = {
    {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D}, {0x8E, 0x9E}, {0x8F, 0x9F},
    {0xA3, 0xB3}, {0xA5, 0xB9}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xBC, 0xBE},
};

consteval std::array<std::uint8_t, 256> LowerCaseTable() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i)
    table[i] = static_cast<std::uint8_t>(i);
  for (unsigned c = 'A'; c <= 'Z'; ++c)
    table[c] = static_cast<std::uint8_t>(c + 0x20);
  for (unsigned c = 0xC0; c <= 0xDE; ++c)
    if (c != 0xD7)
      table[c] = static_cast<std::uint8_t>(c + 0x20);
  for (const auto& pair : kIrregularLetterPairs)
    table[pair[0]] = pair[1];
  return table;
}

consteval std::array<std::uint8_t, 256> UpperCaseTable() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i)
    table[i] = static_cast<std::uint8_t>(i);
  const auto lower = LowerCaseTable();
  for (unsigned i = 0; i < 256; ++i)
    if (lower[i] != i)
      table[lower[i]] = static_cast<std::uint8_t>(i);
  return table;
}

inline constexpr auto kLowerCase = LowerCaseTable();
inline constexpr auto kUpperCase = UpperCaseTable();

} // namespace windows1250
