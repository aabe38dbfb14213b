#include "sorting/JIndex.h"

#include "platform/classes/TypeInfo.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/TextRoutines.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr std::string_view kSortIndexPrefix = "CURRENT_SORT_";
// A sort leaves at most this many temporary indexes behind.
constexpr int kKeptSortIndexes = 4;

// Splits at ";" and nothing else: blanks and quotes belong to the names ("Nr ewid." is one name),
// and an empty piece is an entry with an empty name, except the one after a final ";".
std::vector<AnsiString> SplitAtSemicolons(std::string_view text) {
  std::vector<AnsiString> pieces;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t semicolon = std::min(text.find(';', from), text.size());
    pieces.emplace_back(text.substr(from, semicolon - from));
    from = semicolon + 1;
  }
  return pieces;
}

bool Contains(const std::vector<AnsiString>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const AnsiString& n) { return SameText(n, name); });
}

bool IsSortIndexName(std::string_view name) {
  return name.size() >= kSortIndexPrefix.size() &&
         SameText(name.substr(0, kSortIndexPrefix.size()), kSortIndexPrefix);
}

// The number after the prefix; a name that does not go on with a number counts as 0.
int SortIndexNumber(std::string_view name) {
  return StrToIntDef(name.substr(kSortIndexPrefix.size()), 0);
}

AnsiString SortIndexName(std::int64_t number) {
  return AnsiString(kSortIndexPrefix) + IntToStr(number);
}

// A published property of the kind the agent expects; a property of another kind counts as not
// published.
const TPropInfo* Published(const TDataSet* dataSet, std::string_view name, TTypeKind kind) {
  if (!dataSet)
    return nullptr;
  const TPropInfo* prop = dataSet->ClassInfo().FindProperty(name);
  return prop && prop->Type->Kind == kind ? prop : nullptr;
}

AnsiString ReadText(const TDataSet* dataSet, std::string_view name) {
  const TPropInfo* prop = Published(dataSet, name, TTypeKind::LString);
  return prop ? std::get<AnsiString>(GetPropRaw(*dataSet, *prop)) : AnsiString();
}

// The temporary sort indexes in the order of the definitions, one per number.
struct SortIndex {
  int Number;
  AnsiString Name;
};

std::vector<SortIndex> CollectSortIndexes(const TIndexDefs& defs, int& count) {
  std::vector<SortIndex> found;
  count = 0;
  for (int i = 0; i < defs.Count(); ++i) {
    const AnsiString& name = defs.Items(i)->Name();
    if (!IsSortIndexName(name))
      continue;
    ++count;
    const int number = SortIndexNumber(name);
    if (std::none_of(found.begin(), found.end(),
                     [&](const SortIndex& index) { return index.Number == number; }))
      found.push_back({number, name});
  }
  return found;
}

// Numbering goes on after the last index found, not the highest; definitions out of number order
// could make that number a taken one, so the next free one is used.
AnsiString NextSortIndexName(const std::vector<SortIndex>& existing, const TIndexDefs& defs) {
  if (existing.empty())
    return SortIndexName(0);
  std::int64_t number = std::int64_t{existing.back().Number} + 1;
  const auto taken = [&](std::int64_t n) {
    return std::any_of(existing.begin(), existing.end(),
                       [&](const SortIndex& index) { return index.Number == n; }) ||
           defs.IndexOf(SortIndexName(n)) >= 0;
  };
  while (taken(number))
    ++number;
  return SortIndexName(number);
}

bool HasFieldIndex(TFieldType type) {
  switch (type) {
  case ftString:
  case ftInteger:
  case ftFloat:
  case ftCurrency:
  case ftDate:
  case ftTime:
  case ftDateTime:
  case ftTimeStamp:
    return true;
  default:
    return false;
  }
}

} // namespace

// ---- TDBSortAgent ----

TDBSortAgent::TDBSortAgent()
    : sortList_(std::make_unique<TStringList>()), ascList_(std::make_unique<TStringList>()),
      descList_(std::make_unique<TStringList>()) {}

TDBSortAgent::~TDBSortAgent() = default;

const TClassInfo& TDBSortAgent::StaticClassInfo() {
  static const TClassInfo info("TDBSortAgent", &TPersistent::StaticClassInfo(), nullptr);
  return info;
}

AnsiString TDBSortAgent::GetIndexName() const {
  return ReadText(dataSet_, "IndexName");
}

void TDBSortAgent::SetIndexName(std::string_view name) {
  const TPropInfo* prop = Published(dataSet_, "IndexName", TTypeKind::LString);
  if (prop && prop->IsWritable())
    SetPropRaw(*dataSet_, *prop, AnsiString(name));
}

AnsiString TDBSortAgent::GetIndexFieldNames() const {
  return ReadText(dataSet_, "IndexFieldNames");
}

TIndexDefs* TDBSortAgent::GetIndexDefs() const {
  const TPropInfo* prop = Published(dataSet_, "IndexDefs", TTypeKind::Class);
  if (!prop)
    return nullptr;
  try {
    return dynamic_cast<TIndexDefs*>(std::get<TObject*>(GetPropRaw(*dataSet_, *prop)));
  } catch (const std::exception&) {
    return nullptr; // definitions that cannot be read count as none
  }
}

TIndexDef* TDBSortAgent::FindIndexDef(std::string_view name, TIndexDefs* defs) const {
  if (!defs)
    defs = GetIndexDefs();
  if (!defs)
    return nullptr;
  defs->Update();
  return defs->Find(name);
}

TIndexDef* TDBSortAgent::CurrentIndexDef() const {
  const AnsiString name = GetIndexName();
  return name.empty() ? nullptr : FindIndexDef(name);
}

void TDBSortAgent::ClearSort() {
  SetIndexName("");
}

bool TDBSortAgent::DeleteSortIndex(std::string_view name, TIndexDefs* defs) {
  if (!defs)
    defs = GetIndexDefs();
  if (!defs)
    return false;
  const int index = defs->IndexOf(name);
  if (index < 0)
    return false;
  try {
    if (SameText(GetIndexName(), name))
      SetIndexName("");
    defs->Delete(index);
    // Definitions other than the data set's own leave its index of that name behind.
    auto* client = dynamic_cast<TClientDataSet*>(dataSet_);
    if (client && client->IndexDefs().IndexOf(name) >= 0)
      client->DeleteIndex(name);
  } catch (const std::exception&) {
    // An old index that will not go is left where it is; the sort itself stands.
  }
  return true;
}

AnsiString TDBSortAgent::ResolveSortField(std::string_view name) const {
  if (!dataSet_)
    return AnsiString(name);
  if (const TField* field = dataSet_->FindField(name))
    return field->KeyFields().empty() ? AnsiString(name) : field->KeyFields();
  if (dataSet_->Fields().Count() > 0)
    return dataSet_->Fields()[0]->FieldName();
  return AnsiString(name);
}

std::optional<TSortEntry> TDBSortAgent::GetSortEntry(const TStrings& list, int index) {
  if (index < 0 || index >= list.Count())
    return std::nullopt;
  const AnsiString entry = list.Strings(index);
  const std::size_t equals = entry.find('=');
  if (equals == AnsiString::npos)
    return TSortEntry{entry, StrToIntDef(entry, 0)};
  TSortEntry result{entry.substr(0, equals), -1};
  // A name listed twice sorts as its first entry says.
  for (int i = 0; i < list.Count(); ++i) {
    const AnsiString other = list.Strings(i);
    const std::size_t otherEquals = other.find('=');
    if (otherEquals != AnsiString::npos &&
        SameText(std::string_view(other).substr(0, otherEquals), result.Name)) {
      result.Direction = StrToIntDef(std::string_view(other).substr(otherEquals + 1), -1);
      break;
    }
  }
  return result;
}

void TDBSortAgent::AddSortEntries(std::string_view fields, std::string_view descFields,
                                  bool allDescending) {
  const std::vector<AnsiString> descending = SplitAtSemicolons(descFields);
  for (const AnsiString& name : SplitAtSemicolons(fields)) {
    if (Contains(descending, name) || allDescending) {
      sortList_->Add(name + "=1");
      descList_->Add(name);
    } else {
      sortList_->Add(name + "=0");
      ascList_->Add(name);
    }
  }
}

bool TDBSortAgent::ReadSortState() {
  sortList_->Clear();
  ascList_->Clear();
  descList_->Clear();
  if (!dataSet_)
    return false;
  if (Published(dataSet_, "IndexDefs", TTypeKind::Class)) {
    const TIndexDef* def = CurrentIndexDef();
    if (!def)
      return false;
    if (def->Fields().empty()) {
      if (def->DescFields().empty())
        return false;
      AddSortEntries(def->DescFields(), "", true);
    } else if (def->Options().Contains(ixDescending)) {
      AddSortEntries(def->Fields(), "", true);
    } else {
      AddSortEntries(def->Fields(), def->DescFields(), false);
    }
    return true;
  }
  const AnsiString fieldNames = GetIndexFieldNames();
  if (fieldNames.empty())
    return false;
  sortList_->Add(fieldNames + "=0");
  return true;
}

int TDBSortAgent::SortDirection(std::string_view name, bool refresh) {
  if (refresh)
    ReadSortState();
  if (sortList_->IndexOf(AnsiString(name) + "=0") >= 0)
    return 0;
  if (sortList_->IndexOf(AnsiString(name) + "=1") >= 0)
    return 1;
  return -1;
}

void TDBSortAgent::SortByFields(std::string_view fields, int direction, bool toggle) {
  if (fields.empty())
    return;
  const std::vector<AnsiString> names = SplitAtSemicolons(fields);
  ReadSortState();
  const int requested = direction == 1 ? 1 : 0;
  int chosen = requested;
  if (names.size() == 1) {
    // The index holds what a name resolves to (a lookup field's key fields), so that is where
    // the name's current direction is read.
    const std::vector<AnsiString> resolved = SplitAtSemicolons(ResolveSortField(names.front()));
    const int current = SortDirection(resolved.empty() ? names.front() : resolved.front(), false);
    if (toggle)
      chosen = current == 0 ? 1 : 0;
    else if (current == requested)
      return;
  }
  TStringList entries;
  for (const AnsiString& name : names)
    entries.Add(name + (chosen == 1 ? "=1" : "=0"));
  ApplySortList(entries);
}

void TDBSortAgent::ApplySortState(std::string_view text) {
  if (text.empty()) {
    ClearSort();
    return;
  }
  TStringList entries;
  for (const AnsiString& entry : SplitAtSemicolons(text))
    entries.Add(entry);
  ApplySortList(entries);
}

void TDBSortAgent::ApplySortList(const TStrings& entries) {
  TIndexDefs* defs = GetIndexDefs();
  if (!defs)
    return;
  defs->Update();
  int sortIndexCount = 0;
  const std::vector<SortIndex> existing = CollectSortIndexes(*defs, sortIndexCount);

  AnsiString fields, descFields;
  for (int i = 0; i < entries.Count(); ++i) {
    const TSortEntry entry = *GetSortEntry(entries, i);
    const AnsiString name = ResolveSortField(entry.Name);
    if (name.empty())
      continue; // only a data set without fields gets here
    fields += (fields.empty() ? "" : ";") + name;
    if (entry.Direction == 1)
      descFields += (descFields.empty() ? "" : ";") + name;
  }
  if (fields.empty()) {
    ClearSort();
    return;
  }

  const AnsiString name = NextSortIndexName(existing, *defs);
  defs->BeginUpdate();
  try {
    TIndexDef* def = defs->AddIndexDef();
    def->SetName(name);
    def->SetFields(fields);
    def->SetDescFields(descFields);
  } catch (...) {
    defs->EndUpdate();
    throw;
  }
  defs->EndUpdate();

  const AnsiString oldest = sortIndexCount >= kKeptSortIndexes ? existing.front().Name : "";
  try {
    SetIndexName(name);
  } catch (...) {
    // The data set cannot sort so (a calculated field as a key): it keeps its order, and the
    // definition that could not be used goes again.
    if (const int added = defs->IndexOf(name); added >= 0)
      defs->Delete(added);
    throw;
  }
  if (!oldest.empty())
    DeleteSortIndex(oldest, defs);
}

// ---- free routines ----

TIndexDef* FindIndexByFields(const TIndexDefs* defs, std::string_view fields,
                             TIndexKindMatch kind) {
  if (!defs)
    return nullptr;
  for (int i = 0; i < defs->Count(); ++i) {
    TIndexDef* def = defs->Items(i);
    if (!SameText(def->Fields(), fields))
      continue;
    const bool descending = def->Options().Contains(ixDescending);
    if (kind == ikmAny || (kind == ikmDescending) == descending)
      return def;
  }
  return nullptr;
}

void EnsureFieldIndexes(TIndexDefs* defs, const TDataSet* dataSet) {
  if (!defs || !dataSet)
    return;
  for (const TField* field : dataSet->Fields()) {
    if (!HasFieldIndex(field->DataType()))
      continue;
    if (TIndexDef* def = FindIndexByFields(defs, field->FieldName(), ikmAny)) {
      def->SetOptions({});
      continue;
    }
    const AnsiString name = "IDX_" + field->Name();
    if (defs->IndexOf(name) < 0)
      defs->Add(name, field->FieldName(), {});
  }
}

// ---- the system-wide agent ----

namespace {
TDBSortAgent* systemSortAgent = nullptr;
} // namespace

TDBSortAgent* SystemSortAgent() {
  return systemSortAgent;
}

void StartSortAgent() {
  if (!systemSortAgent)
    systemSortAgent = new TDBSortAgent();
}

void StopSortAgent() {
  delete systemSortAgent;
  systemSortAgent = nullptr;
}
