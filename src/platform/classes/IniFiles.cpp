#include "platform/classes/IniFiles.h"

#include "platform/classes/Strings.h"
#include "platform/classes/TypeInfo.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/TextRoutines.h"

#include <algorithm>

namespace {

template <class List> auto Named(List& list, std::string_view name) {
  return std::find_if(list.begin(), list.end(),
                      [&](const auto& item) { return SameText(item.Name, name); });
}

} // namespace

const TClassInfo& TMemIniFile::StaticClassInfo() {
  static const TClassInfo info("TMemIniFile", &TObject::StaticClassInfo(), nullptr);
  return info;
}

const TMemIniFile::Entry* TMemIniFile::FindEntry(std::string_view section,
                                                 std::string_view key) const {
  const auto found = Named(sections_, section);
  if (found == sections_.end())
    return nullptr;
  const auto entry = Named(found->Entries, key);
  return entry == found->Entries.end() ? nullptr : &*entry;
}

TMemIniFile::Section& TMemIniFile::SectionNamed(std::string_view name) {
  const auto found = Named(sections_, name);
  return found != sections_.end() ? *found : sections_.emplace_back(Section{AnsiString(name), {}});
}

AnsiString TMemIniFile::ReadString(std::string_view section, std::string_view key,
                                   std::string_view defaultValue) const {
  const Entry* entry = FindEntry(section, key);
  return entry ? entry->Value : AnsiString(defaultValue);
}

void TMemIniFile::WriteString(std::string_view section, std::string_view key,
                              std::string_view value) {
  auto& entries = SectionNamed(section).Entries;
  const auto entry = Named(entries, key);
  if (entry == entries.end())
    entries.push_back({AnsiString(key), AnsiString(value)});
  else
    entry->Value = value;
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
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool TMemIniFile::SectionExists(std::string_view section) const {
  return Named(sections_, section) != sections_.end();
}

bool TMemIniFile::ValueExists(std::string_view section, std::string_view key) const {
  return FindEntry(section, key) != nullptr;
}

void TMemIniFile::DeleteKey(std::string_view section, std::string_view key) {
  const auto found = Named(sections_, section);
  if (found == sections_.end())
    return;
  const auto entry = Named(found->Entries, key);
  if (entry != found->Entries.end())
    found->Entries.erase(entry);
}

void TMemIniFile::EraseSection(std::string_view section) {
  const auto found = Named(sections_, section);
  if (found != sections_.end())
    sections_.erase(found);
}

void TMemIniFile::ReadSection(std::string_view section, TStrings& keys) const {
  std::vector<AnsiString> names;
  if (const auto found = Named(sections_, section); found != sections_.end())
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
  if (const auto found = Named(sections_, section); found != sections_.end())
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
  AnsiString text;
  for (const AnsiString& line : Lines())
    text.append(line).append("\r\n");
  return text;
}

void TMemIniFile::SetStrings(const TStrings& lines) {
  Clear();
  Section* current = nullptr;
  for (const AnsiString& line : lines.Lines()) {
    const AnsiString trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';')
      continue;
    if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
      current = &SectionNamed(Trim(std::string_view(trimmed).substr(1, trimmed.size() - 2)));
      continue;
    }
    const std::size_t at = line.find('=');
    if (!current || at == AnsiString::npos)
      continue;
    const AnsiString key = Trim(std::string_view(line).substr(0, at));
    if (Named(current->Entries, key) == current->Entries.end())
      current->Entries.push_back({key, line.substr(at + 1)});
  }
}

void TMemIniFile::SetText(std::string_view text) {
  TStringList lines;
  lines.SetText(text);
  SetStrings(lines);
}
