#pragma once

#include "platform/rtl/Utf8.h"
#include "platform/rtl/Windows1250.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The system's text: Windows-1250 bytes, one byte a character.
using AnsiString = std::string;
using WideString = std::u16string;

// Exact conversions. A byte without a character, a character outside Windows-1250, malformed
// UTF-8 and an unpaired UTF-16 surrogate raise EEncodingError naming the 1-based character
// position; nothing is ever replaced by a guess.
std::string AnsiToUtf8(std::string_view ansi);
// Raises as AnsiToUtf8 would, converting nothing: for code that keeps the bytes as they are.
void CheckAnsiText(std::string_view ansi);
AnsiString Utf8ToAnsi(std::string_view utf8);
// Utf8ToAnsi onto the end of Out, which is left as it was when the text does not convert.
void AppendUtf8ToAnsi(AnsiString& out, std::string_view utf8);
WideString AnsiToWide(std::string_view ansi);
AnsiString WideToAnsi(std::u16string_view wide);

// For texts only shown to people (error output): a byte without a character becomes U+FFFD.
std::string AnsiToUtf8Replacing(std::string_view ansi);

namespace ansi_literal {

template <std::size_t N> struct Utf8Text {
  char chars[N]{};
  consteval Utf8Text(const char (&text)[N]) {
    for (std::size_t i = 0; i < N; ++i)
      chars[i] = text[i];
  }
  constexpr std::string_view View() const { return {chars, N - 1}; }
};

// Stops compilation (no constant result) on malformed UTF-8 or a character outside Windows-1250.
consteval std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++count) {
    const auto decoded = utf8::Decode(text, at);
    if (decoded.length == 0)
      throw "malformed UTF-8 in a Windows-1250 literal";
    if (windows1250::FromUnicode(decoded.codePoint) < 0)
      throw "a character of this literal has no Windows-1250 byte";
    at += decoded.length;
  }
  return count;
}

template <Utf8Text Text> consteval auto Encode() {
  std::array<char, CharacterCount(Text.View())> bytes{};
  const std::string_view text = Text.View();
  for (std::size_t at = 0, i = 0; at < text.size(); ++i) {
    const auto decoded = utf8::Decode(text, at);
    bytes[i] = static_cast<char>(windows1250::FromUnicode(decoded.codePoint));
    at += decoded.length;
  }
  return bytes;
}

template <Utf8Text Text> inline constexpr auto kBytes = Encode<Text>();

} // namespace ansi_literal

// "Żółć"_a: a Polish literal written in UTF-8 source, turned into Windows-1250 bytes at compile
// time.
template <ansi_literal::Utf8Text Text> AnsiString operator""_a() {
  const auto& bytes = ansi_literal::kBytes<Text>;
  return AnsiString(bytes.data(), bytes.size());
}
