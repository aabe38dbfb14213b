/*
 * Builds the page control, its tab sheets, the combo box and the panel on Qt widgets. A sheet
 * joins or leaves a page control only through SetPageControl, which calls the control's private
 * InsertPage and RemovePage. The control keeps pages_ in tab order, so a sheet's PageIndex is also
 * its tab's index in the QTabWidget. SetActivePage shows only the active sheet's widget, and
 * removing the active page hands the role to the first page left.
 */
#include "platform/ui/ComCtrls.h"

#include "platform/classes/TypeInfo.h"
#include "platform/ui/QtText.h"

#include <QComboBox>
#include <QTabWidget>
#include <algorithm>

namespace {

QTabWidget* Tabs(const TControl* control) {
  return static_cast<QTabWidget*>(control->Widget());
}

} // namespace

TPageControl::TPageControl(TComponent* owner) : TControl(owner, new QTabWidget) {}

// Each SetPageControl(nullptr) reaches RemovePage, which erases the last sheet from pages_, so the
// loop ends once no page is left.
TPageControl::~TPageControl() {
  // The tab widget would delete the pages' widgets, which their sheets own.
  while (!pages_.empty())
    pages_.back()->SetPageControl(nullptr);
}

const TClassInfo& TPageControl::StaticClassInfo() {
  static const TClassInfo info("TPageControl", &TControl::StaticClassInfo(),
                               &ComponentFactory<TPageControl>, {});
  return info;
}

TTabSheet* TPageControl::ActivePage() const {
  return active_;
}

void TPageControl::SetActivePage(TTabSheet* page) {
  // A page of another page control, or of none, is ignored and the active page stays.
  if (page && page->PageControl() != this)
    return;
  active_ = page;
  // Without an active page none shows.
  for (TTabSheet* sheet : pages_)
    sheet->Widget()->setVisible(sheet == page);
  // Null skips setCurrentWidget; every sheet is hidden then.
  if (page)
    Tabs(this)->setCurrentWidget(page->Widget());
}

int TPageControl::ActivePageIndex() const {
  return active_ ? active_->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int index) {
  // With three pages, for example, an index of 3 or -1 passes null.
  SetActivePage(index >= 0 && index < PageCount() ? pages_[index] : nullptr);
}

void TPageControl::InsertPage(TTabSheet* page) {
  pages_.push_back(page);
  // pages_ was appended first, so the new tab's index matches the page's index; addTab reparents
  // the sheet's widget into the tab widget.
  Tabs(this)->addTab(page->Widget(), ToQString(page->Caption()));
  Tabs(this)->setTabVisible(PageCount() - 1, page->TabVisible());
  if (!active_)
    SetActivePage(page);
}

void TPageControl::RemovePage(TTabSheet* page) {
  // The index is read before the erase below, while the page is still in pages_.
  Tabs(this)->removeTab(page->PageIndex());
  // Unparenting keeps the tab widget from deleting a widget the sheet still owns.
  page->Widget()->setParent(nullptr);
  std::erase(pages_, page);
  if (active_ == page)
    SetActivePage(pages_.empty() ? nullptr : pages_.front());
}

TTabSheet::TTabSheet(TComponent* owner) : TControl(owner, new QWidget) {}

TTabSheet::~TTabSheet() {
  SetPageControl(nullptr);
}

const TClassInfo& TTabSheet::StaticClassInfo() {
  using C = TTabSheet;
  static const TClassInfo info("TTabSheet", &TControl::StaticClassInfo(),
                               &ComponentFactory<TTabSheet>,
                               {
                                   Property<C>("Caption", &C::Caption, &C::SetCaption),
                                   Property<C>("TabVisible", &C::TabVisible, &C::SetTabVisible),
                               });
  return info;
}

void TTabSheet::SetPageControl(TPageControl* pageControl) {
  if (pageControl == pageControl_)
    return;
  // RemovePage runs while pageControl_ still names the old control, because it finds the tab
  // through PageIndex.
  if (pageControl_)
    pageControl_->RemovePage(this);
  pageControl_ = pageControl;
  if (pageControl_)
    pageControl_->InsertPage(this);
}

int TTabSheet::PageIndex() const {
  if (!pageControl_)
    return -1;
  const auto& pages = pageControl_->pages_;
  // While pageControl_ is set the sheet is in pages_, so the search never reaches the end.
  return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetCaption(std::string_view caption) {
  caption_ = AnsiString(caption);
  if (pageControl_)
    Tabs(pageControl_)->setTabText(PageIndex(), ToQString(caption));
}

void TTabSheet::SetTabVisible(bool visible) {
  tabVisible_ = visible;
  if (pageControl_)
    Tabs(pageControl_)->setTabVisible(PageIndex(), visible);
}

TComboBox::TComboBox(TComponent* owner) : TControl(owner, new QComboBox) {
  // Editable, so Text may be a value that is not among the items.
  static_cast<QComboBox*>(Widget())->setEditable(true);
}

const TClassInfo& TComboBox::StaticClassInfo() {
  using C = TComboBox;
  static const TClassInfo info("TComboBox", &TControl::StaticClassInfo(),
                               &ComponentFactory<TComboBox>,
                               {
                                   Property<C>("Text", &C::Text, &C::SetText),
                               });
  return info;
}

void TComboBox::AddItem(std::string_view item) {
  static_cast<QComboBox*>(Widget())->addItem(ToQString(item));
}

int TComboBox::ItemCount() const {
  return static_cast<QComboBox*>(Widget())->count();
}

AnsiString TComboBox::Items(int index) const {
  return TextOf(static_cast<QComboBox*>(Widget())->itemText(index));
}

AnsiString TComboBox::Text() const {
  return TextOf(static_cast<QComboBox*>(Widget())->currentText());
}

void TComboBox::SetText(std::string_view text) {
  static_cast<QComboBox*>(Widget())->setCurrentText(ToQString(text));
}

TPanel::TPanel(TComponent* owner) : TControl(owner, new QWidget) {}

const TClassInfo& TPanel::StaticClassInfo() {
  static const TClassInfo info("TPanel", &TControl::StaticClassInfo(), &ComponentFactory<TPanel>,
                               {});
  return info;
}
