/*
 * Keeps an ini profile in memory as a vector of sections, each holding a vector of name/value
 * entries, with a name index beside each vector for lookups. SetText and SetStrings refill it line
 * by line through ReadLine, reusing the old sections' storage, and Text, Lines and GetStrings turn
 * it back into lines. Writes go through SectionNamed, which finds or makes the section, then
 * Section::Write. Two cached positions, lastUsed_ for sections and NextWrite for keys, are checked
 * by name before use, so a stale one only costs an index lookup.
 */
#include "platform/classes/IniFiles.h"

#include "platform/classes/Strings.h"
#include "platform/classes/TypeInfo.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/ShortText.h"
#include "platform/rtl/TextRoutines.h"

#include <algorithm>

namespace {

// Takes the named item out of a vector and files the rest afresh under their new positions.
template <class Item, class NameAt>
void EraseIndexed(std::vector<Item>& items, TNameIndex& index, std::string_view name,
                  const NameAt& nameAt) {
  // Erasing shifts every later item down by one, so the index is rebuilt: erasing position 1 of
  // four items moves items 2 and 3 to positions 1 and 2.
  const auto found = index.Find(name, nameAt);
  if (!found)
    return;
  items.erase(items.begin() + static_cast<std::ptrdiff_t>(*found));
  index.Rebuild(items.size(), nameAt);
}

} // namespace

const TClassInfo& TMemIniFile::StaticClassInfo() {
  static const TClassInfo info("TMemIniFile", &TObject::StaticClassInfo(), nullptr);
  return info;
}

// The pointer points into Entries and is good only until the next Add, which may reallocate the
// vector.
TMemIniFile::Entry* TMemIniFile::Section::Find(std::string_view key) {
  const auto found = Keys.Find(key, NameAt());
  return found ? &Entries[*found] : nullptr;
}

const TMemIniFile::Entry* TMemIniFile::Section::Find(std::string_view key) const {
  return const_cast<Section*>(this)->Find(key);
}

void TMemIniFile::Section::Add(Entry entry) {
  Entries.push_back(std::move(entry));
  // The entry is filed under the last position, the one push_back just gave it.
  Keys.FindOrAdd(Entries.back().Name, Entries.size() - 1, NameAt());
}

// NextWrite guesses that keys are written in the order they stand. After key 3 is written it is 4,
// so writing key 4 next needs no index lookup. A new key sets it past the end, so the next write
// goes through the index.
void TMemIniFile::Section::Write(std::string_view key, std::string_view value) {
  std::size_t at = NextWrite;
  if (at >= Entries.size() || !SameText(Entries[at].Name, key)) {
    const auto found = Keys.Find(key, NameAt());
    if (!found) {
      Add({AnsiString(key), AnsiString(value)});
      NextWrite = Entries.size();
      return;
    }
    at = *found;
  }
  Entries[at].Value = value;
  NextWrite = at + 1;
}

void TMemIniFile::Section::Erase(std::string_view key) {
  EraseIndexed(Entries, Keys, key, NameAt());
}

void TMemIniFile::Clear() {
  sections_.clear();
  spares_.clear();
  sectionIndex_.Clear();
}

void TMemIniFile::ClearForReading() {
  // The old sections become spares so SectionNamed can reuse their vectors; clearing Entries keeps
  // their capacity.
  spares_ = std::move(sections_);
  sections_.clear();
  sectionIndex_.Clear();
  // The first section read is most likely the one read first before.
  std::reverse(spares_.begin(), spares_.end());
  for (Section& section : spares_) {
    section.Entries.clear();
    section.Keys.Clear();
    section.NextWrite = 0;
  }
}

const TMemIniFile::Section* TMemIniFile::FindSection(std::string_view name) const {
  // lastUsed_ is compared by name, so a position left stale by EraseSection still gives the right
  // section or falls through to the index.
  if (lastUsed_ < sections_.size() && SameText(sections_[lastUsed_].Name, name))
    return &sections_[lastUsed_];
  const auto found = sectionIndex_.Find(name, SectionNameAt());
  if (!found)
    return nullptr;
  lastUsed_ = *found;
  return &sections_[*found];
}

const TMemIniFile::Entry* TMemIniFile::FindEntry(std::string_view section,
                                                 std::string_view key) const {
  const Section* found = FindSection(section);
  return found ? found->Find(key) : nullptr;
}

TMemIniFile::Section& TMemIniFile::SectionNamed(std::string_view name) {
  if (const Section* found = FindSection(name))
    return const_cast<Section&>(*found);
  if (spares_.empty()) {
    // push_back may move every section, so a reference from an earlier call is no longer good
    // after this.
    sections_.push_back(Section{AnsiString(name), {}, {}});
  } else {
    // A spare is taken from the back, renamed and filed; its entries were cleared in
    // ClearForReading.
    sections_.push_back(std::move(spares_.back()));
    spares_.pop_back();
    sections_.back().Name = name;
  }
  sectionIndex_.FindOrAdd(name, sections_.size() - 1, SectionNameAt());
  lastUsed_ = sections_.size() - 1;
  return sections_.back();
}

AnsiString TMemIniFile::ReadString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const {
  const Entry* entry = FindEntry(section, key);
  return entry ? entry->Value : AnsiString(defaultValue);
}

void TMemIniFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
  SectionNamed(section).Write(key, value);
}

int TMemIniFile::ReadInteger(std::string_view section, std::string_view key,
                             int defaultValue) const {
  const Entry* entry = FindEntry(section, key);
  return entry ? StrToIntDef(entry->Value, defaultValue) : defaultValue;
}

void TMemIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  WriteString(section, key, IntToStr(value));
}

bool TMemIniFile::ReadBool(std::string_view section, std::string_view key,
                           bool defaultValue) const {
  // Any integer other than 0 reads as true. A value that is not an integer gives the default, so
  // "yes" with default true gives 1, which is true.
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TMemIniFile::SectionExists(std::string_view section) const {
  return FindSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindEntry(section, key) != nullptr;
}

void TMemIniFile::DeleteKey(std::string_view section, std::string_view key) {
  if (const Section* found = FindSection(section))
    const_cast<Section*>(found)->Erase(key);
}

void TMemIniFile::EraseSection(std::string_view section) {
  EraseIndexed(sections_, sectionIndex_, section, SectionNameAt());
}

void TMemIniFile::ReadSection(std::string_view section, TStrings& keys) const {
  std::vector<AnsiString> names;
  if (const Section* found = FindSection(section))
    for (const Entry& entry : found->Entries)
      names.push_back(entry.Name);
  keys.SetLines(names);
}

void TMemIniFile::ReadSections(TStrings& sections) const {
  std::vector<AnsiString> names;
  for (const Section& section : sections_)
    names.push_back(section.Name);
  sections.SetLines(names);
}

void TMemIniFile::ReadSectionValues(std::string_view section, TStrings& lines) const {
  std::vector<AnsiString> values;
  if (const Section* found = FindSection(section))
    for (const Entry& entry : found->Entries)
      values.push_back(entry.Name + "=" + entry.Value);
  lines.SetLines(values);
}

std::vector<AnsiString> TMemIniFile::Lines() const {
  std::vector<AnsiString> lines;
  for (const Section& section : sections_) {
    lines.push_back("[" + section.Name + "]");
    for (const Entry& entry : section.Entries)
      lines.push_back(entry.Name + "=" + entry.Value);
  }
  return lines;
}

void TMemIniFile::GetStrings(TStrings& lines) const {
  lines.SetLines(Lines());
}

AnsiString TMemIniFile::Text() const {
  // Measured first and written in place: a profile has thousands of lines.
  std::size_t size = 0;
  for (const Section& section : sections_) {
    // Four bytes for the brackets and CRLF, and three for '=' and CRLF. Section "A" with "k=v"
    // needs 1+4 + 1+1+3 = 10 bytes.
    size += section.Name.size() + 4;
    for (const Entry& entry : section.Entries)
      size += entry.Name.size() + entry.Value.size() + 3;
  }
  AnsiString text(size, '\0');
  char* out = text.data();
  const auto put = [&out](std::string_view part) {
    out = CopyText(out, part);
  };
  for (const Section& section : sections_) {
    put("[");
    put(section.Name);
    put("]\r\n");
    for (const Entry& entry : section.Entries) {
      put(entry.Name);
      put("=");
      put(entry.Value);
      put("\r\n");
    }
  }
  return text;
}

// Lines that are blank after trimming or start with ';' are skipped. A line before any section
// header, or one without '=', is dropped.
void TMemIniFile::ReadLine(std::string_view line, Section*& current) {
  const std::string_view trimmed = TrimmedView(line);
  if (trimmed.empty() || trimmed.front() == ';')
    return;
  if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
    // current is good only until the next header, and ReadLine reassigns it there. So the section
    // vector moving in SectionNamed never leaves it dangling.
    current = &SectionNamed(TrimmedView(trimmed.substr(1, trimmed.size() - 2)));
    return;
  }
  // The key is trimmed, but the value is everything after the first '=' as it stands: " k = v "
  // gives key "k" and value " v ".
  const std::size_t at = line.find('=');
  if (!current || at == std::string_view::npos)
    return;
  const std::string_view key = TrimmedView(line.substr(0, at));
  // The first of two equal keys counts. A new key's position is filed just before its entry is
  // made, and nothing looks it up in between.
  const std::size_t count = current->Entries.size();
  if (current->Keys.FindOrAdd(key, count, current->NameAt()) == count)
    current->Entries.push_back({AnsiString(key), AnsiString(line.substr(at + 1))});
}

void TMemIniFile::SetStrings(const TStrings& lines) {
  ClearForReading();
  Section* current = nullptr;
  for (const AnsiString& line : lines.Lines())
    ReadLine(line, current);
  // Sections the new text did not name stay as spares and are freed here.
  spares_.clear();
}

void TMemIniFile::SetText(std::string_view text) {
  // The lines are read in place, not made into a list first: a profile has thousands.
  ClearForReading();
  Section* current = nullptr;
  // Each line is passed as a view into text.
  ForEachLine(text, [&](std::string_view line) { ReadLine(line, current); });
  spares_.clear();
}
