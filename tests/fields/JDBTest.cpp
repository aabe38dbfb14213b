/*
 * Tests the database-backed translation service over in-memory client data sets. MakeTable builds
 * a table with the translation columns and seeds its rows. TTableLanguages hands that table to the
 * service from a chosen OpenDataSet call, and can make GUID creation fail. The cases cover the
 * fallbacks when there is no table, re-opening while the table is missing, the order in which
 * lookups match, and how SetTranslation updates or appends. They also cover refusals and cancelled
 * edits on bad input, the Polish-first default and value lookups, and the global start and stop of
 * the translation layer.
 */
#include "fields/JDB.h"

#include "dataset/JDBClient.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Guid.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

struct Row {
  const char* context; // nullptr: the column is null
  const char16_t* toLang;
  const char16_t* fromStr;
  const char16_t* toStr;
};

// An in-memory translation table with the layer's columns; withToStr false leaves the last one out.
std::unique_ptr<TClientDataSet> MakeTable(std::initializer_list<Row> rows, bool withToStr = true) {
  auto table = std::make_unique<TClientDataSet>(nullptr);
  table->SetName("Translations");
  // 38 characters hold a GUID in its braced text form, which the write tests check.
  table->FieldDefs().Add("GUID", ftString, 38);
  table->FieldDefs().Add("context", ftString, 100);
  table->FieldDefs().Add("from_lang", ftString, 10);
  table->FieldDefs().Add("to_lang", ftString, 10);
  table->FieldDefs().Add("fromstr", ftMemo);
  if (withToStr)
    table->FieldDefs().Add("tostr", ftMemo);
  table->CreateDataSet();
  for (const Row& row : rows) {
    table->Append();
    // Skipping the assignment leaves the column null, which lookups treat as the empty context.
    if (row.context)
      table->FieldByName("context").SetAsString(Utf8ToAnsi(row.context));
    // Every seeded row translates from "pl".
    table->FieldByName("from_lang").SetAsString("pl");
    table->FieldByName("to_lang").SetAsString(WideToAnsi(row.toLang));
    table->FieldByName("fromstr").SetAsString(WideToAnsi(row.fromStr));
    table->FieldByName("tostr").SetAsString(WideToAnsi(row.toStr));
    table->Post();
  }
  // Leaves the cursor on the first record, as a freshly opened table would have it.
  table->First();
  return table;
}

// A service over a table it is given; the table arrives with the opening call number `readyAt`.
class TTableLanguages : public TAppLanguagesDBPersist {
 public:
  explicit TTableLanguages(TDataSet* table, int readyAt = 1) : table_(table), readyAt_(readyAt) {}
  int opens = 0;
  bool guidFails = false;

 protected:
  void OpenDataSet() override {
    // opens counts every call. With readyAt 2, the call made after construction leaves the service
    // without a table, and the next call supplies it.
    if (++opens >= readyAt_)
      SetDataSet(table_);
  }
  AnsiString NewRowGuid() override {
    // When guidFails is set, the override returns an empty string, which drives the SetTranslation
    // path where no GUID is available.
    return guidFails ? AnsiString() : TAppLanguagesDBPersist::NewRowGuid();
  }

 private:
  TDataSet* table_;
  int readyAt_;
};

WideString Translated(IAppLanguages& service, const WideString& text, const WideString& language,
                      const WideString& context) {
  WideString result;
  service.Translate(text, language, context, result);
  return result;
}

class AppLanguagesDBPersistTest : public testing::Test {
 protected:
  // The rows pair backtick and apostrophe forms of the same text, and texts that differ only in
  // case, so the lookup order shows. table is declared before service, so it exists when the
  // service is created and outlives it.
  std::unique_ptr<TClientDataSet> table = MakeTable({
      {"grid", u"en", u"Osoba", u"Person"},
      {nullptr, u"en", u"Ilość", u"Quantity"},
      {"", u"en", u"Zmiana", u"Shift"},
      {"grid", u"de", u"Osoba", u"Mensch"},
      {"", u"en", u"Stan", u"State"},
      {"", u"en", u"STAN", u"STATE"},
      {"", u"en", u"Don`t", u"Backtick row"},
      {"", u"en", u"It's", u"Stored as given"},
      {"", u"en", u"a`b", u"backtick first"},
      {"", u"en", u"a'b", u"given second"},
      {"", u"en", u"A'C", u"given, other case"},
      {"", u"en", u"Puste", u""},
      {"", u"pl", u"Żółw", u"Żółwik"},
  });
  IntfPtr<TTableLanguages> service = TAppLanguagesDBPersist::Create<TTableLanguages>(table.get());
};

TEST(AppLanguagesDBPersist, WithoutATableEverythingFallsBack) {
  // Without a type argument there is no table. Each call falls back to its input, SetTranslation
  // reports false, and both languages stay "pl".
  auto service = TAppLanguagesDBPersist::Create();
  EXPECT_EQ(service->GetDataSet(), nullptr);
  EXPECT_EQ(Translated(*service, u"Osoba", u"en", u""), u"Osoba");
  WideString result;
  service->TranslateDefault(u"Osoba", u"Person", u"grid", result);
  EXPECT_EQ(result, u"Person");
  Variant value("wartość"_a);
  service->TranslateValue("Osoba", value, "en", u"");
  EXPECT_EQ(value, Variant("wartość"_a));
  EXPECT_FALSE(service->SetTranslation(u"Osoba", u"en", u"Person", u""));
  EXPECT_EQ(service->GetSourceLanguage(), "pl");
  EXPECT_EQ(service->GetLanguage(), "pl");
}

TEST(AppLanguagesDBPersist, TheTableIsOpenedAfterConstructionAndAgainWhileItIsMissing) {
  auto table = MakeTable({{"", u"en", u"Osoba", u"Person"}});
  auto service = TAppLanguagesDBPersist::Create<TTableLanguages>(table.get(), 2);
  EXPECT_EQ(service->opens, 1); // the descendant's own OpenDataSet ran once, after construction
  EXPECT_EQ(service->GetDataSet(), nullptr);
  // A lookup made while there is no table calls OpenDataSet again, and this second call supplies
  // the table.
  EXPECT_EQ(Translated(*service, u"Osoba", u"en", u""), u"Person");
  EXPECT_EQ(service->opens, 2);
  EXPECT_EQ(service->GetDataSet(), table.get());
}

TEST_F(AppLanguagesDBPersistTest, LookupsFindExactThenIgnoringCaseThenWithoutContext) {
  struct Case {
    const char16_t *text, *language, *context, *expected;
  } cases[] = {
      {u"Osoba", u"en", u"grid", u"Person"},
      {u"Osoba", u"de", u"grid", u"Mensch"},
      {u"OSOBA", u"EN", u"GRID", u"Person"},   // case is ignored on all three keys
      {u"Osoba", u"en", u"form", u"Osoba"},    // no row of its own, none without context
      {u"Ilość", u"en", u"form", u"Quantity"}, // a null context is the empty one
      {u"Zmiana", u"en", u"form", u"Shift"},
      {u"Zmiana", u"en", u"", u"Shift"},
      {u"Ilość", u"en", u"", u"Quantity"},
      {u"STAN", u"en", u"", u"STATE"},         // an exact match wins over an earlier other-case one
      {u"stan", u"en", u"", u"State"},         // ignoring case, the first row
      {u"Don't", u"en", u"", u"Backtick row"}, // the backtick form of an apostrophe
      {u"It's", u"en", u"", u"Stored as given"},
      {u"a'b", u"en", u"", u"backtick first"},
      {u"a'c", u"en", u"", u"given, other case"},
      {u"Puste", u"en", u"", u""},    // an empty translation is a translation
      {u"日本", u"en", u"", u"日本"}, // no row can hold it: not found
      {u"Osoba", u"日本", u"", u"Osoba"},
  };
  // &c - cases is the index of the failing case, reported in the message.
  for (const Case& c : cases)
    EXPECT_EQ(Translated(*service, c.text, c.language, c.context), c.expected)
        << "case " << &c - cases;
}

TEST_F(AppLanguagesDBPersistTest, EmptyContextRetryIsFindTranslationsOwn) {
  WideString result = u"unchanged";
  // Only the empty-context retry could match here, and this text has no such row. On failure,
  // result is left untouched.
  EXPECT_FALSE(service->FindTranslation(u"Osoba", u"en", result, u"form"));
  EXPECT_EQ(result, u"unchanged");
  // An empty language means the current one, which is still "pl" at this point.
  EXPECT_FALSE(service->FindTranslation(u"Zmiana", u"", result, u"form")); // "pl" has none
  EXPECT_EQ(result, u"unchanged");
  service->SetLanguage("en");
  EXPECT_TRUE(service->FindTranslation(u"Zmiana", u"", result, u"form"));
  EXPECT_EQ(result, u"Shift");
  // SetTranslation asks only under the context it is given, so a context of its own gets a row
  const int rows = table->RecordCount();
  // The existing empty-context row is not updated. A "form" row is added instead, and other
  // contexts still reach the empty one.
  EXPECT_TRUE(service->SetTranslation(u"Zmiana", u"en", u"Shift (form)", u"form"));
  EXPECT_EQ(table->RecordCount(), rows + 1);
  EXPECT_EQ(Translated(*service, u"Zmiana", u"en", u"form"), u"Shift (form)");
  EXPECT_EQ(Translated(*service, u"Zmiana", u"en", u"grid"), u"Shift");
}

TEST_F(AppLanguagesDBPersistTest, SetTranslationUpdatesInPlaceOrAddsARowOfItsOwn) {
  const int rows = table->RecordCount();
  // Text and context match when case is ignored, so the "grid" row is rewritten and no row is
  // added.
  EXPECT_TRUE(service->SetTranslation(u"osoba", u"en", u"Worker", u"GRID"));
  EXPECT_EQ(table->RecordCount(), rows);
  EXPECT_EQ(Translated(*service, u"Osoba", u"en", u"grid"), u"Worker");

  service->SetSourceLanguage("cs");
  // The empty language resolves to the current "pl", which is stored as to_lang, while from_lang
  // takes the new source language.
  EXPECT_TRUE(service->SetTranslation(u"Rock'n'roll – łódź", u"", u"Taniec", u"menu"));
  ASSERT_EQ(table->RecordCount(), rows + 1);
  // The append has been posted, and the cursor rests on the new row.
  EXPECT_EQ(table->State(), dsBrowse);
  TGUID guid;
  EXPECT_TRUE(TryStringToGUID(table->FieldByName("GUID").AsString(), guid));
  EXPECT_EQ(table->FieldByName("GUID").AsString().size(), 38u);
  EXPECT_EQ(table->FieldByName("context").AsString(), "menu");
  EXPECT_EQ(table->FieldByName("from_lang").AsString(), "cs");
  EXPECT_EQ(table->FieldByName("to_lang").AsString(), "pl");
  EXPECT_EQ(table->FieldByName("fromstr").AsString(), "Rock'n'roll – łódź"_a); // as given
  EXPECT_EQ(table->FieldByName("tostr").AsString(), "Taniec");
}

// The row a text with an apostrophe was added under is found again: no second row, and Translate
// answers with it.
TEST_F(AppLanguagesDBPersistTest, ATextWithAnApostropheIsAddedOnce) {
  const int rows = table->RecordCount();
  EXPECT_TRUE(service->SetTranslation(u"Can't", u"en", u"first", u""));
  EXPECT_TRUE(service->SetTranslation(u"Can't", u"en", u"second", u""));
  EXPECT_EQ(table->RecordCount(), rows + 1);
  EXPECT_EQ(Translated(*service, u"Can't", u"en", u"x"), u"second");
}

TEST_F(AppLanguagesDBPersistTest, TextsOutsideTheCodePageAreRefusedBeforeTheTableChanges) {
  const int rows = table->RecordCount();
  struct Case {
    const char16_t *text, *language, *translation, *context;
    const char* named; // UTF-8
  } cases[] = {
      {u"日本", u"en", u"Japan", u"", "tekst"},
      {u"Nowy", u"日本", u"Japan", u"", "język"},
      {u"Osoba", u"en", u"日本", u"grid", "tłumaczenie"}, // an update
      {u"Nowy", u"en", u"日本", u"", "tłumaczenie"},
      {u"Nowy", u"en", u"x", u"日本", "kontekst"},
  };
  for (const Case& c : cases) {
    try {
      // Each case puts text outside the code page into a different argument. The error has to come
      // before any edit starts.
      service->SetTranslation(c.text, c.language, c.translation, c.context);
      ADD_FAILURE() << "no error for " << c.named;
    } catch (const EEncodingError& error) {
      // rfind at position 0 checks that the message starts with the fixed prefix followed by the
      // name of the offending field.
      EXPECT_EQ(error.Message().rfind("Nie można zapisać tłumaczenia: "_a + Utf8ToAnsi(c.named), 0),
                0u)
          << error.what();
    }
  }
  // Neither a row nor a pending edit remains, and the original translation is intact.
  EXPECT_EQ(table->RecordCount(), rows);
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(Translated(*service, u"Osoba", u"en", u"grid"), u"Person");
}

TEST_F(AppLanguagesDBPersistTest, NoGuidMeansAClearErrorAndNoRow) {
  const int rows = table->RecordCount();
  service->guidFails = true;
  try {
    service->SetTranslation(u"Nowy", u"en", u"New", u"");
    FAIL() << "no error";
  } catch (const EDatabaseError& error) {
    // The message names the GUID, and the half-built row has been cancelled.
    EXPECT_NE(error.Message().find("GUID"), AnsiString::npos);
  }
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(table->RecordCount(), rows);
}

// A table without the translation column: both writes raise, cancel their own edit and leave
// nothing for the next post.
TEST(AppLanguagesDBPersist, AFailedWriteCancelsItsOwnEdit) {
  auto table = MakeTable({}, false);
  table->Append();
  table->FieldByName("to_lang").SetAsString("en");
  table->FieldByName("fromstr").SetAsString("Osoba");
  table->Post();
  auto service = TAppLanguagesDBPersist::Create<TTableLanguages>(table.get());

  // The insert path fails on the missing tostr column. The count stays at one, so the append was
  // cancelled.
  EXPECT_THROW(service->SetTranslation(u"Nowy", u"en", u"New", u""), EDatabaseError);
  EXPECT_EQ(table->State(), dsBrowse);
  EXPECT_EQ(table->RecordCount(), 1);

  // This text already has a row, so it is the update path that fails here, in the same way.
  EXPECT_THROW(service->SetTranslation(u"Osoba", u"en", u"Person", u""), EDatabaseError);
  EXPECT_EQ(table->State(), dsBrowse);
  table->Locate("fromstr", "Osoba", {}); // would post a pending edit
  // Locate posted nothing, so the edit made by the update had been cancelled too.
  EXPECT_EQ(table->RecordCount(), 1);
  EXPECT_FALSE(table->Modified());
}

// Restores the languages slot a test replaced.
struct ScopedLanguages {
  // Swaps the service into the global slot and restores the previous one on destruction, even when
  // an assertion ends the test early.
  explicit ScopedLanguages(IntfPtr<IAppLanguages> service) : saved(AppLanguages()) {
    AppLanguages() = std::move(service);
  }
  ~ScopedLanguages() { AppLanguages() = saved; }
  IntfPtr<IAppLanguages> saved;
};

TEST_F(AppLanguagesDBPersistTest, DefaultAndValueLookInPolishAndTheValueAsksTheSlotsService) {
  WideString result;
  service->SetLanguage("en");
  // Although the language is "en", the default lookup uses the "pl" row.
  service->TranslateDefault(u"Żółw", u"", u"", result);
  EXPECT_EQ(result, u"Żółwik");
  // With an empty default and no "pl" row, the text itself comes back.
  service->TranslateDefault(u"Osoba", u"", u"grid", result); // only "en" and "de" rows
  EXPECT_EQ(result, u"Osoba");

  auto english = MakeTable({{"", u"en", u"Żółwik", u"Little turtle"}});
  ScopedLanguages slot(TAppLanguagesDBPersist::Create<TTableLanguages>(english.get()));
  Variant value = Variant::Null();
  // The value is first translated into Polish by this service, then into "en" by the slot's
  // service over the second table.
  service->TranslateValue("Żółw"_a, value, "en", u"");
  EXPECT_EQ(value, Variant(WideString(u"Little turtle")));
  value = Variant::Null();
  // An empty language stops after the Polish step.
  service->TranslateValue("Żółw"_a, value, "", u"");
  EXPECT_EQ(value, Variant(WideString(u"Żółwik")));
  value = Variant(42);
  // A number already in the value survives a call for a text that has no "pl" row.
  service->TranslateValue("Osoba", value, "en", u"");
  EXPECT_EQ(value, Variant(42));
}

TEST(TranslationLayer, StartUpNamesTheColumnsAndTheApplicationClassesReplaceItsService) {
  ASSERT_TRUE(AppLanguages());
  // At start-up the application classes have already replaced the database service with a
  // TAppLanguagesPersist.
  EXPECT_EQ(dynamic_cast<TAppLanguagesDBPersist*>(AppLanguages().get()), nullptr);
  EXPECT_NE(dynamic_cast<TAppLanguagesPersist*>(AppLanguages().get()), nullptr);
  EXPECT_EQ(TranslationColumns().Context, "context");
  EXPECT_EQ(TranslationColumns().FromLang, "from_lang");
  EXPECT_EQ(TranslationColumns().ToLang, "to_lang");
  EXPECT_EQ(TranslationColumns().FromStr, "fromstr");
  EXPECT_EQ(TranslationColumns().ToStr, "tostr");
  EXPECT_TRUE(ScreenCursor());

  // The application classes are stopped first and then the layer, which empties the slot, the
  // screen cursor and the column names.
  StopApplicationClasses();
  StopTranslationLayer();
  EXPECT_FALSE(AppLanguages());
  EXPECT_FALSE(ScreenCursor());
  EXPECT_EQ(TranslationColumns().Context, "");
  EXPECT_EQ(TranslationColumns().ToStr, "");

  // Starting the layer installs the database service. Starting the application classes replaces it
  // again, which restores the start-up state for later tests.
  StartTranslationLayer();
  EXPECT_NE(dynamic_cast<TAppLanguagesDBPersist*>(AppLanguages().get()), nullptr);
  EXPECT_TRUE(ScreenCursor());
  StartApplicationClasses();
  EXPECT_EQ(dynamic_cast<TAppLanguagesDBPersist*>(AppLanguages().get()), nullptr);
}

} // namespace
