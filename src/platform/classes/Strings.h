#pragma once

#include "platform/classes/Method.h"
#include "platform/classes/Object.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/Exception.h"

#include <algorithm>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Hands each line of Text to Use, as a list reads text: a line ends with CR LF, LF or CR, and a
// break at the very end starts no further line.
template <class Use> void ForEachLine(std::string_view text, Use use) {
  // The next CR and LF are each found by a library search and kept until passed: faster than
  // testing every byte for either, and still one pass over text of any breaks.
  std::size_t nextCr = text.find('\r');
  std::size_t nextLf = text.find('\n');
  std::size_t start = 0;
  while (start != text.size()) {
    if (nextCr < start)
      nextCr = text.find('\r', start);
    if (nextLf < start)
      nextLf = text.find('\n', start);
    const std::size_t end = std::min({nextCr, nextLf, text.size()});
    use(text.substr(start, end - start));
    start = end;
    if (start != text.size() && text[start++] == '\r' && start != text.size() &&
        text[start] == '\n')
      ++start;
  }
}

struct TStringItem {
  TStringItem() = default;
  TStringItem(AnsiString text, TObject* object) : Text(std::move(text)), Object(object) {}
  // Made in its place: a short text made apart and moved in is copied once more.
  TStringItem(std::string_view text, TObject* object) : Text(text), Object(object) {}

  AnsiString Text;
  TObject* Object = nullptr; // attached, never owned
};

// A list of text lines, each with an attached object. Indexes are 0-based; one out of range raises
// EListError naming it, and a failed operation leaves the list as it was. Lines compare ignoring
// letter case (Windows-1250 letters folded) until CaseSensitive is set.
//
// OnChanging and OnChange fire around every change; inside BeginUpdate/EndUpdate brackets
// OnChanging fires before the first change and OnChange once when the outermost bracket closes.
class TStrings : public TPersistent {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  // What a concrete list provides.
  virtual int Count() const = 0;
  virtual AnsiString Strings(int index) const = 0;
  virtual TObject* Objects(int index) const = 0;
  virtual void SetString(int index, std::string_view text) = 0; // keeps the attached object
  virtual void SetObject(int index, TObject* object) = 0;
  virtual int AddObject(std::string_view text, TObject* object) = 0; // the index it landed at
  virtual void InsertObject(int index, std::string_view text, TObject* object) = 0; // 0..Count
  virtual void Delete(int index) = 0;
  virtual int IndexOf(std::string_view text) const; // first equal line, -1 when none
  // Negative, zero or positive; the order and equality of every lookup and sort.
  virtual int CompareStrings(std::string_view a, std::string_view b) const;

  int Add(std::string_view text) { return AddObject(text, nullptr); }
  void Insert(int index, std::string_view text) { InsertObject(index, text, nullptr); }
  void Clear();
  virtual void Exchange(int index1, int index2) = 0;
  virtual void Move(int curIndex, int newIndex) = 0; // the line ends up at NewIndex
  int IndexOfObject(const TObject* object) const;

  std::vector<AnsiString> Lines() const;
  // Replaces every line, dropping the attached objects, in one change.
  void SetLines(std::span<const AnsiString> lines);

  // Name=value lines. A line without the separator has an empty name and value and is never
  // found by name.
  AnsiString Names(int index) const;
  AnsiString ValueFromIndex(int index) const;
  int IndexOfName(std::string_view name) const;   // -1 when none
  AnsiString Values(std::string_view name) const; // the first line's; empty when none
  // Replaces the value of the first line of that name or appends "name=value". An empty value
  // deletes the line instead.
  void SetValue(std::string_view name, std::string_view value);

  // Every line followed by CR LF.
  AnsiString Text() const;
  // Splits at CR LF, LF or CR; a final line break does not add an empty line.
  void SetText(std::string_view text);

  // Items joined by Delimiter. An item is quoted with QuoteChar (quotes inside doubled) when it is
  // empty or holds the delimiter or the quote char, and, unless StrictDelimiter, a blank or
  // control character. Setting splits at Delimiter and, unless strict, at runs of blanks and
  // control characters around unquoted items; a quoted item loses its quotes, and two quote
  // chars inside it stand for one.
  AnsiString DelimitedText() const;
  void SetDelimitedText(std::string_view text);
  // DelimitedText with ',' and '"', not strict, whatever the list's own settings.
  AnsiString CommaText() const;
  void SetCommaText(std::string_view text);

  char Delimiter() const { return delimiter_; }
  void SetDelimiter(char delimiter) { delimiter_ = delimiter; }
  char QuoteChar() const { return quoteChar_; }
  void SetQuoteChar(char quoteChar) { quoteChar_ = quoteChar; }
  bool StrictDelimiter() const { return strictDelimiter_; }
  void SetStrictDelimiter(bool strict) { strictDelimiter_ = strict; }
  char NameValueSeparator() const { return nameValueSeparator_; }
  void SetNameValueSeparator(char separator) { nameValueSeparator_ = separator; }
  bool CaseSensitive() const { return caseSensitive_; }
  virtual void SetCaseSensitive(bool caseSensitive) { caseSensitive_ = caseSensitive; }

  // Streams the lines as the defined property Strings, a list of strings, when there are any.
  void DefineProperties(TFiler& filer) override;

  // From another list: its lines, attached objects and delimiter, quote and name-value settings.
  void Assign(const TPersistent* source) override;
  void AddStrings(const TStrings& source);
  // The same lines in the same order, compared byte for byte.
  bool Equals(const TStrings& other) const;

  void BeginUpdate() { ++updateCount_; }
  void EndUpdate(); // an unbalanced call does nothing
  int UpdateCount() const { return updateCount_; }
  const TNotifyEvent& OnChange() const { return onChange_; }
  void SetOnChange(TNotifyEvent handler) { onChange_ = handler; }
  const TNotifyEvent& OnChanging() const { return onChanging_; }
  void SetOnChanging(TNotifyEvent handler) { onChanging_ = handler; }

  // Path is in the file system's own bytes. Writes Text as it is (Windows-1250, CR LF), replacing
  // the file; EFCreateError naming the path when it cannot be created or fully written.
  void SaveToFile(const std::string& path) const;
  // Sets Text to the file's bytes; EFOpenError naming the path when it cannot be read.
  void LoadFromFile(const std::string& path);

 protected:
  // Replaces the lines by Items (or appends them) as one change: all of them or, when one is
  // refused, none.
  virtual void PutLines(std::vector<TStringItem> items, bool append) = 0;

  // A concrete list calls these around each change, once it knows the change will succeed.
  void Changing();
  void Changed();

  [[noreturn]] static void IndexError(int index);

 private:
  std::vector<TStringItem> Items() const;

  char delimiter_ = ',';
  char quoteChar_ = '"';
  bool strictDelimiter_ = false;
  char nameValueSeparator_ = '=';
  bool caseSensitive_ = false;
  int updateCount_ = 0;
  bool changedInUpdate_ = false;
  TNotifyEvent onChange_;
  TNotifyEvent onChanging_;
};

enum class TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList;

// Compares the lines at two indexes of a list: negative, zero or positive.
using TStringListSortCompare = std::function<int(const TStringList&, int, int)>;

// The concrete list. When Sorted, lines stay in CompareStrings order: Add puts a line after its
// equals, and Insert, SetString (so SetValue of an existing name), Exchange, Move and CustomSort
// raise EListError.
class TStringList : public TStrings {
 public:
  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  int Count() const override { return static_cast<int>(items_.size()); }
  AnsiString Strings(int index) const override { return Item(index).Text; }
  // The line itself, for readers of long lists that need no copy of it.
  const AnsiString& StringRef(int index) const { return Item(index).Text; }
  TObject* Objects(int index) const override { return Item(index).Object; }
  void SetString(int index, std::string_view text) override;
  void SetObject(int index, TObject* object) override;
  // On a sorted list an existing line is not added again under dupIgnore (its index is
  // returned) and raises EListError under dupError.
  int AddObject(std::string_view text, TObject* object) override;
  void InsertObject(int index, std::string_view text, TObject* object) override;
  void Delete(int index) override;
  void Exchange(int index1, int index2) override;
  void Move(int curIndex, int newIndex) override;
  int IndexOf(std::string_view text) const override;
  void SetCaseSensitive(bool caseSensitive) override; // re-sorts a sorted list

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted); // sorts the lines, keeping any duplicates they already hold
  // Consulted only on a sorted list.
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) { duplicates_ = duplicates; }

  // Binary search of a sorted list (EListError on an unsorted one): Index gets the first equal
  // line, or where Text would be inserted when there is none.
  bool Find(std::string_view text, int& index) const;
  void Sort();
  // A stable sort; Compare sees the list as it was before sorting.
  void CustomSort(const TStringListSortCompare& compare);

 protected:
  void PutLines(std::vector<TStringItem> items, bool append) override;

 private:
  const TStringItem& Item(int index) const { return items_[Checked(index)]; }
  // Inline: every line read goes through it.
  std::size_t Checked(int index) const {
    if (index < 0 || index >= Count())
      IndexError(index);
    return static_cast<std::size_t>(index);
  }
  void CheckUnsorted() const;
  std::vector<TStringItem>::const_iterator FirstNotBefore(const std::vector<TStringItem>& items,
                                                          std::string_view text) const;
  // Where Text belongs in sorted Items: the index after its equals, or, for a line already there
  // under dupIgnore, the index of the first equal one and false.
  std::pair<std::size_t, bool> SortedPlace(const std::vector<TStringItem>& items,
                                           std::string_view text) const;
  void SortBy(const TStringListSortCompare& compare);

  std::vector<TStringItem> items_;
  bool sorted_ = false;
  TDuplicates duplicates_ = TDuplicates::dupIgnore;
};
