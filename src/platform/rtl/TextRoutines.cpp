#include "platform/rtl/TextRoutines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

unsigned char Byte(char c) {
  return static_cast<unsigned char>(c);
}

char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
char AsciiUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
}
char AnsiLower(char c) {
  return static_cast<char>(windows1250::kLowerCase[Byte(c)]);
}
char AnsiUpper(char c) {
  return static_cast<char>(windows1250::kUpperCase[Byte(c)]);
}

template <char (*Map)(char)> AnsiString Mapped(std::string_view s) {
  AnsiString out(s);
  for (char& c : out)
    c = Map(c);
  return out;
}

template <char (*Fold)(char)> int Compare(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int diff = Byte(Fold(a[i])) - Byte(Fold(b[i]));
    if (diff != 0)
      return diff;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool IsBlank(char c) {
  return Byte(c) <= 32;
}

// Texts are read eight bytes at a time, as words with the first byte lowest. A length that is
// not a multiple of eight ends with the text's last eight bytes, overlapping the word before, and
// a text shorter than eight makes one zero-filled word: no byte is read alone.
static_assert(std::endian::native == std::endian::little, "words are read first byte lowest");

std::uint64_t WordAt(const char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

std::uint64_t ShortWord(const char* bytes, std::size_t count) {
  if (count >= 4) {
    std::uint32_t low;
    std::uint32_t high;
    std::memcpy(&low, bytes, 4);
    std::memcpy(&high, bytes + count - 4, 4); // the bytes it shares with low are the same
    return low | (std::uint64_t{high} << (8 * (count - 4)));
  }
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i)
    word |= std::uint64_t{Byte(bytes[i])} << (8 * i);
  return word;
}

// A word's bytes folded as SameText folds them. Windows-1250 folds ASCII to ASCII and the rest to
// the rest, so a word of ASCII alone folds A-Z in one go.
[[gnu::noinline]] std::uint64_t FoldedWordByTable(std::uint64_t word) {
  std::uint64_t folded = 0;
  for (int i = 0; i < 64; i += 8)
    folded |= std::uint64_t{windows1250::kLowerCase[(word >> i) & 0xFF]} << i;
  return folded;
}

inline std::uint64_t FoldedWord(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  if ((word & kHighBits) != 0) [[unlikely]]
    return FoldedWordByTable(word);
  // A byte's high bit rises where it is at least 'A' and not above 'Z'; shifted down by two it is
  // the 0x20 that makes the letter small.
  const std::uint64_t fromA = word + (0x80 - 'A') * kOnes;
  const std::uint64_t pastZ = word + (0x80 - 'Z' - 1) * kOnes;
  return word | ((fromA & ~pastZ & kHighBits) >> 2);
}

// Sort weights: non-letters by their byte, below every letter; letters by their place in the
// alphabet, capitals sharing the weight of their small letter.
constexpr std::string_view kAlphabet =
    "aąáâăäbcćçčdďđeęéëěfghiíîjklĺľłmnńňoóôőöpqrŕřsśšşßtťţuúůűüvwxyýzźżž";

consteval std::array<std::uint16_t, 256> CollationWeights() {
  std::array<std::uint16_t, 256> weights{};
  for (unsigned i = 0; i < 256; ++i)
    weights[i] = static_cast<std::uint16_t>(i);
  std::uint16_t next = 256;
  for (std::size_t at = 0; at < kAlphabet.size();) {
    const auto decoded = utf8::Decode(kAlphabet, at);
    const auto small = static_cast<std::uint8_t>(windows1250::FromUnicode(decoded.codePoint));
    weights[small] = next;
    weights[windows1250::kUpperCase[small]] = next;
    ++next;
    at += decoded.length;
  }
  return weights;
}

// The weights numbered densely from 1: fewer than 256 remain, so a character's rank is a byte.
consteval std::array<std::uint8_t, 256> CollationRanks() {
  const auto weights = CollationWeights();
  std::array<bool, 512> used{};
  for (const std::uint16_t weight : weights)
    used[weight] = true;
  std::array<std::uint16_t, 512> rank{};
  std::uint16_t next = 1;
  for (std::size_t weight = 0; weight < used.size(); ++weight)
    if (used[weight])
      rank[weight] = next++;
  if (next > 256)
    throw "collation ranks do not fit a byte";
  std::array<std::uint8_t, 256> ranks{};
  for (std::size_t i = 0; i < 256; ++i)
    ranks[i] = static_cast<std::uint8_t>(rank[weights[i]]);
  return ranks;
}

constexpr auto kRanks = CollationRanks();

int CompareCollated(std::string_view a, std::string_view b, bool ignoreCase) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int diff = kRanks[Byte(a[i])] - kRanks[Byte(b[i])];
    if (diff != 0)
      return diff;
  }
  if (a.size() != b.size())
    return a.size() < b.size() ? -1 : 1;
  if (ignoreCase)
    return 0;
  // small letters before capitals, as dictionaries print them
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i])
      return windows1250::kLowerCase[Byte(a[i])] == Byte(a[i]) ? -1 : 1;
  return 0;
}

} // namespace

AnsiString QuotedText(std::string_view text, char quote) {
  AnsiString quoted(1, quote);
  for (const char c : text) {
    quoted += c;
    if (c == quote)
      quoted += quote;
  }
  return quoted += quote;
}

AnsiString UpperCase(std::string_view s) {
  return Mapped<AsciiUpper>(s);
}
AnsiString LowerCase(std::string_view s) {
  return Mapped<AsciiLower>(s);
}
AnsiString AnsiUpperCase(std::string_view s) {
  return Mapped<AnsiUpper>(s);
}
AnsiString AnsiLowerCase(std::string_view s) {
  return Mapped<AnsiLower>(s);
}

bool SameFoldedText(std::string_view a, std::string_view b) {
  const std::size_t size = a.size();
  if (size != b.size())
    return false;
  // Names compared here mostly match exactly, so folding waits for a difference.
  const auto same = [](std::uint64_t x, std::uint64_t y) {
    return x == y || FoldedWord(x) == FoldedWord(y);
  };
  if (size < 8)
    return same(ShortWord(a.data(), size), ShortWord(b.data(), size));
  for (std::size_t at = 0; at + 8 <= size; at += 8)
    if (!same(WordAt(a.data() + at), WordAt(b.data() + at)))
      return false;
  return size % 8 == 0 || same(WordAt(a.data() + size - 8), WordAt(b.data() + size - 8));
}
int CompareText(std::string_view a, std::string_view b) {
  return Compare<AnsiLower>(a, b);
}
bool SameTextAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && Compare<AsciiLower>(a, b) == 0;
}
int CompareTextAscii(std::string_view a, std::string_view b) {
  return Compare<AsciiLower>(a, b);
}

std::size_t TFoldedTextHash::operator()(std::string_view text) const {
  // Eight folded bytes per multiplication: only the words chain.
  constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  std::uint64_t hash = text.size() * kMultiplier;
  // A product's high bits never reach its low ones: the shifts bring them down, so a table
  // indexed by the low bits still tells "Setting1xy" from "Setting2xy".
  const auto mix = [&hash](std::uint64_t word) {
    hash = (hash ^ FoldedWord(word)) * kMultiplier;
    hash ^= hash >> 29;
  };
  const std::size_t size = text.size();
  if (size < 8) {
    if (size > 0)
      mix(ShortWord(text.data(), size));
  } else {
    for (std::size_t at = 0; at + 8 <= size; at += 8)
      mix(WordAt(text.data() + at));
    if (size % 8 != 0)
      mix(WordAt(text.data() + size - 8));
  }
  hash *= kMultiplier;
  return static_cast<std::size_t>(hash ^ (hash >> 32));
}

int AnsiCompareStr(std::string_view a, std::string_view b) {
  return CompareCollated(a, b, false);
}
int AnsiCompareText(std::string_view a, std::string_view b) {
  return CompareCollated(a, b, true);
}

void AppendCollationKey(AnsiString& key, std::string_view text) {
  const std::size_t start = key.size();
  key.resize(start + text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    key[start + i] = static_cast<char>(kRanks[Byte(text[i])]);
}

int CompareCollationKey(std::string_view text, std::string_view key) {
  const std::size_t common = std::min(text.size(), key.size());
  for (std::size_t i = 0; i < common; ++i)
    if (const int diff = kRanks[Byte(text[i])] - Byte(key[i]); diff != 0)
      return diff;
  return text.size() > key.size() ? 1 : 0;
}

AnsiString TrimLeft(std::string_view s) {
  const auto first = std::find_if_not(s.begin(), s.end(), IsBlank);
  return AnsiString(first, s.end());
}

AnsiString TrimRight(std::string_view s) {
  const auto last = std::find_if_not(s.rbegin(), s.rend(), IsBlank);
  return AnsiString(s.begin(), last.base());
}

AnsiString Trim(std::string_view s) {
  return AnsiString(TrimmedView(s));
}

std::string_view TrimmedBlanks(std::string_view s) {
  const auto first = std::find_if_not(s.begin(), s.end(), IsBlank);
  const auto last = std::find_if_not(s.rbegin(), std::make_reverse_iterator(first), IsBlank);
  return std::string_view(first, last.base());
}

int Pos(std::string_view sub, std::string_view s) {
  return PosEx(sub, s, 1);
}

int PosEx(std::string_view sub, std::string_view s, int offset) {
  if (sub.empty() || offset < 1 || static_cast<std::size_t>(offset) > s.size())
    return 0;
  const std::size_t at = s.find(sub, static_cast<std::size_t>(offset - 1));
  return at == std::string_view::npos ? 0 : static_cast<int>(at + 1);
}

AnsiString Copy(std::string_view s, int index, int count) {
  if (index < 1)
    index = 1;
  if (count <= 0 || static_cast<std::size_t>(index) > s.size())
    return {};
  return AnsiString(s.substr(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count)));
}

void Delete(AnsiString& s, int index, int count) {
  if (index < 1 || count <= 0 || static_cast<std::size_t>(index) > s.size())
    return;
  s.erase(static_cast<std::size_t>(index - 1), static_cast<std::size_t>(count));
}

void Insert(std::string_view sub, AnsiString& s, int index) {
  const std::size_t at = std::clamp<std::size_t>(index < 1 ? 0 : index - 1, 0, s.size());
  s.insert(at, sub);
}

AnsiString StringReplace(std::string_view s, std::string_view oldText, std::string_view newText,
                         unsigned flags) {
  if (oldText.empty())
    return AnsiString(s);
  const AnsiString folded = flags & rfIgnoreCase ? AnsiUpperCase(s) : AnsiString();
  const AnsiString foldedOld = flags & rfIgnoreCase ? AnsiUpperCase(oldText) : AnsiString();
  const std::string_view haystack = flags & rfIgnoreCase ? std::string_view(folded) : s;
  const std::string_view needle = flags & rfIgnoreCase ? std::string_view(foldedOld) : oldText;

  AnsiString out;
  std::size_t from = 0;
  for (std::size_t at; (at = haystack.find(needle, from)) != std::string_view::npos;) {
    out.append(s.substr(from, at - from)).append(newText);
    from = at + needle.size();
    if (!(flags & rfReplaceAll))
      break;
  }
  return out.append(s.substr(from));
}
