/*
 * Tests the expression parser and evaluator by running texts against an in-memory record. Sample()
 * holds a fixed list of name/value pairs, and ResolverOf turns any such list into a
 * TFieldResolver. Each test builds a TExpression from text, which is where parse errors are
 * thrown, then calls Evaluate or IsTrue with a resolver, which is where unknown fields and type
 * mismatches are reported. The cases cover comparisons and arithmetic across types, three-valued
 * logic with Null, LIKE and IN, error positions, field-name collection, blank expressions and
 * case-insensitive text comparison.
 */
#include "platform/db/Expression.h"

#include "platform/rtl/DateTime.h"
#include "platform/rtl/TextRoutines.h"

#include <gtest/gtest.h>
#include <ostream>
#include <utility>
#include <vector>

// Lets gtest print a Variant in failure messages as its type name followed by its value text,
// converted from ANSI to UTF-8 for the test output.
static void PrintTo(const Variant& v, std::ostream* out) {
  *out << VarTypeName(v.VarType()) << " " << AnsiToUtf8Replacing(VarToStr(v));
}

namespace {

using Record = std::vector<std::pair<AnsiString, Variant>>;

// The lambda captures the record by reference, so the record must outlive every call. Names match
// through SameText, so "qty" finds "Qty", and the first match wins if a name repeats. An unknown
// name gives nullopt, which Evaluate turns into an EExpressionError.
TFieldResolver ResolverOf(const Record& record) {
  return [&record](std::string_view name) -> std::optional<Variant> {
    for (const auto& [field, value] : record)
      if (SameText(field, name))
        return value;
    return std::nullopt;
  };
}

// The one day stored in the Day field, reused by the date arithmetic expectations.
const TDateTime kDay = EncodeDate(2026, 3, 15);

// A function-local static, built on first use and kept for the whole run, so resolvers made from
// it never hold a dangling reference.
const Record& Sample() {
  static const Record record{
      {"Qty", 5},
      {"Price", 2.5},
      {"Name", "Żółw"_a},
      {"Blank", ""},
      {"Missing", Variant::Null()},
      {"Day", Variant::FromDate(kDay)},
      {"Active", true},
      {"Flag", 1},
      {"Nazwa pola", "x"},
      {"Zażółć"_a, 7},
  };
  return record;
}

// Parses with the given case mode and evaluates against Sample() in one step. The constructor
// parses, so a malformed text throws here before any field is read.
Variant Evaluate(std::string_view text, TCompareCase textCase = TCompareCase::Sensitive) {
  return TExpression(text, textCase).Evaluate(ResolverOf(Sample()));
}

// In a table case, text is the expression source in UTF-8 and expected is the Variant Evaluate
// must return. T, F and N stand for True, False and Null.
TEST(Expression, EvaluatesOnARecord) {
  const Variant T(true), F(false), N = Variant::Null();
  const struct {
    const char* text;
    Variant expected;
  } cases[] = {
      // comparisons on numbers, texts read as numbers, texts and dates
      {"Qty = 5", T},
      {"Qty <> 5", F},
      {"Qty < 6", T},
      {"Qty <= 5", T},
      {"Qty > 4.5", T},
      {"Qty >= 6", F},
      {"Qty = '5'", T},
      {"Qty < '10'", T}, // as numbers, not as texts
      {"Price = '2,5'", T},
      {"'abc' < 'abd'", T},
      {"'B' < 'a'", T}, // byte order: upper case first
      {"Name = 'Żółw'", T},
      {"Name <> 'żółw'", T},
      {"Name >= 'Żółwie'", F},
      {"Name <= 'Żółwie'", T},
      {"Name > 'Z'", T},
      {"Day = '2026-03-15'", T},
      {"Day <> '2026-03-14'", T},
      {"Day < '2026-03-16'", T},
      {"Day <= '2026-03-14'", F},
      {"Day > '2026-03-15'", F},
      {"Day >= Day", T},
      {"Blank = ''", T},
      {"Blank <> ''", F},
      // Null and unassigned values
      {"Missing = 1", N},
      {"Missing <> 1", N},
      {"Missing = NULL", N},
      {"Missing <> ''", N},
      {"NOT Missing = 1", N},
      {"Missing IS NULL", T},
      {"Missing IS NOT NULL", F},
      {"Qty IS NULL", F},
      {"Blank IS NULL", F},
      {"NULL IS NULL", T},
      {"Missing = 1 AND FALSE", F},
      {"FALSE AND Missing = 1", F},
      {"Missing = 1 AND TRUE", N},
      {"Missing = 1 OR TRUE", T},
      {"Missing = 1 OR FALSE", N},
      {"Missing + 1", N},
      // logic and its precedence
      {"Qty = 5 OR Qty = 1 AND Name = 'x'", T},
      {"(Qty = 5 OR Qty = 1) AND Name = 'x'", F},
      {"NOT Qty = 5 OR TRUE", T},
      {"NOT (Qty = 5 OR TRUE)", F},
      {"NOT NOT (Qty = 5)", T},
      {"qty = 5 and not name is null", T},
      {"((Qty > 1) AND ((Qty < 9)))", T},
      {"Active", T},
      {"NOT Active", F},
      {"Flag AND Qty = 5", T}, // a 0/1 column as a condition
      // arithmetic
      {"1 + 2 * 3", 7},
      {"(1 + 2) * 3", 9},
      {"10 - 2 - 3", 5},
      {"7 / 2", 3.5},
      {"-Qty + 1", -4},
      {"2 - -2", 4},
      {"Qty / 0", N},
      {"Price * 2", 5.0},
      {"2147483647 + 1", 2147483648LL},
      {"-2147483648", -2147483647 - 1},
      {"9223372036854775807 + 1", 9223372036854775808.0},
      {"12345678901234567890", 12345678901234567890.0},
      {"1e3", 1000.0},
      {"1.5E-1", 0.15},
      {"Qty * 2 = 10", T},
      {"Day + 1 > '2026-03-15'", T},
      {"Day - 1", Variant::FromDate(kDay - 1)},
      {"Day - Day", 0.0},
      {"Name + '!'", "Żółw!"_a},
      {"'Ż' + 'ółw' = Name", T},
      // literals and names
      {"'It''s'", "It's"},
      {"''", ""},
      {"'Zażółć gęślą jaźń'", "Zażółć gęślą jaźń"_a},
      {"NULL", N},
      {"true", T},
      {"[Nazwa pola] = 'x'", T},
      {"\"Nazwa pola\" = 'x'", T},
      {"Zażółć = 7", T},
      {"\t Qty\r\n= 5 ", T},
      // LIKE and IN
      {"Name LIKE 'Ż%'", T},
      {"Name LIKE '_ółw'", T},
      {"Name LIKE 'ż%'", F},
      {"Name LIKE '%ół%'", T},
      {"Name LIKE '%x%'", F},
      {"Name NOT LIKE '%x%'", T},
      {"Name LIKE 'Żółw_'", F},
      {"'abcbcd' LIKE 'a%bcd'", T},
      {"Blank LIKE ''", T},
      {"Blank LIKE '%'", T},
      {"Name LIKE ''", F},
      {"Missing LIKE '%'", N},
      {"Qty LIKE '5'", T},
      {"Qty IN (1, 5, 7)", T},
      {"Qty IN (1, 7)", F},
      {"Qty NOT IN (1, 7)", T},
      {"Qty IN (5, NULL)", T},
      {"Qty IN (1, NULL)", N},
      {"Qty NOT IN (1, NULL)", N},
      {"Missing IN (1)", N},
      {"Qty + 1 IN (Qty + 1)", T},
  };
  // Each source text is converted from UTF-8 to ANSI before parsing, because the expression and
  // the sample values are ANSI. SCOPED_TRACE makes a failure name its expression. For example,
  // "Qty < '10'" is True because the text '10' is read as the number 10, whereas as texts '5'
  // would sort after '1'. "Missing = 1 OR TRUE" is True, but "Missing = 1 OR FALSE" stays Null.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Evaluate(Utf8ToAnsi(c.text)), c.expected);
  }
}

// IsTrue collapses the three-valued result to a bool: a Null comparison, such as rule_mode being
// Null, counts as not passing. The text "1" and the float 1.0 both compare equal to the integer 1.
TEST(Expression, RuleModeFilterReadsEachRecord) {
  const TExpression filter("rule_mode = 1");
  const struct {
    Variant mode;
    bool passes;
  } cases[] = {
      {1, true},   {2, false},           {Variant::Null(), false},
      {1.0, true}, {Variant("1"), true}, {0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(VarToStr(c.mode));
    const Record record{{"rule_mode", c.mode}};
    EXPECT_EQ(filter.IsTrue(ResolverOf(record)), c.passes);
  }
  // The temporary Record passed to ResolverOf lives until the end of the full expression, so
  // IsTrue reads it before it is destroyed. The "-3" literal is unary minus applied to 3.
  EXPECT_TRUE(TExpression("rule_mode = -3").IsTrue(ResolverOf({{"rule_mode", -3}})));
}

// The texts the check-constraint builder writes: field, blank, operator, and a condition wrapped
// as "NOT (condition) OR (expression)".
TEST(Expression, CheckConstraintShapes) {
  // With Kind Null, "Kind <> ''" evaluates to Null and IsTrue gives false, so a Null fails a
  // not-blank check. The "NOT (A) OR (B)" shape works as an implication: only records where A
  // holds must satisfy B, as the Kind 'B' case passes with Qty 0.
  const Variant N = Variant::Null();
  const struct {
    const char* text;
    Variant qty;
    Variant kind;
    bool passes;
  } cases[] = {
      {"Qty IS NOT NULL", 0, "A", true},
      {"Qty IS NOT NULL", N, "A", false},
      {"Qty = 5", 5, "A", true},
      {"Qty <> 5", 5, "A", false},
      {"Qty < 5", 5, "A", false},
      {"Qty <= 5", 5, "A", true},
      {"Qty > 5", 5, "A", false},
      {"Qty >= 5", 5, "A", true},
      {"Qty > 5", N, "A", false},
      {"Kind <> ''", 0, "", false},
      {"Kind <> ''", 0, "a", true},
      {"Kind <> ''", 0, N, false},
      {"Kind = 'A'", 0, "A", true},
      {"NOT (Kind = 'A') OR (Qty > 0)", 0, "A", false},
      {"NOT (Kind = 'A') OR (Qty > 0)", 1, "A", true},
      {"NOT (Kind = 'A') OR (Qty > 0)", 0, "B", true},
      {"NOT (Kind = 'A') OR (Qty IS NOT NULL)", N, "A", false},
      {"NOT (TRUE) OR (Kind <> '')", 0, "", false},
      {"NOT (Kind = 'A' OR Kind = 'B') OR (Qty >= 10)", 3, "B", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const Record record{{"Qty", c.qty}, {"Kind", c.kind}};
    EXPECT_EQ(TExpression(c.text).IsTrue(ResolverOf(record)), c.passes);
  }
}

// Positions are 1-based character indexes into the text. An error at the end points one past the
// last character: "a = " has 4 characters and reports 5. An unterminated quote points at its
// opening apostrophe, for example position 8 in "Name = 'abc". A number out of range points at the
// number's first character.
TEST(Expression, MalformedTextsNameThePositionAndWhatWasExpected) {
  const struct {
    const char* text;
    const char* error; // after "on position"
  } cases[] = {
      {"a = ", "5: oczekiwano wartości"},
      {"(a = 1", "7: oczekiwano \")\""},
      {"((a = 1) OR b", "14: oczekiwano \")\""},
      {"(a = 1 b)", "8: oczekiwano operatora lub \")\""},
      {"a = 1)", "6: oczekiwano operatora lub końca wyrażenia"},
      {"a = 1 b", "7: oczekiwano operatora lub końca wyrażenia"},
      {"a = 1 = 2", "7: oczekiwano operatora lub końca wyrażenia"},
      {"()", "2: oczekiwano wartości"},
      {"Name = 'abc", "8: niezakończony tekst w apostrofach"},
      {"'It''s", "1: niezakończony tekst w apostrofach"},
      {"[Nazwa pola = 1", "1: niezakończona nazwa pola"},
      {"\"Nazwa = 1", "1: niezakończona nazwa pola"},
      {"[] = 1", "1: oczekiwano nazwy pola"},
      {"a == 1", "4: oczekiwano wartości"},
      {"a != 1", "3: nieoczekiwany znak \"!\""},
      {"a = 1 AND", "10: oczekiwano wartości"},
      {"AND = 1", "1: oczekiwano wartości"},
      {"a = NOT b", "5: oczekiwano wartości"},
      {"a IS 1", "6: oczekiwano NULL"},
      {"a NOT 1", "7: oczekiwano LIKE lub IN"},
      {"a IN 1", "6: oczekiwano \"(\""},
      {"a IN ()", "7: oczekiwano wartości"},
      {"a IN (1 2)", "9: oczekiwano \",\" lub \")\""},
      {"1.", "3: oczekiwano cyfry"},
      {"1e+", "4: oczekiwano cyfry"},
      {"1e999", "1: liczba poza zakresem"},
      {"Name *", "7: oczekiwano wartości"}, // a not-empty constraint on a missing field
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The constructor must throw. Reaching ADD_FAILURE means the text parsed when it should not
    // have.
    try {
      TExpression expression(c.text);
      ADD_FAILURE() << "parsed";
    } catch (const EExpressionError& e) {
      // The full message wraps the original text and the position detail. Only the detail is
      // converted from UTF-8, because every c.text here is plain ASCII.
      EXPECT_EQ(e.Message(),
                "Błąd w wyrażeniu \""_a + c.text + "\" na pozycji " + Utf8ToAnsi(c.error) + ".");
    }
  }
}

// The parse succeeds: an unknown field is found only when the resolver returns nullopt during
// evaluation, and the message names both the expression and the field.
TEST(Expression, UnknownFieldIsNamed) {
  const TExpression expression("Qty = 5 AND Nope = 1");
  try {
    expression.Evaluate(ResolverOf(Sample()));
    ADD_FAILURE() << "evaluated";
  } catch (const EExpressionError& e) {
    EXPECT_EQ(e.Message(),
              "Wyrażenie \"Qty = 5 AND Nope = 1\" odwołuje się do nieznanego pola \"Nope\"."_a);
  }
  // AND does not read its right side once the left one is False
  EXPECT_EQ(TExpression("Qty = 1 AND Nope = 1").Evaluate(ResolverOf(Sample())), Variant(false));
}

// Operand types are not checked while parsing, so both a constant text times a number and a text
// used as a Boolean throw EConvertError only from Evaluate.
TEST(Expression, ValuesThatDoNotFitAnOperatorFailWhenEvaluated) {
  const TExpression constant("'abc' * 2"); // parses: the error belongs to evaluation
  EXPECT_THROW(constant.Evaluate(ResolverOf(Sample())), EConvertError);
  EXPECT_THROW(TExpression("Name AND TRUE").Evaluate(ResolverOf(Sample())), EConvertError);
}

// Names are listed once, in order of first appearance, with later repeats dropped regardless of
// case: "B" and the second "a" add nothing. Bracketed and double-quoted names contribute their
// inner text, including spaces and non-ASCII letters.
TEST(Expression, FieldNamesInFirstUseOrder) {
  const TExpression expression("b = 1 OR A = 2 AND B IS NULL OR [c d] LIKE 'x' OR a IN (b, "
                               "\"Żółw\")"_a);
  EXPECT_EQ(expression.FieldNames(), (std::vector<AnsiString>{"b", "A", "c d", "Żółw"_a}));
  // Literals, NULL and TRUE are not field names, so a text without fields gives an empty list.
  EXPECT_TRUE(TExpression("TRUE AND NULL IS NULL OR 'x' = 1").FieldNames().empty());
}

// A text that is empty or only whitespace is Empty, passes every record and must never call the
// resolver. The resolver here fails the test if it is called.
TEST(Expression, BlankTextPassesEveryRecord) {
  const TFieldResolver unused = [](std::string_view) -> std::optional<Variant> {
    ADD_FAILURE() << "a blank expression read a field";
    return std::nullopt;
  };
  for (const char* text : {"", "  \t\r\n"}) {
    const TExpression expression(text);
    EXPECT_TRUE(expression.Empty());
    EXPECT_TRUE(expression.IsTrue(unused));
    EXPECT_TRUE(expression.FieldNames().empty());
  }
  EXPECT_TRUE(TExpression().Empty());
  EXPECT_FALSE(TExpression("Qty = 5").Empty());
}

// In Insensitive mode, =, <, LIKE and IN fold case, Polish letters included. Numbers are
// unaffected, and accents are never folded, so 'zolw' fails in both modes.
TEST(Expression, CaseInsensitiveTextComparison) {
  const struct {
    const char* text;
    bool sensitive, insensitive;
  } cases[] = {
      {"Name = 'żółw'", false, true},         {"Name = 'ŻÓŁW'", false, true},
      {"Name < 'ŻÓŁWIE'", false, true},       {"Name LIKE 'ż%W'", false, true},
      {"Name IN ('a', 'żÓłw')", false, true}, {"Qty = 5", true, true},
      {"Name = 'zolw'", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const AnsiString text = Utf8ToAnsi(c.text);
    EXPECT_EQ(Evaluate(text, TCompareCase::Sensitive), Variant(c.sensitive));
    EXPECT_EQ(Evaluate(text, TCompareCase::Insensitive), Variant(c.insensitive));
  }
}

} // namespace
