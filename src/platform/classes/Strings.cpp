/*
 * Implements the text list. TStrings builds its name=value, text, delimited, file and streaming
 * features on a few virtual accessors, and TStringList supplies them over a vector of items kept
 * in CompareStrings order when sorted. Each TStringList mutation first checks its index and sorted
 * state, then brackets the change with Changing and Changed, so events fire only for changes that
 * go ahead. Bulk replacing and appending go through PutLines, which for a sorted list builds the
 * result in a copy. Helpers in the anonymous namespace turn C library failures into stream
 * exceptions.
 */
#include "platform/classes/Strings.h"

#include "platform/classes/Filer.h"
#include "platform/classes/TypeInfo.h"
#include "platform/rtl/TextRoutines.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>
#include <memory>
#include <numeric>
#include <system_error>
#include <utility>

namespace {

bool IsBlank(char c) {
  // Every byte up to space counts as blank, so tabs, CR, LF and other control bytes are blanks
  // too. Bytes from 0x80 up compare as unsigned and are never blank.
  return static_cast<unsigned char>(c) <= ' ';
}

std::vector<AnsiString> SplitLines(std::string_view text) {
  std::vector<AnsiString> lines;
  ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

AnsiString JoinDelimited(const std::vector<AnsiString>& items, char delimiter, char quote,
                         bool strict) {
  // With ',' and '"', not strict, the items a, b c and x"y give a,"b c","x""y". An empty item
  // becomes two quote chars, so it survives a split.
  AnsiString text;
  for (const AnsiString& item : items) {
    if (&item != &items.front())
      text += delimiter;
    const bool quoted = item.empty() || std::any_of(item.begin(), item.end(), [&](char c) {
                          return c == delimiter || c == quote || (!strict && IsBlank(c));
                        });
    if (!quoted) {
      text += item;
      continue;
    }
    text += quote;
    for (char c : item) {
      if (c == quote)
        text += quote;
      text += c;
    }
    text += quote;
  }
  return text;
}

std::vector<AnsiString> SplitDelimited(std::string_view text, char delimiter, char quote,
                                       bool strict) {
  std::vector<AnsiString> items;
  std::size_t at = 0;
  const auto skipBlanks = [&] {
    while (!strict && at < text.size() && IsBlank(text[at]))
      ++at;
  };
  // Empty text yields no items; outside strict mode, so does text of blanks only.
  skipBlanks();
  while (at < text.size()) {
    AnsiString item;
    if (text[at] == quote) {
      // an unterminated quote runs to the end of the text
      for (++at; at < text.size();) {
        const char c = text[at++];
        if (c != quote)
          item += c;
        else if (at < text.size() && text[at] == quote)
          item += text[at++];
        else
          break;
      }
    } else {
      const std::size_t start = at;
      // Outside strict mode a blank also ends an unquoted item and acts as a separator: "a b,c"
      // gives a, b and c. In strict mode it gives "a b" and c.
      while (at < text.size() && text[at] != delimiter && (strict || !IsBlank(text[at])))
        ++at;
      item = text.substr(start, at - start);
    }
    items.push_back(std::move(item));
    skipBlanks();
    // Text right after a closing quote that is not the delimiter starts a new item, so "ab"cd
    // gives ab and cd.
    if (at < text.size() && text[at] == delimiter) {
      ++at;
      skipBlanks();
      if (at == text.size())
        items.emplace_back(); // "a," ends with an empty item
    }
  }
  return items;
}

// Paths and the C library's error texts are UTF-8 here; messages are Windows-1250.
AnsiString FromSystemText(std::string_view text) {
  try {
    // When Utf8ToAnsi raises EEncodingError the raw bytes are kept, so the message still names the
    // path.
    return Utf8ToAnsi(text);
  } catch (const EEncodingError&) {
    return AnsiString(text);
  }
}

template <class E>
[[noreturn]] void FileError(const AnsiString& what, const std::string& path, int error) {
  // The reason is the generic category's text for the errno value, converted the same way as the
  // path.
  throw E(what + " \"" + FromSystemText(path) +
          "\": " + FromSystemText(std::generic_category().message(error)) + ".");
}

// Lets unique_ptr close the file on every exit, including the throw after a failed read.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

// ---- TStrings ----

const TClassInfo& TStrings::StaticClassInfo() {
  // Built on the first call and then shared, with TPersistent's info as the parent.
  static const TClassInfo info("TStrings", &TPersistent::StaticClassInfo(), nullptr);
  return info;
}

int TStrings::IndexOf(std::string_view text) const {
  // A linear scan using CompareStrings, so it follows CaseSensitive; a sorted TStringList searches
  // in halves instead.
  for (int i = 0; i < Count(); ++i)
    if (CompareStrings(Strings(i), text) == 0)
      return i;
  return -1;
}

int TStrings::CompareStrings(std::string_view a, std::string_view b) const {
  return caseSensitive_ ? a.compare(b) : CompareText(a, b);
}

void TStrings::Clear() {
  // An empty replacement through PutLines, so clearing counts as one change.
  PutLines({}, false);
}

int TStrings::IndexOfObject(const TObject* object) const {
  for (int i = 0; i < Count(); ++i)
    if (Objects(i) == object)
      return i;
  return -1;
}

std::vector<AnsiString> TStrings::Lines() const {
  std::vector<AnsiString> lines;
  lines.reserve(static_cast<std::size_t>(Count()));
  for (int i = 0; i < Count(); ++i)
    lines.push_back(Strings(i));
  return lines;
}

std::vector<TStringItem> TStrings::Items() const {
  // A copy independent of the source, so AddStrings of a list to itself appends each line once.
  std::vector<TStringItem> items;
  items.reserve(static_cast<std::size_t>(Count()));
  for (int i = 0; i < Count(); ++i)
    items.push_back({Strings(i), Objects(i)});
  return items;
}

void TStrings::SetLines(std::span<const AnsiString> lines) {
  std::vector<TStringItem> items;
  items.reserve(lines.size());
  for (const AnsiString& line : lines)
    items.push_back({line, nullptr});
  PutLines(std::move(items), false);
}

AnsiString TStrings::Names(int index) const {
  const AnsiString line = Strings(index);
  // Splits at the first separator: for a=b=c, Names is a and ValueFromIndex is b=c.
  const std::size_t at = line.find(nameValueSeparator_);
  return at == AnsiString::npos ? AnsiString() : line.substr(0, at);
}

AnsiString TStrings::ValueFromIndex(int index) const {
  const AnsiString line = Strings(index);
  const std::size_t at = line.find(nameValueSeparator_);
  return at == AnsiString::npos ? AnsiString() : line.substr(at + 1);
}

int TStrings::IndexOfName(std::string_view name) const {
  for (int i = 0; i < Count(); ++i) {
    const AnsiString line = Strings(i);
    const std::size_t at = line.find(nameValueSeparator_);
    // Only the part before the first separator is compared, under CompareStrings; Key=1 matches
    // key when not case sensitive.
    if (at != AnsiString::npos && CompareStrings(std::string_view(line).substr(0, at), name) == 0)
      return i;
  }
  return -1;
}

AnsiString TStrings::Values(std::string_view name) const {
  const int index = IndexOfName(name);
  return index < 0 ? AnsiString() : ValueFromIndex(index);
}

void TStrings::SetValue(std::string_view name, std::string_view value) {
  const int index = IndexOfName(name);
  // An empty value means removal, so no name can hold an empty value, and a missing name with an
  // empty value changes nothing.
  if (value.empty()) {
    if (index >= 0)
      Delete(index);
    return;
  }
  const AnsiString line = AnsiString(name) + nameValueSeparator_ + AnsiString(value);
  // Only the first matching line is replaced. On a sorted list SetString raises, so an existing
  // name cannot be updated there.
  if (index < 0)
    Add(line);
  else
    SetString(index, line);
}

AnsiString TStrings::Text() const {
  // An empty list gives empty text. One empty line gives CR LF, which SetText reads back as one
  // empty line.
  AnsiString text;
  for (int i = 0; i < Count(); ++i)
    text.append(Strings(i)).append("\r\n");
  return text;
}

void TStrings::SetText(std::string_view text) {
  SetLines(SplitLines(text));
}

AnsiString TStrings::DelimitedText() const {
  return JoinDelimited(Lines(), delimiter_, quoteChar_, strictDelimiter_);
}

void TStrings::SetDelimitedText(std::string_view text) {
  SetLines(SplitDelimited(text, delimiter_, quoteChar_, strictDelimiter_));
}

AnsiString TStrings::CommaText() const {
  return JoinDelimited(Lines(), ',', '"', false);
}

void TStrings::SetCommaText(std::string_view text) {
  SetLines(SplitDelimited(text, ',', '"', false));
}

void TStrings::DefineProperties(TFiler& filer) {
  // The reader gathers the whole list before setting it, so it replaces the current lines and
  // drops their objects in one change.
  filer.DefineProperty(
      "Strings",
      [this](TReader& reader) {
        std::vector<AnsiString> lines;
        reader.ReadListBegin();
        while (!reader.EndOfList())
          lines.push_back(reader.ReadString());
        reader.ReadListEnd();
        SetLines(lines);
      },
      [this](TWriter& writer) {
        writer.WriteListBegin();
        for (int i = 0; i < Count(); ++i)
          writer.WriteString(Strings(i));
        writer.WriteListEnd();
      },
      Count() > 0);
}

void TStrings::Assign(const TPersistent* source) {
  const auto* strings = dynamic_cast<const TStrings*>(source);
  // A source that is not a TStrings goes to TPersistent's handling.
  if (!strings) {
    TPersistent::Assign(source);
    return;
  }
  // Assigning a list to itself returns early and fires no events.
  if (strings == this)
    return;
  // The lines come first: if a sorted target refuses a duplicate, the settings below stay
  // unchanged as well. CaseSensitive is not copied, so lines are compared by this list's own
  // setting.
  PutLines(strings->Items(), false);
  delimiter_ = strings->delimiter_;
  quoteChar_ = strings->quoteChar_;
  strictDelimiter_ = strings->strictDelimiter_;
  nameValueSeparator_ = strings->nameValueSeparator_;
}

void TStrings::AddStrings(const TStrings& source) {
  // The attached objects come along. On a sorted list each line is placed, dropped or refused as
  // Duplicates says.
  PutLines(source.Items(), true);
}

bool TStrings::Equals(const TStrings& other) const {
  if (Count() != other.Count())
    return false;
  for (int i = 0; i < Count(); ++i)
    if (Strings(i) != other.Strings(i))
      return false;
  return true;
}

void TStrings::EndUpdate() {
  if (updateCount_ == 0)
    return;
  // Fires only when the outermost bracket closes and something changed inside it; the exchange
  // also clears the flag for the next bracket.
  if (--updateCount_ == 0 && std::exchange(changedInUpdate_, false) && onChange_)
    onChange_(this);
}

void TStrings::Changing() {
  // Outside a bracket OnChanging fires on every change. Inside one, only the first change fires
  // it, and the exchange marks the bracket as changed.
  if (updateCount_ > 0 && std::exchange(changedInUpdate_, true))
    return;
  if (onChanging_)
    onChanging_(this);
}

void TStrings::Changed() {
  // Held back inside a bracket; EndUpdate fires it once instead.
  if (updateCount_ == 0 && onChange_)
    onChange_(this);
}

void TStrings::IndexError(int index) {
  ListIndexError(index);
}

void TStrings::SaveToFile(const std::string& path) const {
  // The text is built before the file is opened, so a failure while building it leaves the file as
  // it was.
  const AnsiString text = Text();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file)
    FileError<EFCreateError>("Nie można utworzyć pliku"_a, path, errno);
  bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Saved right after the write, since fclose may overwrite errno.
  int error = errno;
  // buffered bytes reach the disk only here, so a full disk often shows up on closing
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  // Only one failure is reported: a close error counts only when the write itself went through.
  if (!written)
    FileError<EFCreateError>("Nie można zapisać pliku"_a, path, error);
}

void TStrings::LoadFromFile(const std::string& path) {
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file)
    FileError<EFOpenError>("Nie można otworzyć pliku"_a, path, errno);
  AnsiString text;
  char buffer[65536];
  // Reads in 64 KiB chunks until fread returns 0, which happens at end of file or on an error;
  // ferror then tells them apart.
  while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, file.get()))
    text.append(buffer, read);
  if (std::ferror(file.get()))
    FileError<EFOpenError>("Nie można odczytać pliku"_a, path, errno);
  // The whole file goes through SetText, so the old lines and objects are replaced in one change.
  SetText(text);
}

// ---- TStringList ----

const TClassInfo& TStringList::StaticClassInfo() {
  static const TClassInfo info("TStringList", &TStrings::StaticClassInfo(), nullptr);
  return info;
}

void TStringList::CheckUnsorted() const {
  if (sorted_)
    throw EListError("Operacja niedozwolona na liście posortowanej."_a);
}

void TStringList::SetString(int index, std::string_view text) {
  // The index is checked before the sorted state, so a bad index raises its index error even on a
  // sorted list.
  const std::size_t at = Checked(index);
  CheckUnsorted();
  Changing();
  items_[at].Text = text;
  Changed();
}

void TStringList::SetObject(int index, TObject* object) {
  const std::size_t at = Checked(index);
  // Allowed on a sorted list, since the object does not affect the order.
  Changing();
  items_[at].Object = object;
  Changed();
}

int TStringList::AddObject(std::string_view text, TObject* object) {
  std::size_t at = items_.size();
  if (sorted_) {
    // With a,b,c and dupAccept, adding b lands at 2, after its equal. Under dupIgnore it returns 1
    // and fires no events.
    const auto [place, insert] = SortedPlace(items_, text);
    if (!insert)
      return static_cast<int>(place);
    at = place;
  }
  Changing();
  if (at == items_.size())
    items_.emplace_back(text, object); // the usual case, no general insert
  else
    items_.emplace(items_.begin() + static_cast<std::ptrdiff_t>(at), text, object);
  Changed();
  return static_cast<int>(at);
}

void TStringList::InsertObject(int index, std::string_view text, TObject* object) {
  // Count itself is valid here and means append. The range is checked before the sorted state.
  if (index < 0 || index > Count())
    IndexError(index);
  CheckUnsorted();
  Changing();
  items_.insert(items_.begin() + index, {AnsiString(text), object});
  Changed();
}

void TStringList::Delete(int index) {
  const std::size_t at = Checked(index);
  // Allowed on a sorted list, since removing a line keeps the order.
  Changing();
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
  Changed();
}

void TStringList::Exchange(int index1, int index2) {
  const std::size_t a = Checked(index1), b = Checked(index2);
  CheckUnsorted();
  Changing();
  std::swap(items_[a], items_[b]);
  Changed();
}

void TStringList::Move(int curIndex, int newIndex) {
  const std::size_t from = Checked(curIndex), to = Checked(newIndex);
  CheckUnsorted();
  if (from == to)
    return;
  Changing();
  const auto first = items_.begin();
  // Rotating shifts the lines in between by one. In a,b,c,d, moving 1 to 3 gives a,c,d,b, and
  // moving 3 to 1 gives a,d,b,c.
  if (from < to)
    std::rotate(first + from, first + from + 1, first + to + 1);
  else
    std::rotate(first + to, first + from, first + from + 1);
  Changed();
}

int TStringList::IndexOf(std::string_view text) const {
  if (!sorted_)
    return TStrings::IndexOf(text);
  int index;
  return Find(text, index) ? index : -1;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
  if (caseSensitive == CaseSensitive())
    return;
  TStrings::SetCaseSensitive(caseSensitive);
  // The new comparison changes the order, so a sorted list is re-sorted. Lines that become equal
  // are all kept.
  if (sorted_)
    Sort();
}

void TStringList::SetSorted(bool sorted) {
  // Sort runs while sorted_ is still false. Turning Sorted off keeps the current order.
  if (sorted && !sorted_)
    Sort();
  sorted_ = sorted;
}

std::vector<TStringItem>::const_iterator
TStringList::FirstNotBefore(const std::vector<TStringItem>& items, std::string_view text) const {
  // The first line not less than Text: the first equal one when there is any.
  return std::lower_bound(items.begin(), items.end(), text,
                          [this](const TStringItem& item, std::string_view t) {
                            return CompareStrings(item.Text, t) < 0;
                          });
}

bool TStringList::Find(std::string_view text, int& index) const {
  if (!sorted_)
    throw EListError("Wyszukiwanie binarne wymaga listy posortowanej."_a);
  const auto first = FirstNotBefore(items_, text);
  index = static_cast<int>(first - items_.begin());
  return first != items_.end() && CompareStrings(first->Text, text) == 0;
}

std::pair<std::size_t, bool> TStringList::SortedPlace(const std::vector<TStringItem>& items,
                                                      std::string_view text) const {
  const auto first = FirstNotBefore(items, text);
  if (first != items.end() && CompareStrings(first->Text, text) == 0) {
    // dupAccept falls through, so the line is placed after the existing equals.
    if (duplicates_ == TDuplicates::dupIgnore)
      return {first - items.begin(), false};
    if (duplicates_ == TDuplicates::dupError)
      throw EListError("Lista nie dopuszcza powtórzeń: \""_a + AnsiString(text) + "\".");
  }
  // The search starts at the first equal line, so only the run of equals is stepped over.
  const auto after = std::upper_bound(first, items.end(), text,
                                      [this](std::string_view t, const TStringItem& item) {
                                        return CompareStrings(t, item.Text) < 0;
                                      });
  return {after - items.begin(), true};
}

void TStringList::PutLines(std::vector<TStringItem> items, bool append) {
  // Appending nothing, or replacing an empty list by nothing, is no change and fires no events.
  if (items.empty() && (append || items_.empty()))
    return;
  // An unsorted list takes the items as they come, with no comparison.
  if (!sorted_) {
    Changing();
    if (append)
      items_.insert(items_.end(), std::make_move_iterator(items.begin()),
                    std::make_move_iterator(items.end()));
    else if (items.empty())
      items_.clear(); // a list emptied is mostly filled again: its room stays
    else
      items_ = std::move(items);
    Changed();
    return;
  }
  // placed into a copy, so that a refused duplicate leaves the list untouched
  std::vector<TStringItem> lines = append ? items_ : std::vector<TStringItem>();
  for (TStringItem& item : items) {
    // Each line is placed among those placed so far, so Duplicates also governs equals among the
    // incoming lines.
    const auto [place, insert] = SortedPlace(lines, item.Text);
    if (insert)
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(place), std::move(item));
  }
  // Events fire only after every line was placed, so a refused line fires none.
  Changing();
  items_ = std::move(lines);
  Changed();
}

void TStringList::Sort() {
  // The default order: CompareStrings on the two lines.
  SortBy([](const TStringList& list, int a, int b) {
    return list.CompareStrings(list.items_[static_cast<std::size_t>(a)].Text,
                               list.items_[static_cast<std::size_t>(b)].Text);
  });
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
  // Refused on a sorted list, whose order is bound to CompareStrings.
  CheckUnsorted();
  SortBy(compare);
}

void TStringList::SortBy(const TStringListSortCompare& compare) {
  // Fewer than two lines cannot change order, so no events fire.
  if (items_.size() < 2)
    return;
  // Sorts a list of indexes rather than the items, so Compare always reads items_ unchanged. The
  // items are moved into the new order only afterwards.
  std::vector<int> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return compare(*this, a, b) < 0; });
  Changing();
  std::vector<TStringItem> sorted;
  sorted.reserve(items_.size());
  for (int index : order)
    sorted.push_back(std::move(items_[static_cast<std::size_t>(index)]));
  items_ = std::move(sorted);
  Changed();
}
