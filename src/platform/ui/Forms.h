#pragma once

#include "platform/ui/Controls.h"

// A window that owns its components and controls. Closing the application's main form ends
// Application->Run().
class TForm : public TControl {
 public:
  explicit TForm(TComponent* owner);

  static const TClassInfo& StaticClassInfo();
  const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }

  const AnsiString& Caption() const { return caption_; }
  void SetCaption(std::string_view caption);

  void Show();
  void Close();

  // Each time the window goes on screen.
  TNotifyEvent OnShow;

 protected:
  virtual void DoShow();
  virtual void DoClose();

 private:
  class Window;
  AnsiString caption_;
};
