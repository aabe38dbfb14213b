/*
 * Answers translation questions from a table-backed service. Each method first makes sure a table
 * is there and converts the wide texts to the table's Windows-1250 text, and only then searches,
 * edits or appends rows. Lookups treat an unconvertible text as simply absent, while writes refuse
 * it with an encoding error before the table changes. Writes share one fill-then-post path that
 * cancels an edit the service itself started when any step fails.
 */
#include "fields/JDB.h"

#include "dataset/JDBClient.h"
#include "platform/db/DataSet.h"
#include "platform/rtl/Exception.h"
#include "util/JStrUtils.h"

#include <algorithm>
#include <optional>

namespace {

// Used for searches: a text with a character outside the code page yields no value instead of an
// exception.
std::optional<AnsiString> TryAnsi(const WideString& text) {
  try {
    return WideToAnsi(text);
  } catch (const EEncodingError&) {
    return std::nullopt;
  }
}

// A text the table cannot hold is refused before the table is touched.
AnsiString StorableAnsi(const WideString& text, const AnsiString& what) {
  try {
    return WideToAnsi(text);
  } catch (const EEncodingError& error) {
    // The rethrown error names which argument failed and keeps the converter's own message after
    // it.
    throw EEncodingError("Nie można zapisać tłumaczenia: "_a + what +
                         " zawiera znak spoza strony kodowej Windows-1250. "_a + error.Message());
  }
}

// Runs `fill` on the record the service put into edit or insert state; on any error the
// service's own edit is cancelled, so no half-filled row waits for the next post.
template <class Fill> void FillOwnEdit(TDataSet& dataSet, bool startedHere, Fill fill) {
  try {
    fill();
    PostIfEditing(&dataSet);
  } catch (...) {
    // Posting is inside the try, so a failed post cancels too. An edit or insert the caller
    // already had open is left alone, and the error always propagates.
    if (startedHere)
      dataSet.Cancel();
    throw;
  }
}

} // namespace

TTranslationColumns& TranslationColumns() {
  static TTranslationColumns columns;
  return columns;
}

bool TAppLanguagesDBPersist::DataSetReady() {
  if (HasDataSet())
    return true;
  // OpenDataSet is virtual, so a descendant's override supplies the table here. A second failure
  // leaves the service answering without one.
  OpenDataSet();
  return HasDataSet();
}

AnsiString TAppLanguagesDBPersist::NewRowGuid() {
  return NewGuidText();
}

// Rows are searched under the backtick form the table's own writers use, and under the text as
// given, which is what AddTranslation stores; exact matches win over case-insensitive ones.
bool TAppLanguagesDBPersist::TranslationExists(const WideString& text, const WideString& language,
                                               const WideString& context) {
  if (!DataSetReady())
    return false;
  const auto given = TryAnsi(text), target = TryAnsi(language), where = TryAnsi(context);
  if (!given || !target || !where)
    return false; // no row can hold such a text
  AnsiString backtick = *given;
  std::replace(backtick.begin(), backtick.end(), '\'', '`');
  const TTranslationColumns& columns = TranslationColumns();
  const AnsiString keys = columns.ToLang + ";" + columns.Context + ";" + columns.FromStr;
  // At most four searches run, in this order: exact backtick form, exact given form, then the same
  // two case-insensitively. Without an apostrophe both forms are equal, so only two run. Example:
  // It's is sought as It`s, then as It's.
  for (const TLocateOptions options : {TLocateOptions{}, TLocateOptions{loCaseInsensitive}}) {
    if (dataSet_->Locate(keys, Variant::Array({*target, *where, backtick}), options))
      return true;
    if (backtick != *given &&
        dataSet_->Locate(keys, Variant::Array({*target, *where, *given}), options))
      return true;
  }
  return false;
}

bool TAppLanguagesDBPersist::ReadTranslation(const WideString&, const WideString&,
                                             WideString& result, const WideString&) {
  // Without a table the parent answers, with empty arguments. With one, the arguments are ignored
  // and the ToStr column of whichever row is current is returned.
  if (!DataSetReady())
    return TAppLanguagesPersist::ReadTranslation({}, {}, result, {});
  result = AnsiToWide(dataSet_->FieldByName(TranslationColumns().ToStr).AsString());
  return true;
}

bool TAppLanguagesDBPersist::UpdateTranslation(const WideString&, const WideString&,
                                               const WideString& translation, const WideString&) {
  if (!DataSetReady())
    return false;
  const AnsiString value = StorableAnsi(translation, "tłumaczenie"_a);
  TDataSet& dataSet = *dataSet_;
  // Read before EditIfNeeded: an edit or insert already open belongs to the caller and is not
  // cancelled on failure, though it is still posted.
  const bool startedHere = dataSet.State() != dsEdit && dataSet.State() != dsInsert;
  FillOwnEdit(dataSet, startedHere, [&] {
    EditIfNeeded(&dataSet);
    dataSet.FieldByName(TranslationColumns().ToStr).SetAsString(value);
  });
  return true;
}

bool TAppLanguagesDBPersist::AddTranslation(const WideString& text, const WideString& language,
                                            const WideString& translation,
                                            const WideString& context) {
  if (!DataSetReady())
    return false;
  // All four texts are converted before Append, so an unconvertible one leaves no empty row
  // behind.
  const AnsiString from = StorableAnsi(text, "tekst"_a);
  const AnsiString target = StorableAnsi(language, "język"_a);
  const AnsiString to = StorableAnsi(translation, "tłumaczenie"_a);
  const AnsiString where = StorableAnsi(context, "kontekst"_a);
  const AnsiString guid = NewRowGuid();
  // An empty identifier fails the add before any row is appended.
  if (guid.empty())
    throw EDatabaseError(
        "Nie można dodać tłumaczenia: nie udało się utworzyć identyfikatora GUID wiersza."_a);
  TDataSet& dataSet = *dataSet_;
  dataSet.Append();
  // true, because the row was just appended here, so any failure while filling or posting cancels
  // it.
  FillOwnEdit(dataSet, true, [&] {
    const TTranslationColumns& columns = TranslationColumns();
    dataSet.FieldByName("GUID").SetAsString(guid);
    dataSet.FieldByName(columns.Context).SetAsString(where);
    dataSet.FieldByName(columns.FromLang).SetAsString(GetSourceLanguage());
    dataSet.FieldByName(columns.ToLang).SetAsString(target);
    dataSet.FieldByName(columns.FromStr).SetAsString(from);
    dataSet.FieldByName(columns.ToStr).SetAsString(to);
  });
  return true;
}

void StartTranslationLayer() {
  StartScreenCursor();
  TranslationColumns() = {"context", "from_lang", "to_lang", "fromstr", "tostr"};
  AppLanguages() = TAppLanguagesDBPersist::Create();
}

void StopTranslationLayer() {
  AppLanguages() = nullptr;
  TranslationColumns() = {};
  StopScreenCursor();
}
