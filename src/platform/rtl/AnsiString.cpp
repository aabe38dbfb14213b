/*
 * Converts between Windows-1250 bytes, UTF-8 and UTF-16, raising EEncodingError with a 1-based
 * position for any byte, character or sequence that has no exact counterpart. AsciiRunEnd finds
 * runs of ASCII bytes by reading eight bytes a word, and the conversions between Windows-1250 and
 * UTF-8 copy those runs whole, since they read the same in both. Only the bytes between runs go
 * through the windows1250 tables. The exact and the replacing conversion to UTF-8 share one
 * template and differ only in what they do with a byte that has no character.
 */
#include "platform/rtl/AnsiString.h"

#include "platform/rtl/Exception.h"

#include <cstdint>
#include <cstring>

namespace {

// Writes the low Digits nibbles of Value as upper-case hex, most significant first, so Hex(0xE9,
// 2) is "E9". Higher nibbles are dropped, so the digit count must cover the value.
std::string Hex(char32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
    text += kDigits[(value >> shift) & 0xF];
  return text;
}

std::string CodePointText(char32_t c) {
  // Code points beyond the BMP get six digits and the rest get four: 0x1F600 gives "U+01F600" and
  // 0x20AC gives "U+20AC".
  return "U+" + Hex(c, c > 0xFFFF ? 6 : 4);
}

[[noreturn]] void ThrowByteWithoutCharacter(unsigned char byte, std::size_t position) {
  throw EEncodingError("Bajt 0x" + Hex(byte, 2) + " na pozycji " + std::to_string(position) +
                       " nie ma znaku w stronie kodowej Windows-1250.");
}

[[noreturn]] void ThrowCharacterNotInCodePage(char32_t c, std::size_t position) {
  throw EEncodingError("Znak "_a + CodePointText(c) + " na pozycji " + std::to_string(position) +
                       " nie występuje w stronie kodowej Windows-1250."_a);
}

[[noreturn]] void ThrowMalformedUtf8(std::size_t position) {
  throw EEncodingError("Niepoprawny zapis UTF-8 na pozycji " + std::to_string(position) + ".");
}

[[noreturn]] void ThrowUnpairedSurrogate(char16_t unit, std::size_t position) {
  throw EEncodingError("Niesparowany surogat UTF-16 " + CodePointText(unit) + " na pozycji " +
                       std::to_string(position) + ".");
}

// Encodes one code point in 1 to 4 bytes chosen by its size. The first byte carries the length
// prefix and the top bits, and each continuation byte carries 10 and six bits. For U+0119, 0x119
// >> 6 is 4, giving 0xC4, and 0x119 & 0x3F is 0x19, giving 0x99.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char ToAnsiByte(char32_t c, std::size_t position) {
  // A negative answer from the table means the character has no byte in the code page, and it is
  // reported at the caller's position.
  const int byte = windows1250::FromUnicode(c);
  if (byte < 0)
    ThrowCharacterNotInCodePage(c, position);
  return static_cast<char>(byte);
}

// Each byte's high bit of a word read eight bytes at a time.
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// The end of the run of ASCII bytes from At: such runs read the same in both encodings, so they
// are copied whole, and most text is mostly plain.
std::size_t AsciiRunEnd(std::string_view text, std::size_t at) {
  // Long texts are mostly ASCII: four words share one test, and the word loop finds the byte.
  for (std::uint64_t words[4]; text.size() - at >= sizeof words; at += sizeof words) {
    // memcpy reads the 32 bytes into words whatever the alignment of the text.
    std::memcpy(words, text.data() + at, sizeof words);
    // The OR of the four words keeps a high bit if any of the 32 bytes has one. At is not advanced
    // then, so the word loop below rescans the same block.
    if ((words[0] | words[1] | words[2] | words[3]) & kHighBits)
      break;
  }
  for (std::uint64_t word; text.size() - at >= sizeof word; at += sizeof word) {
    std::memcpy(&word, text.data() + at, sizeof word);
    if (word & kHighBits)
      break;
  }
  // Finds the exact byte inside the word that stopped the loop, and handles the last bytes that do
  // not fill a word.
  while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80)
    ++at;
  return at;
}

template <bool Replacing> std::string ToUtf8(std::string_view ansi) {
  std::string out;
  // Leaves room for a quarter more bytes than the input, since each byte above 0x7F grows to two
  // or three bytes; append grows the string past that.
  out.reserve(ansi.size() + ansi.size() / 4);
  for (std::size_t i = 0; i < ansi.size(); ++i) {
    // Each pass copies one ASCII run and converts the byte after it. i is moved onto that byte,
    // and the loop's ++i then steps past it.
    const std::size_t plain = AsciiRunEnd(ansi, i);
    out.append(ansi, i, plain - i);
    if (plain == ansi.size())
      break;
    i = plain;
    const auto byte = static_cast<unsigned char>(ansi[i]);
    char32_t c = windows1250::ToUnicode(byte);
    if (c == windows1250::kNoCharacter) {
      // Only the exact instance throws, at the 1-based position i + 1. The replacing one writes
      // U+FFFD, which AppendUtf8 turns into EF BF BD.
      if constexpr (!Replacing)
        ThrowByteWithoutCharacter(byte, i + 1);
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
  return out;
}

} // namespace

std::string AnsiToUtf8(std::string_view ansi) {
  return ToUtf8<false>(ansi);
}

void CheckAnsiText(std::string_view ansi) {
  // Looks up each byte of [from, to) in the table and raises at the first one without a character,
  // with its 1-based position.
  const auto checkBytes = [ansi](std::size_t from, std::size_t to) {
    for (std::size_t at = from; at < to; ++at) {
      const auto byte = static_cast<unsigned char>(ansi[at]);
      if (windows1250::ToUnicode(byte) == windows1250::kNoCharacter)
        ThrowByteWithoutCharacter(byte, at + 1);
    }
  };
  // Only bytes from 0x80 to 0x9F can lack a character, and Polish letters mostly lie above them:
  // a block of four words without such a byte passes whole.
  const auto suspects = [](std::uint64_t word) {
    // A byte is suspect when bit 7 is set and bits 6 and 5 are clear, which is 0x80..0x9F.
    // Shifting by one and by two moves a byte's bits 6 and 5 onto its own bit 7, while bits
    // carried in from the byte below reach only bits 0 and 1. 0x8A (1000 1010) is suspect, but
    // 0xB9 (1011 1001) is not, since bit 5 is set.
    return word & ~(word << 1) & ~(word << 2);
  };
  std::size_t at = 0;
  for (std::uint64_t words[4]; ansi.size() - at >= sizeof words; at += sizeof words) {
    std::memcpy(words, ansi.data() + at, sizeof words);
    if ((suspects(words[0]) | suspects(words[1]) | suspects(words[2]) | suspects(words[3])) &
        kHighBits)
      checkBytes(at, at + sizeof words);
  }
  // The bytes that do not fill a last 32-byte block are always checked one by one.
  checkBytes(at, ansi.size());
}

std::string AnsiToUtf8Replacing(std::string_view ansi) {
  return ToUtf8<true>(ansi);
}

AnsiString Utf8ToAnsi(std::string_view utf8) {
  AnsiString out;
  out.reserve(utf8.size());
  AppendUtf8ToAnsi(out, utf8);
  return out;
}

void AppendUtf8ToAnsi(AnsiString& out, std::string_view utf8) {
  // The old length is kept so that a failure can cut Out back to what the caller had.
  const std::size_t start = out.size();
  try {
    // Position counts characters from 1, not bytes. An ASCII run of n bytes adds n - 1 here and
    // the loop's ++position adds the last one, while a multi-byte sequence counts once.
    std::size_t position = 1;
    for (std::size_t at = 0; at < utf8.size(); ++position) {
      if (static_cast<unsigned char>(utf8[at]) < 0x80) {
        const std::size_t plain = AsciiRunEnd(utf8, at);
        out.append(utf8, at, plain - at);
        position += plain - at - 1;
        at = plain;
        continue;
      }
      // Decode answers length 0 for a sequence it rejects; otherwise it answers the byte length of
      // the code point it read.
      const auto decoded = utf8::Decode(utf8, at);
      if (decoded.length == 0)
        ThrowMalformedUtf8(position);
      out += ToAnsiByte(decoded.codePoint, position);
      at += decoded.length;
    }
  } catch (...) {
    // Any exception, including one from growing the string, removes what this call appended before
    // it is rethrown.
    out.resize(start);
    throw;
  }
}

WideString AnsiToWide(std::string_view ansi) {
  WideString out;
  out.reserve(ansi.size());
  // Unlike the UTF-8 conversions, every byte goes through the table, ASCII included.
  for (std::size_t i = 0; i < ansi.size(); ++i) {
    const auto byte = static_cast<unsigned char>(ansi[i]);
    const char32_t c = windows1250::ToUnicode(byte);
    if (c == windows1250::kNoCharacter)
      ThrowByteWithoutCharacter(byte, i + 1);
    out += static_cast<char16_t>(c); // every Windows-1250 character lies in the BMP
  }
  return out;
}

AnsiString WideToAnsi(std::u16string_view wide) {
  // every unit that converts is one character and one byte: a surrogate pair never converts
  AnsiString out(wide.size(), '\0');
  for (std::size_t at = 0; at < wide.size(); ++at) {
    const char16_t unit = wide[at];
    if (unit < 0x80) {
      out[at] = static_cast<char>(unit);
      continue;
    }
    // Positions here count UTF-16 units from 1, and a pair takes the position of its high
    // surrogate.
    const std::size_t position = at + 1;
    if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < wide.size() && wide[at + 1] >= 0xDC00 &&
        wide[at + 1] <= 0xDFFF) {
      // A well-formed pair is joined into its code point for the message. D83D DE00 gives 0x10000
      // + (0x3D << 10) + 0x200 = 0x1F600, which has no Windows-1250 byte.
      const char32_t c = 0x10000 + ((unit - 0xD800) << 10) + (wide[at + 1] - 0xDC00);
      ThrowCharacterNotInCodePage(c, position);
    }
    // This is reached only by a surrogate outside a pair: a lone high surrogate, a high one at the
    // end, or a low one.
    if (unit >= 0xD800 && unit <= 0xDFFF)
      ThrowUnpairedSurrogate(unit, position);
    out[at] = ToAnsiByte(unit, position);
  }
  return out;
}
