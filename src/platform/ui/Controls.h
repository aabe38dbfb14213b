#pragma once

#include "platform/classes/Component.h"
#include "platform/classes/Method.h"

#include <memory>
#include <vector>

class QLineEdit;
class QWidget;

// A component that owns one Qt widget. Its Name is also the widget's object name, so tests find
// the widget. A control shows inside its Parent's widget; without a parent it is not on screen
// (a form is its own window).
class TControl : public TComponent {
 public:
  ~TControl() override;

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  QWidget* Widget() const { return widget_.get(); }
  void SetName(std::string_view name) override;

  TControl* Parent() const { return parent_; }
  void SetParent(TControl* parent);

  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
  void SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
  void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
  void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }

  // A window's Visible is whether it is on screen; a control's, whether it shows with its parent.
  bool Visible() const;
  void SetVisible(bool visible);
  bool Focused() const;
  void SetFocus();

 protected:
  // Takes the widget. A window's widget is a top-level window and starts hidden.
  TControl(TComponent* owner, QWidget* widget, bool window = false);

 private:
  std::unique_ptr<QWidget> widget_;
  TControl* parent_ = nullptr;
  std::vector<TControl*> controls_; // the controls placed on this one
  bool window_;
  bool visible_;
};

using TKeyPressEvent = TMethodRef<TObject*, char&>;

// A one-line text edit. Text that Windows-1250 cannot carry is refused as it is typed or pasted,
// and the encoding error goes to the error display.
class TEdit : public TControl {
 public:
  explicit TEdit(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  AnsiString Text() const;
  void SetText(std::string_view text);
  // Selected text is replaced by what is typed next; a key that moves the cursor drops the
  // selection.
  void SelectAll();
  AnsiString SelText() const;

  // Each typed character before the edit sees it; Enter arrives as carriage return (#13).
  // Setting the key to #0 discards it; another printable character is typed instead.
  TKeyPressEvent OnKeyPress;
  // Any change of the text, typed or set.
  TNotifyEvent OnChange;

 protected:
  QLineEdit* LineEdit() const;
  virtual void DoChange();

 private:
  class EditWidget;
};

// A fixed text. Right-aligned labels keep their text against the right edge.
class TLabel : public TControl {
 public:
  explicit TLabel(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const AnsiString& Caption() const { return caption_; }
  void SetCaption(std::string_view caption);
  bool RightAligned() const { return rightAligned_; }
  void SetRightAligned(bool rightAligned);

 private:
  AnsiString caption_;
  bool rightAligned_ = false;
};
