/*
 * Parses a filter or check-constraint text once into a flat vector of nodes that TExpression owns,
 * then evaluates that tree for each record through a field resolver. The Parser reads one token
 * ahead, starting in its constructor. It descends one precedence level per function, sharing the
 * loop in Binary, and appends nodes through Add, while Operation folds each subtree built only
 * from literals straight away by running TExpression::Eval with an empty resolver. Field names are
 * gathered once, case-insensitively, into fields_, and Field nodes hold only their index. Eval and
 * Operand walk the nodes by index, and the helpers in the anonymous namespace supply the Null
 * logic, arithmetic, comparison and LIKE matching.
 */
#include "platform/db/Expression.h"

#include "platform/rtl/TextRoutines.h"
#include "platform/rtl/Windows1250.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <span>

namespace {

using expression::Op;

// One spelling of an operator and the node it builds; the tables below each hold one precedence
// level and are searched by Match.
struct Operator {
  std::string_view text;
  Op op;
};

constexpr Operator kOr[] = {{"OR", Op::Or}};
constexpr Operator kAnd[] = {{"AND", Op::And}};
constexpr Operator kAdditive[] = {{"+", Op::Add}, {"-", Op::Subtract}};
constexpr Operator kMultiplicative[] = {{"*", Op::Multiply}, {"/", Op::Divide}};
constexpr Operator kComparisons[] = {
    {"=", Op::Equal},        {"<>", Op::NotEqual}, {"<", Op::Less},
    {"<=", Op::LessOrEqual}, {">", Op::Greater},   {">=", Op::GreaterOrEqual},
};
// The two-character symbols come before their one-character prefixes, since the lexer takes the
// first that matches: "a<=b" gives "<=", not "<" followed by "=".
constexpr std::string_view kSymbols[] = {"<=", "<>", ">=", "=", "<", ">", "+",
                                         "-",  "*",  "/",  "(", ")", ","};
// Words that cannot stand bare as field names. ParsePrimary still turns NULL, TRUE and FALSE into
// literals, and a bracketed or quoted name may use any of these words.
constexpr std::string_view kReserved[] = {"AND",  "OR", "NOT",  "IS",   "NULL",
                                          "LIKE", "IN", "TRUE", "FALSE"};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// ASCII letters, "_" and the Windows-1250 letters (those with a case partner, and sharp s).
bool IsLetter(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x80)
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  // Above 0x7F a byte counts as a letter when either case table maps it to a different byte.
  return windows1250::kLowerCase[byte] != byte || windows1250::kUpperCase[byte] != byte ||
         byte == 0xDF;
}

// Both Null and an unassigned variant count as no value everywhere below.
bool IsNone(const Variant& v) {
  return v.IsNull() || v.IsEmpty();
}

// Three-valued truth: nullopt for no value, otherwise whatever Variant::AsBoolean reads.
std::optional<bool> Truth(const Variant& v) {
  if (IsNone(v))
    return std::nullopt;
  return v.AsBoolean();
}

// The narrowest integer variant: 2147483647 stays Integer, 2147483648 becomes a long long.
Variant IntegerValue(std::int64_t v) {
  if (v >= std::numeric_limits<std::int32_t>::min() &&
      v <= std::numeric_limits<std::int32_t>::max())
    return Variant(static_cast<std::int32_t>(v));
  return Variant(static_cast<long long>(v));
}

// Only ordinal variants qualify. A UInt64 above the int64 maximum is refused, which sends it to
// the floating-point path in Arithmetic.
bool ExactInteger(const Variant& v, std::int64_t& out) {
  if (!v.IsOrdinal() ||
      (v.VarType() == TVarType::UInt64 &&
       v.AsUInt64() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())))
    return false;
  out = v.AsInt64();
  return true;
}

// A condition meets a number as the database server's BOOLEAN does: TRUE is 1 and FALSE 0 (the
// variant's own -1 stays for its other callers). Against a text a Boolean stays one.
Variant Numeric(const Variant& v, const Variant& other) {
  if (v.IsBoolean() && !other.IsString())
    return Variant(v.AsBoolean() ? 1 : 0);
  return v;
}

Variant Arithmetic(Op op, const Variant& left, const Variant& right) {
  if (IsNone(left) || IsNone(right))
    return Variant::Null();
  // Each side is made numeric with respect to the other, so TRUE + 2 becomes 1 + 2 and gives
  // Integer 3.
  const Variant a = Numeric(left, right), b = Numeric(right, left);
  // Texts are joined only when both sides are texts; a text beside a number goes on to the numeric
  // paths below.
  if (op == Op::Add && a.IsString() && b.IsString())
    return Variant(a.AsString() + b.AsString());
  std::int64_t x, y, exact;
  // Division never takes the integer path, so it always yields a Double. An overflow, such as
  // 4611686018427387904 * 4, falls through to the Extended computation below.
  if (op != Op::Divide && ExactInteger(a, x) && ExactInteger(b, y)) {
    const bool overflow = op == Op::Add        ? __builtin_add_overflow(x, y, &exact)
                          : op == Op::Subtract ? __builtin_sub_overflow(x, y, &exact)
                                               : __builtin_mul_overflow(x, y, &exact);
    if (!overflow)
      return IntegerValue(exact);
  }
  const Extended p = a.AsExtended(), q = b.AsExtended();
  switch (op) {
  case Op::Add:
    // A date results only when exactly one side is a date; date + date and number + number both
    // give a Double.
    return a.IsDate() != b.IsDate() ? Variant::FromDate(static_cast<TDateTime>(p + q))
                                    : Variant(static_cast<double>(p + q));
  case Op::Subtract:
    // Only date minus number keeps the date type. Date minus date, and number minus date, give a
    // Double.
    return a.IsDate() && !b.IsDate() ? Variant::FromDate(static_cast<TDateTime>(p - q))
                                     : Variant(static_cast<double>(p - q));
  case Op::Multiply:
    return Variant(static_cast<double>(p * q));
  default:
    // Only Divide reaches here. A zero divisor gives Null instead of throwing.
    return q == 0 ? Variant::Null() : Variant(static_cast<double>(p / q));
  }
}

// Under TNullLogic::Values a Null beside a text reads as '', and beside anything else it is only
// equal to another Null.
Variant Compare(Op op, const Variant& left, const Variant& right, TCompareCase textCase,
                TNullLogic nullLogic) {
  using enum TVariantRelationship;
  const bool leftNone = IsNone(left), rightNone = IsNone(right);
  if ((leftNone || rightNone) && nullLogic == TNullLogic::Sql)
    return Variant::Null();
  // Under Values a missing side becomes '' when the other side is a text, so Null = '' is True.
  const Variant a = leftNone && right.IsString() ? Variant(AnsiString()) : Numeric(left, right);
  const Variant b = rightNone && left.IsString() ? Variant(AnsiString()) : Numeric(right, left);
  TVariantRelationship relation;
  // What is still missing here is a Null beside a non-text: it equals only another Null and is
  // unequal to everything else, so every operator still answers True or False.
  if (IsNone(a) || IsNone(b)) {
    relation = IsNone(a) && IsNone(b) ? vrEqual : vrNotEqual;
  } else if (textCase == TCompareCase::Insensitive && a.IsString() && b.IsString()) {
    const int order = CompareText(a.AsString(), b.AsString());
    relation = order < 0 ? vrLessThan : order > 0 ? vrGreaterThan : vrEqual;
  } else {
    // Everything else, including case-sensitive texts, is ordered by VarCompareValue.
    relation = VarCompareValue(a, b);
  }
  switch (op) {
  case Op::Equal:
    return relation == vrEqual;
  case Op::NotEqual:
    return relation != vrEqual;
  case Op::Less:
    return relation == vrLessThan;
  case Op::LessOrEqual:
    return relation == vrLessThan || relation == vrEqual;
  case Op::Greater:
    return relation == vrGreaterThan;
  // Only GreaterOrEqual reaches the default.
  default:
    return relation == vrGreaterThan || relation == vrEqual;
  }
}

// Matches % against any run of characters and _ against exactly one. On a mismatch it backtracks
// only to the latest %. For example, "abcbc" against "%bc" first matches "bc" at position 1, fails
// to end there, and then retries from later starts until the final "bc" matches.
bool Matches(std::string_view text, std::string_view pattern, TCompareCase textCase) {
  // Characters are equal when identical, or, when case-insensitive, when the Windows-1250
  // lowercase table maps both to the same byte.
  const auto same = [&](char a, char b) {
    return a == b || (textCase == TCompareCase::Insensitive &&
                      windows1250::kLowerCase[static_cast<unsigned char>(a)] ==
                          windows1250::kLowerCase[static_cast<unsigned char>(b)]);
  };
  // On a mismatch, let the last % swallow one more character and retry from there.
  std::size_t t = 0, p = 0, star = std::string_view::npos, starText = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '%') {
      star = p++;
      starText = t;
    } else if (p < pattern.size() && (pattern[p] == '_' || same(pattern[p], text[t]))) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++starText;
    } else {
      return false;
    }
  }
  // Trailing % signs match the empty rest, so "ab" matches "ab%%".
  while (p < pattern.size() && pattern[p] == '%')
    ++p;
  return p == pattern.size();
}

Variant Like(const Variant& text, const Variant& pattern, TCompareCase textCase,
             TNullLogic nullLogic) {
  if ((IsNone(text) || IsNone(pattern)) && nullLogic == TNullLogic::Sql)
    return Variant::Null();
  // Under Values a missing side is not short-circuited; it is matched as VarToStr renders it.
  return Matches(VarToStr(text), VarToStr(pattern), textCase);
}

} // namespace

// A recursive-descent parser that writes straight into its target's nodes_ and fields_; it exists
// only while TExpression's constructor runs.
class TExpression::Parser {
 public:
  // Reading the first token here lets every parse function begin by looking at token_.
  explicit Parser(TExpression& target) : target_(target), text_(target.text_) { Next(); }

  int ParseAll() {
    const int root = ParseOr();
    // Any token left over means the grammar stopped early, as in "a = 1 2" or the second "=" of "a
    // = b = c".
    if (token_.kind != Kind::End)
      Fail(token_.pos, "oczekiwano operatora lub końca wyrażenia"_a);
    return root;
  }

 private:
  enum class Kind { End, Number, Text, Word, Name, Symbol };
  // Only the members that belong to the token's kind are filled.
  struct Token {
    Kind kind = Kind::End;
    std::size_t pos = 0;
    std::string_view text; // a word's or symbol's
    Variant value;         // a number's or text's
    AnsiString name;       // a bracketed or quoted name's
  };

  // pos is zero-based; the message shows it counted from 1.
  [[noreturn]] void Fail(std::size_t pos, const AnsiString& expected) const {
    throw EExpressionError("Błąd w wyrażeniu \""_a + AnsiString(text_) + "\" na pozycji " +
                           std::to_string(pos + 1) + ": " + expected + ".");
  }

  // The lexer.

  void Next() {
    // Every byte up to 32 is a blank, control characters included.
    while (at_ < text_.size() && static_cast<unsigned char>(text_[at_]) <= 32)
      ++at_;
    // A fresh Token each time, so a previous value or name never carries over; pos marks the
    // token's first byte.
    token_ = Token{.pos = at_};
    if (at_ == text_.size())
      return;
    const char c = text_[at_];
    if (IsDigit(c))
      return ReadNumber();
    // A word starts with a letter and may continue with digits: "a1" is one word, while "1a" is
    // the number 1 followed by the word a.
    if (IsLetter(c)) {
      std::size_t end = at_;
      while (end < text_.size() && (IsLetter(text_[end]) || IsDigit(text_[end])))
        ++end;
      token_.kind = Kind::Word;
      token_.text = text_.substr(at_, end - at_);
      at_ = end;
      return;
    }
    if (c == '\'') {
      token_.kind = Kind::Text;
      token_.value = ReadQuoted('\'', "niezakończony tekst w apostrofach"_a);
      return;
    }
    if (c == '"' || c == '[') {
      token_.kind = Kind::Name;
      token_.name = ReadQuoted(c == '[' ? ']' : '"', "niezakończona nazwa pola"_a);
      // "[]" and an empty quoted name are refused.
      if (token_.name.empty())
        Fail(token_.pos, "oczekiwano nazwy pola"_a);
      return;
    }
    for (std::string_view symbol : kSymbols)
      if (text_.substr(at_).starts_with(symbol)) {
        token_.kind = Kind::Symbol;
        token_.text = text_.substr(at_, symbol.size());
        at_ += symbol.size();
        return;
      }
    Fail(at_, "nieoczekiwany znak \""_a + c + "\"");
  }

  // At least one digit is required, so "1." and "1e" fail here.
  void ReadDigits() {
    const std::size_t from = at_;
    while (at_ < text_.size() && IsDigit(text_[at_]))
      ++at_;
    if (at_ == from)
      Fail(at_, "oczekiwano cyfry"_a);
  }

  // Reads digits, an optional "." with digits, and an optional e or E with an optional sign and
  // digits. A number must start with a digit, so ".5" is rejected by Next as an unexpected
  // character.
  void ReadNumber() {
    const std::size_t start = at_;
    const auto accept = [&](std::string_view chars) {
      if (at_ < text_.size() && chars.find(text_[at_]) != std::string_view::npos) {
        ++at_;
        return true;
      }
      return false;
    };
    ReadDigits();
    bool integral = true;
    if (accept(".")) {
      ReadDigits();
      integral = false;
    }
    if (accept("eE")) {
      accept("+-");
      ReadDigits();
      integral = false;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + at_;
    token_.kind = Kind::Number;
    std::int64_t whole;
    // An integral literal that fits int64 becomes an integer variant: "3000000000" gives a long
    // long.
    if (integral && std::from_chars(first, last, whole).ec == std::errc{}) {
      token_.value = IntegerValue(whole);
      return;
    }
    double real; // an integer beyond 64 bits falls back to a Double too
    // A value outside the double's range, such as "1e999", makes from_chars fail with an error.
    if (std::from_chars(first, last, real).ec != std::errc{})
      Fail(start, "liczba poza zakresem"_a);
    token_.value = real;
  }

  // From the opening character at at_ to the closing one; a doubled closing character stands for
  // itself, except in brackets.
  AnsiString ReadQuoted(char close, const AnsiString& unterminated) {
    // The opening position is kept so that an unterminated text is reported where it began.
    const std::size_t open = at_++;
    AnsiString value;
    for (;;) {
      const std::size_t end = text_.find(close, at_);
      if (end == std::string_view::npos)
        Fail(open, unterminated);
      value.append(text_.substr(at_, end - at_));
      at_ = end + 1;
      // Brackets end at the first "]", whereas 'it''s' reads as it's. A close character that ends
      // the input also ends the value.
      if (close == ']' || at_ == text_.size() || text_[at_] != close)
        return value;
      value += close;
      ++at_;
    }
  }

  // The parser: one function per level, from the loosest binding.

  bool Is(std::string_view word) const {
    // Words and symbols compare ignoring ASCII case, so "and" is AND. Text and name tokens never
    // match, which lets [AND] name a field.
    return (token_.kind == Kind::Word || token_.kind == Kind::Symbol) &&
           SameTextAscii(token_.text, word);
  }

  bool Accept(std::string_view word) {
    if (!Is(word))
      return false;
    Next();
    return true;
  }

  // Consumes the token only when one of the operators matches it.
  const Operator* Match(std::span<const Operator> operators) {
    for (const Operator& candidate : operators)
      if (Is(candidate.text)) {
        Next();
        return &candidate;
      }
    return nullptr;
  }

  // Left-associative: a - b - c builds (a - b) - c.
  int Binary(std::span<const Operator> operators, int (Parser::*operand)()) {
    int left = (this->*operand)();
    while (const Operator* found = Match(operators))
      left = Operation(found->op, left, (this->*operand)());
    return left;
  }

  int ParseOr() { return Binary(kOr, &Parser::ParseAnd); }
  int ParseAnd() { return Binary(kAnd, &Parser::ParseNot); }

  // NOT binds looser than comparisons, so NOT a = 1 is NOT (a = 1), and NOT NOT x nests.
  int ParseNot() {
    if (Accept("NOT"))
      return Operation(Op::Not, ParseNot());
    return ParseComparison();
  }

  int ParseComparison() {
    const int left = ParseAdditive();
    if (const Operator* found = Match(kComparisons))
      return Operation(found->op, left, ParseAdditive());
    if (Accept("IS")) {
      const bool negated = Accept("NOT");
      if (!Accept("NULL"))
        Fail(token_.pos, "oczekiwano NULL"_a);
      return Negated(negated, Operation(Op::IsNull, left));
    }
    // A NOT after an operand is only valid before LIKE or IN.
    const bool negated = Accept("NOT");
    if (Accept("LIKE"))
      return Negated(negated, Operation(Op::Like, left, ParseAdditive()));
    if (Accept("IN"))
      return Negated(negated, ParseList(left));
    if (negated)
      Fail(token_.pos, "oczekiwano LIKE lub IN"_a);
    return left;
  }

  // x IN (a, b) is x = a OR x = b, which gives SQL's answers for Null items too.
  int ParseList(int left) {
    if (!Accept("("))
      Fail(token_.pos, "oczekiwano \"(\""_a);
    // At least one item is required: "x IN ()" fails with "expected a value".
    int any = Operation(Op::Equal, left, ParseAdditive());
    while (Accept(","))
      any = Operation(Op::Or, any, Operation(Op::Equal, left, ParseAdditive()));
    if (!Accept(")"))
      Fail(token_.pos, "oczekiwano \",\" lub \")\""_a);
    return any;
  }

  int ParseAdditive() { return Binary(kAdditive, &Parser::ParseMultiplicative); }
  int ParseMultiplicative() { return Binary(kMultiplicative, &Parser::ParseUnary); }

  int ParseUnary() {
    if (!Accept("-"))
      return ParsePrimary();
    // Unary minus is built as 0 - operand, so it folds on literals. For example, -TRUE becomes 0 -
    // 1 = -1, and -2147483648 comes back as an Integer.
    const int zero = Literal(0);
    return Operation(Op::Subtract, zero, ParseUnary());
  }

  // Each branch leaves the token it used in token_ (for parentheses, the ")"), and the Next at the
  // end consumes it.
  int ParsePrimary() {
    int index = -1;
    switch (token_.kind) {
    case Kind::Number:
    case Kind::Text:
      index = Literal(std::move(token_.value));
      break;
    case Kind::Name:
      index = Field(token_.name);
      break;
    case Kind::Word:
      // NULL, TRUE and FALSE are checked before the reserved list. Any other reserved word leaves
      // index at -1 and reports that a value was expected.
      if (Is("NULL"))
        index = Literal(Variant::Null());
      else if (Is("TRUE") || Is("FALSE"))
        index = Literal(Is("TRUE"));
      else if (!Reserved(token_.text))
        index = Field(token_.text);
      break;
    case Kind::Symbol:
      if (Accept("(")) {
        const int inner = ParseOr();
        if (!Is(")"))
          Fail(token_.pos, token_.kind == Kind::End ? "oczekiwano \")\""_a
                                                    : "oczekiwano operatora lub \")\""_a);
        index = inner;
      }
      break;
    case Kind::End:
      break;
    }
    if (index < 0)
      Fail(token_.pos, "oczekiwano wartości"_a);
    Next();
    return index;
  }

  static bool Reserved(std::string_view word) {
    for (std::string_view reserved : kReserved)
      if (SameTextAscii(word, reserved))
        return true;
    return false;
  }

  // Building the tree.

  int Add(Node node) {
    // Returns the new node's index. push_back may move the vector, so a reference into nodes_ must
    // not be held across Add.
    target_.nodes_.push_back(std::move(node));
    return static_cast<int>(target_.nodes_.size()) - 1;
  }

  int Literal(Variant value) { return Add({.op = Op::Literal, .value = std::move(value)}); }

  // Linear, case-insensitive search. The first spelling is kept, so "Name" followed by "NAME"
  // share index 0, and the resolver is asked for "Name".
  int Field(std::string_view name) {
    auto& fields = target_.fields_;
    std::size_t at = 0;
    while (at < fields.size() && !SameText(fields[at], name))
      ++at;
    if (at == fields.size())
      fields.emplace_back(name);
    return Add({.op = Op::Field, .field = static_cast<int>(at)});
  }

  bool IsLiteral(int index) const { return target_.nodes_[index].op == Op::Literal; }

  // An operation on literals only is computed once here; one that fails (say 'a' * 2) stays, to
  // fail where it is evaluated.
  int Operation(Op op, int left, int right = -1) {
    // The node is appended first so that Eval can run at its index; when folding succeeds it is
    // overwritten in place by a Literal.
    const int index = Add({.op = op, .left = left, .right = right});
    if (IsLiteral(left) && (right < 0 || IsLiteral(right))) {
      try {
        // The empty resolver is never called, because only literal children are reached.
        Variant value = target_.Eval(index, {});
        target_.nodes_[index] = {.op = Op::Literal, .value = std::move(value)};
      } catch (const Exception&) {
      }
    }
    return index;
  }

  int Negated(bool negated, int index) { return negated ? Operation(Op::Not, index) : index; }

  TExpression& target_;
  std::string_view text_;
  std::size_t at_ = 0;
  Token token_;
};

// A blank text gets a single True literal, and root_ keeps its default 0, which is that node.
// Parse errors propagate out of the constructor.
TExpression::TExpression(std::string_view text, TCompareCase textCase, TNullLogic nullLogic)
    : text_(text), textCase_(textCase), nullLogic_(nullLogic) {
  empty_ = Trim(text_).empty();
  if (empty_)
    nodes_.push_back({.op = Op::Literal, .value = true});
  else
    root_ = Parser(*this).ParseAll();
}

// A literal is returned by reference without a copy. Any other node is evaluated into the caller's
// scratch, so the reference stays valid only while that scratch lives.
const Variant& TExpression::Operand(int index, const TFieldResolver& resolve,
                                    Variant& scratch) const {
  const Node& node = nodes_[index];
  if (node.op == Op::Literal)
    return node.value;
  scratch = Eval(index, resolve);
  return scratch;
}

Variant TExpression::Eval(int index, const TFieldResolver& resolve) const {
  const Node& node = nodes_[index];
  // left and right are the scratch slots for the operand lambdas.
  Variant left, right;
  const auto leftValue = [&]() -> const Variant& {
    return Operand(node.left, resolve, left);
  };
  const auto rightValue = [&]() -> const Variant& {
    return Operand(node.right, resolve, right);
  };
  switch (node.op) {
  case Op::Literal:
    return node.value;
  case Op::Field: {
    // The resolver's nullopt means an unknown field; a Null it returns passes through as the
    // value.
    std::optional<Variant> value = resolve(fields_[node.field]);
    if (!value)
      throw EExpressionError("Wyrażenie \""_a + text_ + "\" odwołuje się do nieznanego pola \""_a +
                             fields_[node.field] + "\".");
    return std::move(*value);
  }
  case Op::Not: {
    const std::optional<bool> truth = Truth(leftValue());
    return truth ? Variant(!*truth) : Variant::Null();
  }
  case Op::And:
  case Op::Or: {
    const bool decisive = node.op == Op::Or; // True decides OR, False decides AND
    const std::optional<bool> a = Truth(leftValue());
    // An optional that holds nothing never equals a bool, so a Null side falls through to the next
    // check.
    if (a == decisive)
      return decisive;
    const std::optional<bool> b = Truth(rightValue());
    if (b == decisive)
      return decisive;
    // When neither side decides, both known sides give the non-deciding value; any Null gives
    // Null. For example, Null AND TRUE is Null.
    return a && b ? Variant(!decisive) : Variant::Null();
  }
  case Op::IsNull:
    // IS NULL is never Null itself.
    return IsNone(leftValue());
  case Op::Like:
    return Like(leftValue(), rightValue(), textCase_, nullLogic_);
  case Op::Add:
  case Op::Subtract:
  case Op::Multiply:
  case Op::Divide:
    return Arithmetic(node.op, leftValue(), rightValue());
  case Op::Equal:
  case Op::NotEqual:
  case Op::Less:
  case Op::LessOrEqual:
  case Op::Greater:
  case Op::GreaterOrEqual:
    return Compare(node.op, leftValue(), rightValue(), textCase_, nullLogic_);
  }
  // Reached only by an op the switch does not list.
  return Variant::Null();
}

// The raw value, which may be Null or a non-Boolean.
Variant TExpression::Evaluate(const TFieldResolver& resolve) const {
  return Eval(root_, resolve);
}

bool TExpression::IsTrue(const TFieldResolver& resolve) const {
  Variant scratch;
  // Going through Operand avoids a copy when the root is a literal; Null and False both give
  // false.
  return Truth(Operand(root_, resolve, scratch)) == true;
}
