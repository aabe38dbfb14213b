/*
 * Checks how a client data set's logged edits, inserts and deletes become SQL through its provider
 * and a query, on a fake session that records each statement and its parameters. The fixture wires
 * client to provider to query to connection and makes the session factory hand out fake sessions
 * that share one state. It fills the client from a three-row packet queued on that state, then
 * clears the recorded statements so each test sees only its own. Tests set matched row counts,
 * failures or an insert id on the shared state before ApplyUpdates. They restore the rows
 * afterwards, because the loops reuse the same data.
 */
#include "../../support/FakeSession.h"
#include "platform/db/ClientDataSet.h"
#include "platform/sql/SQLConnection.h"

#include <gtest/gtest.h>

// A client data set's changes written through its provider and a query, on a fake session that
// records every statement with its parameters.
namespace {

class ResolverTest : public testing::Test {
 protected:
  void SetUp() override {
    // The factory captures the shared pointer by value, so every session it creates records into
    // the object the tests inspect; TearDown removes the factory again.
    TSQLConnection::SetSessionFactory(
        [state = state] { return std::make_unique<TFakeSession>(state); });
    query.SetSQLConnection(&connection);
    provider.SetDataSet(&query);
    provider.SetOptions({poAllowCommandText});
    client.SetProvider(&provider);
    client.SetCommandText("SELECT * FROM towary");
    TDataPacket packet;
    packet.Columns = {
        {"ID", ftInteger}, {"Name", ftString, 20}, {"Amount", ftFloat}, {"Note", ftMemo}};
    // Amount is left empty in every row, which is why the upWhereAll case expects `Amount` IS NULL
    // in its WHERE clause.
    packet.Records.Reset({TStorage::Int, TStorage::Text, TStorage::Float, TStorage::Text});
    for (int id = 1; id <= 3; ++id)
      packet.Records.Append(
          {{false, id, 0, {}}, {false, 0, 0, "n" + std::to_string(id)}, {}, {false, 0, 0, "x"}});
    // Queued as the answer to the SELECT that client.Open sends through the provider.
    state->answers.push_back(std::move(packet));
    client.Open();
    client.FieldByName("ID").SetProviderFlags({pfInUpdate, pfInWhere, pfInKey});
    // With ID marked auto-increment, the expected INSERT lists only Name and Amount, and the new
    // ID is read back after the apply.
    client.FieldByName("ID").SetAutoGenerateValue(arAutoInc);
    // Drops the SELECT sent by Open, so tests see only statements from their own apply.
    state->statements.clear();
  }
  void TearDown() override { TSQLConnection::SetSessionFactory(nullptr); }

  void EditName(int id, const char* name) {
    ASSERT_TRUE(client.Locate("ID", id, {}));
    client.Edit();
    client.FieldByName("Name").SetAsString(name);
    client.Post();
  }
  // Collects the texts of parameterised executions in order; transaction statements are kept
  // separately in state->statements.
  std::vector<AnsiString> Sent() const {
    std::vector<AnsiString> sent;
    for (const auto& execution : state->executions)
      sent.push_back(execution.statement);
    return sent;
  }

  std::shared_ptr<TFakeSessionState> state = std::make_shared<TFakeSessionState>();
  TSQLConnection connection{nullptr};
  TSQLDataSet query{nullptr};
  TDataSetProvider provider{nullptr};
  TClientDataSet client{nullptr};
};

// With only Name changed, upWhereChanged puts ID and Name in the UPDATE's WHERE. Its DELETE uses
// ID alone, since nothing in that row changed. upWhereAll adds every other column, and
// upWhereKeyOnly uses ID alone.
TEST_F(ResolverTest, EachModeFindsTheRowByItsOwnColumns) {
  const struct {
    TUpdateMode mode;
    const char* update;
    const char* remove;
  } cases[] = {
      {upWhereAll,
       "UPDATE `towary` SET `Name` = ? WHERE `ID` = ? AND `Name` = ? AND `Amount` IS NULL",
       "DELETE FROM `towary` WHERE `ID` = ? AND `Name` = ? AND `Amount` IS NULL"},
      {upWhereChanged, "UPDATE `towary` SET `Name` = ? WHERE `ID` = ? AND `Name` = ?",
       "DELETE FROM `towary` WHERE `ID` = ?"},
      {upWhereKeyOnly, "UPDATE `towary` SET `Name` = ? WHERE `ID` = ?",
       "DELETE FROM `towary` WHERE `ID` = ?"},
  };
  for (const auto& c : cases) {
    provider.SetUpdateMode(c.mode);
    state->executions.clear();
    state->statements.clear();
    EditName(2, "zmiana");
    client.Append();
    client.FieldByName("Name").SetAsString("nowy");
    client.FieldByName("Amount").SetAsFloat(2.5);
    client.Post();
    ASSERT_TRUE(client.Locate("ID", 3, {}));
    client.Delete();
    // Set before the apply, so the INSERT's generated key is available when the inserted row is
    // refreshed.
    state->lastInsertId = 40;
    EXPECT_EQ(client.ApplyUpdates(0), 0);
    EXPECT_EQ(Sent(),
              (std::vector<AnsiString>{
                  c.update, "INSERT INTO `towary` (`Name`, `Amount`) VALUES (?, ?)", c.remove}));
    EXPECT_EQ(state->statements, (std::vector<AnsiString>{"START TRANSACTION", "COMMIT"}));
    const TParams& update = state->executions[0].params;
    EXPECT_EQ(update[0].Value.Text, "zmiana");
    // Parameter 0 is the new Name and parameter 1 the old ID, 2, taken from the logged original.
    EXPECT_EQ(update[1].Value.Int, 2) << "old values find the row";
    EXPECT_EQ(client.ChangeCount(), 0);
    EXPECT_TRUE(client.Locate("Name", "nowy", {}));
    EXPECT_EQ(client.FieldByName("ID").AsInteger(), 41) << "the new id comes back";
    // put the rows back as they were for the next mode
    client.Delete();
    client.Append();
    client.FieldByName("ID").SetAsInteger(3);
    client.FieldByName("Name").SetAsString("n3");
    client.FieldByName("Note").SetAsString("x");
    client.Post();
    EditName(2, "n2");
    client.MergeChangeLog();
  }
}

TEST_F(ResolverTest, WhatCannotBeWrittenIsRefusedBeforeAnythingIsSent) {
  EditName(1, "a");
  // Closes the client, queues a two-column packet for the new command, reopens it and edits row 1,
  // so the log holds exactly one change.
  const auto reopen = [&](const char* command) {
    client.Close();
    client.SetCommandText(command);
    state->answers.push_back(TDataPacket{{{"ID", ftInteger}, {"Name", ftString, 20}}, {}});
    state->answers.back().Records.Reset({TStorage::Int, TStorage::Text});
    state->answers.back().Records.Append({{false, 1, 0, {}}, {false, 0, 0, "n1"}});
    client.Open();
    EditName(1, "a");
  };
  reopen("CALL widok()");
  // A CALL has no table after FROM, so there is nothing to write to.
  EXPECT_THROW(client.ApplyUpdates(-1), EDatabaseError) << "no table";

  reopen("SELECT * FROM t");
  state->statements.clear();
  provider.SetUpdateMode(upWhereKeyOnly);
  EXPECT_THROW(client.ApplyUpdates(-1), EDatabaseError) << "no key field";
  provider.SetUpdateMode(upWhereAll);
  // Neither field carries pfInWhere now, so upWhereAll would build a WHERE with no terms.
  client.FieldByName("ID").SetProviderFlags({pfInUpdate});
  client.FieldByName("Name").SetProviderFlags({pfInUpdate});
  EXPECT_THROW(client.ApplyUpdates(-1), EDatabaseError) << "an empty WHERE";
  // All three refusals happen before any statement or START TRANSACTION is sent, and the change
  // stays in the log.
  EXPECT_TRUE(state->executions.empty());
  EXPECT_TRUE(state->statements.empty()) << "not even a transaction";
  EXPECT_EQ(client.ChangeCount(), 1);

  client.FieldByName("Name").SetReadOnly(true);
  client.FieldByName("ID").SetProviderFlags({pfInUpdate, pfInWhere});
  // ID is updatable but unchanged, and the changed Name is read-only. The UPDATE has no column to
  // set, which counts as one record error rather than an exception.
  EXPECT_EQ(client.ApplyUpdates(-1), 1) << "nothing to set: a record error";
  EXPECT_EQ(client.ChangeCount(), 1);
}

// Records answer: the first matches, the second finds no row (another session changed it), the
// third matches.
class TResponder : public TObject {
 public:
  // Copied into the handler's response each time the provider reports a failed record; calls
  // counts the reports.
  TResolverResponse response = rrSkip;
  int calls = 0;
  void UpdateError(TObject*, TDataSet*, const Exception&, TUpdateKind, TResolverResponse& r) {
    ++calls;
    r = response;
  }
};

TEST_F(ResolverTest, AConflictIsARecordErrorWithinMaxErrors) {
  TResponder responder;
  provider.OnUpdateError = TResolverErrorEvent(&responder, &TResponder::UpdateError);
  const struct {
    int maxErrors;
    TResolverResponse response;
    int errors;
    int changesLeft; // of three
    const char* end;
  } cases[] = {
      {-1, rrSkip, 1, 1, "COMMIT"},    {1, rrSkip, 1, 1, "COMMIT"},   {0, rrSkip, 1, 3, "ROLLBACK"},
      {-1, rrAbort, 1, 3, "ROLLBACK"}, {0, rrIgnore, 0, 0, "COMMIT"},
  };
  for (const auto& c : cases) {
    responder.response = c.response;
    state->statements.clear();
    EditName(1, "a");
    EditName(2, "b");
    EditName(3, "c");
    // The second UPDATE reports zero affected rows, which is how a conflict is seen.
    state->matched = {1, 0, 1};
    EXPECT_EQ(client.ApplyUpdates(c.maxErrors), c.errors) << c.maxErrors << " " << c.response;
    EXPECT_EQ(client.ChangeCount(), c.changesLeft) << c.maxErrors << " " << c.response;
    EXPECT_EQ(state->statements.back(), c.end);
    // Drops whatever the apply left, then writes the original names back and merges, so each case
    // starts from n1..n3.
    client.CancelUpdates();
    client.MergeChangeLog();
    for (int id = 1; id <= 3; ++id)
      EditName(id, ("n" + std::to_string(id)).c_str());
    client.MergeChangeLog();
  }
}

TEST_F(ResolverTest, FailuresThatEndTheApplyRollBackAndKeepTheLog) {
  const struct {
    const char* what;
    std::function<void(TFakeSessionState&)> arrange;
    const char* end;
  } cases[] = {
      {"several rows",
       [](TFakeSessionState& s) {
         s.matched = {1, 2};
       },
       "ROLLBACK"},
      {"deadlock",
       [](TFakeSessionState& s) {
         s.failExecution = 2;
         s.failCode = 1213;
       },
       "ROLLBACK"},
      {"lost commit", [](TFakeSessionState& s) { s.loseCommit = true; }, "START TRANSACTION"},
  };
  for (const auto& c : cases) {
    EditName(1, "a");
    EditName(2, "b");
    state->executions.clear();
    state->statements.clear();
    // Cleared because the deadlock case sets it and the next case must not inherit it.
    state->failExecution = 0;
    c.arrange(*state);
    EXPECT_THROW(client.ApplyUpdates(-1), EDatabaseError) << c.what;
    EXPECT_EQ(client.ChangeCount(), 2) << c.what;
    EXPECT_EQ(state->statements.back(), c.end) << c.what;
    client.CancelUpdates();
  }
  state->statements.clear();
  EXPECT_EQ(client.ApplyUpdates(-1), 0);
  // After CancelUpdates the log is empty, so ApplyUpdates returns 0 without opening a transaction.
  EXPECT_TRUE(state->statements.empty()) << "an empty log starts no transaction";
}

TEST_F(ResolverTest, OptionsRefuseTheirRecordsAndARaisingHandlerRollsBack) {
  const struct {
    TProviderOption option;
    int errors;
  } cases[] = {{poReadOnly, 1}, {poDisableEdits, 1}, {poDisableInserts, 0}, {poDisableDeletes, 0}};
  for (const auto& c : cases) {
    provider.SetOptions({poAllowCommandText, c.option});
    state->executions.clear();
    EditName(1, "a");
    EXPECT_EQ(client.ApplyUpdates(-1), c.errors) << c.option;
    EXPECT_EQ(state->executions.size(), c.errors ? 0u : 1u) << c.option;
    client.CancelUpdates();
    client.MergeChangeLog();
    EditName(1, "n1");
    client.MergeChangeLog();
  }
  provider.SetOptions({poAllowCommandText});

  struct TRaising : TObject {
    // An exception from BeforeUpdateRecord escapes ApplyUpdates instead of counting as a record
    // error. The transaction is rolled back and the change stays logged.
    void Before(TObject*, TDataSet*, TDataSet*, TUpdateKind, bool&) { throw EAbort("stop"); }
  } raising;
  provider.BeforeUpdateRecord = TBeforeUpdateRecordEvent(&raising, &TRaising::Before);
  EditName(2, "b");
  state->statements.clear();
  EXPECT_THROW(client.ApplyUpdates(-1), EAbort);
  EXPECT_EQ(state->statements, (std::vector<AnsiString>{"START TRANSACTION", "ROLLBACK"}));
  EXPECT_EQ(client.ChangeCount(), 1);
}

} // namespace
