#pragma once

#include "platform/classes/Object.h"
#include "platform/rtl/NameIndex.h"
#include "platform/rtl/TextRoutines.h"

#include <string_view>
#include <vector>

class TStrings;

// An INI document held in memory, never tied to a file.
//
// Section and key names are found ignoring letter case; the spelling first written is kept.
// Sections and keys stay in the order they were created. A section stays, empty, when its last
// key is deleted; only EraseSection removes it.
//
// As text: "[section]" then one "key=value" line per key, every line followed by CR LF, no blank
// lines between sections. Reading text: blank lines and lines starting with ';' are skipped,
// section names and keys are trimmed, values are kept exactly as written after the first "=" (so
// any value written comes back), lines before the first section or without "=" are ignored. A
// repeated key keeps its first value; a repeated section continues the first one. A value holding
// a line break does not survive the text form.
class TMemIniFile : public TObject {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  AnsiString ReadString(std::string_view section, std::string_view key,
                        std::string_view defaultValue) const;
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  // The default unless the value is an integer as StrToInt reads it.
  int ReadInteger(std::string_view section, std::string_view key, int defaultValue) const;
  void WriteInteger(std::string_view section, std::string_view key, int value);
  // Any non-zero integer is true; the default unless the value is an integer.
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;
  void WriteBool(std::string_view section, std::string_view key, bool value); // "1" or "0"

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;
  void DeleteKey(std::string_view section, std::string_view key);
  void EraseSection(std::string_view section);
  void Clear();

  // These replace the lines of List.
  void ReadSection(std::string_view section, TStrings& keys) const;
  void ReadSections(TStrings& sections) const;
  void ReadSectionValues(std::string_view section, TStrings& lines) const; // "key=value"
  void GetStrings(TStrings& lines) const;

  // These replace the whole document.
  void SetStrings(const TStrings& lines);
  AnsiString Text() const;
  void SetText(std::string_view text);

 private:
  struct Entry {
    AnsiString Name;
    AnsiString Value;
  };
  // Positions by name, letter case folded as SameText folds it, so a lookup does not walk a long
  // list; the vectors keep the order.
  struct Section {
    AnsiString Name;
    std::vector<Entry> Entries;
    TNameIndex Keys;
    // Where the next write is likely to land: a profile is mostly written again in the order it
    // was first written. Only a guess, checked by name, so nothing has to keep it valid.
    std::size_t NextWrite = 0;

    Entry* Find(std::string_view key);
    const Entry* Find(std::string_view key) const;
    void Add(Entry entry);
    void Erase(std::string_view key);
    void Write(std::string_view key, std::string_view value);
    auto NameAt() const {
      return [this](std::size_t at) -> std::string_view {
        return Entries[at].Name;
      };
    }
  };

  std::vector<AnsiString> Lines() const;
  // Empties the document for a reading that follows, keeping its sections' storage as spares.
  void ClearForReading();
  // One line of text into the document; Current is the section it is in.
  void ReadLine(std::string_view line, Section*& current);
  const Section* FindSection(std::string_view name) const;
  const Entry* FindEntry(std::string_view section, std::string_view key) const;
  Section& SectionNamed(std::string_view name); // added when missing
  auto SectionNameAt() const {
    return [this](std::size_t at) -> std::string_view {
      return sections_[at].Name;
    };
  }

  std::vector<Section> sections_;
  // Emptied sections a reading fills before it makes new ones: a document read again and again
  // would otherwise give its memory back to the system and fault it in anew each time.
  std::vector<Section> spares_;
  TNameIndex sectionIndex_;
  // The section found last: reads and writes mostly keep to one section for a while. A guess like
  // NextWrite.
  mutable std::size_t lastUsed_ = 0;
};
