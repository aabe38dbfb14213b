/*
 * Tests data-aware controls bound through a data source to a client data set. A label shows one
 * field of the current record. A grid's model lists every row, marks the cursor row, follows
 * edits, posts and closes, and shows each field's display text. The grid also draws a placeholder
 * when there are no rows and shares its width among its columns. Key handling and the code-page
 * check of plain edits, and change notices of a data edit, are tested too. SetUp only defines
 * fields, so each test starts with the data set closed, and Fill opens it with three people, the
 * cursor on the first.
 */
#include "platform/ui/DbControls.h"

#include "platform/db/ClientDataSet.h"
#include "platform/db/FieldTypes.h"
#include "platform/ui/Forms.h"
#include "platform/ui/UiTestSupport.h"

#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Person {
  // Source text in UTF-8; Fill converts it with Utf8ToAnsi before it goes into the field, so the
  // widgets must give back the same letters.
  const char* name; // UTF-8
  const char* number;
};

// Two of the three names begin with non-ASCII letters, which the grid and label checks compare
// after the round trip.
const Person kPeople[] = {
    {"Żółć Łukasz", "0001"}, {"Adamski Jan", "0002"}, {"Łęcki Ścibor", "0003"}};

// The people view: a client data set made with CreateDataSet and filled through its fields.
class DbControlsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { TestApplication(); }

  void SetUp() override {
    // Only definitions; nothing is opened here, which lets tests check the closed state first.
    people->FieldDefs().Add("NazwiskoImiona", ftString, 150);
    people->FieldDefs().Add("NrEwidencyjny", ftString, 10);
    people->FieldDefs().Add("Msg", ftMemo);
    source->SetDataSet(people);
  }

  // CreateDataSet opens an empty set with the defined fields; each person is appended, given three
  // values and posted, and First puts the cursor back on row 0.
  void Fill() {
    people->CreateDataSet();
    for (const Person& p : kPeople) {
      people->Append();
      people->FieldByName("NazwiskoImiona").SetAsString(Utf8ToAnsi(p.name));
      people->FieldByName("NrEwidencyjny").SetAsString(p.number);
      people->FieldByName("Msg").SetAsString("Osoba "_a + p.number);
      people->Post();
    }
    people->First();
  }

  // Design widths 233 and 97 in a 332-pixel grid; the owner frees the grid when the test ends.
  TDBGrid* PeopleGrid() {
    auto* grid = new TDBGrid(&owner);
    grid->AddColumn("NazwiskoImiona", "Osoba", 233);
    grid->AddColumn("NrEwidencyjny", "Nr ewid.", 97);
    grid->SetBounds(0, 0, 332, 289);
    grid->SetDataSource(source);
    return grid;
  }

  static QString LabelText(const TDBLabel* label) {
    return static_cast<const QLabel*>(label->Widget())->text();
  }

  static QTableView& View(const TDBGrid* grid) { return *static_cast<QTableView*>(grid->Widget()); }

  static std::vector<QString> Column(const TDBGrid* grid, int column) {
    std::vector<QString> cells;
    const QAbstractItemModel* model = View(grid).model();
    for (int row = 0; row < model->rowCount(); ++row)
      cells.push_back(model->index(row, column).data().toString());
    return cells;
  }

  // Gives the row index when exactly one row is selected, otherwise -1, so a check sees a single
  // marked row.
  static int MarkedRow(const TDBGrid* grid) {
    const auto rows = View(grid).selectionModel()->selectedRows();
    return rows.size() == 1 ? rows[0].row() : -1;
  }

  TComponent owner{nullptr};
  TClientDataSet* people = new TClientDataSet(&owner);
  TDataSource* source = new TDataSource(&owner);
};

TEST_F(DbControlsTest, LabelFollowsOpenScrollEditAndClose) {
  auto* label = new TDBLabel(&owner);
  label->SetDataSource(source);
  label->SetDataField("NazwiskoImiona");
  // A closed data set gives the label empty text, not an error.
  EXPECT_EQ(LabelText(label), "") << "closed";

  Fill();
  EXPECT_EQ(LabelText(label), QString::fromUtf8("Żółć Łukasz"));
  people->Next();
  EXPECT_EQ(LabelText(label), "Adamski Jan");
  // While in edit state the label already shows the unposted value, and Cancel brings back the
  // stored one.
  people->Edit();
  people->FieldByName("NazwiskoImiona").SetAsString("Adamska Ewa");
  EXPECT_EQ(LabelText(label), "Adamska Ewa");
  people->Cancel();
  EXPECT_EQ(LabelText(label), "Adamski Jan");
  people->Close();
  EXPECT_EQ(LabelText(label), "");
}

// Msg is a memo field; the label shows its text, here the value Fill wrote for the third person.
TEST_F(DbControlsTest, LabelShowsTheTextOfATextBlob) {
  auto* label = new TDBLabel(&owner);
  label->SetDataSource(source);
  label->SetDataField("Msg");
  Fill();
  people->Last();
  EXPECT_EQ(LabelText(label), "Osoba 0003");
}

TEST_F(DbControlsTest, GridListsTheRowsAndFollowsScrollEditAndClose) {
  TDBGrid* grid = PeopleGrid();
  QAbstractItemModel* model = View(grid).model();
  EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Osoba");
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Nr ewid.");
  EXPECT_EQ(model->rowCount(), 0) << "closed";

  Fill();
  EXPECT_EQ(Column(grid, 0), (std::vector<QString>{QString::fromUtf8("Żółć Łukasz"), "Adamski Jan",
                                                   QString::fromUtf8("Łęcki Ścibor")}));
  EXPECT_EQ(Column(grid, 1), (std::vector<QString>{"0001", "0002", "0003"}));
  // The selection follows the cursor: row 0 after Fill's First, row 2 after Last.
  EXPECT_EQ(MarkedRow(grid), 0);
  people->Last();
  EXPECT_EQ(MarkedRow(grid), 2);

  people->Edit();
  people->FieldByName("NrEwidencyjny").SetAsString("0033");
  // The model shows the unposted value of the record being edited, before Post.
  EXPECT_EQ(Column(grid, 1)[2], "0033") << "the record being edited";
  people->Post();
  EXPECT_EQ(Column(grid, 1), (std::vector<QString>{"0001", "0002", "0033"}));
  EXPECT_EQ(MarkedRow(grid), 2);

  people->Close();
  EXPECT_EQ(model->rowCount(), 0);
}

// Event sink: counts AfterScroll calls, Hours appends " h" to a field's stored text, and Refuse
// throws from a get-text handler.
class TScrollCounter : public TObject {
 public:
  int scrolls = 0;
  void Scrolled(TDataSet*) { ++scrolls; }
  void Hours(TField* field, AnsiString& text, bool) { text = field->AsString() + " h"; }
  void Refuse(TField*, AnsiString&, bool) { throw EDatabaseError("Odmowa."_a); }
};

TEST_F(DbControlsTest, GridCellsAreTheFieldsDisplayTextsAndTheCursorStays) {
  people->FieldDefs().Add("Stawka", ftFloat);
  people->FieldDefs().Add("Czas", ftFloat);
  Fill();
  // Closing and creating again gives an empty set with all five fields, on which the format and
  // handler are set before any row goes in.
  people->Close();
  people->CreateDataSet(); // default fields again, now to be dressed
  TScrollCounter counter;
  auto& rate = static_cast<TFloatField&>(people->FieldByName("Stawka"));
  // The expected cells use a decimal comma: 2.5 shows as "2,50 zł" and 10 as "10,00 zł".
  rate.SetDisplayFormat("0.00 zł"_a);
  people->FieldByName("Czas").OnGetText = TFieldGetTextEvent(&counter, &TScrollCounter::Hours);
  for (double value : {2.5, 10.0}) {
    people->Append();
    people->FieldByName("Stawka").SetAsFloat(value);
    // Czas holds twice the rate, so Hours yields "5 h" and "20 h".
    people->FieldByName("Czas").SetAsFloat(value * 2);
    people->Post();
  }
  people->First();
  // Hooked only now, so the moves above are not counted; reading every grid row must leave the
  // count at 0 and the cursor on record 1.
  people->AfterScroll = TDataSetNotifyEvent(&counter, &TScrollCounter::Scrolled);
  auto* grid = new TDBGrid(&owner);
  grid->AddColumn("Stawka", "Stawka", 100);
  grid->AddColumn("Czas", "Czas", 100);
  grid->SetDataSource(source);
  EXPECT_EQ(Column(grid, 0),
            (std::vector<QString>{QString::fromUtf8("2,50 zł"), QString::fromUtf8("10,00 zł")}));
  EXPECT_EQ(Column(grid, 1), (std::vector<QString>{"5 h", "20 h"}));
  EXPECT_EQ(people->RecNo(), 1);
  EXPECT_EQ(counter.scrolls, 0);
  people->Edit();
  rate.SetAsFloat(3);
  EXPECT_EQ(Column(grid, 0)[0], QString::fromUtf8("3,00 zł")) << "the record being edited";
  // TextAt reads the given cursor row without moving to it, so row 1 still gives "10,00 zł" while
  // record 1 is edited to 3.
  EXPECT_EQ(rate.TextAt(people->CursorRows()[1], true), "10,00 zł"_a);
  EXPECT_EQ(rate.DisplayText(), "3,00 zł"_a);
  TField& hours = people->FieldByName("Czas");
  hours.OnGetText = TFieldGetTextEvent(&counter, &TScrollCounter::Refuse);
  // The throw happens while another row is being read; the next check shows that reads return to
  // the cursor's edited record afterwards.
  EXPECT_THROW(hours.TextAt(people->CursorRows()[1], true), EDatabaseError);
  EXPECT_EQ(rate.DisplayText(), "3,00 zł"_a) << "after an error, reads are at the cursor again";
}

TEST_F(DbControlsTest, GridDrawsThePlaceholderOnlyWithoutRows) {
  TDBGrid* grid = PeopleGrid();
  // Compares a grab with the placeholder text set against one with it cleared; different images
  // mean it was drawn. The text is put back so each call starts alike.
  const auto drawsPlaceholder = [grid] {
    const QImage with = grid->Widget()->grab().toImage();
    const AnsiString text = grid->PlaceholderText();
    grid->SetPlaceholderText("");
    const QImage without = grid->Widget()->grab().toImage();
    grid->SetPlaceholderText(text);
    return with != without;
  };
  EXPECT_EQ(grid->PlaceholderText(), "<Brak danych>");
  EXPECT_TRUE(drawsPlaceholder()) << "closed";
  people->CreateDataSet();
  EXPECT_TRUE(drawsPlaceholder()) << "open without rows";
  people->Close();
  Fill();
  EXPECT_FALSE(drawsPlaceholder()) << "with rows";
}

TEST_F(DbControlsTest, GridColumnsShareTheWidthInTheirDesignProportions) {
  TDBGrid* grid = PeopleGrid();
  // The design width, twice it, and a narrower one.
  for (const int width : {332, 664, 200}) {
    grid->SetBounds(0, 0, width, 289);
    const QTableView& view = View(grid);
    const int first = view.columnWidth(0), second = view.columnWidth(1);
    EXPECT_EQ(first + second, view.viewport()->width()) << width;
    // The tolerance of 233 lets the second column be one pixel off the exact 233:97 split; a
    // 330-pixel viewport, for example, would split into 233 and 97 exactly.
    EXPECT_NEAR(first * 97.0, second * 233.0, 233.0) << width;
  }
}

TEST_F(DbControlsTest, ControlsAreFoundByNameInsideTheirParent) {
  auto* form = new TForm(&owner);
  auto* label = new TDBLabel(form);
  label->SetName("cxTitle");
  label->SetParent(form);
  // Naming the control names its widget too, so Qt's findChild and the form's FindComponent both
  // reach it.
  EXPECT_EQ(form->Widget()->findChild<QLabel*>("cxTitle"), label->Widget());
  EXPECT_EQ(form->FindComponent("cxTitle"), label);
}

// ---- edits ----

class TKeyProbe : public TObject {
 public:
  std::vector<char> keys;
  char replacement = 0;
  bool replace = false;
  // Every key is recorded before any replacement; a replacement of 0 discards the key, as the
  // second row expects.
  void OnKeyPress(TObject*, char& key) {
    keys.push_back(key);
    if (replace)
      key = replacement;
  }
};

TEST_F(DbControlsTest, EditKeyPressSeesEachKeyAndMayDiscardOrReplaceIt) {
  struct Row {
    bool replace;
    char replacement;
    const char* text;
  } const rows[] = {{false, 0, "ab"}, {true, 0, ""}, {true, 'x', "xxx"}};
  for (const Row& row : rows) {
    // A new edit and probe for each row, so neither keys nor text carry over.
    TEdit edit(nullptr);
    TKeyProbe probe;
    probe.replace = row.replace;
    probe.replacement = row.replacement;
    edit.OnKeyPress = TKeyPressEvent(&probe, &TKeyProbe::OnKeyPress);
    QTest::keyClicks(edit.Widget(), "ab");
    QTest::keyClick(edit.Widget(), Qt::Key_Return);
    EXPECT_EQ(edit.Text(), row.text);
    // The handler sees the keys as typed, whatever it turns them into.
    EXPECT_EQ(probe.keys, (std::vector<char>{'a', 'b', '\r'})) << "Enter comes as #13";
  }
}

TEST_F(DbControlsTest, EditRefusesACharacterOutsideWindows1250AndSaysWhy) {
  ErrorRecorder errors;
  TEdit edit(nullptr);
  QTest::sendKeyEvent(QTest::KeyAction::Click, edit.Widget(), Qt::Key_unknown,
                      QString::fromUtf8("ż"), Qt::NoModifier);
  // ż is in Windows-1250, so it is taken without a message.
  EXPECT_EQ(edit.Text(), "ż"_a);
  EXPECT_TRUE(errors.messages.empty());

  QTest::sendKeyEvent(QTest::KeyAction::Click, edit.Widget(), Qt::Key_unknown,
                      QString::fromUtf8("€"), Qt::NoModifier);
  QTest::sendKeyEvent(QTest::KeyAction::Click, edit.Widget(), Qt::Key_unknown,
                      QString::fromUtf8("ж"), Qt::NoModifier);
  // € is in the code page and is kept; ж is not, so it is dropped with one message naming
  // Windows-1250.
  EXPECT_EQ(edit.Text(), "ż€"_a);
  ASSERT_EQ(errors.messages.size(), 1u);
  EXPECT_NE(errors.messages[0].find("Windows-1250"), AnsiString::npos) << errors.messages[0];

  // → lies outside the code page, so the whole insertion is refused, a and b included, with a
  // second message.
  static_cast<QLineEdit*>(edit.Widget())->insert(QString::fromUtf8("a→b")); // a paste
  EXPECT_EQ(edit.Text(), "ż€"_a);
  EXPECT_EQ(errors.messages.size(), 2u);
}

class TChangeProbe : public TObject {
 public:
  int changes = 0;
  void Changed(TObject*) { ++changes; }
};

TEST_F(DbControlsTest, DataEditTellsAboutTheUsersChanges) {
  TDBEdit edit(nullptr);
  edit.SetDataSource(source);
  TChangeProbe probe;
  edit.OnEditValueChanged = TNotifyEvent(&probe, &TChangeProbe::Changed);
  // Text set by code is not counted; each of the two typed characters is.
  edit.SetText("start");
  QTest::keyClicks(edit.Widget(), "12");
  EXPECT_EQ(probe.changes, 2);
  EXPECT_EQ(edit.Text(), "start12");
}

} // namespace
