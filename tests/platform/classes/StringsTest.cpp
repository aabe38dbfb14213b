/*
 * Checks the string list behaviour the program relies on: editing lines together with their
 * attached objects, splitting and joining plain text, delimited items and name=value lines, sorted
 * lists and their duplicate modes, copying, change notification and file saving and loading. Each
 * test builds a fresh TStringList, fills it through Fill or a text setter, and compares the result
 * through Lines(). TChangeLog hooks both notification events of a list, so the change tests can
 * compare the exact sequence of events and the count seen at each one. The StringsFile fixture
 * gives each file test its own temporary folder and reads the files back as raw bytes.
 */
#include "platform/classes/Strings.h"

#include "platform/classes/TypeInfo.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Lines = std::vector<AnsiString>;

// Replaces the whole content in one call, so a test starts from exactly these lines.
void Fill(TStringList& list, const Lines& lines) {
  list.SetLines(lines);
}

// Records each notification with the list's size at that moment.
class TChangeLog : public TObject {
 public:
  // Each entry reads like "changing 0" or "change 3": the event kind, a space, then the list's
  // Count when the event fired.
  std::vector<std::string> events;
  void Changing(TObject* sender) { Record("changing", sender); }
  void Changed(TObject* sender) { Record("change", sender); }
  // Hooks both events, so OnChanging records the count before an edit and OnChange records the
  // count after it.
  void Watch(TStrings& list) {
    list.SetOnChanging(TNotifyEvent(this, &TChangeLog::Changing));
    list.SetOnChange(TNotifyEvent(this, &TChangeLog::Changed));
  }

 private:
  void Record(const char* what, TObject* sender) {
    // The sender is cast to TStrings, so Watch is only meant for string lists.
    events.push_back(what + (" " + std::to_string(static_cast<TStrings*>(sender)->Count())));
  }
};

// ---- editing ----

TEST(StringList, EditsKeepAttachedObjectsWithTheirLines) {
  TObject a, b;
  TStringList list;
  EXPECT_EQ(list.Add("one"), 0);
  EXPECT_EQ(list.AddObject("two", &a), 1);
  // Inserting at 0 shifts the earlier lines down, so "one" moves to 1 and "two", which carries a,
  // moves to 2.
  list.InsertObject(0, "zero", &b);
  list.Insert(3, "three"); // at Count: appends
  list.SetString(1, "ONE");
  EXPECT_EQ(list.Lines(), (Lines{"zero", "ONE", "two", "three"}));
  EXPECT_EQ(list.Objects(0), &b);
  EXPECT_EQ(list.Objects(2), &a);
  EXPECT_EQ(list.IndexOfObject(&a), 2);

  // Exchange swaps the lines together with their objects, so a now sits with "two" at index 0.
  list.Exchange(0, 2);
  EXPECT_EQ(list.Lines(), (Lines{"two", "ONE", "zero", "three"}));
  EXPECT_EQ(list.Objects(0), &a);
  // Move takes the line out and reinserts it at the target index, so moving index 0 to 3 in four
  // lines puts that line last and shifts the others up.
  list.Move(0, 3);
  EXPECT_EQ(list.Lines(), (Lines{"ONE", "zero", "three", "two"}));
  list.Move(2, 0);
  EXPECT_EQ(list.Lines(), (Lines{"three", "ONE", "zero", "two"}));
  EXPECT_EQ(list.Objects(3), &a);

  // Index 2 holds "zero", the line that carries b, so deleting it drops b from the list.
  list.Delete(2);
  EXPECT_EQ(list.IndexOfObject(&b), -1);
  EXPECT_EQ(list.IndexOf("one"), 1); // letter case ignored by default
  // IndexOf matches whole lines only, never a prefix.
  EXPECT_EQ(list.IndexOf("on"), -1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// Each call runs against a fresh three-line list; the first element of each pair is the index text
// that the error message must show in parentheses.
TEST(StringList, IndexOutOfRangeRaisesNamingItAndChangesNothing) {
  const std::vector<std::pair<const char*, std::function<void(TStringList&)>>> calls{
      {"-1",
       [](TStringList& l) {
         l.Strings(-1);
       }},
      {"3",
       [](TStringList& l) {
         l.Objects(3);
       }},
      {"3",
       [](TStringList& l) {
         l.SetString(3, "x");
       }},
      {"-1",
       [](TStringList& l) {
         l.SetObject(-1, nullptr);
       }},
      {"4",
       [](TStringList& l) {
         l.Insert(4, "x");
       }},
      {"-1",
       [](TStringList& l) {
         l.Insert(-1, "x");
       }},
      {"3",
       [](TStringList& l) {
         l.Delete(3);
       }},
      {"3",
       [](TStringList& l) {
         l.Exchange(0, 3);
       }},
      {"3",
       [](TStringList& l) {
         l.Move(3, 0);
       }},
      {"-1",
       [](TStringList& l) {
         l.Move(0, -1);
       }},
      {"5",
       [](TStringList& l) {
         // Names is range-checked like Strings, so it raises here instead of returning an empty
         // name.
         l.Names(5);
       }},
  };
  for (const auto& [index, call] : calls) {
    TStringList list;
    Fill(list, {"a", "b", "c"});
    try {
      call(list);
      ADD_FAILURE() << "no error for index " << index;
    } catch (const EListError& e) {
      EXPECT_NE(e.Message().find(std::string("(") + index + ")"), std::string::npos) << e.what();
    }
    // A refused call leaves the lines as they were, even for the calls that would shift lines.
    EXPECT_EQ(list.Lines(), (Lines{"a", "b", "c"})) << index;
  }
}

TEST(StringList, HasItsClassIdentity) {
  TStringList list;
  // ClassName and InheritsFrom follow the class info chain, so a TStringList is also a TStrings
  // and a TPersistent.
  EXPECT_EQ(list.ClassName(), "TStringList");
  EXPECT_TRUE(list.InheritsFrom(TStrings::StaticClassInfo()));
  EXPECT_TRUE(list.InheritsFrom(TPersistent::StaticClassInfo()));
}

// ---- text ----

TEST(StringsText, SplitsAtEveryKindOfLineBreak) {
  // CR LF counts as one break, while LF CR and CR CR count as two, with an empty line between
  // them. A break at the very end adds no empty last line, so CR LF alone gives one empty line.
  // Blanks inside a line are kept.
  const std::vector<std::pair<std::string, Lines>> rows{
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\rc", {"a", "b", "c"}},
      {"a\r\n", {"a"}},
      {"\r\n", {""}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\rb\rc\nd\ne\r\nf", {"a", "b", "c", "d", "e", "f"}},
      {" a \t", {" a \t"}},
  };
  for (const auto& [text, lines] : rows) {
    TStringList list;
    list.SetText(text);
    EXPECT_EQ(list.Lines(), lines) << text;
  }
}

TEST(StringsText, EndsEveryLineWithCrLfAndKeepsBreaksInsideALine) {
  TStringList list;
  // An empty list gives empty text. Otherwise every line is followed by CR LF, and an LF inside a
  // line is written unchanged, so setting that text again would split the line there.
  EXPECT_EQ(list.Text(), "");
  Fill(list, {"SELECT *\nFROM t", "", "Błąd"_a});
  EXPECT_EQ(list.Text(), "SELECT *\nFROM t\r\n\r\n" + "Błąd"_a + "\r\n");
}

// ---- delimited text ----

struct DelimitedRow {
  char delimiter;
  // When true, only the delimiter separates items and blanks stay part of them. When false, spaces
  // and tabs also separate items and are trimmed.
  bool strict;
  std::string text;
  Lines lines;
};

TEST(StringsDelimited, SplitsItems) {
  // In non-strict mode all-blank text gives no items, but a trailing delimiter still gives one
  // empty item. A doubled quote inside quotes is one quote, an unclosed quote runs to the end, a
  // quote inside an unquoted item is kept, and text right after a closing quote starts a new item,
  // so "ab"c gives ab and c.
  const std::vector<DelimitedRow> rows{
      {',', false, "", {}},
      {',', false, "  \t", {}},
      {',', false, "a,b,c", {"a", "b", "c"}},
      {',', false, "a b\tc", {"a", "b", "c"}},
      {',', false, " a , b ", {"a", "b"}},
      {',', false, "a,,b", {"a", "", "b"}},
      {',', false, "a,", {"a", ""}},
      {',', false, "a, ", {"a", ""}},
      {',', false, ",a", {"", "a"}},
      {',', false, "\"x y\",z", {"x y", "z"}},
      {',', false, "\"a\"\"b\"", {"a\"b"}},
      {',', false, "\"\"", {""}},
      {',', false, "\"a,b\"", {"a,b"}},
      {',', false, "\"abc", {"abc"}},
      {',', false, "a\"b", {"a\"b"}},
      {',', false, "\"ab\"c", {"ab", "c"}},
      {';', false, "Pole1;\"Pole 2\"; Pole3", {"Pole1", "Pole 2", "Pole3"}},
      {';', false, "a,b;c", {"a,b", "c"}},
      {';', true, "a b;c", {"a b", "c"}},
      {';', true, " a;", {" a", ""}},
      {';', true, "\"x;y\";z", {"x;y", "z"}},
      {';', true, "", {}},
  };
  for (const auto& row : rows) {
    TStringList list;
    list.SetDelimiter(row.delimiter);
    list.SetStrictDelimiter(row.strict);
    list.SetDelimitedText(row.text);
    EXPECT_EQ(list.Lines(), row.lines) << row.text;
  }
}

TEST(StringsDelimited, JoinsItemsQuotingOnlyWhereNeededAndReadsThemBack) {
  // Each row is joined from its lines and then parsed back into the same lines. An item is quoted
  // when it is empty, contains the delimiter or the quote character, or contains a blank in
  // non-strict mode. Quoting a single empty item keeps it apart from the empty list, which joins
  // to nothing.
  const std::vector<DelimitedRow> rows{
      {',', false, "", {}},
      {',', false, "\"\"", {""}},
      {',', false, "a,b", {"a", "b"}},
      {',', false, "\"a b\"", {"a b"}},
      {',', false, "\"a\tb\"", {"a\tb"}},
      {',', false, "\"a\"\"b\"", {"a\"b"}},
      {',', false, "\"a,b\"", {"a,b"}},
      {',', false, "\"\",a", {"", "a"}},
      {',', false, "\xAF\xF3\xB3\xE6,\xB9", {"\xAF\xF3\xB3\xE6", "\xB9"}}, // not blanks
      {';', false, "a,b;\"c d\"", {"a,b", "c d"}},
      {';', true, "a b;\"x;y\";\"\"", {"a b", "x;y", ""}},
  };
  for (const auto& row : rows) {
    TStringList list;
    list.SetDelimiter(row.delimiter);
    list.SetStrictDelimiter(row.strict);
    Fill(list, row.lines);
    EXPECT_EQ(list.DelimitedText(), row.text);
    list.Clear();
    list.SetDelimitedText(row.text);
    EXPECT_EQ(list.Lines(), row.lines) << row.text;
  }
}

TEST(StringsDelimited, CommaTextIgnoresTheListsOwnSettings) {
  TStringList list;
  list.SetDelimiter(';');
  list.SetQuoteChar('\'');
  list.SetStrictDelimiter(true);
  // CommaText always uses a comma, the double quote and non-strict splitting, whatever the list's
  // own settings are.
  list.SetCommaText("a b,'c',\"d;e\"");
  EXPECT_EQ(list.Lines(), (Lines{"a", "b", "'c'", "d;e"}));
  // 'c' needs no quotes here because the single quote is not the quote character for comma text,
  // and d;e contains no comma.
  EXPECT_EQ(list.CommaText(), "a,b,'c',d;e");
  // DelimitedText uses the list's own settings: 'c' contains the quote character, so it is quoted
  // with that character doubled, and d;e is quoted because it contains the delimiter.
  EXPECT_EQ(list.DelimitedText(), "a;b;'''c''';'d;e'");
}

// ---- name=value lines ----

TEST(StringsValues, ReadTheFirstLineOfTheNameIgnoringCase) {
  TStringList list;
  // Values takes everything after the first separator, so "Sql=x=1" gives x=1. A line without a
  // separator has an empty name and value and is never found by name. The empty name matches
  // "=anon".
  Fill(list, {"HostName=a", "NoSeparator", "Sql=x=1", "hostname=second", "Empty=", "=anon"});
  EXPECT_EQ(list.Values("HOSTNAME"), "a");
  EXPECT_EQ(list.Values("Sql"), "x=1");
  EXPECT_EQ(list.Values("Empty"), "");
  EXPECT_EQ(list.Values(""), "anon");
  EXPECT_EQ(list.Values("Missing"), "");
  EXPECT_EQ(list.IndexOfName("NoSeparator"), -1);
  EXPECT_EQ(list.Names(1), "");
  EXPECT_EQ(list.ValueFromIndex(1), "");
  EXPECT_EQ(list.Names(2), "Sql");
  EXPECT_EQ(list.ValueFromIndex(2), "x=1");
  EXPECT_EQ(list.IndexOfName("empty"), 4);

  // With case sensitivity on, only the later lower-case line matches.
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.Values("hostname"), "second");
  // No line contains ':', so no name matches at all.
  list.SetNameValueSeparator(':');
  EXPECT_EQ(list.Values("HostName"), "");
}

TEST(StringsValues, WritingReplacesAppendsOrDeletes) {
  TObject object;
  TStringList list;
  Fill(list, {"HostName=a", "DataBase=tovan", "LocaleCode=1045"});
  list.SetObject(0, &object);
  // Replacing rewrites the whole line with the name as it is given here, so the spelling becomes
  // lower case, while the object at index 0 stays attached.
  list.SetValue("hostname", "127.0.0.1:3306");
  list.SetValue("DriverName", "MySQL");
  // An empty value deletes the line. For a missing name it does nothing, so only DriverName is
  // appended.
  list.SetValue("DataBase", "");
  list.SetValue("Missing", "");
  EXPECT_EQ(list.Lines(),
            (Lines{"hostname=127.0.0.1:3306", "LocaleCode=1045", "DriverName=MySQL"}));
  EXPECT_EQ(list.Objects(0), &object);
}

// ---- sorted lists ----

struct SortedRow {
  TDuplicates duplicates;
  bool caseSensitive;
  Lines added;
  Lines lines;
};

TEST(StringListSorted, AddPlacesLinesByDuplicatesMode) {
  // Row by row: when case is ignored, B and A repeat b and a and are dropped. When duplicates are
  // accepted, each one goes after its equal, giving a, A, b, B, c. Case-sensitive order puts upper
  // case first, so B sorts before a. The last row shows that case folding reaches beyond ASCII, so
  // the two spellings count as the same line.
  const std::vector<SortedRow> rows{
      {TDuplicates::dupIgnore, false, {"b", "a", "B", "c", "A"}, {"a", "b", "c"}},
      {TDuplicates::dupAccept, false, {"b", "a", "B", "c", "A"}, {"a", "A", "b", "B", "c"}},
      {TDuplicates::dupIgnore, true, {"b", "a", "B", "b"}, {"B", "a", "b"}},
      {TDuplicates::dupError, true, {"b", "a", "B"}, {"B", "a", "b"}},
      {TDuplicates::dupIgnore, false, {"ŻABA"_a, "zebra", "żaba"_a}, {"zebra", "ŻABA"_a}},
  };
  for (const auto& row : rows) {
    TStringList list;
    list.SetDuplicates(row.duplicates);
    list.SetCaseSensitive(row.caseSensitive);
    list.SetSorted(true);
    for (const AnsiString& line : row.added)
      list.Add(line);
    EXPECT_EQ(list.Lines(), row.lines) << list.CommaText();
  }
}

TEST(StringListSorted, AddOfAnExistingLineGivesItsIndexOrRaises) {
  TStringList list;
  list.SetSorted(true);
  list.SetText("a\r\nb\r\nc");
  // The default mode ignores the duplicate and returns the index of the existing b, which matches
  // regardless of case.
  EXPECT_EQ(list.Add("B"), 1);
  list.SetDuplicates(TDuplicates::dupError);
  EXPECT_THROW(list.Add("B"), EListError);
  // A duplicate inside the new text also raises, because x and X are equal when case is ignored.
  EXPECT_THROW(list.SetText("x\r\nd\r\nX"), EListError);
  EXPECT_THROW(list.SetCommaText("d,D"), EListError);
  TStringList more;
  more.SetText("d\r\na");
  // AddStrings is all or nothing: d is not added when a clashes, as the check below shows.
  EXPECT_THROW(list.AddStrings(more), EListError);
  EXPECT_EQ(list.Lines(), (Lines{"a", "b", "c"}));
  list.SetDuplicates(TDuplicates::dupIgnore);
  // With dupIgnore the clashing a is skipped and only d is added.
  list.AddStrings(more);
  EXPECT_EQ(list.Lines(), (Lines{"a", "b", "c", "d"}));
}

TEST(StringListSorted, FindGivesTheFirstEqualLineOrTheInsertionPoint) {
  TStringList list;
  list.SetDuplicates(TDuplicates::dupAccept);
  list.SetSorted(true);
  // Case-insensitive order with duplicates accepted gives b, B, d, f.
  list.SetCommaText("d,b,B,f");
  // Each row gives the text, whether Find succeeds, and the index it reports. That index is the
  // first of the equal lines when found, and otherwise the insertion point, which is Count (4) for
  // z.
  const std::vector<std::tuple<const char*, bool, int>> rows{
      {"b", true, 0},  {"B", true, 0},  {"d", true, 2},  {"", false, 0},
      {"a", false, 0}, {"c", false, 2}, {"e", false, 3}, {"z", false, 4},
  };
  for (const auto& [text, found, index] : rows) {
    int at = -1;
    EXPECT_EQ(list.Find(text, at), found) << text;
    EXPECT_EQ(at, index) << text;
    // On a sorted list IndexOf agrees with Find.
    EXPECT_EQ(list.IndexOf(text), found ? index : -1) << text;
  }
  TStringList unsorted;
  int at = 0;
  // Find requires a sorted list and raises on an unsorted one.
  EXPECT_THROW(unsorted.Find("a", at), EListError);
}

TEST(StringListSorted, RefusesEditsThatWouldBreakTheOrder) {
  TStringList list;
  list.SetSorted(true);
  list.SetCommaText("c,a,b");
  const std::vector<std::function<void()>> edits{
      [&] { list.Insert(0, "z"); },
      [&] { list.SetString(0, "z"); },
      [&] { list.Exchange(0, 1); },
      [&] { list.Move(0, 2); },
      [&] { list.CustomSort([](const TStringList&, int, int) { return 0; }); },
      [&] { list.SetValue("a", "1"); }, // replacing a line is SetString
  };
  // The edits run against this content, where a=0 gives SetValue an existing name to replace.
  list.SetText("a\r\na=0\r\nb");
  for (const auto& edit : edits) {
    EXPECT_THROW(edit(), EListError);
    EXPECT_EQ(list.Lines(), (Lines{"a", "a=0", "b"}));
  }
  // Deleting a line and appending through SetValue keep the order, so both are still allowed; c=1
  // is placed by sort order after b.
  list.Delete(0);
  list.SetValue("c", "1");
  EXPECT_EQ(list.Lines(), (Lines{"a=0", "b", "c=1"}));
}

TEST(StringListSorted, SortingCarriesObjectsAndFollowsLetterCase) {
  TObject objects[4];
  TStringList list;
  const Lines unsorted{"b", "A", "a", "B"};
  for (int i = 0; i < 4; ++i)
    list.AddObject(unsorted[i], &objects[i]);
  list.SetSorted(true); // keeps the duplicates it holds, equal lines in their old order
  // Sorting is stable: A was added before a, and b before B, so each pair keeps that order, and
  // every object moves with its line.
  EXPECT_EQ(list.Lines(), (Lines{"A", "a", "b", "B"}));
  EXPECT_EQ(list.Objects(0), &objects[1]);
  EXPECT_EQ(list.Objects(3), &objects[3]);
  // Changing case sensitivity on a sorted list re-sorts it, now in ordinal order with upper case
  // first.
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.Lines(), (Lines{"A", "B", "a", "b"}));
  EXPECT_EQ(list.IndexOf("b"), 3);
  // Once the list is unsorted, Insert at any index is allowed again.
  list.SetSorted(false);
  list.Insert(0, "c");
  EXPECT_EQ(list.Count(), 5);
}

TEST(StringListSorted, CustomSortIsStableAndSeesTheListBeforeSorting) {
  TStringList list;
  list.SetCommaText("ccc,a,bb,x,yy");
  // The comparator receives the list and two line indexes and returns a negative number when the
  // first should come first; here longer lines come first.
  list.CustomSort([](const TStringList& l, int a, int b) {
    return static_cast<int>(l.Strings(b).size()) - static_cast<int>(l.Strings(a).size());
  });
  // Lines of equal length keep their input order: bb before yy, and a before x.
  EXPECT_EQ(list.Lines(), (Lines{"ccc", "bb", "yy", "a", "x"}));
  // Sort orders the lines once with the default comparison and does not turn Sorted on.
  list.Sort();
  EXPECT_EQ(list.Lines(), (Lines{"a", "bb", "ccc", "x", "yy"}));
  EXPECT_FALSE(list.Sorted());
}

// ---- copying and comparing ----

TEST(StringList, AssignCopiesLinesObjectsAndSettingsIntoTheTargetsOrder) {
  TObject object;
  TStringList source;
  source.SetDelimiter(';');
  source.SetQuoteChar('\'');
  source.SetStrictDelimiter(true);
  source.SetNameValueSeparator(':');
  source.SetText("b\r\na");
  source.SetObject(1, &object);

  TStringList target;
  target.SetSorted(true);
  // The target keeps its own Sorted setting, so the copied lines are re-sorted and the object
  // moves with a to index 0.
  target.Assign(&source);
  EXPECT_EQ(target.Lines(), (Lines{"a", "b"}));
  EXPECT_EQ(target.Objects(0), &object);
  // The ';' delimiter comes from the source, as do the quote character, strictness and separator
  // checked below.
  EXPECT_EQ(target.DelimitedText(), "a;b");
  EXPECT_EQ(target.QuoteChar(), '\'');
  EXPECT_TRUE(target.StrictDelimiter());
  EXPECT_EQ(target.NameValueSeparator(), ':');
  EXPECT_TRUE(target.Sorted());
  // Equals also compares order, so b,a and a,b differ.
  EXPECT_FALSE(target.Equals(source));

  target.SetSorted(false);
  // Adding a list to itself appends a copy of the lines it held before the call.
  target.AddStrings(target);
  EXPECT_EQ(target.Lines(), (Lines{"a", "b", "a", "b"}));
  target.Assign(&target);
  EXPECT_EQ(target.Count(), 4);

  TPersistent other;
  // A source that is not a string list, and a null source, both raise and leave the lines
  // unchanged.
  EXPECT_THROW(target.Assign(&other), Exception);
  EXPECT_THROW(target.Assign(nullptr), Exception);
  EXPECT_EQ(target.Count(), 4);
}

TEST(StringList, EqualsComparesLinesExactly) {
  TStringList a, b;
  EXPECT_TRUE(a.Equals(b));
  a.SetCommaText("x,y");
  b.SetCommaText("x,Y");
  // The comparison respects letter case, unlike IndexOf.
  EXPECT_FALSE(a.Equals(b));
  b.SetString(1, "y");
  EXPECT_TRUE(a.Equals(b));
  // An added empty line still changes the count, so the lists differ.
  b.Add("");
  EXPECT_FALSE(a.Equals(b));
}

// ---- change notification ----

TEST(StringsChange, EveryChangeOutsideABracketIsAnnounced) {
  TChangeLog log;
  TStringList list;
  log.Watch(list);
  list.Add("a");
  // SetText replaces all the lines under a single pair of events, going from 1 line to 3.
  list.SetText("x\r\ny\r\nz");
  list.Delete(0);
  EXPECT_EQ(log.events, (std::vector<std::string>{"changing 0", "change 1", "changing 1",
                                                  "change 3", "changing 3", "change 2"}));
}

TEST(StringsChange, ABracketAnnouncesOnceAtItsOutermostEnd) {
  TChangeLog log;
  TStringList list;
  log.Watch(list);
  // With nested brackets, OnChanging fires at the first change inside with the old count, and
  // OnChange fires only when the outer EndUpdate closes the bracket.
  list.BeginUpdate();
  list.BeginUpdate();
  list.Add("a");
  list.Add("b");
  list.EndUpdate();
  // Still inside the outer bracket, so no event is raised yet.
  list.SetString(0, "c");
  EXPECT_EQ(log.events, (std::vector<std::string>{"changing 0"}));
  list.EndUpdate();
  EXPECT_EQ(log.events, (std::vector<std::string>{"changing 0", "change 2"}));
}

TEST(StringsChange, NothingIsAnnouncedWhenNothingChanged) {
  TChangeLog log;
  TStringList list;
  list.SetDuplicates(TDuplicates::dupError);
  list.SetSorted(true);
  list.Add("a");
  // Watching starts after setup, so the first Add of a is not recorded.
  log.Watch(list);
  list.BeginUpdate();
  list.EndUpdate();
  EXPECT_THROW(list.Add("a"), EListError);
  // Calls that raise announce nothing; index 1 is past the single line.
  EXPECT_THROW(list.Delete(1), EListError);
  list.SetDuplicates(TDuplicates::dupIgnore);
  // With dupIgnore, A repeats a when case is ignored, so nothing changes and nothing is announced.
  list.Add("A");
  list.EndUpdate(); // unbalanced: ignored
  TStringList empty;
  log.Watch(empty);
  // Clearing or emptying a list that is already empty is not a change.
  empty.Clear();
  empty.SetText("");
  EXPECT_EQ(log.events, std::vector<std::string>{});
  EXPECT_EQ(list.UpdateCount(), 0);
}

// ---- files ----

class StringsFile : public testing::Test {
 protected:
  void SetUp() override {
    // The folder name includes the process id and the test name, so each test writes into a folder
    // of its own.
    folder_ = std::filesystem::temp_directory_path() /
              ("strings-test-" + std::to_string(getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  // Removes the folder together with everything the test wrote.
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }
  // Reads the file as raw bytes, so line ends and code page bytes are compared exactly.
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  std::filesystem::path folder_;
};

TEST_F(StringsFile, SavesWindows1250LinesWithCrLfReplacingTheFile) {
  const std::string path = Path("ErrLog.sql");
  // A longer existing file shows that saving replaces it instead of writing over its start.
  std::ofstream(path, std::ios::binary) << std::string(100, 'x');
  TStringList list;
  list.SetLines(Lines{"Żółć"_a, "", "SELECT 1\nFROM t"});
  list.SaveToFile(path);
  // Lines are written through the code page and each ends with CR LF, while an LF inside a line is
  // kept as it is.
  EXPECT_EQ(Bytes(path), "\xAF\xF3\xB3\xE6\r\n\r\nSELECT 1\nFROM t\r\n");

  TStringList loaded;
  loaded.LoadFromFile(path);
  // Loading splits at that inner LF, so reading back gives four lines, not three.
  EXPECT_EQ(loaded.Lines(), (Lines{"Żółć"_a, "", "SELECT 1", "FROM t"}));

  // Saving an empty list leaves a file of zero length.
  TStringList().SaveToFile(path);
  EXPECT_EQ(Bytes(path), "");
}

TEST_F(StringsFile, AFileThatCannotBeWrittenRaisesNamingThePath) {
  TStringList list;
  list.Add("line");
  // A directory, a path whose folder is missing, and a device whose writes fail must each raise
  // EFCreateError.
  for (const std::string& path : {folder_.string(), Path("missing/ErrLog.sql"),
                                  std::string("/dev/full")}) { // fails only when flushed
    try {
      list.SaveToFile(path);
      ADD_FAILURE() << "no error for " << path;
    } catch (const EFCreateError& e) {
      // The message names the path inside double quotes.
      EXPECT_NE(e.Message().find("\"" + path + "\""), std::string::npos) << e.what();
    }
  }
  // The same failure is also caught as EStreamError, so handlers for the broader type catch it
  // too.
  EXPECT_THROW(list.SaveToFile(folder_.string()), EStreamError);
}

TEST_F(StringsFile, AFileThatCannotBeReadRaisesAndLeavesTheList) {
  TStringList list;
  list.Add("kept");
  for (const std::string& path : {folder_.string(), Path("missing.txt")}) {
    // A directory and a missing file both raise EFOpenError, and the list keeps its line.
    EXPECT_THROW(list.LoadFromFile(path), EFOpenError) << path;
    EXPECT_EQ(list.Lines(), Lines{"kept"}) << path;
  }
}

} // namespace
