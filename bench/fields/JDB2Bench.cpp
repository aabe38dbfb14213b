#include "dataset/JDBClient.h"
#include "fields/JDB2.h"
#include "formatting/JmTimeText.h"
#include "formatting/JmTimeUtils.h"
#include "platform/db/DataSet.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

// Opening 100,000 rows through a 20-item field-definitions collection (hidden columns, grown text
// sizes, extended classes, time mode and units) beside the same open with no definitions; and the
// display text of a million time-mode float fields, read row by row as the grid reads them,
// beside FormatTimeText on the same values.
namespace {

// The character sets of typed durations, which a program's start-up builds.
const bool kStarted = (StartDurationTextCharacters(), StartDurationFormatCharacters(), true);

constexpr int kRows = 100'000;
constexpr int kTexts = 10, kDoubles = 8, kDecimals = 2, kHidden = 3;

AnsiString Numbered(const char* prefix, int i) {
  return AnsiString(prefix) + std::to_string(i);
}

// The result set a server would send: an id, texts, doubles, decimals, a time stamp, and three
// columns the definitions do not list.
const TDataPacket& Goods() {
  static const TDataPacket packet = [] {
    TDataPacket goods;
    goods.Columns.push_back({"id", ftInteger});
    for (int i = 0; i < kTexts; ++i)
      goods.Columns.push_back({Numbered("t", i), ftString, 10});
    for (int i = 0; i < kDoubles; ++i)
      goods.Columns.push_back({Numbered("d", i), ftFloat});
    for (int i = 0; i < kDecimals; ++i)
      goods.Columns.push_back({Numbered("m", i), ftFMTBcd, 2, 10});
    goods.Columns.push_back({"ts", ftTimeStamp});
    for (int i = 0; i < kHidden; ++i)
      goods.Columns.push_back({Numbered("h", i), ftString, 20});
    std::vector<TStorage> storage;
    for (const TColumnDef& column : goods.Columns)
      storage.push_back(StorageOf(column.DataType));
    goods.Records.Reset(storage);
    std::vector<TFieldValue> values(goods.Columns.size());
    for (int row = 0; row < kRows; ++row) {
      std::size_t c = 0;
      values[c++] = {false, row, 0, {}};
      for (int i = 0; i < kTexts; ++i)
        values[c++] = {false, 0, 0, "Żuraw "_a + std::to_string(row % 1000)};
      for (int i = 0; i < kDoubles; ++i)
        values[c++] = {row % 10 == 0, 0, row * 0.25 + i, {}};
      for (int i = 0; i < kDecimals; ++i)
        values[c++] = {false, 0, 0, std::to_string(row) + ".25"};
      values[c++] = {false, 63'900'000'000'000 + row * 1000LL, 0, {}};
      for (int i = 0; i < kHidden; ++i)
        values[c++] = {false, 0, 0, "ukryta"};
      goods.Records.Append(values);
    }
    return goods;
  }();
  return packet;
}

// A session that answers every query with the goods, as fresh records each time.
class TGoodsSession : public ISQLSession {
 public:
  void Connect(const TConnectParams&) override { connected_ = true; }
  void Disconnect() override { connected_ = false; }
  bool Connected() const override { return connected_; }
  std::int64_t Execute(std::string_view) override { return 0; }
  TDataPacket Query(std::string_view, bool definitionsOnly) override {
    const TDataPacket& goods = Goods();
    TDataPacket packet;
    packet.Columns = goods.Columns;
    std::vector<TStorage> storage;
    for (const TColumnDef& column : goods.Columns)
      storage.push_back(StorageOf(column.DataType));
    packet.Records.Reset(storage);
    if (!definitionsOnly)
      for (const TRowId row : goods.Records.Rows())
        packet.Records.AppendCopy(goods.Records, row);
    return packet;
  }
  AnsiString Escape(std::string_view value) override { return AnsiString(value); }
  std::unique_ptr<ISQLStatement> Prepare(std::string_view) override { return nullptr; }
  std::int64_t LastInsertId() override { return 0; }
  void StartTransaction() override {}
  void Commit() override {}
  void Rollback() override {}
  bool InTransaction() const override { return false; }

 private:
  bool connected_ = false;
};

struct TGoodsView {
  TGoodsView() {
    (void)kStarted;
    TSQLConnection::SetSessionFactory([] { return std::make_unique<TGoodsSession>(); });
    connection = new TSQLConnection(&form);
    view = new TJSQLClientDataSet(&form);
    view->SetSQLConnection(connection);
    view->SetCommandText("SELECT * FROM goods");
  }
  ~TGoodsView() { TSQLConnection::SetSessionFactory(nullptr); }

  // Twenty items: the id, every text grown to 40, six doubles (two durations, two lengths), the
  // decimals and the time stamp; the last two doubles and the hidden columns are left out.
  void Define() {
    TFieldDefsCollection& defs = *view->FieldDefsCollection();
    auto add = [&](const std::string& name) {
      TFieldDefsItem* item = defs.Add();
      item->FieldName = name;
      item->SetDisplayLabel(std::string("Kolumna ") + name);
      return item;
    };
    add("id");
    for (int i = 0; i < kTexts; ++i)
      add(Numbered("t", i))->Size = 40;
    for (int i = 0; i < 6; ++i) {
      TFieldDefsItem* item = add(Numbered("d", i));
      if (i < 2)
        item->TimeOptions()->SetActive(true);
      else if (i < 4)
        item->NumericCalculator()->SetMultiplyFormat(mfMetr);
    }
    for (int i = 0; i < kDecimals; ++i)
      add(Numbered("m", i));
    add("ts")->DisplayFormat = "d MMMMM yyyy";
  }

  TComponent form{nullptr};
  TSQLConnection* connection;
  TJSQLClientDataSet* view;
};

void Open(benchmark::State& state, bool withDefinitions) {
  TGoodsView goods;
  if (withDefinitions)
    goods.Define();
  for (auto _ : state) {
    goods.view->Open();
    if (!goods.view->Active())
      state.SkipWithError("the view did not open");
    benchmark::DoNotOptimize(goods.view->RecordCount());
    goods.view->Close();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_OpenThroughDefinitions(benchmark::State& state) {
  Open(state, true);
}
void BM_OpenThroughDefinitions_Baseline(benchmark::State& state) {
  Open(state, false);
}
BENCHMARK(BM_OpenThroughDefinitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenThroughDefinitions_Baseline)->Unit(benchmark::kMillisecond);

// ---- time-mode display text ----

constexpr int kDurations = 1'000'000;
const char* const kTimeFormat = "TH\"\"";

// Durations in hours, every tenth null, as a server would deliver them.
class TDurations : public TDataSet {
 public:
  TDurations() : TDataSet(nullptr) {}

 protected:
  void InternalInitFieldDefs() override {
    FieldDefs().Clear();
    FieldDefs().Add("Czas", ftFloat);
  }
  void LoadRecords() override {
    for (int i = 0; i < kDurations; ++i)
      MutableRecords().Append({{i % 10 == 0, 0, (i % 1000) * 0.25, {}}});
  }
};

struct TDurationView {
  TDurationView() {
    (void)kStarted;
    field = new TJFloatField(&form);
    field->SetFieldName("Czas");
    field->SetDataSet(&data);
    field->TimeOptions()->SetTimeFormat(kTimeFormat);
    field->SetTimeMode(true);
    data.Open();
  }
  ~TDurationView() { data.Close(); }

  TComponent form{nullptr};
  TDurations data;
  TJFloatField* field;
};

void BM_TimeModeDisplayText(benchmark::State& state) {
  TDurationView view;
  const TRowList& rows = view.data.CursorRows();
  for (auto _ : state)
    for (const TRowId row : rows)
      benchmark::DoNotOptimize(view.field->TextAt(row, true));
  state.SetItemsProcessed(state.iterations() * kDurations);
}

void BM_TimeModeDisplayText_Baseline(benchmark::State& state) {
  std::vector<std::pair<bool, Currency>> values;
  for (int i = 0; i < kDurations; ++i)
    values.emplace_back(i % 10 == 0, Currency::FromExtended((i % 1000) * 0.25L));
  for (auto _ : state)
    for (const auto& [isNull, value] : values)
      benchmark::DoNotOptimize(isNull ? AnsiString() : FormatTimeText(kTimeFormat, true, value));
  state.SetItemsProcessed(state.iterations() * kDurations);
}

BENCHMARK(BM_TimeModeDisplayText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TimeModeDisplayText_Baseline)->Unit(benchmark::kMillisecond);

} // namespace
