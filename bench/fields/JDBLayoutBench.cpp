/*
 * Saves and applies the layout of a data set with 200 fields, and alongside produces and parses
 * the same text from a vector of Column structs. Written turns each column into one line of the
 * form name=name|index|label|format|width|readOnly|visible|alignment|tag. Both the applied layouts
 * and the baseline Split consume those lines. Alternating a forward and a reversed layout makes
 * every application change each column.
 */
#include "fields/JDBExtraLayout.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/FieldTypes.h"

#include <benchmark/benchmark.h>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The layout of a 200-column data set saved and applied, beside writing and splitting the same
// nine-word lines from a plain array of structs.
namespace {

constexpr int kColumns = 200;

struct Column {
  std::string name;
  int index;
  std::string label, format;
  int width, readOnly, visible, alignment, tag;
};

// Every third column a float with the default numeric format, every third a text, the rest
// integers; Polish labels. Reversed, the same columns in the opposite order with other labels.
std::vector<Column> Columns(bool reversed) {
  std::vector<Column> columns;
  for (int i = 0; i < kColumns; ++i) {
    // The values for position i come from at. For at 14 that gives format "0", width 24, readOnly
    // 1, visible 1, alignment 2 and tag 14. In the reversed list, index 0 holds KOLUMNA_199, and
    // since at never equals i, no column keeps its place.
    const int at = reversed ? kColumns - 1 - i : i;
    columns.push_back({"KOLUMNA_" + std::to_string(at), i,
                       (reversed ? "Żółta ilość "_a : "Ilość w magazynie "_a) + std::to_string(at),
                       at % 3 == 0 ? "###,##0.00;-###,##0.00;\"\"" : (at % 3 == 1 ? "" : "0"),
                       10 + at % 20, at % 7 == 0, at % 5 != 0, at % 3, at});
  }
  return columns;
}

// Field types follow index % 3, as in Columns(false); the data set owns each field and is not
// opened here.
std::unique_ptr<TClientDataSet> MakeDataSet() {
  auto data = std::make_unique<TClientDataSet>(nullptr);
  for (const Column& column : Columns(false)) {
    TField* field;
    if (column.index % 3 == 0)
      field = new TFloatField(data.get());
    else if (column.index % 3 == 1)
      field = new TStringField(data.get());
    else
      field = new TIntegerField(data.get());
    field->SetFieldName(column.name);
    field->SetDataSet(data.get());
  }
  return data;
}

std::string Written(const std::vector<Column>& columns) {
  std::string text;
  char line[512];
  for (const Column& c : columns) {
    // An empty label or format becomes "_" so no word is blank. Column 1 writes
    // KOLUMNA_1=KOLUMNA_1|1|Ilość w magazynie 1|_|11|0|1|1|1 followed by CRLF.
    const int length = std::snprintf(
        line, sizeof line, "%s=%s|%d|%s|%s|%d|%d|%d|%d|%d\r\n", c.name.c_str(), c.name.c_str(),
        c.index, c.label.empty() ? "_" : c.label.c_str(), c.format.empty() ? "_" : c.format.c_str(),
        c.width, c.readOnly, c.visible, c.alignment, c.tag);
    text.append(line, static_cast<std::size_t>(length));
  }
  return text;
}

void SaveLayout(benchmark::State& state) {
  const auto data = MakeDataSet();
  ::ApplyLayout(AnsiToWide(Written(Columns(false))), data.get());
  for (auto _ : state)
    benchmark::DoNotOptimize(::SaveLayout(data.get()));
  state.SetItemsProcessed(state.iterations() * kColumns);
}

void SaveLayout_Baseline(benchmark::State& state) {
  const std::vector<Column> columns = Columns(false);
  for (auto _ : state)
    benchmark::DoNotOptimize(Written(columns));
  state.SetItemsProcessed(state.iterations() * kColumns);
}

// Two layouts in turn, so every application relabels and moves every column.
void ApplyLayout(benchmark::State& state) {
  const auto data = MakeDataSet();
  const WideString layouts[] = {AnsiToWide(Written(Columns(false))),
                                AnsiToWide(Written(Columns(true)))};
  int turn = 0;
  for (auto _ : state)
    ::ApplyLayout(layouts[turn++ & 1], data.get());
  state.SetItemsProcessed(state.iterations() * kColumns);
}

// from_chars leaves value untouched on failure, so text that is not a number reads as 0.
int Number(std::string_view word) {
  int value = 0;
  std::from_chars(word.data(), word.data() + word.size(), value);
  return value;
}

// Splits each line into its name and nine words and stores them into the column of that name.
void Split(std::string_view text, std::vector<Column>& columns) {
  std::size_t row = 0;
  // Lines are taken in order and stored by position, up to the number of columns. The name word is
  // the text after '=', which is the repeated name.
  for (std::size_t start = 0; start < text.size() && row < columns.size(); ++row) {
    const std::size_t end = text.find("\r\n", start);
    const std::string_view line = text.substr(start, end - start);
    start = end + 2;
    std::string_view words[9];
    std::size_t count = 0;
    std::string_view value = line.substr(line.find('=') + 1);
    // Allowing at == size lets a line that ends in '|' give an empty last word, and min() cuts the
    // final word at the end of the value. A "_" word is stored as written.
    for (std::size_t at = 0; at <= value.size() && count < 9;) {
      const std::size_t bar = std::min(value.find('|', at), value.size());
      words[count++] = value.substr(at, bar - at);
      at = bar + 1;
    }
    Column& c = columns[row];
    c.name = words[0];
    c.index = Number(words[1]);
    c.label = words[2];
    c.format = words[3];
    c.width = Number(words[4]);
    c.readOnly = Number(words[5]);
    c.visible = Number(words[6]);
    c.alignment = Number(words[7]);
    c.tag = Number(words[8]);
  }
}

void ApplyLayout_Baseline(benchmark::State& state) {
  std::vector<Column> columns = Columns(false);
  const std::string layouts[] = {Written(Columns(false)), Written(Columns(true))};
  int turn = 0;
  for (auto _ : state) {
    Split(layouts[turn++ & 1], columns);
    benchmark::DoNotOptimize(columns.data());
  }
  state.SetItemsProcessed(state.iterations() * kColumns);
}

} // namespace

BENCHMARK(SaveLayout);
BENCHMARK(SaveLayout_Baseline);
BENCHMARK(ApplyLayout);
BENCHMARK(ApplyLayout_Baseline);
