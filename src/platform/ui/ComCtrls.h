#pragma once

#include "platform/ui/Controls.h"

#include <vector>

class TTabSheet;

// Pages on top of each other with a tab per page; only the active page shows. A page whose tab is
// hidden can still be made active by the program.
class TPageControl : public TControl {
 public:
  explicit TPageControl(TComponent* owner);
  ~TPageControl() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  int PageCount() const { return static_cast<int>(pages_.size()); }
  TTabSheet* Pages(int index) const { return pages_.at(index); }
  TTabSheet* ActivePage() const;
  void SetActivePage(TTabSheet* page);
  // An index outside the pages leaves no page active.
  int ActivePageIndex() const;
  void SetActivePageIndex(int index);

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* page);
  void RemovePage(TTabSheet* page);

  std::vector<TTabSheet*> pages_;
  TTabSheet* active_ = nullptr;
};

// One page of a page control; controls are placed on it with SetParent.
class TTabSheet : public TControl {
 public:
  explicit TTabSheet(TComponent* owner);
  ~TTabSheet() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  TPageControl* PageControl() const { return pageControl_; }
  void SetPageControl(TPageControl* pageControl);
  int PageIndex() const;
  const AnsiString& Caption() const { return caption_; }
  void SetCaption(std::string_view caption);
  bool TabVisible() const { return tabVisible_; }
  void SetTabVisible(bool visible);

 private:
  TPageControl* pageControl_ = nullptr;
  AnsiString caption_;
  bool tabVisible_ = true;
};

// A drop-down list whose text may also be typed.
class TComboBox : public TControl {
 public:
  explicit TComboBox(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  void AddItem(std::string_view item);
  int ItemCount() const;
  AnsiString Items(int index) const;
  AnsiString Text() const;
  void SetText(std::string_view text);
};

// A plain area that holds other controls.
class TPanel : public TControl {
 public:
  explicit TPanel(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
};
