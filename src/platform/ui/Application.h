#pragma once

#include "platform/classes/Component.h"
#include "platform/ui/Forms.h"

#include <memory>
#include <new>
#include <type_traits>

class QApplication;

// The application object: the Qt application, its forms and its message loop. One per process,
// reachable as Application while it lives.
class TApplication : public TComponent {
 public:
  explicit TApplication(TComponent* owner);
  ~TApplication() override;

  // Creates the Qt application with Qt's own Unix event dispatcher: only that one emits
  // aboutToBlock just when no event is waiting, which is what idle means here (Debian's Qt would
  // otherwise take the GLib dispatcher, which also emits it while events are pending).
  // Does nothing the second time.
  void Initialize();
  bool Initialized() const { return qt_ != nullptr; }

  // Names the message boxes and the lines on standard error.
  const AnsiString& Title() const { return title_; }
  void SetTitle(std::string_view title) { title_ = AnsiString(title); }

  // Creates a form owned by the application; the first one becomes the main form. Reference names
  // the form before its constructor runs, so code in the constructor may use either; when the
  // constructor fails, Reference is null again and the error goes on.
  template <class T> void CreateForm(T*& reference);
  TForm* MainForm() const { return mainForm_; }

  // Shows the main form and runs the message loop until the main form closes.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }

  void ShowException(const Exception& error);
  // The standard display for the exception being handled.
  void HandleException() noexcept;

  void Notification(TComponent* component, TOperation operation) override;

 private:
  void FormCreated(TForm* form);

  std::unique_ptr<QApplication> qt_;
  int argc_ = 1;
  char* argv_[2] = {};
  AnsiString title_;
  TForm* mainForm_ = nullptr;
  bool looping_ = false;
  bool terminated_ = false;
};

extern TApplication* Application;

template <class T> void TApplication::CreateForm(T*& reference) {
  static_assert(std::is_base_of_v<TForm, T>);
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  void* memory = ::operator new(sizeof(T));
  reference = static_cast<T*>(memory);
  try {
    ::new (memory) T(this);
  } catch (...) {
    reference = nullptr;
    ::operator delete(memory);
    throw;
  }
  FormCreated(reference);
}
