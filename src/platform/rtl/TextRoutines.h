#pragma once

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/ShortText.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

// A set of byte values 0-255.
class TCharSet {
 public:
  constexpr TCharSet() = default;
  constexpr TCharSet(std::initializer_list<char> chars) {
    for (char c : chars)
      Include(c);
  }
  static constexpr TCharSet Range(char first, char last) {
    TCharSet set;
    for (int c = static_cast<unsigned char>(first); c <= static_cast<unsigned char>(last); ++c)
      set.Include(static_cast<char>(c));
    return set;
  }

  constexpr bool Contains(char c) const {
    const auto byte = static_cast<unsigned char>(c);
    return (words_[byte >> 6] >> (byte & 63)) & 1;
  }
  constexpr void Include(char c) {
    const auto byte = static_cast<unsigned char>(c);
    words_[byte >> 6] |= std::uint64_t{1} << (byte & 63);
  }
  constexpr TCharSet operator+(const TCharSet& other) const {
    TCharSet set = *this;
    for (int i = 0; i < 4; ++i)
      set.words_[i] |= other.words_[i];
    return set;
  }
  constexpr bool operator==(const TCharSet&) const = default;

 private:
  std::uint64_t words_[4]{};
};

// Letter case. UpperCase and LowerCase touch the ASCII letters only; the Ansi forms map every
// Windows-1250 letter that has a partner.
AnsiString UpperCase(std::string_view s);
// The text between two quote characters, each quote inside it doubled, as SQL and filter
// expressions read literals and identifiers.
AnsiString QuotedText(std::string_view text, char quote);
AnsiString LowerCase(std::string_view s);
AnsiString AnsiUpperCase(std::string_view s);
AnsiString AnsiLowerCase(std::string_view s);

// Case-insensitive comparisons. SameText and CompareText fold Windows-1250 letters (the platform's
// own lookups use them); the Ascii forms fold a-z only. Compare results: <0, 0, >0.
bool SameFoldedText(std::string_view a, std::string_view b); // the whole compare, out of line
// Names compared here mostly match byte for byte, which is told inline.
inline bool SameText(std::string_view a, std::string_view b) {
  return SameBytes(a, b) || SameFoldedText(a, b);
}
int CompareText(std::string_view a, std::string_view b);
bool SameTextAscii(std::string_view a, std::string_view b);
int CompareTextAscii(std::string_view a, std::string_view b);
// Hash and equality of texts as SameText sees them, for name indexes; transparent, so a view
// finds a stored name without a copy.
struct TFoldedTextHash {
  using is_transparent = void;
  // Deliberately not noexcept: libstdc++ then keeps each name's hash in its node instead of
  // hashing the names again while it walks a bucket or grows.
  std::size_t operator()(std::string_view text) const;
};
struct TFoldedTextEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept { return SameText(a, b); }
};

// Polish alphabetical order (a < ą < b < c < ć ...): letters by the alphabet, then, for texts
// that differ only there, letter case and the bytes. The Text form ignores letter case.
int AnsiCompareStr(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);
// Appends the text's sort key in that order, ignoring letter case: one byte from 1 to 255 per
// character, so that keys compared byte by byte order texts as AnsiCompareText does.
void AppendCollationKey(AnsiString& key, std::string_view text);
// The order of the text's sort key against the start of `key`, without building it: negative or
// positive at the first byte that differs (a key that ends first is the smaller), 0 when `key`
// starts with the text's sort key.
int CompareCollationKey(std::string_view text, std::string_view key);

// Remove leading and/or trailing characters with codes up to 32 (blanks and control characters).
AnsiString Trim(std::string_view s);
std::string_view TrimmedBlanks(std::string_view s); // TrimmedView past its first look
// The same as Trim, as a part of S. Nearly every text has no blank at either end, which is told
// inline.
inline std::string_view TrimmedView(std::string_view s) {
  if (s.empty() ||
      (static_cast<unsigned char>(s.front()) > 32 && static_cast<unsigned char>(s.back()) > 32))
    return s;
  return TrimmedBlanks(s);
}
AnsiString TrimLeft(std::string_view s);
AnsiString TrimRight(std::string_view s);

// 1-based positions; 0 means not found. An empty Sub is never found.
int Pos(std::string_view sub, std::string_view s);
int PosEx(std::string_view sub, std::string_view s, int offset);
// The characters from 1-based Index, at most Count of them; out-of-range parts are clipped.
AnsiString Copy(std::string_view s, int index, int count);
// Removes Count characters from 1-based Index; nothing when Index is outside S.
void Delete(AnsiString& s, int index, int count);
// Inserts Sub before 1-based Index; an Index beyond the end appends, below 1 prepends.
void Insert(std::string_view sub, AnsiString& s, int index);

enum TReplaceFlag : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };
// Replaces the first (or every) occurrence of Old, left to right without overlap; the replacement
// is not searched again. An empty Old leaves S unchanged.
AnsiString StringReplace(std::string_view s, std::string_view oldText, std::string_view newText,
                         unsigned flags);
