#include "fields/JDBExtraLayout.h"

#include "platform/classes/Strings.h"
#include "platform/db/DataSet.h"
#include "platform/db/FieldTypes.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/TextRoutines.h"
#include "util/JStrUtils.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

// Name, index, label, format and the five numbers.
constexpr std::size_t kLayoutWords = 9;
constexpr std::size_t kTrailingNumbers = 5;

void AppendWord(AnsiString& out, std::string_view text) {
  if (text.empty())
    out += '_';
  else
    out += text;
}

void AppendNumber(AnsiString& out, int value) {
  char digits[12];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The field's index is passed in: a data set's walk knows it, and asking the field searches.
void AppendFieldLayout(AnsiString& out, const TField& field, int index) {
  const auto* numeric = dynamic_cast<const TNumericField*>(&field);
  AppendWord(out, field.FieldName());
  out += '|';
  AppendNumber(out, index);
  out += '|';
  AppendWord(out, field.DisplayLabel());
  out += '|';
  AppendWord(out, numeric ? std::string_view(numeric->DisplayFormat()) : std::string_view());
  for (const int number : {field.DisplayWidth(), int{field.ReadOnly()}, int{field.Visible()},
                           int{field.Alignment()}, field.Tag()}) {
    out += '|';
    AppendNumber(out, number);
  }
}

// The words of a layout value: runs of "|" are one separator, so no word is empty.
void SplitWords(std::string_view value, std::vector<std::string_view>& words) {
  words.clear();
  std::size_t start = 0;
  for (std::size_t at = 0; at <= value.size(); ++at)
    if (at == value.size() || value[at] == '|') {
      if (at > start)
        words.push_back(value.substr(start, at - start));
      start = at + 1;
    }
}

// A word as it reads back: "_" stands for empty text.
std::string_view Unpacked(std::string_view word) {
  return word == "_" ? std::string_view() : word;
}

AnsiString LayoutAnsi(const WideString& text) {
  try {
    return WideToAnsi(text);
  } catch (const EEncodingError& error) {
    throw EEncodingError("Nie można zastosować układu pól: "_a + error.Message());
  }
}

void SetFromNumber(std::string_view word, auto set) {
  int value = 0;
  if (TryStrToInt(word, value))
    set(value);
}

// Applies one field's words, at least nine. With more, a "|" inside the label split it: the last
// five words are the numbers, the one before them the format, the rest after the index the label.
void ApplyFieldWords(TField& field, const std::vector<std::string_view>& words, int& wantedIndex) {
  const std::size_t formatAt = words.size() - kTrailingNumbers - 1;
  SetFromNumber(words[1], [&](int index) { wantedIndex = index; });

  AnsiString joined;
  std::string_view label = words[2];
  if (formatAt > 3) {
    joined = label;
    for (std::size_t i = 3; i < formatAt; ++i)
      joined.append("|").append(words[i]);
    label = joined;
  }
  label = Unpacked(label);
  field.SetDisplayLabel(label.empty() ? " " : label);

  const std::string_view format = Unpacked(words[formatAt]);
  if (auto* numeric = dynamic_cast<TNumericField*>(&field))
    numeric->SetDisplayFormat(format);
  else if (auto* date = dynamic_cast<TDateField*>(&field))
    date->SetDisplayFormat(format);

  const std::string_view* numbers = &words[formatAt + 1];
  SetFromNumber(numbers[0], [&](int width) { field.SetDisplayWidth(width); });
  SetFromNumber(numbers[1], [&](int readOnly) { field.SetReadOnly(readOnly != 0); });
  const bool wasVisible = field.Visible();
  field.SetVisible(false);
  int visible = wasVisible;
  SetFromNumber(numbers[2], [&](int value) { visible = value; });
  field.SetVisible(visible != 0);
  SetFromNumber(numbers[3], [&](int alignment) {
    if (alignment >= taLeftJustify && alignment <= taCenter)
      field.SetAlignment(static_cast<TAlignment>(alignment));
  });
  SetFromNumber(numbers[4], [&](int tag) { field.SetTag(tag); });
}

// Moves to each position i the first field (in the order before any move) that wants it.
void MoveToWantedPlaces(const TFields& fields, const std::vector<TField*>& order,
                        const std::vector<int>& wanted) {
  const int count = static_cast<int>(order.size());
  std::vector<TField*> firstWanting(order.size(), nullptr);
  for (int row = 0; row < count; ++row) {
    const int place = wanted[row];
    if (place >= 0 && place < count && !firstWanting[place])
      firstWanting[place] = order[row];
  }
  for (int place = 0; place < count; ++place)
    if (TField* field = firstWanting[place]; field && fields[place] != field)
      field->SetIndex(place);
}

} // namespace

// ---- TLayoutProfileStored ----

void TLayoutProfileStored::SetText(const WideString& text) {
  TProfileStored::SetText(text);
  if (!layout_)
    return;
  layout_->SetText(text);
  layout_->Apply();
}

WideString TLayoutProfileStored::GetText() {
  if (!layout_)
    return {};
  layout_->Save();
  return layout_->GetText();
}

// ---- TLayout ----

TLayout::TLayout(TDataSet* dataSet)
    : dataSet_(dataSet), profile_(MakeIntf<TLayoutProfileStored>(this)) {}

TLayout::~TLayout() {
  profile_->layout_ = nullptr; // whoever still holds the profile must not reach us
}

void* TLayout::FindInterface(const TGUID& iid) {
  if (void* found = InterfaceOf<TLayout, ILayout>(this, iid))
    return found;
  return TInterfacedObject::FindInterface(iid);
}

TObject* TLayout::InterfaceDelegate(const TGUID& iid) {
  return iid == IProfileStored::IID ? profile_.get() : nullptr;
}

void TLayout::Save() {
  if (dataSet_)
    text_ = SaveLayout(dataSet_);
}

void TLayout::Apply() {
  if (dataSet_)
    ApplyLayout(text_, dataSet_);
}

// ---- routines ----

WideString SaveLayout(TDataSet* dataSet) {
  AnsiString text;
  int index = 0;
  for (const TField* field : dataSet->Fields()) {
    text += field->FieldName();
    text += '=';
    AppendFieldLayout(text, *field, index++);
    text += "\r\n";
  }
  return AnsiToWide(text);
}

void ApplyLayout(const WideString& text, TDataSet* dataSet) {
  if (!dataSet)
    return;
  const AnsiString ansi = LayoutAnsi(text);
  std::deque<AnsiString> repaired; // keeps the repaired lines the index points into
  std::unordered_map<std::string_view, std::string_view, TFoldedTextHash, TFoldedTextEqual> values;
  ForEachLine(ansi, [&](std::string_view line) {
    if (CountCharButLast(line, '|') <= 6)
      line = repaired.emplace_back(RepairLayoutLine(line));
    // the first line of a name counts, as in a string list
    if (const std::size_t equals = line.find('='); equals != std::string_view::npos)
      values.try_emplace(line.substr(0, equals), line.substr(equals + 1));
  });

  TDisabledControls pause(dataSet);
  const TFields& fields = dataSet->Fields();
  const std::vector<TField*> order(fields.begin(), fields.end());
  std::vector<int> wanted(order.size());
  std::vector<std::string_view> words;
  for (std::size_t i = 0; i < order.size(); ++i) {
    wanted[i] = static_cast<int>(i);
    const auto line = values.find(std::string_view(order[i]->FieldName()));
    if (line == values.end())
      continue;
    SplitWords(line->second, words);
    // a shorter line (damaged, or old and unrepaired) would blank the label and the format
    if (words.size() >= kLayoutWords)
      ApplyFieldWords(*order[i], words, wanted[i]);
  }
  MoveToWantedPlaces(fields, order, wanted);
  pause.Resume();
}

AnsiString EncodeFieldLayout(const TField* field) {
  AnsiString value;
  AppendFieldLayout(value, *field, field->Index());
  return value;
}

AnsiString RepairLayoutLine(std::string_view line) {
  if (CountCharButLast(line, '|') > 6)
    return AnsiString(line);
  AnsiString text = ReplaceChar(line, ';', '|');
  // the end of a numeric section followed by a quoted one, and the format word's start before it
  const std::size_t quoted = text.find("0|\"");
  const std::size_t format = text.find("|###");
  if (quoted == AnsiString::npos || format == AnsiString::npos || format > quoted)
    return AnsiString(line);
  const std::size_t formatEnd = std::min(text.find('|', quoted + 2), text.size());
  const AnsiString formatText =
      ReplaceChar(std::string_view(text).substr(format + 1, formatEnd - format - 1), '|', ';');
  text.replace(format + 1, formatEnd - format - 1, formatText);
  return text;
}

// ---- start-up ----

namespace {

IntfPtr<ILayout> NewLayout(TDataSet* dataSet) {
  return MakeIntf<TLayout>(dataSet);
}

} // namespace

void StartLayoutFactory() {
  LayoutFactory() = NewLayout;
}

void StopLayoutFactory() {
  LayoutFactory() = nullptr;
}
