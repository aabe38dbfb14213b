/*
 * Turns the text form of an object tree into the binary stream form. TObjectTextParser is a
 * recursive-descent reader that writes through TWriter as each token is read, so no tree is built
 * in memory. ObjectTextToBinary writes the signature, converts one root object and flushes the
 * writer. Errors carry the current line number, and Enter/Leave cap the nesting depth.
 */
#include "platform/classes/ObjectText.h"

#include "platform/classes/Filer.h"
#include "platform/rtl/Decimal.h"
#include "platform/rtl/Guid.h"
#include "platform/rtl/TextRoutines.h"

#include <charconv>
#include <cmath>

namespace {

// Counts objects, lists and collections together, since each of them recurses.
constexpr int kMaxNesting = 256;

bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentChar(char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads the text character by character and writes the binary form as it goes.
class TObjectTextParser {
 public:
  TObjectTextParser(std::string_view text, TWriter& writer) : text_(text), writer_(writer) {}

  void ConvertObject();

 private:
  // '\0' at the end of the text fails every character test, so each scanning loop stops there.
  char Peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool AtEnd() const { return at_ >= text_.size(); }
  void SkipBlanks();
  [[noreturn]] void Error(const AnsiString& what) const { throw EParserError(what, line_); }
  void Expect(char c);
  AnsiString Ident();
  AnsiString DottedIdent();
  // The next word, without reading it.
  std::string_view PeekWord() const;
  bool AtWord(std::string_view word) const { return SameText(PeekWord(), word); }
  bool AtObjectHeader() const {
    return AtWord("object") || AtWord("inherited") || AtWord("inline");
  }

  void ConvertProperty();
  void ConvertValue();
  void ConvertNumber();
  void ConvertString();
  void AddCode(std::uint32_t code);
  void ConvertSet();
  void ConvertList();
  void ConvertCollection();
  void ConvertBinary();
  std::int64_t Integer();
  // Nesting deeper than any real text would run out of stack; the text is refused instead.
  void Enter() {
    if (++depth_ > kMaxNesting)
      Error("Tekst jest zagnieżdżony zbyt głęboko."_a);
  }
  void Leave() { --depth_; }

  std::string_view text_;
  TWriter& writer_;
  std::size_t at_ = 0;
  int line_ = 1;
  int depth_ = 0; // objects, lists and collections open around the current place
  // The string being read, kept between strings so long texts do not allocate one per value.
  AnsiString narrowCodes_;
  WideString wideCodes_;
  bool wide_ = false;
};

void TObjectTextParser::SkipBlanks() {
  while (!AtEnd()) {
    const char c = text_[at_];
    if (c == '\n' || (c == '\r' && (at_ + 1 >= text_.size() || text_[at_ + 1] != '\n')))
      ++line_;
    else if (c != ' ' && c != '\t' && c != '\r')
      return;
    ++at_;
  }
}

void TObjectTextParser::Expect(char c) {
  SkipBlanks();
  if (Peek() != c)
    Error("Oczekiwano \""_a + AnsiString(1, c) + "\".");
  ++at_;
}

AnsiString TObjectTextParser::Ident() {
  SkipBlanks();
  if (!IsIdentStart(Peek()))
    Error("Oczekiwano nazwy."_a);
  const std::size_t start = at_;
  while (IsIdentChar(Peek()))
    ++at_;
  return AnsiString(text_.substr(start, at_ - start));
}

// No blanks are skipped before a dot, so "Font.Name" is one name while "Font .Name" is not.
AnsiString TObjectTextParser::DottedIdent() {
  AnsiString name = Ident();
  while (Peek() == '.') {
    ++at_;
    name += '.';
    name += Ident();
  }
  return name;
}

// No blanks are skipped, so callers run SkipBlanks first; a non-identifier gives an empty word,
// which no AtWord check matches.
std::string_view TObjectTextParser::PeekWord() const {
  std::size_t end = at_;
  while (end < text_.size() && IsIdentChar(text_[end]))
    ++end;
  return text_.substr(at_, end - at_);
}

// Example: "inherited Button1: TButton [2]" sets ffInherited and ffChildPos with position 2.
// Properties are read up to the first child header or "end" and closed with a list end; the
// children follow, closed with a second list end.
void TObjectTextParser::ConvertObject() {
  Enter();
  SkipBlanks();
  TFilerFlags flags;
  if (AtWord("inherited"))
    flags.Include(TFilerFlag::ffInherited);
  else if (AtWord("inline"))
    flags.Include(TFilerFlag::ffInline);
  else if (!AtWord("object"))
    Error("Oczekiwano object."_a);
  Ident();
  AnsiString name;
  AnsiString className;
  SkipBlanks();
  // A header such as "object : TClass" has a class and an empty name.
  if (Peek() == ':') {
    ++at_;
    className = Ident();
  } else {
    className = Ident();
    SkipBlanks();
    if (Peek() == ':') {
      ++at_;
      // The first identifier turned out to be the name.
      name = std::move(className);
      className = Ident();
    }
  }
  int position = 0;
  SkipBlanks();
  if (Peek() == '[') {
    ++at_;
    const std::int64_t value = Integer();
    // Integer reads 64 bits, but the child position must fit in an int.
    if (value < INT32_MIN || value > INT32_MAX)
      Error("Liczba poza zakresem."_a);
    position = static_cast<int>(value);
    flags.Include(TFilerFlag::ffChildPos);
    Expect(']');
  }
  writer_.WritePrefix(flags, position);
  writer_.WriteStr(className);
  writer_.WriteStr(name);
  for (SkipBlanks(); !AtObjectHeader() && !AtWord("end"); SkipBlanks())
    ConvertProperty();
  writer_.WriteListEnd();
  // At the end of the text no word matches, so ConvertObject raises its missing-object error.
  for (SkipBlanks(); !AtWord("end"); SkipBlanks())
    ConvertObject();
  Ident();
  writer_.WriteListEnd();
  Leave();
}

void TObjectTextParser::ConvertProperty() {
  // Gives the missing-end message rather than a missing-name message when the text stops inside an
  // object.
  if (AtEnd())
    Error("Oczekiwano end."_a);
  const AnsiString name = DottedIdent();
  Expect('=');
  writer_.WriteStr(name);
  ConvertValue();
}

void TObjectTextParser::ConvertValue() {
  SkipBlanks();
  const char c = Peek();
  if (c == '-' || c == '+' || IsDigit(c))
    ConvertNumber();
  else if (c == '\'' || c == '#')
    ConvertString();
  else if (c == '[')
    ConvertSet();
  else if (c == '(')
    ConvertList();
  else if (c == '<')
    ConvertCollection();
  else if (c == '{')
    ConvertBinary();
  else if (IsIdentStart(c))
    writer_.WriteIdent(DottedIdent());
  else
    Error("Oczekiwano wartości."_a);
}

std::int64_t TObjectTextParser::Integer() {
  SkipBlanks();
  const std::size_t start = at_;
  if (Peek() == '-' || Peek() == '+')
    ++at_;
  while (IsDigit(Peek()))
    ++at_;
  std::string_view digits = text_.substr(start, at_ - start);
  // from_chars accepts no leading '+', so it is dropped. Example: "+12" reads as 12; an empty run
  // raises "expected number".
  if (!digits.empty() && digits.front() == '+')
    digits.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range)
    Error("Liczba poza zakresem."_a);
  if (error != std::errc() || end != digits.data() + digits.size())
    Error("Oczekiwano liczby."_a);
  return value;
}

void TObjectTextParser::ConvertNumber() {
  const std::size_t start = at_;
  bool isFloat = false;
  if (Peek() == '-' || Peek() == '+')
    ++at_;
  if (!IsDigit(Peek()))
    Error("Oczekiwano liczby."_a);
  while (IsDigit(Peek()))
    ++at_;
  if (Peek() == '.' && at_ + 1 < text_.size() && IsDigit(text_[at_ + 1])) {
    isFloat = true;
    for (++at_; IsDigit(Peek());)
      ++at_;
  }
  if (Peek() == 'e' || Peek() == 'E') {
    std::size_t next = at_ + 1;
    if (next < text_.size() && (text_[next] == '-' || text_[next] == '+'))
      ++next;
    if (next < text_.size() && IsDigit(text_[next])) {
      isFloat = true;
      for (at_ = next; IsDigit(Peek());)
        ++at_;
    }
  }
  std::string_view number = text_.substr(start, at_ - start);
  if (number.front() == '+')
    number.remove_prefix(1);
  char suffix = '\0';
  // OR-ing 0x20 folds uppercase letters, so 'S', 'C' and 'D' also select a suffix.
  if (const char s = static_cast<char>(Peek() | 0x20); s == 's' || s == 'c' || s == 'd') {
    suffix = s;
    ++at_;
  }
  // A number must not run straight into a letter or a dot; "12px" is refused.
  if (IsIdentChar(Peek()) || Peek() == '.')
    Error("Niepoprawna liczba."_a);

  const char* first = number.data();
  const char* last = number.data() + number.size();
  // Plain integer text without a suffix is written as an integer; from_chars fails only on
  // overflow here.
  if (suffix == '\0' && !isFloat) {
    std::int64_t value = 0;
    if (std::from_chars(first, last, value).ec != std::errc())
      Error("Liczba poza zakresem."_a);
    writer_.WriteInteger(value);
    return;
  }
  Extended value = 0;
  // Each suffixed or fractional form is checked once through this Extended parse.
  if (!TryPointTextToFloat(number, value) || !std::isfinite(value))
    Error("Niepoprawna liczba."_a);
  switch (suffix) {
  case 's': {
    Single single = 0;
    std::from_chars(first, last, single); // straight to the nearest single, not through a double
    writer_.WriteSingle(single);
    return;
  }
  case 'c': {
    std::int64_t raw = 0;
    // Plain integer text is taken as the raw value directly. Fractional or exponent text goes
    // through llrint in the current rounding mode, after a range check that keeps llrint within
    // int64.
    if (isFloat || std::from_chars(first, last, raw).ec != std::errc()) {
      if (!(value >= -0x1p63L && value < 0x1p63L))
        Error("Liczba poza zakresem."_a);
      raw = std::llrint(value);
    }
    writer_.WriteCurrency(Currency::FromRaw(raw));
    return;
  }
  case 'd': {
    double date = 0;
    // The same text has already passed TryPointTextToFloat above.
    TryPointTextToDouble(number, date);
    writer_.WriteDate(date);
    return;
  }
  default:
    writer_.WriteFloat(value);
  }
}

void TObjectTextParser::AddCode(std::uint32_t code) {
  // Switching to wide copies the bytes read so far. Each is masked back through unsigned char
  // because a byte such as 0xE9 arrives as 0xFFE9 once widened.
  if (!wide_ && code > 255) {
    wide_ = true;
    wideCodes_.assign(narrowCodes_.begin(), narrowCodes_.end());
    for (char16_t& c : wideCodes_)
      c = static_cast<unsigned char>(c);
  }
  if (wide_)
    wideCodes_ += static_cast<char16_t>(code);
  else
    narrowCodes_ += static_cast<char>(code);
}

// Quoted pieces and #codes join end to end. Example: 'It''s'#13'x' gives "It's", a CR, then "x".
void TObjectTextParser::ConvertString() {
  // Narrow until a code above 255 turns up, so plain runs are copied whole.
  narrowCodes_.clear();
  wideCodes_.clear();
  wide_ = false;
  for (;;) {
    if (Peek() == '\'') {
      for (++at_;;) {
        const std::size_t run = at_;
        // A quoted piece cannot cross a line end; reaching one raises the unterminated-text error.
        while (at_ < text_.size() && text_[at_] != '\'' && text_[at_] != '\r' && text_[at_] != '\n')
          ++at_;
        if (wide_)
          for (std::size_t i = run; i < at_; ++i)
            wideCodes_ += static_cast<char16_t>(static_cast<unsigned char>(text_[i]));
        else
          narrowCodes_.append(text_, run, at_ - run);
        if (Peek() != '\'')
          Error("Niezakończony tekst."_a);
        ++at_;
        // A doubled quote stands for one quote; a single quote ends the piece.
        if (Peek() != '\'')
          break;
        AddCode('\'');
        ++at_;
      }
    } else if (Peek() == '#') {
      ++at_;
      std::uint32_t code = 0;
      const std::size_t start = at_;
      // The loop stops once the code passes 0xFFFF, so a long digit run cannot overflow before it
      // is refused.
      while (IsDigit(Peek()) && code <= 0xFFFF)
        code = code * 10 + static_cast<std::uint32_t>(Peek() - '0'), ++at_;
      if (at_ == start || code > 0xFFFF)
        Error("Niepoprawny kod znaku."_a);
      AddCode(code);
    } else {
      // "+" joins the next piece, on this line or the next.
      const std::size_t before = at_;
      const int beforeLine = line_;
      SkipBlanks();
      if (Peek() != '+') {
        // Without a '+', the position and the line count are both rewound, so the caller skips the
        // same blanks without counting their lines twice.
        at_ = before;
        line_ = beforeLine;
        break;
      }
      ++at_;
      SkipBlanks();
      if (Peek() != '\'' && Peek() != '#')
        Error("Oczekiwano tekstu."_a);
    }
  }
  // The string is written narrow unless some code above 255 appeared.
  if (wide_)
    writer_.WriteWideString(wideCodes_);
  else
    writer_.WriteString(narrowCodes_);
}

void TObjectTextParser::ConvertSet() {
  ++at_;
  writer_.WriteValue(TValueType::vaSet);
  SkipBlanks();
  if (Peek() != ']')
    for (;;) {
      writer_.WriteStr(Ident());
      SkipBlanks();
      if (Peek() != ',')
        break;
      ++at_;
    }
  Expect(']');
  // The empty name ends the set; "[]" writes only this terminator.
  writer_.WriteStr("");
}

void TObjectTextParser::ConvertList() {
  Enter();
  ++at_;
  writer_.WriteListBegin();
  for (SkipBlanks(); Peek() != ')'; SkipBlanks()) {
    // Gives the missing-")" message instead of ConvertValue's missing-value one.
    if (AtEnd())
      Error("Oczekiwano \")\"."_a);
    ConvertValue();
  }
  ++at_;
  writer_.WriteListEnd();
  Leave();
}

// Each item may carry an index in "[n]", written as an integer before the item's property list.
void TObjectTextParser::ConvertCollection() {
  Enter();
  ++at_;
  writer_.WriteValue(TValueType::vaCollection);
  for (SkipBlanks(); Peek() != '>'; SkipBlanks()) {
    if (!AtWord("item"))
      Error("Oczekiwano item."_a);
    Ident();
    SkipBlanks();
    if (Peek() == '[') {
      ++at_;
      writer_.WriteInteger(Integer());
      Expect(']');
    }
    writer_.WriteListBegin();
    for (SkipBlanks(); !AtWord("end"); SkipBlanks())
      ConvertProperty();
    Ident();
    writer_.WriteListEnd();
  }
  ++at_;
  writer_.WriteListEnd();
  Leave();
}

void TObjectTextParser::ConvertBinary() {
  ++at_;
  std::string bytes;
  int high = -1;
  // Blanks may sit between digits, and pairs fill bytes high digit first. Example: "{0A FF}" gives
  // the bytes 0x0A and 0xFF.
  for (SkipBlanks(); Peek() != '}'; SkipBlanks()) {
    const int digit = guid_text::HexDigit(Peek());
    if (digit < 0)
      Error("Oczekiwano cyfry szesnastkowej."_a);
    ++at_;
    if (high < 0) {
      high = digit;
    } else {
      bytes += static_cast<char>(high * 16 + digit);
      high = -1;
    }
  }
  if (high >= 0)
    Error("Nieparzysta liczba cyfr szesnastkowych."_a);
  ++at_;
  writer_.WriteBinary(bytes);
}

} // namespace

void ObjectTextToBinary(TStream& input, TStream& output) {
  // All the remaining input is read; a negative Remaining is treated as zero.
  std::string text(static_cast<std::size_t>(std::max<std::int64_t>(input.Remaining(), 0)), '\0');
  input.ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  ObjectTextToBinary(text, output);
}

void ObjectTextToBinary(std::string_view text, TStream& output) {
  TWriter writer(output);
  writer.WriteSignature();
  // Only one root object is read; any text after its "end" is not looked at.
  TObjectTextParser(text, writer).ConvertObject();
  writer.FlushBuffer();
}
