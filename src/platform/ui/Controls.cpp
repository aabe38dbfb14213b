/*
 * Builds the base control and the edit and label controls on Qt widgets. A TControl owns its
 * widget and keeps two links: parent_ together with the parent's controls_ list, which SetParent
 * changes as a pair, and its own visible_ flag, applied to the widget only once the control has a
 * parent or is a window. The edit routes Qt's key presses and text changes to OnKeyPress and
 * OnChange through RunGuarded, so a handler's error goes to the error display instead of into Qt.
 */
#include "platform/ui/Controls.h"

#include "platform/classes/TypeInfo.h"
#include "platform/ui/ErrorDisplay.h"
#include "platform/ui/QtText.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>
#include <algorithm>

// A plain control starts Visible, shown once it gets a parent; a window starts hidden.
TControl::TControl(TComponent* owner, QWidget* widget, bool window)
    : TComponent(owner), widget_(widget), window_(window), visible_(!window) {}

TControl::~TControl() {
  // Owned controls first, while the widgets they sit in still exist.
  DestroyComponents();
  // Leaves the parent's controls_ list before the widget goes.
  SetParent(nullptr);
  // Controls placed here but owned elsewhere lose their parent, and their widgets are unparented
  // so deleting this widget does not delete theirs.
  for (TControl* control : controls_) {
    control->parent_ = nullptr;
    control->widget_->setParent(nullptr);
  }
}

const TClassInfo& TControl::StaticClassInfo() {
  using C = TControl;
  static const TClassInfo info("TControl", &TComponent::StaticClassInfo(), nullptr,
                               {
                                   Property<C>("Left", &C::Left, &C::SetLeft),
                                   Property<C>("Top", &C::Top, &C::SetTop),
                                   Property<C>("Width", &C::Width, &C::SetWidth),
                                   Property<C>("Height", &C::Height, &C::SetHeight),
                                   Property<C>("Visible", &C::Visible, &C::SetVisible),
                               });
  return info;
}

void TControl::SetName(std::string_view name) {
  TComponent::SetName(name);
  // The object name lets tests find the widget.
  widget_->setObjectName(ToQString(name));
}

void TControl::SetParent(TControl* parent) {
  if (parent == parent_)
    return;
  // The old parent forgets this control before the new one records it, so a control is in at most
  // one controls_ list.
  if (parent_)
    std::erase(parent_->controls_, this);
  parent_ = parent;
  if (parent_)
    parent_->controls_.push_back(this);
  // Reparenting hides a widget; a control keeps its own Visible.
  widget_->setParent(parent_ ? parent_->widget_.get() : nullptr);
  if (parent_)
    widget_->setVisible(visible_);
}

int TControl::Left() const {
  return widget_->x();
}
int TControl::Top() const {
  return widget_->y();
}
int TControl::Width() const {
  return widget_->width();
}
int TControl::Height() const {
  return widget_->height();
}

void TControl::SetBounds(int left, int top, int width, int height) {
  widget_->setGeometry(left, top, width, height);
}

// A window reads the screen; a plain control reads its stored flag, which holds even while it has
// no parent.
bool TControl::Visible() const {
  return window_ ? widget_->isVisible() : visible_;
}

void TControl::SetVisible(bool visible) {
  visible_ = visible;
  // A plain control without a parent only stores the flag; SetParent applies it later, keeping the
  // widget from showing as a window of its own.
  if (window_ || parent_)
    widget_->setVisible(visible);
}

bool TControl::Focused() const {
  return widget_->hasFocus();
}

void TControl::SetFocus() {
  widget_->setFocus();
}

// ---- TEdit ----

namespace {

// Refuses text that Windows-1250 cannot carry, whichever way it came in (keys, paste, input
// methods), and says why.
class Windows1250Validator : public QValidator {
 public:
  using QValidator::QValidator;

  State validate(QString& input, int&) const override {
    try {
      // TextOf raises when the text has a character Windows-1250 lacks; Invalid then makes the
      // line edit refuse the change.
      TextOf(input);
      return Acceptable;
    } catch (...) {
      DisplayCurrentError();
      return Invalid;
    }
  }
};

} // namespace

class TEdit::EditWidget : public QLineEdit {
 public:
  explicit EditWidget(TEdit& edit) : edit_(edit) {
    setValidator(new Windows1250Validator(this));
    // textChanged fires for set text too, so OnChange hears both typed and set changes.
    QObject::connect(this, &QLineEdit::textChanged, this,
                     [this] { RunGuarded([this] { edit_.DoChange(); }); });
  }

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    bool pass = true;
    // If the handler raises, pass stays true and the key still reaches the edit.
    RunGuarded([&] { pass = KeyPress(*event); });
    if (pass)
      QLineEdit::keyPressEvent(event);
  }

 private:
  // False when the handler discarded or replaced the key.
  bool KeyPress(const QKeyEvent& event) {
    if (!edit_.OnKeyPress)
      return true;
    const bool enter = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    const QString text = enter ? QStringLiteral("\r") : event.text();
    // Keys with no text, such as arrows, or with more than one unit, pass unchanged.
    if (text.size() != 1)
      return true;
    AnsiString ansi;
    try {
      ansi = TextOf(text);
    } catch (const EEncodingError&) {
      return true; // the validator refuses it and says why
    }
    char key = ansi[0];
    edit_.OnKeyPress(&edit_, key);
    if (key == ansi[0])
      return true;
    // A handler that turns 'a' into 'A' gets "A" inserted and the 'a' dropped; #0 or another
    // control character is dropped with nothing inserted.
    if (static_cast<unsigned char>(key) >= ' ')
      insert(ToQString(std::string_view(&key, 1)));
    return false;
  }

  TEdit& edit_;
};

// The widget only stores the reference here; its signals reach the edit after construction.
TEdit::TEdit(TComponent* owner) : TControl(owner, new EditWidget(*this)) {}

const TClassInfo& TEdit::StaticClassInfo() {
  using C = TEdit;
  static const TClassInfo info("TEdit", &TControl::StaticClassInfo(), &ComponentFactory<TEdit>,
                               {
                                   Property<C>("Text", &C::Text, &C::SetText),
                                   Property<C>("OnKeyPress", &C::OnKeyPress, &C::OnKeyPress),
                                   Property<C>("OnChange", &C::OnChange, &C::OnChange),
                               });
  return info;
}

QLineEdit* TEdit::LineEdit() const {
  return static_cast<QLineEdit*>(Widget());
}

AnsiString TEdit::Text() const {
  return TextOf(LineEdit()->text());
}

void TEdit::SetText(std::string_view text) {
  LineEdit()->setText(ToQString(text));
}

void TEdit::SelectAll() {
  LineEdit()->selectAll();
}

AnsiString TEdit::SelText() const {
  return TextOf(LineEdit()->selectedText());
}

void TEdit::DoChange() {
  if (OnChange)
    OnChange(this);
}

TLabel::TLabel(TComponent* owner) : TControl(owner, new QLabel) {
  static_cast<QLabel*>(Widget())->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

const TClassInfo& TLabel::StaticClassInfo() {
  using C = TLabel;
  static const TClassInfo info("TLabel", &TControl::StaticClassInfo(), &ComponentFactory<TLabel>,
                               {
                                   Property<C>("Caption", &C::Caption, &C::SetCaption),
                               });
  return info;
}

void TLabel::SetCaption(std::string_view caption) {
  static_cast<QLabel*>(Widget())->setText(ToQString(caption));
  caption_ = AnsiString(caption);
}

void TLabel::SetRightAligned(bool rightAligned) {
  rightAligned_ = rightAligned;
  static_cast<QLabel*>(Widget())->setAlignment((rightAligned ? Qt::AlignRight : Qt::AlignLeft) |
                                               Qt::AlignVCenter);
}
