/*
 * Computes aggregate field values over the rows the cursor shows and keeps them current one row at
 * a time. The constructor scans each active aggregate field's expression and makes a TCall for
 * each SUM, MIN, MAX, AVG or COUNT call, which parses its own argument. It then replaces that call
 * in the outer expression with a placeholder "[#n]" padded with spaces to the call's length.
 * Rebuild resets every call and feeds it each cursor row, and RowChanged passes one row's change
 * to every call. Value evaluates the outer expression, answering each placeholder with its call's
 * current result.
 */
#include "platform/db/Aggregates.h"

#include "platform/db/DataSet.h"
#include "platform/db/Expression.h"
#include "platform/db/FieldTypes.h"
#include "platform/rtl/Decimal.h"
#include "platform/rtl/TextRoutines.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

using Int128 = __int128;

enum class TKind { Sum, Min, Max, Avg, Count };

struct TFunction {
  std::string_view name;
  TKind kind;
};
// Matched case-insensitively (SameTextAscii) against each word of an aggregate expression that is
// followed by "(".
constexpr TFunction kFunctions[] = {{"SUM", TKind::Sum},
                                    {"MIN", TKind::Min},
                                    {"MAX", TKind::Max},
                                    {"AVG", TKind::Avg},
                                    {"COUNT", TKind::Count}};

// How an argument's values are kept: exact integers scaled by 10^scale, or doubles.
enum class TDomain { Exact, Float };

// Reports positions 1-based: a 0-based `pos` of 4 is shown as position 5.
[[noreturn]] void Malformed(std::string_view text, std::size_t pos, const AnsiString& expected) {
  throw EExpressionError("Błąd w wyrażeniu \""_a + AnsiString(text) + "\" na pozycji " +
                         std::to_string(pos + 1) + ": " + expected + ".");
}

// Past the quoted text or bracketed name that opens at `at`.
std::size_t SkipQuoted(std::string_view text, std::size_t at) {
  // A bracket closes with ']', and a quote closes with the next copy of the same quote. The scan
  // starts after `at`.
  const char close = text[at] == '[' ? ']' : text[at];
  const std::size_t end = text.find(close, at + 1);
  if (end == std::string_view::npos)
    Malformed(text, at, "niezakończony tekst lub nazwa"_a);
  return end + 1;
}

// An exact decimal text as an integer scaled to `scale` decimals; false beyond 38 digits.
bool ScaledDecimal(std::string_view text, int scale, Int128& value) {
  // The value is rounded half-even to `scale` decimals and written back with a '.' point, and its
  // digits are then read as one integer. Example: "-3.145" at scale 2 rounds to -3.14, the digits
  // give 314, and the sign makes it -314.
  const AnsiString digits =
      TDecimal::Parse(text, '.').Rounded(scale, TDecimalRounding::HalfEven).Text('.', false);
  value = 0;
  bool negative = false;
  int count = 0;
  for (const char c : digits) {
    if (c == '-')
      negative = true;
    else if (c >= '0' && c <= '9') {
      // Thirty-eight decimal digits always fit a signed 128-bit integer, whose maximum is about
      // 1.7e38. One more digit could overflow it.
      if (++count > 38)
        return false;
      value = value * 10 + (c - '0');
    }
  }
  if (negative)
    value = -value;
  return true;
}

// Undoes the scaling: 1234 at scale 2 gives 12.34.
long double ToLongDouble(Int128 value, int scale) {
  return static_cast<long double>(value) / std::pow(10.0L, scale);
}

// A tree over row ids holding one value per row (neutral when it has none) and its combination
// (sum, minimum or maximum) at the root; a change walks one path.
template <class T> class TRowTree {
 public:
  using Combine = T (*)(T, T);
  // `neutral` must leave `combine` unchanged: 0 for sums, +infinity for a minimum, -infinity for a
  // maximum. Empty leaves hold it.
  TRowTree(T neutral, Combine combine) : neutral_(neutral), combine_(combine) {}

  // Rounds the leaf count up to a power of two, at least 1. Five rows give 8 leaves and 16 nodes.
  // Node 1 is the root, node i's children are 2i and 2i+1, row r's leaf is size_ + r, and node 0
  // is unused.
  void Reset(std::size_t rows) {
    size_ = 1;
    while (size_ < std::max<std::size_t>(rows, 1))
      size_ *= 2;
    nodes_.assign(2 * size_, neutral_);
  }
  // A row past the last leaf grows the tree first. Only the leaf's ancestors are recombined, so a
  // change costs O(log n).
  void Set(TRowId row, T value) {
    if (row >= size_)
      Grow(row + 1);
    std::size_t at = size_ + row;
    nodes_[at] = value;
    for (at /= 2; at >= 1; at /= 2)
      nodes_[at] = combine_(nodes_[2 * at], nodes_[2 * at + 1]);
  }
  // Before any Reset there are no nodes, so the neutral value stands for "no rows".
  T Root() const { return nodes_.empty() ? neutral_ : nodes_[1]; }

 private:
  // Copies the old leaves, rebuilds a larger tree filled with neutral, and puts the leaves back at
  // the start of the new leaf row. Every inner node is then recombined bottom-up, which the loop
  // skips when there is a single leaf.
  void Grow(std::size_t rows) {
    std::vector<T> leaves(nodes_.begin() + static_cast<std::ptrdiff_t>(size_), nodes_.end());
    Reset(rows);
    std::copy(leaves.begin(), leaves.end(), nodes_.begin() + static_cast<std::ptrdiff_t>(size_));
    for (std::size_t at = size_ - 1; at >= 1; --at)
      nodes_[at] = combine_(nodes_[2 * at], nodes_[2 * at + 1]);
  }

  T neutral_;
  Combine combine_;
  std::size_t size_ = 0;
  std::vector<T> nodes_;
};

} // namespace

// One aggregate function over one argument: its running state.
class TAggregates::TCall {
 public:
  // `text` is the field's whole expression. `padded` has the same length with everything but this
  // call's argument blanked, so the argument parses on its own but keeps its positions in the
  // whole text.
  TCall(TKind kind, const TDataSet& dataSet, std::string_view text, std::string_view padded)
      : kind_(kind), dataSet_(dataSet) {
    // COUNT(*) needs no argument values: Value answers it with the cursor's row count.
    if (Trim(padded) == "*") {
      if (kind != TKind::Count)
        Malformed(text, padded.find('*'), "\"*\" tylko w COUNT(*)"_a);
      countAll_ = true;
      return;
    }
    try {
      expression_ = std::make_unique<TExpression>(padded);
    } catch (const EExpressionError& error) {
      // the argument was parsed with the rest blanked out, so its positions are the whole text's
      AnsiString message = error.Message();
      // A parse error quotes the blanked text. Its first occurrence in the message is swapped for
      // the whole expression, so the message shows what the user wrote.
      const std::size_t at = message.find(AnsiString(padded));
      if (at != AnsiString::npos)
        message.replace(at, padded.size(), text);
      throw EExpressionError(message);
    }
    for (const AnsiString& name : expression_->FieldNames()) {
      const TField* field = dataSet.FindField(name);
      // Aggregate fields are refused as arguments, as are names the data set lacks.
      if (!field || field->FieldKind() == fkAggregate)
        throw EDatabaseError("Wyrażenie \""_a + AnsiString(text) + "\" odwołuje się do pola "_a +
                             name + ", którego nie ma w zbiorze danych."_a);
      fields_.push_back(field);
    }
    // A bare stored field reads its storage form: exact for integers, BCD and decimals.
    if (fields_.size() == 1 && Trim(padded).size() == fields_[0]->FieldName().size() &&
        fields_[0]->FieldNo() > 0) {
      field_ = fields_[0];
      switch (StorageOf(field_->DataType())) {
      case TStorage::Int:
        domain_ = TDomain::Exact;
        // BCD kept as an integer holds four decimals, so Exact can return it as Currency.
        scale_ = field_->DataType() == ftBCD ? 4 : 0;
        break;
      case TStorage::Text:
        if (field_->DataType() == ftFMTBcd) {
          domain_ = TDomain::Exact;
          // FMTBcd kept as text is scaled by the field's Size, clamped at 0.
          scale_ = std::max(0, field_->Size());
        }
        break;
      default:
        break;
      }
    }
  }

  void Reset(std::size_t rows) {
    count_ = 0;
    exactSum_ = 0;
    present_.assign(rows, false);
    // Per-row exact values are kept only for exact SUM and AVG, so Remove can subtract them. Exact
    // MIN and MAX use extreme_ instead.
    exact_.assign(domain_ == TDomain::Exact && NeedsValues() ? rows : 0, 0);
    // Float SUM and AVG use the sum tree. Summing leaves anew after each change keeps a double's
    // sum from drifting with repeated add and subtract.
    floatSum_.Reset(domain_ == TDomain::Float && kind_ != TKind::Min && kind_ != TKind::Max &&
                            kind_ != TKind::Count
                        ? rows
                        : 0);
    extreme_.Reset(kind_ == TKind::Min || kind_ == TKind::Max ? rows : 0);
  }

  void Change(TRowId row, bool shown) {
    // COUNT(*) keeps no per-row state.
    if (countAll_)
      return;
    // Row ids above the count given to Reset enlarge the per-row vectors on demand.
    if (row >= present_.size()) {
      present_.resize(row + 1, false);
      if (domain_ == TDomain::Exact && NeedsValues())
        exact_.resize(row + 1, 0);
    }
    // A row already counted is taken out first, so a changed row is re-added with its new value
    // and a hidden one is only removed.
    if (present_[row])
      Remove(row);
    if (!shown)
      return;
    std::optional<Int128> exact;
    std::optional<long double> number;
    // A Null argument leaves the row not present, so it counts toward no aggregate.
    if (!Read(row, exact, number))
      return;
    present_[row] = true;
    ++count_;
    if (kind_ == TKind::Count)
      return;
    if (domain_ == TDomain::Exact) {
      if (NeedsValues()) {
        exactSum_ += *exact;
        exact_[row] = *exact;
      } else {
        // An exact MIN or MAX sits in the tree as a long double of its scaled integer. Value casts
        // it back before scaling.
        extreme_.Set(row, static_cast<long double>(*exact));
      }
    } else if (kind_ == TKind::Min || kind_ == TKind::Max) {
      extreme_.Set(row, *number);
    } else {
      floatSum_.Set(row, *number);
    }
  }

  Variant Value(std::size_t shownRows) const {
    if (countAll_)
      return Variant(static_cast<long long>(shownRows));
    if (kind_ == TKind::Count)
      return Variant(static_cast<long long>(count_));
    // With no non-Null rows, SUM, MIN, MAX and AVG are Null while COUNT is 0.
    if (count_ == 0)
      return Variant::Null();
    switch (kind_) {
    case TKind::Sum:
      if (domain_ == TDomain::Exact)
        return Exact(exactSum_);
      return Variant(static_cast<double>(floatSum_.Root()));
    case TKind::Avg: {
      // An exact sum is unscaled before dividing. A sum of 1234 at scale 2 over 4 rows gives 12.34
      // / 4 = 3.085.
      const long double sum =
          domain_ == TDomain::Exact ? ToLongDouble(exactSum_, scale_) : floatSum_.Root();
      return Variant(static_cast<double>(sum / static_cast<long double>(count_)));
    }
    default: {
      const long double extreme = extreme_.Root();
      if (domain_ == TDomain::Exact)
        return Exact(static_cast<Int128>(extreme));
      return Variant(static_cast<double>(extreme));
    }
    }
  }

 private:
  bool NeedsValues() const { return kind_ == TKind::Sum || kind_ == TKind::Avg; }

  // Resets the row's leaf to the tree's neutral value. For a float sum this is 0, so the leaf
  // drops out of the root.
  void Remove(TRowId row) {
    present_[row] = false;
    --count_;
    if (kind_ == TKind::Count)
      return;
    if (domain_ == TDomain::Exact && NeedsValues())
      exactSum_ -= exact_[row];
    if (kind_ == TKind::Min)
      extreme_.Set(row, std::numeric_limits<long double>::infinity());
    else if (kind_ == TKind::Max)
      extreme_.Set(row, -std::numeric_limits<long double>::infinity());
    else if (domain_ == TDomain::Float)
      floatSum_.Set(row, 0);
  }

  // The row's argument; false for Null.
  bool Read(TRowId row, std::optional<Int128>& exact, std::optional<long double>& number) const {
    // Returns false when the stored value is absent (Null). Otherwise it fills `exact` for the
    // Exact domain and `number` for the Float domain.
    const TRecordStore& records = dataSet_.Records();
    if (field_) {
      TFieldData data;
      if (!records.Get(row, field_->FieldNo() - 1, data))
        return false;
      switch (StorageOf(field_->DataType())) {
      case TStorage::Int:
        exact = data.Int;
        return true;
      case TStorage::Float:
        number = data.Float;
        return true;
      default:
        if (domain_ == TDomain::Exact) {
          Int128 value;
          if (!ScaledDecimal(data.Text, scale_, value))
            throw EDatabaseError("Suma pola "_a + field_->FieldName() + " przekracza 38 cyfr."_a);
          exact = value;
          return true;
        }
        number = PointTextToFloat(data.Text);
        return true;
      }
    }
    const Variant value = expression_->Evaluate([&](std::string_view name) {
      const auto& names = expression_->FieldNames();
      // The constructor pushed fields_ in FieldNames' order, so a name's index in FieldNames is
      // its field's index.
      const TField* field = fields_[static_cast<std::size_t>(
          std::find(names.begin(), names.end(), name) - names.begin())];
      TFieldData data;
      // A field without a stored column reads as Null here.
      if (field->FieldNo() <= 0 || !records.Get(row, field->FieldNo() - 1, data))
        return std::optional<Variant>(Variant::Null());
      return std::optional<Variant>(field->ValueFromData(data));
    });
    // Null and Empty results are skipped like Null stored values. Any other result is read as a
    // long double.
    if (value.IsNull() || value.IsEmpty())
      return false;
    number = value.AsExtended();
    return true;
  }

  // Exact results at scale 4 that fit 64 bits become Currency from the raw scaled value, so 12345
  // is 1.2345. At scale 0 they become integers. Anything else, including every FMTBcd scale but 0
  // and 4, falls back to a double.
  Variant Exact(Int128 value) const {
    if (scale_ == 4 && value >= std::numeric_limits<std::int64_t>::min() &&
        value <= std::numeric_limits<std::int64_t>::max())
      return Variant(Currency::FromRaw(static_cast<std::int64_t>(value)));
    if (scale_ == 0 && value >= std::numeric_limits<std::int64_t>::min() &&
        value <= std::numeric_limits<std::int64_t>::max())
      return Variant(static_cast<long long>(value));
    return Variant(static_cast<double>(ToLongDouble(value, scale_)));
  }

  static long double Add(long double a, long double b) { return a + b; }
  static long double Min(long double a, long double b) { return std::min(a, b); }
  static long double Max(long double a, long double b) { return std::max(a, b); }

  TKind kind_;
  const TDataSet& dataSet_;
  bool countAll_ = false;
  std::unique_ptr<TExpression> expression_;
  std::vector<const TField*> fields_;
  const TField* field_ = nullptr;
  TDomain domain_ = TDomain::Float;
  int scale_ = 0;
  std::int64_t count_ = 0;
  Int128 exactSum_ = 0;
  std::vector<bool> present_;
  std::vector<Int128> exact_;
  TRowTree<long double> floatSum_{0, &TCall::Add};
  // This initializer reads kind_, which is declared first and so is already set.
  TRowTree<long double> extreme_{kind_ == TKind::Min
                                     ? std::numeric_limits<long double>::infinity()
                                     : -std::numeric_limits<long double>::infinity(),
                                 kind_ == TKind::Min ? &TCall::Min : &TCall::Max};
};

// An aggregate field's expression: its calls replaced by bracketed names of the same length, so
// the arithmetic around them is an ordinary expression with the original positions.
struct TAggregates::TFieldAggregate {
  const TAggregateField* field;
  std::unique_ptr<TExpression> outer;
  // Index n answers the placeholder "[#n]".
  std::vector<TCall*> calls; // by the placeholder's number
};

TAggregates::TAggregates(const TDataSet& dataSet) : dataSet_(dataSet) {
  for (const TField* base : dataSet.AggregateFields()) {
    const auto* field = dynamic_cast<const TAggregateField*>(base);
    // Fields that are not TAggregateField, inactive ones and blank expressions get no aggregate,
    // and Value returns Null for them.
    if (!field || !field->Active() || Trim(field->Expression()).empty())
      continue;
    const std::string_view text = field->Expression();
    auto aggregate = std::make_unique<TFieldAggregate>();
    aggregate->field = field;
    // Edited in place with replacements of equal length, so outer keeps text's positions for error
    // messages.
    AnsiString outer(text);
    for (std::size_t at = 0; at < text.size();) {
      const char c = text[at];
      // Function names inside quoted text or bracketed names are never matched.
      if (c == '\'' || c == '"' || c == '[') {
        at = SkipQuoted(text, at);
        continue;
      }
      // A word is a run of letters, digits, '_' or bytes 0x80 and above.
      const auto word = [&] {
        std::size_t end = at;
        while (end < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' ||
                static_cast<unsigned char>(text[end]) >= 0x80))
          ++end;
        return end;
      };
      const std::size_t end = word();
      if (end == at) {
        ++at;
        continue;
      }
      const auto function =
          std::find_if(std::begin(kFunctions), std::end(kFunctions), [&](const TFunction& f) {
            return SameTextAscii(text.substr(at, end - at), f.name);
          });
      std::size_t open = end;
      // Bytes up to 32 may stand between the name and "(". A word without "(" after it is left as
      // it is.
      while (open < text.size() && static_cast<unsigned char>(text[open]) <= 32)
        ++open;
      if (function == std::end(kFunctions) || open == text.size() || text[open] != '(') {
        at = end;
        continue;
      }
      std::size_t close = open + 1;
      // Counts nesting, skipping quoted parts whole. The -1 offsets the loop's ++close, so the
      // scan resumes just past the quoted part.
      for (int depth = 1; depth > 0; ++close) {
        if (close == text.size())
          Malformed(text, open, "brak \")\" do tego \"(\""_a);
        if (text[close] == '\'' || text[close] == '"' || text[close] == '[') {
          close = SkipQuoted(text, close) - 1;
          continue;
        }
        depth += text[close] == '(' ? 1 : text[close] == ')' ? -1 : 0;
      }
      // close is past the matching ")"
      if (Trim(text.substr(open + 1, close - open - 2)).empty())
        Malformed(text, open + 1, "oczekiwano argumentu"_a);
      AnsiString padded(text.size(), ' ');
      padded.replace(open + 1, close - open - 2, text.substr(open + 1, close - open - 2));
      calls_.push_back(std::make_unique<TCall>(function->kind, dataSet, text, padded));
      const AnsiString name = "[#" + std::to_string(aggregate->calls.size()) + "]";
      // The placeholder must fit in the call's span. "SUM(X)" has 6 characters, so "[#0]" fits
      // with 2 spaces of padding and "[#100]" fits exactly, but "[#1000]" does not.
      if (name.size() > close - at)
        Malformed(text, at, "za długie wyrażenie"_a);
      outer.replace(at, close - at, name + AnsiString(close - at - name.size(), ' '));
      aggregate->calls.push_back(calls_.back().get());
      // Scanning resumes after the call, so nothing inside its argument is treated as a separate
      // call.
      at = close;
    }
    aggregate->outer = std::make_unique<TExpression>(outer);
    // Outside the calls only placeholders, named "#n", may appear.
    for (const AnsiString& name : aggregate->outer->FieldNames())
      if (!name.starts_with("#"))
        throw EDatabaseError("Wyrażenie \""_a + AnsiString(text) +
                             "\" odwołuje się do pola poza funkcją: "_a + name + ".");
    fields_.push_back(std::move(aggregate));
  }
}

TAggregates::~TAggregates() = default;

void TAggregates::Rebuild() {
  // Per-row state is indexed by row id, so it is sized by the largest row id plus one, not by the
  // row count.
  const std::size_t rows =
      dataSet_.Records().Rows().empty()
          ? 0
          : *std::max_element(dataSet_.Records().Rows().begin(), dataSet_.Records().Rows().end()) +
                1;
  for (const auto& call : calls_) {
    call->Reset(rows);
    for (const TRowId row : dataSet_.CursorRows())
      call->Change(row, true);
  }
}

void TAggregates::RowChanged(TRowId row, bool shown) {
  for (const auto& call : calls_)
    call->Change(row, shown);
}

Variant TAggregates::Value(const TAggregateField& field) const {
  for (const auto& aggregate : fields_) {
    if (aggregate->field != &field)
      continue;
    const std::size_t shown = dataSet_.CursorRows().size();
    return aggregate->outer->Evaluate([&](std::string_view name) -> std::optional<Variant> {
      // A placeholder name "#3" selects call 3 of this field.
      const int index = std::stoi(std::string(name.substr(1)));
      return aggregate->calls[static_cast<std::size_t>(index)]->Value(shown);
    });
  }
  return Variant::Null();
}
