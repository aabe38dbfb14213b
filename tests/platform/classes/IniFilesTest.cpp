/*
 * Exercises TMemIniFile, an in-memory store of sections and keys, through its write, read, delete
 * and text calls. Each test builds a fresh object, changes it, then checks the result through
 * lookups or through Text(). Text() writes sections in the order they were first created, with
 * CRLF after every line. Section and key names match without regard to case, but the spelling
 * stored first is kept. SetText replaces the whole content, parsing by the rules tabulated in one
 * test.
 */
#include "platform/classes/IniFiles.h"

#include "platform/classes/Strings.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<AnsiString>;

TEST(MemIniFile, ReadsTheDefaultOnlyForAnAbsentKey) {
  TMemIniFile ini;
  ini.WriteString("StoredSection", "Edit1_Text", "");
  // An empty stored value still counts as present, so the default comes back only when the key or
  // its section is absent.
  EXPECT_EQ(ini.ReadString("StoredSection", "Edit1_Text", "default"), "");
  EXPECT_EQ(ini.ReadString("StoredSection", "Edit2_Text", "default"), "default");
  EXPECT_EQ(ini.ReadString("Other", "Edit1_Text", "default"), "default");
  EXPECT_TRUE(ini.ValueExists("storedsection", "EDIT1_TEXT"));
  EXPECT_FALSE(ini.ValueExists("StoredSection", "Edit2_Text"));
  EXPECT_FALSE(ini.SectionExists("Other"));
}

TEST(MemIniFile, WritingReplacesAValueKeepingTheFirstSpellingAndOrder) {
  TMemIniFile ini;
  ini.WriteString("StoredSection", "Edit1_Text", "a");
  ini.WriteString("StoredSection.Memo1_Lines", "Count", "1");
  ini.WriteString("STOREDSECTION", "Grid1_Columns.Count", "2");
  // Rewriting under a differently cased name replaces the value in place. The key keeps its
  // position and first spelling, and no new section appears for "STOREDSECTION" or
  // "storedsection".
  ini.WriteString("storedsection", "EDIT1_TEXT", "Zażółć"_a);
  // The dotted name is a section of its own, listed after [StoredSection] because it was created
  // second. Grid1_Columns.Count joins [StoredSection] behind Edit1_Text.
  EXPECT_EQ(ini.Text(), "[StoredSection]\r\nEdit1_Text="_a + "Zażółć"_a +
                            "\r\nGrid1_Columns.Count=2\r\n"
                            "[StoredSection.Memo1_Lines]\r\nCount=1\r\n");
  // An empty store serialises to an empty string, not to a blank line.
  EXPECT_EQ(TMemIniFile().Text(), "");
}

TEST(MemIniFile, NumbersAndFlagsReadTheirDefaultUnlessTheTextIsAnInteger) {
  // Each row gives the stored text, ReadInteger with default 7, and ReadBool with default true.
  // "$10" reads as hex 16. A leading space is accepted, but a trailing space falls back to the
  // default. "99999999999" does not fit an int, so it also falls back. "0" is the only row that
  // reads false: any other integer is true, and non-integers give the default true.
  const std::vector<std::tuple<const char*, int, bool>> rows{
      {"12", 12, true}, {"-3", -3, true},  {"0", 0, false},          {"$10", 16, true},
      {" 5", 5, true},  {"5 ", 7, true},   {"abc", 7, true},         {"", 7, true},
      {"1.5", 7, true}, {"True", 7, true}, {"99999999999", 7, true},
  };
  for (const auto& [text, number, flag] : rows) {
    TMemIniFile ini;
    ini.WriteString("S", "K", text);
    EXPECT_EQ(ini.ReadInteger("S", "K", 7), number) << text;
    EXPECT_EQ(ini.ReadBool("S", "K", true), flag) << text;
  }
  TMemIniFile ini;
  ini.WriteInteger("S", "Width", -40);
  ini.WriteBool("S", "Visible", true);
  ini.WriteBool("S", "Hidden", false);
  // WriteInteger stores decimal text and WriteBool stores 1 or 0.
  EXPECT_EQ(ini.Text(), "[S]\r\nWidth=-40\r\nVisible=1\r\nHidden=0\r\n");
  EXPECT_FALSE(ini.ReadBool("S", "Hidden", true));
  EXPECT_EQ(ini.ReadInteger("S", "Missing", 3), 3);
}

TEST(MemIniFile, DeletingAKeyKeepsItsSectionErasingRemovesIt) {
  TMemIniFile ini;
  ini.SetText("[A]\r\nx=1\r\ny=2\r\n[B]\r\nz=3\r\n");
  // DeleteKey matches without regard to case, and a missing section or key is a silent no-op.
  ini.DeleteKey("a", "X");
  ini.DeleteKey("a", "missing");
  ini.DeleteKey("missing", "y");
  // Removing B's only key leaves its empty header in Text.
  ini.DeleteKey("B", "z");
  EXPECT_TRUE(ini.SectionExists("B"));
  EXPECT_EQ(ini.Text(), "[A]\r\ny=2\r\n[B]\r\n");
  ini.EraseSection("a");
  ini.EraseSection("missing");
  EXPECT_EQ(ini.Text(), "[B]\r\n");
  ini.Clear();
  EXPECT_FALSE(ini.SectionExists("B"));
}

// The deletes shift the entries that follow them, so these reads check that lookups land on the
// moved entries.
TEST(MemIniFile, LookupsStayRightAfterDeletionsMoveWhatFollows) {
  TMemIniFile ini;
  ini.SetText("[A]\r\na=1\r\nb=2\r\nc=3\r\n[B]\r\nd=4\r\n[Ćma]\r\nŻ=5\r\n"_a);
  ini.DeleteKey("A", "a");
  ini.EraseSection("B");
  EXPECT_EQ(ini.ReadString("a", "C", "?"), "3");
  EXPECT_EQ(ini.ReadString("ćMA"_a, "ż"_a, "?"), "5"); // Polish letters fold as SameText folds
  // Key a was deleted, so writing it again appends it at the end of [A]. B was erased, so it comes
  // back as a new section after [Ćma].
  ini.WriteString("A", "a", "6");
  ini.WriteString("B", "d", "7");
  EXPECT_EQ(ini.Text(), "[A]\r\nb=2\r\nc=3\r\na=6\r\n[Ćma]\r\nŻ=5\r\n[B]\r\nd=7\r\n"_a);

  // enough keys and sections for the indexes to grow several times
  for (int i = 0; i < 200; ++i)
    ini.WriteString("S" + std::to_string(i % 20), "Klucz" + std::to_string(i), std::to_string(i));
  // Reads use the opposite case across 20 sections of 10 keys each.
  for (int i = 0; i < 200; ++i)
    ASSERT_EQ(ini.ReadString("s" + std::to_string(i % 20), "KLUCZ" + std::to_string(i), "?"),
              std::to_string(i));
}

TEST(MemIniFile, WritingAgainFindsEveryKeyWhateverChangedSinceTheLastPass) {
  TMemIniFile ini;
  const auto pass = [&](std::string_view value) {
    for (const char* key : {"a", "b", "c"})
      ini.WriteString("S", key, value);
    ini.WriteString("T", "x", value);
  };
  pass("1");
  ini.DeleteKey("S", "a");
  pass("2");
  // Pass 2 updates b and c in place and appends the deleted a at the end of S.
  EXPECT_EQ(ini.Text(), "[S]\r\nb=2\r\nc=2\r\na=2\r\n[T]\r\nx=2\r\n");
  ini.EraseSection("S");
  // Writing to "s" after the erase creates a new section with that spelling at the end. C and B
  // keep their first spellings, and "b" then updates B.
  ini.WriteString("s", "C", "3");
  ini.WriteString("s", "B", "3");
  ini.WriteString("t", "X", "3");
  ini.WriteString("s", "b", "4");
  EXPECT_EQ(ini.Text(), "[T]\r\nx=3\r\n[s]\r\nC=3\r\nB=4\r\n");
}

TEST(MemIniFile, ReadingTextFollowsTheDocumentedRules) {
  // Each row pairs an input with its normalised Text. Bare LF and CR end lines. Blank lines, lines
  // starting with ';' after spaces, keys before any section and lines without '=' are dropped.
  // Section names and keys are trimmed, but the value keeps everything after the first '='. A
  // repeated key keeps its first value, and a repeated section in any case merges into the first.
  // "[]" names an empty section, while an unclosed "[A" is dropped.
  const std::vector<std::pair<std::string, std::string>> rows{
      {"[A]\r\nk=v\r\n[B]\r\nk=w\r\n", "[A]\r\nk=v\r\n[B]\r\nk=w\r\n"},
      {"[A]\nk=v\rj=w", "[A]\r\nk=v\r\nj=w\r\n"},
      {"\r\n; comment\r\n[A]\r\n\r\n  ;k=1\r\nk=2\r\n", "[A]\r\nk=2\r\n"},
      {"orphan=1\r\n[A]\r\nk=v", "[A]\r\nk=v\r\n"},
      {"[A]\r\nno separator\r\nk=v", "[A]\r\nk=v\r\n"},
      {"  [ Stored.Memo1_Lines ]  \r\n  Item0  = x = y  ",
       "[Stored.Memo1_Lines]\r\nItem0= x = y  \r\n"},
      {"[A]\r\nk=first\r\nK=second", "[A]\r\nk=first\r\n"},
      {"[A]\r\nx=1\r\n[B]\r\n[a]\r\ny=2", "[A]\r\nx=1\r\ny=2\r\n[B]\r\n"},
      {"[A]\r\n=v\r\nk=", "[A]\r\n=v\r\nk=\r\n"},
      {"[]\r\n[A", "[]\r\n"},
      {"", ""},
  };
  for (const auto& [text, normalised] : rows) {
    TMemIniFile ini;
    // The "Old" section shows that SetText replaces content rather than merging into it.
    ini.WriteString("Old", "k", "v");
    ini.SetText(text);
    EXPECT_EQ(ini.Text(), normalised) << text;
    // Parsing the normalised form must give it back unchanged.
    ini.SetText(normalised);
    EXPECT_EQ(ini.Text(), normalised) << text;
  }
}

// A document read again reuses the storage of the sections it had: nothing of them may show.
TEST(MemIniFile, ReadingAgainLeavesNothingOfTheDocumentBefore) {
  TMemIniFile ini;
  ini.SetText("[A]\r\nold=1\r\nx=1\r\n[B]\r\ny=1\r\nz=1\r\n");
  ini.WriteString("B", "y", "2"); // leaves a guess of where the next write lands
  ini.SetText("[B]\r\nz=3\r\n[C]\r\nold=4\r\n");
  EXPECT_FALSE(ini.SectionExists("A"));
  EXPECT_FALSE(ini.ValueExists("B", "y"));
  EXPECT_FALSE(ini.ValueExists("C", "x"));
  EXPECT_EQ(ini.ReadString("C", "OLD", ""), "4");
  ini.WriteString("B", "y", "5");
  ini.WriteString("C", "old", "6");
  EXPECT_EQ(ini.Text(), "[B]\r\nz=3\r\ny=5\r\n[C]\r\nold=6\r\n");
}

TEST(MemIniFile, AnyValueWrittenComesBackThroughText) {
  // Each value follows "ItemN=" in Text, so spaces, '=', brackets and a leading ';' must all
  // survive the trip through SetText.
  const std::vector<AnsiString> values{" lead",          "trail ", "a=b", "[x]",
                                       ";not a comment", "Żółć"_a, ""};
  TMemIniFile ini;
  for (std::size_t i = 0; i < values.size(); ++i)
    ini.WriteString("S", "Item" + std::to_string(i), values[i]);
  TMemIniFile copy;
  copy.SetText(ini.Text());
  for (std::size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(copy.ReadString("S", "Item" + std::to_string(i), "absent"), values[i]);
}

TEST(MemIniFile, ListsReplaceTheTargetsLines) {
  TMemIniFile ini;
  ini.SetText("[A]\r\nx=1\r\ny=\r\n[B.C]\r\nz=3\r\n");
  TStringList list;
  // The stale line shows that each read replaces the list's contents rather than appending to
  // them.
  list.SetText("stale");
  ini.ReadSection("a", list);
  EXPECT_EQ(list.Lines(), (Lines{"x", "y"}));
  ini.ReadSectionValues("A", list);
  EXPECT_EQ(list.Lines(), (Lines{"x=1", "y="}));
  ini.ReadSection("missing", list);
  EXPECT_EQ(list.Count(), 0);
  ini.ReadSections(list);
  EXPECT_EQ(list.Lines(), (Lines{"A", "B.C"}));
  // GetStrings gives one line per header and per key, with no line endings.
  ini.GetStrings(list);
  EXPECT_EQ(list.Lines(), (Lines{"[A]", "x=1", "y=", "[B.C]", "z=3"}));

  list.SetText("[New]\r\nk=v");
  // SetStrings replaces the whole store, as SetText does.
  ini.SetStrings(list);
  EXPECT_FALSE(ini.SectionExists("A"));
  EXPECT_EQ(ini.ReadString("new", "K", ""), "v");
}

} // namespace
