/*
 * Shows DOUBLE columns of the test database through TJSQLClientDataSet fields that are set up from
 * its field definitions collection, and through a TDBGrid bound with a TDataSource. The fixture
 * recreates the pomiary table, gives czas time mode, gives praca the duration format of the
 * numeric calculator and gives dlugosc the metre format. Column reads the text that the grid's Qt
 * model holds for one column. The test checks the grid's text and the fields' own text after the
 * view opens, and the values stored after text is typed into each field.
 */
#include "dataset/JDBClient.h"
#include "fields/JDB2.h"
#include "platform/db/DataSource.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/UiTestSupport.h"
#include "support/DatabaseFixture.h"

#include <QAbstractItemModel>
#include <QTableView>
#include <gtest/gtest.h>

// DOUBLE columns of the test database shown as durations and lengths, in their fields and in a
// grid: time mode, a duration of the calculator and metres.
namespace {

class FieldModelGridTest : public DatabaseTest {
 protected:
  // The test application is created once for the whole suite, before any grid widget is built.
  static void SetUpTestSuite() { TestApplication(); }

  void SetUp() override {
    DatabaseTest::SetUp();
    Admin().ResetTestDatabase({
        "CREATE TABLE pomiary (id INT PRIMARY KEY, czas DOUBLE, praca DOUBLE, dlugosc DOUBLE)",
        "INSERT INTO pomiary VALUES (1, 2.25, 9.5, 2530), (2, NULL, 0, NULL), (3, 0.5, NULL, 7)",
    });
    auto* connection = new TSQLConnection(&form);
    SetTestConnectionParams(*connection);
    data = new TJSQLClientDataSet(&form);
    data->SetSQLConnection(connection);
    data->SetCommandText("SELECT * FROM pomiary ORDER BY id");
    // The collection items pick their field by FieldName and are set up before Open, so the fields
    // get their time, duration and metre behaviour when the view opens.
    TFieldDefsCollection& defs = *data->FieldDefsCollection();
    TFieldDefsItem* time = defs.Add();
    time->FieldName = "czas";
    time->TimeOptions()->SetActive(true);
    TFieldDefsItem* work = defs.Add();
    work->FieldName = "praca";
    work->NumericCalculator()->SetMultiplyFormat(mfDuration);
    TFieldDefsItem* length = defs.Add();
    length->FieldName = "dlugosc";
    length->NumericCalculator()->SetMultiplyFormat(mfMetr);
    source = new TDataSource(&form);
    source->SetDataSet(data);
    grid = new TDBGrid(&form);
    grid->AddColumn("czas", "Czas", 100);
    grid->AddColumn("praca", "Praca", 100);
    grid->AddColumn("dlugosc", "Długość"_a, 100);
    grid->SetDataSource(source);
  }

  std::vector<QString> Column(int column) const {
    std::vector<QString> cells;
    // Reads the display text from the QTableView's model, which shows what the grid draws rather
    // than the field values.
    const QAbstractItemModel* model = static_cast<QTableView*>(grid->Widget())->model();
    for (int row = 0; row < model->rowCount(); ++row)
      cells.push_back(model->index(row, column).data().toString());
    return cells;
  }

  TComponent form{nullptr};
  TJSQLClientDataSet* data = nullptr;
  TDataSource* source = nullptr;
  TDBGrid* grid = nullptr;
};

TEST_F(FieldModelGridTest, DurationsAndLengthsShowInTheFieldAndInTheGrid) {
  data->Open();
  ASSERT_TRUE(data->Active());
  // The czas value 2.25 shows as 2 hours and 15 minutes, and 0.5 shows as 30 minutes. A NULL shows
  // as an empty cell.
  EXPECT_EQ(Column(0), (std::vector<QString>{QString::fromUtf8("2 godz.15 min."), "",
                                             QString::fromUtf8("30 min.")}));
  // In the duration column both the 0 and the NULL show the same "(brak)" text. The value 9.5
  // shows as one day and 1,5 hours, which fits the 16 stored for "2d" further on, with a day
  // counted as 8 hours.
  EXPECT_EQ(Column(1), (std::vector<QString>{"1d 1,5 godz ", "(brak)", "(brak)"}));
  EXPECT_EQ(Column(2), (std::vector<QString>{"2 530m", "", "7m"}));
  EXPECT_EQ(data->RecNo(), 1);

  TField& length = data->FieldByName("dlugosc");
  // The grid groups thousands as "2 530m", while the field's own text has no grouping.
  EXPECT_EQ(length.Text(), "2530m");
  data->Edit();
  // Text in kilometres with a decimal comma is stored in metres, so "2,53km" becomes 2530.
  length.SetText("2,53km");
  data->FieldByName("czas").SetText("1h30");
  data->FieldByName("praca").SetText("2d");
  data->Post();
  EXPECT_DOUBLE_EQ(length.AsFloat(), 2530);
  EXPECT_DOUBLE_EQ(data->FieldByName("czas").AsFloat(), 1.5);
  EXPECT_DOUBLE_EQ(data->FieldByName("praca").AsFloat(), 16);
  // The grid's text is read after the Post, so it shows the new values of the first row.
  EXPECT_EQ(Column(0)[0], "1,5  godz.");
  EXPECT_EQ(Column(1)[0], "2d ");
}

} // namespace
