#include "platform/db/ClientDataSet.h"

#include "platform/classes/TypeInfo.h"
#include "platform/rtl/Decimal.h"
#include "platform/rtl/LargeAllocator.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

namespace {

using KeySpec = TClientDataSet::KeySpec;

void AppendBigEndian(AnsiString& key, std::uint64_t value) {
  for (int shift = 56; shift >= 0; shift -= 8)
    key += static_cast<char>(value >> shift);
}

// An exact decimal ("-12.50") as bytes that order as its value: a sign class, then the power of
// ten of the first significant digit and the significant digits ended by 0, both inverted for a
// negative number, whose larger magnitude comes first. As text, 10 would come before 9.
void AppendDecimalKey(AnsiString& key, std::string_view pointText) {
  const AnsiString text = TDecimal::Parse(pointText, '.').Text('.');
  const bool negative = text.front() == '-';
  const std::string_view number = std::string_view(text).substr(negative ? 1 : 0);
  const std::size_t point = number.find('.');
  const std::string_view whole = number.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
  AnsiString digits;
  std::int64_t exponent;
  if (whole != "0") {
    exponent = static_cast<std::int64_t>(whole.size());
    digits = AnsiString(whole) + AnsiString(fraction);
  } else {
    const std::size_t leadingZeros = std::min(fraction.find_first_not_of('0'), fraction.size());
    exponent = -static_cast<std::int64_t>(leadingZeros);
    digits = AnsiString(fraction.substr(leadingZeros));
  }
  digits.erase(digits.find_last_not_of('0') + 1);
  if (digits.empty()) {
    key += '\2';
    return;
  }
  key += negative ? '\1' : '\3';
  const std::size_t start = key.size();
  AppendBigEndian(key, static_cast<std::uint64_t>(exponent) ^ (std::uint64_t{1} << 63));
  key += digits;
  key += '\0';
  if (negative)
    for (std::size_t i = start; i < key.size(); ++i)
      key[i] = static_cast<char>(~key[i]);
}

bool IsNumberKey(const KeySpec& spec) {
  return spec.storage == TStorage::Int || spec.storage == TStorage::Float;
}

// An integer or a double as an unsigned number in the same order.
std::uint64_t NumberKey(const TFieldData& data, TStorage storage) {
  if (storage == TStorage::Int)
    return static_cast<std::uint64_t>(data.Int) ^ (std::uint64_t{1} << 63);
  const double value = data.Float == 0 ? 0.0 : data.Float; // -0 sorts as 0
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits >> 63 ? ~bits : bits | (std::uint64_t{1} << 63);
}

// Appends a value so that keys compared byte by byte (memcmp) order the records: nulls first,
// integers and doubles in an order-keeping bit form, exact decimals by value, texts as Polish
// collation keys ended by 0.
// A descending column has its bytes inverted.
void AppendKey(AnsiString& key, const TRecordStore& store, TRowId row, const KeySpec& spec) {
  const std::size_t start = key.size();
  TFieldData data;
  if (!store.Get(row, spec.column, data)) {
    key += '\0';
  } else {
    key += '\1';
    if (IsNumberKey(spec)) {
      AppendBigEndian(key, NumberKey(data, spec.storage));
    } else if (spec.decimal) {
      AppendDecimalKey(key, data.Text);
    } else {
      AppendCollationKey(key, data.Text);
      key += '\0';
    }
  }
  if (spec.descending)
    for (std::size_t i = start; i < key.size(); ++i)
      key[i] = static_cast<char>(~key[i]);
}

// memcmp's order without a call, eight bytes at a time read as big-endian numbers: keys are short,
// and the call cost more than the comparing.
int CompareKeyBytes(const char* a, const char* b, std::uint32_t length) {
  static_assert(std::endian::native == std::endian::little);
  std::uint32_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y)
      return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
  }
  for (; i < length; ++i)
    if (a[i] != b[i])
      return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  return 0;
}

// A single number column, the commonest order (a click on a column header): each entry holds its
// key, so the sort compares in registers instead of reaching into a shared key buffer. Orders as
// AppendKey's bytes would: nulls first, all inverted when descending.
void OrderByNumber(std::vector<TRowId>& rows, const TRecordStore& store, const KeySpec& spec) {
  struct Entry {
    std::uint64_t key;
    std::uint32_t position;
    bool afterNulls; // set on the records a null sorts before
  };
  std::vector<Entry, TLargeAllocator<Entry>> entries;
  entries.reserve(rows.size());
  TFieldData data;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool present = store.Get(rows[i], spec.column, data);
    const std::uint64_t key = present ? NumberKey(data, spec.storage) : 0;
    entries.push_back(
        {spec.descending ? ~key : key, static_cast<std::uint32_t>(i), present != spec.descending});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.afterNulls != b.afterNulls ? b.afterNulls : a.key < b.key;
  });
  std::vector<TRowId> sorted;
  sorted.reserve(rows.size());
  for (const Entry& entry : entries)
    sorted.push_back(rows[entry.position]);
  rows = std::move(sorted);
}

bool Listed(const std::vector<AnsiString>& names, std::string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const AnsiString& n) { return SameText(n, name); });
}

} // namespace

TClientDataSet::TClientDataSet(TComponent* owner)
    : TDataSet(owner), indexDefs_(std::make_unique<TIndexDefs>(this)) {}

TClientDataSet::~TClientDataSet() {
  try {
    Close();
  } catch (...) {
    // nothing to report from a destructor
  }
  SetProvider(nullptr);
}

const TClassInfo& TClientDataSet::StaticClassInfo() {
  using C = TClientDataSet;
  static const TClassInfo info(
      "TClientDataSet", &TDataSet::StaticClassInfo(), &ComponentFactory<TClientDataSet>,
      {
          Property<C>("CommandText", &C::CommandText, &C::SetCommandText),
          Property<C>("FetchOnDemand", &C::FetchOnDemand, &C::SetFetchOnDemand, {.Default = true}),
          Property<C>("IndexDefs",
                      [](const C& c) { return const_cast<TIndexDefs*>(&c.IndexDefs()); },
                      &C::SetIndexDefs,
                      {.StoredIf =
                           [](const TObject& o) {
                             return static_cast<const C&>(o).IndexDefs().Count() > 0;
                           }}),
          Property<C>("IndexFieldNames", &C::IndexFieldNames, &C::SetIndexFieldNames),
          Property<C>("IndexName", &C::IndexName, &C::SetIndexName),
      });
  return info;
}

void TClientDataSet::SetProvider(TDataSetProvider* provider) {
  if (provider == provider_)
    return;
  CheckInactive();
  MoveFreeNotification(provider_, provider);
  provider_ = provider;
}

void TClientDataSet::Notification(TComponent* component, TOperation operation) {
  TDataSet::Notification(component, operation);
  if (operation == TOperation::opRemove && component == provider_)
    provider_ = nullptr;
}

void TClientDataSet::SetCommandTextValue(std::string_view text) {
  commandText_ = AnsiString(text);
}

void TClientDataSet::CreateDataSet() {
  CheckInactive();
  creating_ = true;
  try {
    Open();
  } catch (...) {
    creating_ = false;
    throw;
  }
  creating_ = false;
}

void TClientDataSet::OpenCursor(bool infoQuery) {
  packet_.reset();
  if (!creating_) {
    if (!provider_)
      throw EDatabaseError((Name().empty() ? ClassName() : Name()) + ": brak dostawcy danych."_a);
    packet_ = std::make_unique<TDataPacket>(provider_->GetRecords(infoQuery, commandText_));
  }
  TDataSet::OpenCursor(infoQuery);
}

void TClientDataSet::InternalInitFieldDefs() {
  if (!packet_)
    return; // CreateDataSet: the definitions given are the columns
  SetFieldDefs(FieldDefs(), packet_->Columns);
}

void TClientDataSet::LoadRecords() {
  if (packet_)
    MutableRecords() = std::move(packet_->Records);
  packet_.reset();
}

void TClientDataSet::InternalClose() {
  packet_.reset();
  log_.Clear();
  TDataSet::InternalClose();
}

// ---- the change log ----

void TClientDataSet::RecordChanged(TRowId row, TRecordBlock before, std::size_t natural) {
  if (logChanges_)
    log_.Record(Records(), row, before, natural);
}

TUpdateStatus TClientDataSet::UpdateStatus() const {
  if (State() == dsInsert)
    return usInserted;
  TRowId row;
  const TChangeLog::TEntry* entry = CurrentRow(row) ? log_.Find(row) : nullptr;
  return entry ? entry->status : usUnmodified;
}

bool TClientDataSet::OriginalFieldData(const TField& field, TFieldData& data) const {
  TRowId row;
  if (State() == dsInsert || !CurrentRow(row))
    return false;
  const TChangeLog::TEntry* entry = log_.Find(row);
  if (!entry)
    return TDataSet::OriginalFieldData(field, data);
  return entry->original && field.FieldNo() > 0 &&
         Records().Get(entry->original, field.FieldNo() - 1, data);
}

bool TClientDataSet::UndoStep(TRowId* undone) {
  const std::optional<TChangeLog::TStep> step = log_.PopLast();
  if (!step)
    return false;
  if (!step->before)
    RemoveRow(step->row);
  else if (!Records().Block(step->row))
    ReviveRow(step->row, step->natural, step->before);
  else
    RestoreRow(step->row, step->before);
  if (undone)
    *undone = step->row;
  return true;
}

bool TClientDataSet::UndoLastChange(bool followChange) {
  CheckBrowseMode();
  TRowId row;
  if (!UndoStep(&row))
    return false;
  if (followChange) {
    const TRowList& rows = CursorRows();
    if (const std::size_t at = rows.find(row); at != rows.size())
      SetRecNo(static_cast<int>(at) + 1);
  }
  return true;
}

void TClientDataSet::RevertRecord() {
  CheckBrowseMode();
  TRowId row;
  if (!CurrentRow(row))
    return;
  const TChangeLog::TEntry* entry = log_.Find(row);
  if (!entry)
    return;
  const TRecordBlock original = entry->original;
  log_.Forget(row);
  if (original)
    RestoreRow(row, original);
  else
    RemoveRow(row);
}

void TClientDataSet::CancelUpdates() {
  CheckBrowseMode();
  DisableControls();
  try {
    while (UndoStep(nullptr)) {
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

void TClientDataSet::MergeChangeLog() {
  log_.Clear();
}

std::unique_ptr<TDeltaDataSet> TClientDataSet::Delta() const {
  return std::make_unique<TDeltaDataSet>(*this, log_);
}

int TClientDataSet::ApplyUpdates(int maxErrors) {
  CheckBrowseMode();
  if (log_.Empty())
    return 0;
  if (!provider_)
    throw EDatabaseError((Name().empty() ? ClassName() : Name()) + ": brak dostawcy danych."_a);
  const std::unique_ptr<TDeltaDataSet> delta = Delta();
  const TApplyOutcome outcome = provider_->ApplyUpdates(*delta, maxErrors);
  if (!outcome.Committed)
    return outcome.ErrorCount;
  for (const TRowId row : outcome.Merged)
    log_.Forget(row);
  for (const TApplyOutcome::TNewId& id : outcome.NewIds) {
    const TField* field = FindField(id.field);
    if (!field || field->FieldNo() <= 0 || Records().Storage(field->FieldNo() - 1) != TStorage::Int)
      continue;
    std::vector<TFieldValue> values = Records().Values(id.row);
    values[static_cast<std::size_t>(field->FieldNo() - 1)] = {false, id.id, 0, {}};
    RewriteRow(id.row, values);
  }
  return outcome.ErrorCount;
}

// ---- indexes ----

void TClientDataSet::Reorder() {
  if (!Active())
    return;
  CheckBrowseMode();
  TRowId row;
  const bool had = CurrentRow(row);
  Resync(had ? std::optional<TRowId>(row) : std::nullopt);
}

void TClientDataSet::ChangeIndex(std::string_view fieldNames, std::string_view name) {
  const AnsiString savedNames = indexFieldNames_, savedName = indexName_;
  indexFieldNames_ = AnsiString(fieldNames);
  indexName_ = AnsiString(name);
  try {
    Reorder();
  } catch (...) {
    indexFieldNames_ = savedNames;
    indexName_ = savedName;
    throw;
  }
}

void TClientDataSet::SetIndexFieldNames(std::string_view names) {
  if (names != indexFieldNames_ || !indexName_.empty())
    ChangeIndex(names, "");
}

void TClientDataSet::SetIndexName(std::string_view name) {
  if (name == indexName_ && indexFieldNames_.empty())
    return;
  if (Active() && !name.empty() && indexDefs_->IndexOf(name) < 0)
    throw EDatabaseError((Name().empty() ? ClassName() : Name()) + ": indeks "_a +
                         AnsiString(name) + " nie istnieje."_a);
  ChangeIndex("", name);
}

void TClientDataSet::AddIndex(std::string_view name, std::string_view fields, TIndexOptions options,
                              std::string_view descFields, std::string_view caseInsFields) {
  TIndexDef* def = indexDefs_->Add(name, fields, options);
  def->SetDescFields(descFields);
  def->SetCaseInsFields(caseInsFields);
}

void TClientDataSet::DeleteIndex(std::string_view name) {
  const int index = indexDefs_->IndexOf(name);
  if (index < 0)
    throw EDatabaseError("Indeks "_a + AnsiString(name) + " nie istnieje."_a);
  if (SameText(indexName_, name))
    SetIndexName("");
  indexDefs_->Delete(index);
}

std::vector<TClientDataSet::KeySpec> TClientDataSet::KeySpecs() const {
  std::vector<AnsiString> names, descending, caseInsensitive;
  bool allDescending = false, allCaseInsensitive = false;
  if (!indexFieldNames_.empty()) {
    names = SplitFieldNames(indexFieldNames_);
  } else if (!indexName_.empty()) {
    const TIndexDef* def = indexDefs_->Find(indexName_);
    if (!def)
      throw EDatabaseError("Indeks "_a + indexName_ + " nie istnieje."_a);
    names = SplitFieldNames(def->Fields());
    descending = SplitFieldNames(def->DescFields());
    caseInsensitive = SplitFieldNames(def->CaseInsFields());
    allDescending = def->Options().Contains(ixDescending);
    allCaseInsensitive = def->Options().Contains(ixCaseInsensitive);
  }
  std::vector<KeySpec> specs;
  for (const AnsiString& name : names) {
    const TField& field = FieldByName(name);
    if (field.FieldNo() == 0)
      throw EDatabaseError("Pole "_a + name + " nie może być kluczem indeksu."_a);
    const int column = field.FieldNo() - 1;
    const TStorage storage = Records().Storage(column);
    specs.push_back({column, storage, storage == TStorage::Text && field.DataType() == ftFMTBcd,
                     allDescending || Listed(descending, name),
                     allCaseInsensitive || Listed(caseInsensitive, name)});
  }
  return specs;
}

namespace {

// Texts equal but for letter case are told apart by case, small letters first.
bool CaseMatters(const std::vector<KeySpec>& specs) {
  return std::any_of(specs.begin(), specs.end(), [](const KeySpec& spec) {
    return spec.storage == TStorage::Text && !spec.decimal && !spec.caseInsensitive;
  });
}

int CompareCase(const TRecordStore& store, const std::vector<KeySpec>& specs, TRowId a, TRowId b) {
  for (const KeySpec& spec : specs) {
    if (spec.storage != TStorage::Text || spec.decimal || spec.caseInsensitive)
      continue;
    TFieldData x, y;
    store.Get(a, spec.column, x);
    store.Get(b, spec.column, y);
    if (const int result = AnsiCompareStr(x.Text, y.Text); result != 0)
      return spec.descending ? -result : result;
  }
  return 0;
}

int CompareKeys(std::string_view a, std::string_view b) {
  if (const int result = CompareKeyBytes(a.data(), b.data(),
                                         static_cast<std::uint32_t>(std::min(a.size(), b.size())));
      result != 0)
    return result;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// CompareKeys of a record's key over `specs` against a built key, the record's key built only up
// to the first difference: a binary search's probe mostly reads a text's first letters only.
int CompareRecordKey(const TRecordStore& store, TRowId row,
                     std::span<const TClientDataSet::KeySpec> specs, std::string_view key,
                     AnsiString& part) {
  std::size_t at = 0;
  for (const TClientDataSet::KeySpec& spec : specs) {
    TFieldData data;
    if (spec.storage == TStorage::Text && !spec.decimal && !spec.descending &&
        store.Get(row, spec.column, data)) {
      // '\1', the text's collation key and '\0', as AppendKey writes it.
      if (at == key.size())
        return 1;
      if (key[at] != '\1')
        return '\1' - static_cast<unsigned char>(key[at]);
      if (const int result = CompareCollationKey(data.Text, key.substr(at + 1)); result != 0)
        return result;
      at += 1 + data.Text.size();
      if (at == key.size())
        return 1;
      if (key[at] != '\0')
        return -1;
      ++at;
      continue;
    }
    part.clear();
    AppendKey(part, store, row, spec);
    const std::string_view rest = key.substr(at);
    if (const int result =
            CompareKeyBytes(part.data(), rest.data(),
                            static_cast<std::uint32_t>(std::min(part.size(), rest.size())));
        result != 0)
      return result;
    if (rest.size() < part.size())
      return 1;
    at += part.size();
  }
  return at < key.size() ? -1 : 0;
}

struct KeyEntry {
  std::uint64_t head; // eight key bytes from the depth being sorted, big-endian, zero-padded
  std::uint32_t offset, length, position;
};

// Sorts entries whose keys agree on their first `depth` bytes into memcmp's order of the keys (a
// prefix first), then by `before` (when given) among equal keys, stably. Each depth loads the next
// eight bytes into the entries once and sorts on them in registers; only runs still tied go a depth
// further. A comparison that reached into the key buffer cost a cache miss, and runs of tied first
// bytes (one amount in many records) made most comparisons do so. Equal keys are few to a run:
// ordering them by position as well keeps them stable without the heap buffer of stable_sort.
template <class Before>
void SortKeyEntries(KeyEntry* first, KeyEntry* last, const char* keys, std::uint32_t depth,
                    const Before* before) {
  for (KeyEntry* entry = first; entry != last; ++entry) {
    const std::uint32_t available = entry->length > depth ? entry->length - depth : 0;
    std::uint64_t head = 0;
    for (std::uint32_t b = 0; b < 8; ++b)
      head = head << 8 |
             (b < available ? static_cast<unsigned char>(keys[entry->offset + depth + b]) : 0u);
    entry->head = head;
  }
  // A key ending within these eight bytes precedes the longer keys of the same head, the shorter
  // first; keys going on rank after all of them.
  const std::uint32_t next = depth + 8;
  const auto rank = [next](const KeyEntry& e) {
    return std::min(e.length, next + 1);
  };
  std::stable_sort(first, last, [&](const KeyEntry& a, const KeyEntry& b) {
    return a.head != b.head ? a.head < b.head : rank(a) < rank(b);
  });
  for (KeyEntry* run = first; run != last;) {
    KeyEntry* end = run + 1;
    while (end != last && end->head == run->head && rank(*end) == rank(*run))
      ++end;
    if (end - run > 1) {
      if (rank(*run) > next)
        SortKeyEntries(run, end, keys, next, before);
      else if (before)
        std::sort(run, end, [&](const KeyEntry& a, const KeyEntry& b) {
          if ((*before)(a, b))
            return true;
          return !(*before)(b, a) && a.position < b.position;
        });
    }
    run = end;
  }
}

} // namespace

void TClientDataSet::OrderRows(std::vector<TRowId>& rows) const {
  if (rows.size() < 2)
    return;
  const std::vector<KeySpec> specs = KeySpecs();
  if (specs.empty())
    return;
  const TRecordStore& store = Records();

  if (specs.size() == 1 && IsNumberKey(specs.front())) {
    OrderByNumber(rows, store, specs.front());
    return;
  }
  // Every record's whole key in one buffer, sorted eight bytes at a time (see SortKeyEntries).
  std::vector<char, TLargeAllocator<char>> keys;
  keys.reserve(rows.size() * 24);
  std::vector<KeyEntry, TLargeAllocator<KeyEntry>> entries;
  entries.reserve(rows.size());
  AnsiString key;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The first records' keys tell the whole buffer's size, sparing the copy of a large one.
    if (constexpr std::size_t kSample = 256; i == kSample)
      keys.reserve(keys.size() / kSample * rows.size() * 9 / 8 + 64);
    key.clear();
    for (const KeySpec& spec : specs)
      AppendKey(key, store, rows[i], spec);
    entries.push_back({0, static_cast<std::uint32_t>(keys.size()),
                       static_cast<std::uint32_t>(key.size()), static_cast<std::uint32_t>(i)});
    keys.insert(keys.end(), key.begin(), key.end());
  }
  const auto byCase = [&](const KeyEntry& a, const KeyEntry& b) {
    return CompareCase(store, specs, rows[a.position], rows[b.position]) < 0;
  };
  SortKeyEntries(entries.data(), entries.data() + entries.size(), keys.data(), 0,
                 CaseMatters(specs) ? &byCase : nullptr);
  std::vector<TRowId> sorted(rows.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    sorted[i] = rows[entries[i].position];
  rows = std::move(sorted);
}

namespace {

// The end of the run of rows from `from` on that `inRun` accepts. Runs of equal keys are mostly
// short, so galloping touches a few records where a binary search over the rest would touch
// log n of them.
template <class InRun> std::size_t RunEnd(const TRowList& rows, std::size_t from, InRun inRun) {
  std::size_t known = from, probe = from;
  for (std::size_t step = 1; probe < rows.size() && inRun(rows[probe]); step *= 2) {
    known = probe + 1;
    probe += step;
  }
  const auto begin = rows.begin();
  return static_cast<std::size_t>(
      std::partition_point(begin + static_cast<std::ptrdiff_t>(known),
                           begin + static_cast<std::ptrdiff_t>(std::min(probe, rows.size())),
                           inRun) -
      begin);
}

} // namespace

// Strictly between its neighbours' keys: a tie would need natural order to place it.
bool TClientDataSet::KeepsPlace(TRowId row, std::size_t at) const {
  const std::vector<KeySpec> specs = KeySpecs();
  if (specs.empty())
    return TDataSet::KeepsPlace(row, at);
  const TRecordStore& store = Records();
  const auto& rows = CursorRows();
  const auto compare = [&](TRowId a, TRowId b) {
    AnsiString x, y;
    for (const KeySpec& spec : specs) {
      AppendKey(x, store, a, spec);
      AppendKey(y, store, b, spec);
    }
    if (const int result = CompareKeys(x, y); result != 0)
      return result;
    return CaseMatters(specs) ? CompareCase(store, specs, a, b) : 0;
  };
  return (at == 0 || compare(rows[at - 1], row) < 0) &&
         (at + 1 >= rows.size() || compare(row, rows[at + 1]) < 0);
}

namespace {

// The key a value sought by Locate has in a key column, built as AppendKey builds a record's;
// false where Locate's own comparison is not the key's (letter case ignored, a number sought in
// text or text in a number column, exact decimals, dates and the like).
bool AppendSoughtKey(AnsiString& key, const Variant& value, const TField& field,
                     const TClientDataSet::KeySpec& spec, bool caseInsensitive) {
  const std::size_t start = key.size();
  if (spec.storage == TStorage::Text && !spec.decimal && !caseInsensitive) {
    const AnsiString text = value.IsNull() ? AnsiString() : VarToStr(value);
    const bool null = value.IsNull() || (text.empty() && StoresEmptyTextAsNull(field.DataType()));
    if (null) {
      key += '\0';
    } else {
      key += '\1';
      AppendCollationKey(key, text);
      key += '\0';
    }
  } else if (value.IsNull() && IsNumberKey(spec)) {
    key += '\0';
  } else if (spec.storage == TStorage::Int && value.IsOrdinal() &&
             (field.DataType() == ftSmallint || field.DataType() == ftInteger ||
              field.DataType() == ftWord || field.DataType() == ftLargeint ||
              field.DataType() == ftAutoInc)) {
    key += '\1';
    AppendBigEndian(key, NumberKey({value.AsInt64(), 0, {}}, TStorage::Int));
  } else if (spec.storage == TStorage::Float && field.DataType() == ftFloat &&
             (value.IsOrdinal() || value.IsFloat())) {
    key += '\1';
    AppendBigEndian(key, NumberKey({0, value.AsDouble(), {}}, TStorage::Float));
  } else {
    return false;
  }
  if (spec.descending)
    for (std::size_t i = start; i < key.size(); ++i)
      key[i] = static_cast<char>(~key[i]);
  return true;
}

} // namespace

// When the sought fields lead the order, their matches are a run of equal leading keys: two
// binary searches find it, and Locate's own test walks only that run, so the first match is the
// one a walk from the top would find.
bool TClientDataSet::LocateRange(const std::vector<const TField*>& keys,
                                 const std::vector<Variant>& values, TLocateOptions options,
                                 std::size_t& from, std::size_t& to) const {
  if (options.Contains(loPartialKey))
    return false;
  const std::vector<KeySpec> specs = KeySpecs();
  if (specs.size() < keys.size())
    return false;
  AnsiString sought;
  for (std::size_t k = 0; k < keys.size(); ++k)
    if (keys[k]->FieldKind() != fkData || keys[k]->FieldNo() - 1 != specs[k].column ||
        !AppendSoughtKey(sought, values[k], *keys[k], specs[k],
                         options.Contains(loCaseInsensitive)))
      return false;
  const TRecordStore& store = Records();
  AnsiString part;
  const std::span<const KeySpec> soughtSpecs(specs.data(), keys.size());
  const auto compare = [&](TRowId row) {
    return CompareRecordKey(store, row, soughtSpecs, sought, part);
  };
  const auto& rows = CursorRows();
  from = static_cast<std::size_t>(
      std::partition_point(rows.begin(), rows.end(), [&](TRowId row) { return compare(row) < 0; }) -
      rows.begin());
  to = RunEnd(rows, from, [&](TRowId row) { return compare(row) == 0; });
  return true;
}

// A binary search by the row's key for the run of equal keys, then natural order inside it, as
// the stable sort places it.
std::size_t TClientDataSet::RowPosition(TRowId row) const {
  const std::vector<KeySpec> specs = KeySpecs();
  if (specs.empty())
    return TDataSet::RowPosition(row);
  const TRecordStore& store = Records();
  const bool caseMatters = CaseMatters(specs);
  AnsiString key, part;
  for (const KeySpec& spec : specs)
    AppendKey(key, store, row, spec);
  const auto compare = [&](TRowId other) {
    if (const int result = CompareRecordKey(store, other, specs, key, part); result != 0)
      return result;
    return caseMatters ? CompareCase(store, specs, other, row) : 0;
  };
  const auto& rows = CursorRows();
  const auto low = static_cast<std::size_t>(
      std::partition_point(rows.begin(), rows.end(),
                           [&](TRowId other) { return compare(other) < 0; }) -
      rows.begin());
  return NaturalPosition(row, low,
                         RunEnd(rows, low, [&](TRowId other) { return compare(other) == 0; }));
}
