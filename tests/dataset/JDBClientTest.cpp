/*
 * Tests the SQL error log file and the recorder's client data sets without a server. TSQLErrorLog
 * is driven by a fixed clock in a temporary folder and checked against a fixture file and against
 * failed, cut short and disturbed writes. TJSQLClientDataSet runs on a fake session whose shared
 * state queues answer packets, fails the next statement with a given code when asked, and records
 * the statements it executes. Further tests cover the props container, field type compatibility,
 * conversion of native dates, update application through the internal provider,
 * CopyFieldSettingsToQuery and SummaryExpression.
 */
#include "dataset/JDBClient.h"

#include "../support/FakeSession.h"
#include "dataset/SQLErrorLog.h"
#include "fields/JDB2.h"
#include "fields/JDBExtra.h"
#include "platform/classes/Strings.h"
#include "platform/db/FieldTypes.h"
#include "platform/rtl/Clock.h"
#include "platform/rtl/Process.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so CRLF line ends stay intact. A missing file reads as an
// empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// A fresh folder under the system's temporary folder, removed afterwards.
struct TempFolder {
  // The process id in the folder name keeps concurrent test processes apart, and remove_all clears
  // anything left behind by an earlier run that had the same id.
  TempFolder() : path(fs::temp_directory_path() / ("jdbclient-" + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempFolder() { fs::remove_all(path); }
  fs::path path;
};

// Only the date, hour and minute of this clock appear in the log's file name. The seconds and
// milliseconds do not, so every log made in this minute shares one file.
const TDateTime kClock = EncodeDateTime(2026, 12, 12, 13, 7, 5, 42);

TEST(SQLErrorLog, BlockMatchesTheFixtureByteForByte) {
  TempFolder folder;
  ScopedFixedClock clock(kClock);
  TSQLErrorLog log(folder.path.string());
  EXPECT_EQ(fs::path(log.Path()), folder.path / "log" / "ErrLog_2026-12-12_13-07.sql");
  TComponent dataSet(nullptr);
  dataSet.SetName("cdsNg");
  log.LogOpenError("CALL pr_k_zad_barcode('DLG.Select.view.n', '', '', '')",
                   "Tabela 'tovan.dialogi' nie istnieje – zgłoś to kierownikowi zmiany"_a,
                   &dataSet);

  std::string expected = ReadFile(fs::path(REJESTRATOR_TEST_DATA) / "ErrLogBlock.sql");
  // Drops everything up to and including the first CRLF. The 9 passed to replace is the length of
  // "<program>", which becomes the running program's path.
  expected.erase(0, expected.find("\r\n") + 2); // the fixture's own first line says what it is
  expected.replace(expected.find("<program>"), 9, ProgramFilePath());
  EXPECT_EQ(ReadFile(log.Path()), expected);
}

TEST(SQLErrorLog, EveryBlockOfTheRunIsKeptAndAnUnnamedDataSetWritesSql) {
  TempFolder folder;
  ScopedFixedClock clock(kClock);
  TSQLErrorLog first(folder.path.string());
  // With no data set the block heads its statement with "SQL:" rather than a named data set line.
  // Two blocks of 12 lines make the 24 lines checked next.
  first.LogOpenError("SELECT 1", "pierwszy", nullptr);
  first.LogOpenError("SELECT 2", "drugi", nullptr);
  EXPECT_EQ(first.Lines().size(), 24u);
  EXPECT_EQ(first.Lines()[4], "SQL:");
  // a second run started in the same minute writes after the first run's blocks
  TSQLErrorLog second(folder.path.string());
  // The same folder and the same minute give the same path, so the second log appends to the first
  // log's file and does not replace it.
  ASSERT_EQ(second.Path(), first.Path());
  second.LogOpenError("SELECT 3", "trzeci", nullptr);
  const std::string content = ReadFile(first.Path());
  const auto pierwszy = content.find("pierwszy"), drugi = content.find("drugi"),
             trzeci = content.find("trzeci");
  EXPECT_LT(pierwszy, drugi);
  EXPECT_LT(drugi, trzeci);
  EXPECT_NE(trzeci, std::string::npos);
}

TEST(SQLErrorLog, FallsBackToTheCurrentDirectoryAndReportsAnUnwritableFile) {
  TempFolder folder;
  ScopedFixedClock clock(kClock);
  // A plain file stands where the program folder should be, so "log" cannot be created under it.
  // The log then falls back to a bare file name in the current directory.
  std::ofstream(folder.path / "plik") << "x"; // a program folder that cannot hold "log"
  TSQLErrorLog fallback((folder.path / "plik").string());
  EXPECT_EQ(fallback.Path(), "ErrLog_2026-12-12_13-07.sql");

  // A directory with the log file's name makes the save fail with EFCreateError. The block stays
  // in memory and is written by the next save after the directory is removed.
  fs::create_directories(folder.path / "log" /
                         "ErrLog_2026-12-12_13-07.sql"); // a folder in the way
  TSQLErrorLog blocked(folder.path.string());
  EXPECT_THROW(blocked.LogOpenError("SELECT 1", "pierwszy", nullptr), EFCreateError);
  fs::remove_all(folder.path / "log" / "ErrLog_2026-12-12_13-07.sql");
  blocked.LogOpenError("SELECT 2", "drugi", nullptr);
  const std::string content = ReadFile(blocked.Path());
  EXPECT_NE(content.find("pierwszy"), std::string::npos) << "the block kept in memory went out";
  EXPECT_NE(content.find("drugi"), std::string::npos);
}

// A file size limit cuts a save short in the middle of a line; the next save goes on from there.
TEST(SQLErrorLog, ASaveCutShortIsContinuedNotRepeated) {
  TempFolder folder;
  ScopedFixedClock clock(kClock);
  TSQLErrorLog log(folder.path.string());
  // With SIGXFSZ ignored, going past RLIMIT_FSIZE makes the write fail with an error and does not
  // kill the test process.
  const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN); // a refused write, not a killed process
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  rlimit low = limit;
  // A soft limit of 150 bytes stops the first 12-line block partway through one of its lines.
  low.rlim_cur = 150;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
  EXPECT_THROW(log.LogOpenError("SELECT 1", "pierwszy", nullptr), EFCreateError);
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_EQ(ReadFile(log.Path()).size(), 150u);

  // The file must now equal every kept line joined with CRLF, which shows the save went on from
  // byte 150 and did not write the first part of the block twice.
  log.LogOpenError("SELECT 2", "drugi", nullptr);
  std::string expected;
  for (const AnsiString& line : log.Lines())
    expected += line + "\r\n";
  EXPECT_EQ(ReadFile(log.Path()), expected);
}

// Whatever happens to the file during a run, after the next save it holds every block of the run,
// in order, once, after what it holds then.
TEST(SQLErrorLog, AFileRemovedEmptiedOrReplacedGetsTheWholeRunAgain) {
  // Each case changes the file between the second and third blocks. kept is the text that must
  // still come before the run's blocks once the third save is done.
  const struct {
    const char* what;
    std::string kept; // what stays in the file before this run's blocks
    std::function<void(const fs::path&)> change;
  } cases[] = {
      {"removed", "",
       [](const fs::path& file) {
         fs::remove(file);
       }},
      {"emptied", "",
       [](const fs::path& file) {
         std::ofstream(file, std::ios::trunc);
       }},
      {"replaced", "another run\r\n",
       [](const fs::path& file) {
         // Writing to a side file and renaming it over the log leaves the log's path naming a
         // different file whose content the run did not write.
         std::ofstream(file.string() + ".new", std::ios::binary) << "another run\r\n";
         fs::rename(file.string() + ".new", file);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    ScopedFixedClock clock(kClock);
    TSQLErrorLog log(folder.path.string());
    log.LogOpenError("SELECT 1", "pierwszy", nullptr);
    log.LogOpenError("SELECT 2", "drugi", nullptr);
    c.change(log.Path());
    log.LogOpenError("SELECT 3", "trzeci", nullptr);
    std::string expected = c.kept;
    for (const AnsiString& line : log.Lines())
      expected += line + "\r\n";
    EXPECT_EQ(ReadFile(log.Path()), expected);
  }
}

// The recorder's header view on a fake session.
class JDBClientTest : public testing::Test {
 protected:
  void SetUp() override {
    // The lambda captures a copy of the shared pointer, so every session the connection makes
    // works on the same TFakeSessionState that the test fills and reads.
    TSQLConnection::SetSessionFactory(
        [state = state] { return std::make_unique<TFakeSession>(state); });
    connection = new TSQLConnection(&owner);
    view = new TJSQLClientDataSet(&owner);
    view->SetName("cdsNg");
    view->SetSQLConnection(connection);
    view->SetCommandText("CALL pr_k_zad_barcode('DLG.Select.view.n', '', '', '')");
  }
  // Clears the factory so that connections made after this test do not get fake sessions.
  void TearDown() override { TSQLConnection::SetSessionFactory(nullptr); }

  // Each title becomes one row whose UserGUID is "{G}" and whose Msg cell is left default, with
  // the columns sized as the real header view declares them.
  static TDataPacket Header(std::vector<const char*> titles) {
    TDataPacket packet;
    packet.Columns = {{"UserGUID", ftString, 38}, {"Title", ftString, 150}, {"Msg", ftMemo}};
    packet.Records.Reset({TStorage::Text, TStorage::Text, TStorage::Text});
    for (const char* title : titles)
      packet.Records.Append({{false, 0, 0, "{G}"}, {false, 0, 0, title}, {}});
    return packet;
  }

  // Returns 0 while no error log exists yet, so the count can be taken before the log is made.
  std::size_t LoggedLines() const { return ErrorLog() ? ErrorLog()->Lines().size() : 0; }

  std::shared_ptr<TFakeSessionState> state = std::make_shared<TFakeSessionState>();
  TComponent owner{nullptr};
  TSQLConnection* connection = nullptr;
  TJSQLClientDataSet* view = nullptr;
};

TEST_F(JDBClientTest, InternalProviderAndQueryAreNamedWhileTheDataSetHadNoName) {
  // These internal names are fixed when the view is constructed, before SetName gives it "cdsNg".
  EXPECT_EQ(view->InternalProvider().Name(), "Provider1");
  EXPECT_EQ(view->SourceQuery().Name(), "DataSet1");
  EXPECT_EQ(view->Options(), (TProviderOptions{poAllowCommandText, poRetainServerOrder}));
  EXPECT_EQ(view->SQLConnection(), connection);
}

TEST_F(JDBClientTest, FailedOpensAreLoggedAndLeaveTheDataSetClosed) {
  ASSERT_NE(ErrorLog(), nullptr) << "the start-up made the error log";
  const std::size_t before = LoggedLines();
  // Makes the next statement fail with this code. The fake's message, "fake failure 1064", is what
  // ends up on the tenth line of the logged block.
  state->failNext = 1064;
  EXPECT_NO_THROW(view->Open());
  EXPECT_FALSE(view->Active());
  ASSERT_EQ(LoggedLines(), before + 12);
  EXPECT_EQ(ErrorLog()->Lines()[before + 4], "SQL dataset = \"cdsNg\":");
  // The sixth line of the block is the view's command text, exactly as it was sent.
  EXPECT_EQ(ErrorLog()->Lines()[before + 5], view->CommandText());
  EXPECT_EQ(ErrorLog()->Lines()[before + 9], "fake failure 1064");

  state->answers.push_back(Header({"Rama"}));
  view->Open(); // nothing was left half-open
  EXPECT_TRUE(view->Active());
  EXPECT_EQ(view->FieldByName("Title").AsString(), "Rama");
}

// A persistent field of the view is copied onto the internal query as a field of the same class
// and field name, named after the query plus the field, as in "DataSet1Title". The view then gets
// only the columns that were copied.
TEST_F(JDBClientTest, PersistentFieldsAreMirroredOntoTheQueryAndMustFindTheirColumns) {
  auto* title = new TStringField(&owner);
  title->SetFieldName("Title");
  title->SetSize(150);
  title->SetDataSet(view);
  state->answers.push_back(Header({"Rama"}));
  view->Open();
  ASSERT_EQ(view->SourceQuery().Fields().Count(), 1);
  const TField& mirrored = *view->SourceQuery().Fields()[0];
  EXPECT_EQ(mirrored.FieldName(), "Title");
  EXPECT_EQ(mirrored.Name(), "DataSet1Title");
  EXPECT_EQ(mirrored.ClassName(), "TStringField");
  EXPECT_EQ(view->Fields().Count(), 1) << "the query delivered only the mirrored column";
  EXPECT_EQ(title->AsString(), "Rama");
  view->Close();

  const std::size_t before = LoggedLines();
  title->SetFieldName("Brak");
  // Destroying the query's copied fields makes the next open copy them again under the new name
  // "Brak", which no column in the packet matches, so that open fails and is logged.
  view->SourceQuery().DestroyFields(); // let the mirror run again with the new name
  state->answers.push_back(Header({"Rama"}));
  EXPECT_NO_THROW(view->Open());
  EXPECT_FALSE(view->Active());
  EXPECT_EQ(LoggedLines(), before + 12);
}

// A view with no fields from the collection never gains a TDataSetPropsContainer child, either on
// open or on close.
TEST_F(JDBClientTest, WithoutFieldsFromTheCollectionOpenAndCloseLeaveTheViewAlone) {
  state->answers.push_back(Header({"Rama"}));
  view->Open();
  view->Close();
  for (int i = 0; i < view->ComponentCount(); ++i)
    EXPECT_EQ(dynamic_cast<TDataSetPropsContainer*>(view->Components(i)), nullptr);
}

// Hears components go, in order.
class TFreeWatcher : public TComponent {
 public:
  TFreeWatcher() : TComponent(nullptr) {}
  // Calls the base handler first and then records each removal in the order the notifications
  // arrive.
  void Notification(TComponent* component, TOperation operation) override {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove)
      freed.push_back(component);
  }
  std::vector<TComponent*> freed;
};

// Repeated calls return the same container, which is owned by and bound to its data set. The freed
// order shows the container is destroyed before the data set itself.
TEST(JClientDataSet, ThePropsContainerIsMadeOnceOwnedAndBoundAndGoesFirst) {
  TFreeWatcher watcher;
  auto* data = new TJClientDataSet(nullptr);
  TDataSetPropsContainer* props = data->PropsContainer();
  EXPECT_EQ(data->PropsContainer(), props);
  EXPECT_EQ(props->Owner(), data);
  EXPECT_EQ(props->DataSet(), data);
  EXPECT_EQ(props->Name(), "");
  watcher.FreeNotification(props);
  watcher.FreeNotification(data);
  delete data;
  EXPECT_EQ(watcher.freed, (std::vector<TComponent*>{props, data}));
}

TEST(JClientDataSet, APropsContainerReadWithItsDataSetIsTheOneItUses) {
  TComponent owner(nullptr);
  auto* data = new TJSQLClientDataSet(&owner);
  // Streams a view whose container holds index settings and reads the text into a new view. The
  // new view must end up with exactly one container, the one it reads, holding the same settings
  // and bound to the new view.
  data->PropsContainer()->IndexInfo = "Title=1;";
  const AnsiString text = ComponentToText(data, false, "", "");
  auto* back = new TJSQLClientDataSet(&owner);
  TextToComponent(text, "", back);
  int containers = 0;
  for (int i = 0; i < back->ComponentCount(); ++i)
    containers += dynamic_cast<TDataSetPropsContainer*>(back->Components(i)) != nullptr;
  EXPECT_EQ(containers, 1);
  EXPECT_EQ(back->PropsContainer()->IndexInfo, "Title=1;");
  EXPECT_EQ(back->PropsContainer()->DataSet(), back);
}

// Makes the protected CheckFieldCompatibility callable from the test.
class TCompatibility : public TJClientDataSet {
 public:
  using TJClientDataSet::CheckFieldCompatibility;
  using TJClientDataSet::TJClientDataSet;
};

TEST(JDBClientCompatibility, AnExtendedFloatFieldBoundToABcdColumnBecomesABcdField) {
  TCompatibility data(nullptr);
  TFieldDefs defs(&data);
  TFieldDef* def = defs.Add("Kwota", ftBCD);
  TJFloatField amount(nullptr);
  amount.SetFieldDataType(ftFMTBcd);
  // A TJFloatField set to ftFMTBcd takes the ftBCD type of its column, while a plain TFloatField
  // in the same situation keeps ftFMTBcd.
  data.CheckFieldCompatibility(amount, *def);
  EXPECT_EQ(amount.DataType(), ftBCD);
  EXPECT_EQ(def->DataType(), ftBCD);
  TFloatField plain(nullptr);
  plain.SetFieldDataType(ftFMTBcd);
  data.CheckFieldCompatibility(plain, *def);
  EXPECT_EQ(plain.DataType(), ftFMTBcd);
}

TEST_F(JDBClientTest, IndexSettingsSurviveAReopen) {
  state->answers.push_back(Header({"b", "a", "c"}));
  view->Open();
  // Sorting on Title orders the rows so that the second packet's first row is "x", the smallest of
  // "y", "z" and "x". The setting has to be restored when the view reopens for that to happen.
  view->SetIndexFieldNames("Title");
  view->Close();
  state->answers.push_back(Header({"y", "z", "x"}));
  view->Open();
  EXPECT_EQ(view->IndexFieldNames(), "Title");
  EXPECT_EQ(view->FieldByName("Title").AsString(), "x");
  // With the descending index the first row becomes "z", so the named index also survives a close
  // and a reopen.
  view->AddIndex("desc", "Title", {ixDescending});
  view->SetIndexName("desc");
  view->Close();
  state->answers.push_back(Header({"y", "z", "x"}));
  view->Open();
  EXPECT_EQ(view->IndexName(), "desc");
  EXPECT_EQ(view->FieldByName("Title").AsString(), "z");

  view->Close();
  // A failed open clears both index settings rather than keeping them for the next open.
  state->failNext = 2013; // a failed open leaves both settings empty
  view->Open();
  EXPECT_EQ(view->IndexName(), "");
  EXPECT_EQ(view->IndexFieldNames(), "");
}

TEST(JClientDataSet, NativeDatesOfDayZeroAndTimeZero) {
  TJClientDataSet data(nullptr);
  TDateField date(nullptr);
  date.SetFieldDataType(ftDate);
  TDateTimeField dateTime(nullptr);
  const struct {
    const TField* field;
    TFieldData native;
    TDateTime expected;
  } cases[] = {
      {&date, {0, 0, {}}, 0.0},
      {&date, {-3, 0, {}}, -3.0},
      {&date, {693596, 0, {}}, 2.0}, // 1900-01-01
      {&dateTime, {0, 0.0, {}}, 0.1},
      {&dateTime, {0, 0.4, {}}, 0.1}, // rounds to 0 ms
      {&dateTime, {0, 693594.0 * 86400000 + 43200000, {}}, 0.5},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(data.DataConvert(*c.field, c.native), c.expected);
}

// A view of goods with persistent fields, as a form declares them, written back through the
// internal provider.
class JDBClientUpdateTest : public JDBClientTest {
 protected:
  // One record is opened through fields the test declares itself. ID is the key under
  // upWhereKeyOnly, Marked carries tag 1, and NoApplyUnUpdateFields is turned on. The query's
  // Extra field is then deleted and the recorded statements are cleared, so each test sees only
  // its own writes.
  void SetUp() override {
    JDBClientTest::SetUp();
    view->SetCommandText("SELECT * FROM towary");
    for (const char* name : {"ID", "Name", "Locked", "Marked", "Extra"}) {
      TField* field = name == std::string_view("ID")
                          ? static_cast<TField*>(new TIntegerField(&owner))
                          : new TStringField(&owner);
      field->SetFieldName(name);
      if (name != std::string_view("ID"))
        field->SetSize(20);
      field->SetDataSet(view);
    }
    view->FieldByName("ID").SetProviderFlags({pfInUpdate, pfInWhere, pfInKey});
    view->FieldByName("Marked").SetTag(1);
    view->SetUpdateMode(upWhereKeyOnly);
    view->SetNoApplyUnUpdateFields(true);
    TDataPacket packet;
    packet.Columns = {{"ID", ftInteger},
                      {"Name", ftString, 20},
                      {"Locked", ftString, 20},
                      {"Marked", ftString, 20},
                      {"Extra", ftString, 20}};
    packet.Records.Reset(
        {TStorage::Int, TStorage::Text, TStorage::Text, TStorage::Text, TStorage::Text});
    packet.Records.Append({{false, 1, 0, {}},
                           {false, 0, 0, "n"},
                           {false, 0, 0, "l"},
                           {false, 0, 0, "m"},
                           {false, 0, 0, "e"}});
    state->answers.push_back(std::move(packet));
    view->Open();
    // After this the query has no Extra field, so a change to Extra has no column to be written
    // to.
    delete view->SourceQuery().FindField("Extra"); // the query does not write this column
    state->statements.clear();
  }
};

TEST_F(JDBClientUpdateTest, AModificationOfNoUpdatedFieldIsSkippedAndLeavesTheLog) {
  const struct {
    const char* field;
    const char* value; // "" stores Null
    bool sent;
  } cases[] = {
      {"Locked", "x", false},                     // read-only by the time it is applied
      {"Marked", "x", false},                     // tag 1
      {"Extra", "x", false},                      // absent from the query
      {"Name", "x", true},    {"Name", "", true}, // a change to Null counts
  };
  for (const auto& c : cases) {
    state->executions.clear();
    // The same record is edited in every case. Each ApplyUpdates must end with ChangeCount 0
    // whether or not a statement was executed.
    view->Edit();
    view->FieldByName(c.field).SetAsString(c.value);
    view->Post();
    // Locked is made read-only after the Post and before the apply, which shows the check happens
    // when updates are applied. Resetting it afterwards keeps the next case free to change Locked.
    view->FieldByName("Locked").SetReadOnly(true);
    EXPECT_EQ(view->ApplyUpdates(0), 0) << c.field;
    EXPECT_EQ(state->executions.size(), c.sent ? 1u : 0u) << c.field << "=" << c.value;
    EXPECT_EQ(view->ChangeCount(), 0) << c.field;
    view->FieldByName("Locked").SetReadOnly(false);
  }
}

class TUserRule : public TObject {
 public:
  int calls = 0;
  void BeforeUpdate(TObject*, TDataSet*, TDataSet*, TUpdateKind, bool&) { ++calls; }
};

TEST_F(JDBClientUpdateTest, TheQueryTakesTheClientsSettingsAndAUserRuleReplacesTheProvidersOwn) {
  view->FieldByName("Name").SetProviderFlags({pfInUpdate, pfInWhere, pfInKey});
  TUserRule rule;
  // With this event set, the rule is called once per applied record. The statement that results
  // still goes to the fake session.
  view->InternalProvider().BeforeUpdateRecord =
      TBeforeUpdateRecordEvent(&rule, &TUserRule::BeforeUpdate);
  view->Edit();
  view->FieldByName("Marked").SetAsString("x");
  view->Post();
  EXPECT_EQ(view->ApplyUpdates(0), 0);
  EXPECT_EQ(rule.calls, 1);
  ASSERT_EQ(state->executions.size(), 1u);
  // Name was flagged as a key on the client field and the query took those flags, so under
  // upWhereKeyOnly the WHERE clause lists ID and then Name.
  EXPECT_EQ(state->executions[0].statement,
            "UPDATE `towary` SET `Marked` = ? WHERE `ID` = ? AND `Name` = ?");
  EXPECT_EQ(view->SourceQuery().FieldByName("Name").ProviderFlags(),
            (TProviderFlags{pfInUpdate, pfInWhere, pfInKey}));
}

// Fields are paired by name. Only a field named exactly "GUID" has its kind set to fkData. At "A"
// the client's string field meets a float field in the query: the provider flags are copied, the
// display label is not, and the walk ends there, so "B" keeps its default flags and no error is
// raised.
TEST(CopyFieldSettingsToQuery, CopiesUntilTheFirstFieldThatRefusesAndOnlyGUIDTakesTheKind) {
  TClientDataSet client(nullptr), query(nullptr);
  const auto add = [](TDataSet& data, const TClassInfo& type, const char* name) {
    auto* field = static_cast<TField*>(type.Create(&data));
    field->SetFieldName(name);
    field->SetDataSet(&data);
    return field;
  };
  const TClassInfo& text = TStringField::StaticClassInfo();
  const TClassInfo& number = TFloatField::StaticClassInfo();
  TField* clientFields[] = {add(client, text, "GUID"), add(client, text, "Guid2"),
                            add(client, text, "A"), add(client, text, "B")};
  TField* queryFields[] = {add(query, text, "GUID"), add(query, text, "Guid2"),
                           add(query, number, "A"), add(query, text, "B")};
  queryFields[0]->SetFieldKind(fkInternalCalc);
  queryFields[1]->SetFieldKind(fkInternalCalc);
  for (TField* field : clientFields) {
    field->SetProviderFlags({pfInKey});
    field->SetDisplayLabel("etykieta");
  }
  CopyFieldSettingsToQuery(&client, &query, true);
  EXPECT_EQ(queryFields[0]->FieldKind(), fkData);
  EXPECT_EQ(queryFields[1]->FieldKind(), fkInternalCalc) << "the name is compared exactly";
  EXPECT_EQ(queryFields[2]->ProviderFlags(), TProviderFlags{pfInKey});
  EXPECT_EQ(queryFields[2]->DisplayLabel(), "A") << "a text field has no number format to give";
  EXPECT_EQ(queryFields[3]->ProviderFlags(), (TProviderFlags{pfInUpdate, pfInWhere}))
      << "the walk ended silently";
}

// For SUM, the appends of 1, 2 and 3 give 6. Editing the first row to 10 gives 15, and deleting
// the 2 gives 13. MergeChangeLog made the appends part of the base data, so CancelUpdates undoes
// only the edit and the delete, which brings the sum back to 6. AVG after the delete is (10+3)/2 =
// 6.5.
TEST(SummaryExpression, EachKindSumsTheShownRowsAfterEveryChange) {
  const struct {
    TJmSummaryKind kind;
    const char* expression;
    std::vector<Variant> values; // after the appends, an edit, a delete, and the undo of both
  } cases[] = {
      {jskSum, "SUM(Qty)", {Variant(6LL), Variant(15LL), Variant(13LL), Variant(6LL)}},
      {jskMin, "MIN(Qty)", {Variant(1LL), Variant(2LL), Variant(3LL), Variant(1LL)}},
      {jskMax, "MAX(Qty)", {Variant(3LL), Variant(10LL), Variant(10LL), Variant(3LL)}},
      {jskCount, "COUNT(*)", {Variant(3LL), Variant(3LL), Variant(2LL), Variant(3LL)}},
      {jskAverage, "AVG(Qty)", {Variant(2.0), Variant(5.0), Variant(6.5), Variant(2.0)}},
      {jskNone, "", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SummaryExpression(c.kind, "Qty"), c.expression);
    if (c.values.empty())
      continue;
    TClientDataSet data(nullptr);
    data.FieldDefs().Add("Qty", ftInteger);
    auto* sum = new TAggregateField(&data);
    sum->SetFieldName("SUMQty");
    sum->SetExpression(SummaryExpression(c.kind, "Qty"));
    sum->SetActive(true);
    sum->SetDataSet(&data);
    data.CreateDataSet();
    for (int qty : {1, 2, 3}) {
      data.Append();
      data.FieldByName("Qty").SetAsInteger(qty);
      data.Post();
    }
    data.MergeChangeLog();
    std::vector<Variant> seen{sum->Value()};
    data.First();
    data.Edit();
    data.FieldByName("Qty").SetAsInteger(10);
    data.Post();
    seen.push_back(sum->Value());
    data.Next();
    data.Delete();
    seen.push_back(sum->Value());
    // Undoes the edit and the delete together, so the fourth value matches the first in every
    // case.
    data.CancelUpdates();
    seen.push_back(sum->Value());
    EXPECT_EQ(seen, c.values) << c.expression;
  }
}

} // namespace
