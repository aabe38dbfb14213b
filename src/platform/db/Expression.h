#pragma once

#include "platform/rtl/AnsiString.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Variant.h"

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// A text that is no valid expression (naming the 1-based position and what was expected there), or
// a field the expression reads that the record does not have.
class EExpressionError : public Exception {
 public:
  using Exception::Exception;
};

// A field's value by name (Null for a null field); nothing when the record has no such field. The
// name is always one of the expression's FieldNames(), spelled as there, so a caller can bind them
// to its fields once.
using TFieldResolver = std::function<std::optional<Variant>(std::string_view field)>;

enum class TCompareCase { Sensitive, Insensitive };

// How comparisons meet Null. Sql: a comparison with Null is Null (filters). Values: as the
// variant comparison, where Null equals Null and '' and differs from everything else, so a
// comparison always answers True or False (check constraints, where an empty text is Null).
enum class TNullLogic { Sql, Values };

namespace expression {
enum class Op : unsigned char {
  Literal,
  Field,
  Not,
  And,
  Or,
  IsNull,
  Like,
  Equal,
  NotEqual,
  Less,
  LessOrEqual,
  Greater,
  GreaterOrEqual,
  Add,
  Subtract,
  Multiply,
  Divide,
};
} // namespace expression

// The expressions of data-set filters and check constraints: parsed once, evaluated per record.
//
// From the loosest binding: OR; AND; NOT; comparisons (= <> < <= > >=, IS [NOT] NULL, [NOT] LIKE
// with % for any text and _ for one character, [NOT] IN (list)), which do not chain; + and -; *
// and /; unary minus. Operands: numbers ("." before the decimals, an optional exponent), 'texts'
// ('' for a quote), NULL, TRUE, FALSE, field names (letters including the Polish ones, digits and
// "_"; or any text in [brackets] or "double quotes", "" for a quote), parentheses. Keywords in
// any letter case; blanks are the bytes up to 32.
//
// Null (and an unassigned value) follows SQL: comparisons, LIKE and arithmetic with it give Null;
// NOT Null is Null; Null AND False is False; Null OR True is True; only IS NULL sees it.
// Comparisons are VarCompareValue's, so a text against a number or date is read as one; with
// TCompareCase::Insensitive two texts (and LIKE) compare folding Windows-1250 letters.
// Operands of NOT, AND and OR that are not Booleans are read by Variant::AsBoolean, so 0/1 flag
// columns work as conditions. "+" joins two texts; otherwise integers stay integers (Integer when
// the result fits 32 bits) until they overflow into Double; "/" always gives a Double; date ±
// number is a date. Division by zero gives Null, as MariaDB does: a filter skips the record instead
// of failing the whole data set. A text that is no number in arithmetic raises the platform's
// conversion error. Where a Boolean meets a number or another Boolean, in a comparison or in
// arithmetic, TRUE is 1 and FALSE 0, as the server's BOOLEAN, so "flag = TRUE" matches a 0/1
// column and FALSE < TRUE.
//
// What a filter cannot say today: LIKE has no escape character, so a literal % or _ cannot be
// matched; and trailing blanks count in every comparison, unlike the server's PAD SPACE
// collations, where 'a' = 'a  '.
class TExpression {
 public:
  TExpression() : TExpression("") {}
  explicit TExpression(std::string_view text, TCompareCase textCase = TCompareCase::Sensitive,
                       TNullLogic nullLogic = TNullLogic::Sql);

  // EExpressionError naming the field when the resolver answers nothing. AND and OR skip their
  // right side when the left decides, so a field there is not always read: check FieldNames()
  // against the record once to report a misspelled name whatever the values are.
  Variant Evaluate(const TFieldResolver& resolve) const;
  // The filter's and constraint's answer: Null counts as not true.
  bool IsTrue(const TFieldResolver& resolve) const;

  // Each field once (letter case folded), in the order of first use.
  const std::vector<AnsiString>& FieldNames() const { return fields_; }
  // A blank text: every record passes.
  bool Empty() const { return empty_; }

 private:
  class Parser;
  using Op = expression::Op;

  // Nodes refer to each other by index; "x IN (a, b)" shares x's node between its comparisons.
  struct Node {
    Op op;
    int left = -1, right = -1;
    int field = -1; // index in fields_
    Variant value;  // a literal's, ready to use
  };

  Variant Eval(int index, const TFieldResolver& resolve) const;
  const Variant& Operand(int index, const TFieldResolver& resolve, Variant& scratch) const;

  AnsiString text_;
  TCompareCase textCase_;
  TNullLogic nullLogic_;
  bool empty_ = false;
  std::vector<Node> nodes_;
  std::vector<AnsiString> fields_;
  int root_ = 0;
};
