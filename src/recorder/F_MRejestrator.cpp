/*
 * Builds the registration terminal's window in code and drives its scan-and-confirm cycle. The
 * constructor creates every control, sets the two countdown timers' real intervals and connects to
 * the plant server. Each Enter in eKod sends the typed code through TRegistrationData and reopens
 * both views. Any code other than "<OK>" or "<Anuluj>" starts a ten-second countdown. When it runs
 * out, "<OK>" is sent automatically. The form's countdown_ counter is shared by reference with
 * both timers, and StopCountdown must bump it so that a tick stamped with the old value is
 * ignored.
 */
#include "recorder/F_MRejestrator.h"

#include "platform/rtl/Format.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/Process.h"
#include "platform/ui/ErrorDisplay.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

#ifndef REJESTRATOR_PLANT_HOST
// The default host, used when the build does not supply one.
#define REJESTRATOR_PLANT_HOST "127.0.0.1:3306"
#endif

// Read by the constructor only when no debugger is attached; a debugger session always uses the
// local host instead.
AnsiString PlantServerHost = REJESTRATOR_PLANT_HOST;

// RejestratorShot reaches eKod through this pointer after CreateForm.
TFMRejestrator* FMRejestrator = nullptr;

namespace {

// Creates a component owned by owner, so it is destroyed with the owner, and names it.
template <class T> T* Make(TComponent* owner, std::string_view name) {
  auto* component = new T(owner);
  component->SetName(name);
  return component;
}

// The form always owns the control, while parent only decides where it is shown.
template <class T>
T* Place(TFMRejestrator* form, TControl* parent, std::string_view name, int left, int top,
         int width, int height) {
  auto* control = Make<T>(form, name);
  control->SetParent(parent);
  control->SetBounds(left, top, width, height);
  return control;
}

// Sets the size in pixels rather than points, so the fixed 875×400 layout keeps the same
// proportions at any screen DPI.
QFont PixelFont(const char* family, int pixels, bool bold = false) {
  QFont font(family);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// clSkyBlue
void SkyBlue(TControl* label) {
  // setStyleSheet replaces the whole sheet, so a later call on the same label, as for cxMsg, drops
  // this colour unless it repeats it.
  label->Widget()->setStyleSheet("background-color: rgb(166, 202, 240);");
}

} // namespace

TFMRejestrator::TFMRejestrator(TComponent* owner) : TForm(owner) {
  CreateComponents();
  // These replace the 600000 ms placeholders set in CreateComponents. Timer ends the countdown
  // after 10 s, and TimerDisplay ticks once a second to count the caption down from "10".
  Timer->SetInterval(10000);
  TimerDisplay->SetInterval(1000);
  Timer->SetEnabled(false);
  TimerDisplay->SetEnabled(false);
  // Connecting here means a failure throws out of the constructor, before any window is shown.
  ConnectTerminal(IsDebuggerPresent() ? AnsiString("127.0.0.1:3306") : PlantServerHost);
  SetCaption(Format("Rejestrator czasu pracy  (%s)", {MConnect->ConnectionName()}));
}

// What the form description holds.
void TFMRejestrator::CreateComponents() {
  SetName("FMRejestrator");
  SetCaption("Rejestrator czasu pracy");
  Widget()->setWindowFlag(Qt::Tool);
  SetBounds(295, 78, 875, 400);
  Widget()->setFixedSize(875, 400);
  Widget()->setFont(PixelFont("Sans Serif", 11));
  OnShow = TNotifyEvent(this, &TFMRejestrator::FormShow);

  // Must come before the data sources, which take cdsNg and cdsPoz from it.
  CreateDataComponents(this);

  dsNg = Make<TDataSource>(this, "dsNg");
  dsNg->SetDataSet(cdsNg);
  dsPoz = Make<TDataSource>(this, "dsPoz");
  dsPoz->SetDataSet(cdsPoz);

  // Both timers keep a reference to the form's countdown_, which stays valid because the form owns
  // them.
  Timer = new TCountdownTimer(this, countdown_);
  Timer->SetName("Timer");
  TimerDisplay = new TCountdownTimer(this, countdown_);
  TimerDisplay->SetName("TimerDisplay");
  for (TCountdownTimer* timer : {Timer, TimerDisplay}) {
    timer->SetEnabled(false);
    timer->SetInterval(600000);
  }
  Timer->OnTimer = TNotifyEvent(this, &TFMRejestrator::TimerTimer);
  TimerDisplay->OnTimer = TNotifyEvent(this, &TFMRejestrator::TimerDisplayTimer);

  CreateBar();
  CreatePages();
  // The working page: the page control's font applies to what sits on it.
  const QFont pageFont = PixelFont("Sans Serif", 16);
  eKod = Place<TEdit>(this, TS_Osoby, "eKod", 128, 40, 171, 28);
  eKod->OnKeyPress = TKeyPressEvent(this, &TFMRejestrator::eKodKeyPress);
  cxTimer = Place<TLabel>(this, TS_Osoby, "cxTimer", 373, 40, 31, 28);
  cxTimer->SetRightAligned(true);
  cxTimer->SetCaption("10");
  cxSek = Place<TLabel>(this, TS_Osoby, "cxSek", 400, 40, 41, 28);
  cxSek->SetCaption(" sek.");
  cxTitle = Place<TDBLabel>(this, TS_Osoby, "cxTitle", 48, 88, 393, 33);
  cxMsg = Place<TDBLabel>(this, TS_Osoby, "cxMsg", 48, 136, 393, 33);
  cxLabel1 = Place<TLabel>(this, TS_Osoby, "cxLabel1", 48, 176, 73, 33);
  cxLabel1->SetCaption("Kod : ");
  cxEvent_Code = Place<TDBLabel>(this, TS_Osoby, "cxEvent_Code", 128, 176, 171, 33);
  cxLabel2 = Place<TLabel>(this, TS_Osoby, "cxLabel2", 48, 216, 75, 33);
  cxLabel2->SetCaption("Zadanie : ");
  cxK_ZAD_Code = Place<TDBLabel>(this, TS_Osoby, "cxK_ZAD_Code", 128, 216, 171, 33);
  for (TControl* control : std::initializer_list<TControl*>{
           eKod, cxTimer, cxSek, cxTitle, cxMsg, cxLabel1, cxEvent_Code, cxLabel2, cxK_ZAD_Code})
    control->Widget()->setFont(pageFont);
  for (TControl* label : std::initializer_list<TControl*>{cxTimer, cxSek, cxTitle, cxMsg, cxLabel1,
                                                          cxEvent_Code, cxLabel2, cxK_ZAD_Code})
    SkyBlue(label);
  // These override the page font and the plain sky-blue sheet given to cxMsg in the loops above,
  // making it bold with red text.
  cxMsg->Widget()->setFont(PixelFont("Sans Serif", 16, true));
  cxMsg->Widget()->setStyleSheet("background-color: rgb(166, 202, 240); color: red;");
  // cxEvent_Code shows the column Pick_Code, the same column that cdsNgEvent_Code reads.
  const std::pair<TDBLabel*, const char*> bindings[] = {{cxTitle, "Title"},
                                                        {cxMsg, "Msg"},
                                                        {cxEvent_Code, "Pick_Code"},
                                                        {cxK_ZAD_Code, "K_ZAD_Code"}};
  for (const auto& [label, field] : bindings) {
    label->SetDataSource(dsNg);
    label->SetDataField(field);
  }

  // cxSek overlaps the countdown's right edge by four pixels; the number stays readable.
  cxTimer->Widget()->raise();

  gvOsoby = Place<TDBGrid>(this, TS_Osoby, "gvOsoby", 496, 16, 332, 289);
  gvOsoby->Widget()->setFont(PixelFont("Tahoma", 16));
  gvOsoby->SetDataSource(dsPoz);
  gvOsoby->AddColumn("NazwiskoImiona", "Osoba", 233);
  gvOsoby->AddColumn("NrEwidencyjny", "Nr ewid.", 97);
  gvOsoby->SetPlaceholderText("<Brak danych>");
}

void TFMRejestrator::CreateBar() {
  BarDock = Place<TPanel>(this, this, "BarDock", 0, 0, 875, 16);
  TbMain = Place<TPanel>(this, BarDock, "TbMain", 0, 0, 875, 16);
  TbMain->Widget()->setFont(PixelFont("Tahoma", 11));
  dxBarStatic2 = Place<TLabel>(this, TbMain, "dxBarStatic2", 0, 0, 871, 16);
  dxBarStatic2->SetRightAligned(true);

  // Each item is created and owned by the form but placed on nothing, so it only keeps its name,
  // caption and tag.
  auto item = [this](std::string_view name, std::string_view caption, int tag = 0) {
    auto* barItem = Make<TBarItem>(this, name);
    barItem->Caption = AnsiString(caption);
    barItem->Tag = tag;
    return barItem;
  };
  item("dxBarButton1", "F2 - Wypożyczenie"_a);
  item("dxBarButton2", "F3 - Zwrot");
  item("dxBarButton3", "F4 - Wydanie");
  item("dxBarButton4", "F5 - Odśwież"_a);
  item("dxBarButton5", "F6 - Dodaj osobę"_a);
  item("dxBarButton6", "F8 - Ustaw osobę"_a);
  item("dxBarButton7", "Ctrl+F8 - Wyłącz osobę"_a);
  item("dxBarButton8", "Test wyszukiwanie");
  item("dxBarSubItem1", "&Plik");
  item("dxBarSubItem2", "P&omoc");
  item("dxBarSubItem3", "Opcj&e");
  // For i = 4 this makes dxBarSubItem4 holding dxBarButton9 (tag 10) and dxBarButton10 (tag 11).
  // For i = 5 it makes dxBarSubItem5 holding dxBarButton11 and dxBarButton12.
  for (int i = 4; i <= 5; ++i) {
    TBarItem* menu = item(Format("dxBarSubItem%d", {i}), "");
    menu->Items = {item(Format("dxBarButton%d", {2 * i + 1}), "Karta eksploatacyjna", 10),
                   item(Format("dxBarButton%d", {2 * i + 2}), "Dokument", 11)};
  }
  item("dxBarControlContainerItem1", ""); // holds CBSerwisMode, which sits on its page
  item("dxBarButton13", "New Button");
  item("dxBarButton14", "New Item");
  item("dxBarSubItem6", "New SubItem");
}

void TFMRejestrator::CreatePages() {
  PCMain = Place<TPageControl>(this, this, "PCMain", 0, 16, 875, 384);
  PCMain->Widget()->setFont(PixelFont("Sans Serif", 16));
  // The order sets the page indexes 0 to 3 that the key handlers pass to SetActivePageIndex: 2 is
  // TS_Zadanie and 3 is TS_Osoby.
  const std::pair<TTabSheet**, const char*> pages[] = {{&TS_Aktywacja, "Aktywacja"},
                                                       {&TS_Operacje, "Kod operacji"},
                                                       {&TS_Zadanie, "Kod zadania"},
                                                       {&TS_Osoby, "Osoby"}};
  const char* names[] = {"TS_Aktywacja", "TS_Operacje", "TS_Zadanie", "TS_Osoby"};
  for (int i = 0; i < 4; ++i) {
    TTabSheet* page = *pages[i].first = Make<TTabSheet>(this, names[i]);
    page->SetCaption(pages[i].second);
    page->SetPageControl(PCMain);
  }
  const std::pair<TDBEdit**, TTabSheet*> edits[] = {
      {&eAktywacja, TS_Aktywacja}, {&eKod_oper, TS_Operacje}, {&eKod_zadania, TS_Zadanie}};
  const char* editNames[] = {"eAktywacja", "eKod_oper", "eKod_zadania"};
  for (int i = 0; i < 3; ++i) {
    // All three edits sit at the same spot, each on its own page, bound to dsNg.
    TDBEdit* edit = *edits[i].first =
        Place<TDBEdit>(this, edits[i].second, editNames[i], 104, 48, 121, 28);
    edit->SetDataSource(dsNg);
  }
  eAktywacja->OnKeyPress = TKeyPressEvent(this, &TFMRejestrator::eAktywacjaKeyPress);
  eKod_oper->OnKeyPress = TKeyPressEvent(this, &TFMRejestrator::eKod_operKeyPress);
  eKod_zadania->OnKeyPress = TKeyPressEvent(this, &TFMRejestrator::eKod_zadaniaKeyPress);
  eKod_oper->OnEditValueChanged =
      TNotifyEvent(this, &TFMRejestrator::eKod_operPropertiesEditValueChanged);
  eKod_zadania->OnEditValueChanged =
      TNotifyEvent(this, &TFMRejestrator::eKod_zadaniaPropertiesEditValueChanged);
  CBSerwisMode = Place<TComboBox>(this, TS_Zadanie, "CBSerwisMode", 944, 72, 145, 28);
  CBSerwisMode->AddItem("Do serwisu");
  CBSerwisMode->AddItem("W serwisie");
  CBSerwisMode->SetText("Do serwisu");
}

void TFMRejestrator::FormShow(TObject*) {
  // Only the tabs are hidden; the pages can still be selected from code.
  TS_Zadanie->SetTabVisible(false);
  TS_Operacje->SetTabVisible(false);
  TS_Aktywacja->SetTabVisible(false);
  PCMain->SetActivePage(TS_Osoby);
  eKod->SetFocus();
  // The timers are still off at this point, so this hides the countdown and its " sek." label.
  ShowCountdown();
  RefreshViews();
}

void TFMRejestrator::eKodKeyPress(TObject*, char& key) {
  if (key == '\r')
    SubmitCode();
}

void TFMRejestrator::SubmitCode() {
  // Stops a countdown that is still running from the previous code, so its pending "<OK>" cannot
  // confirm the new code.
  StopCountdown();
  cxTimer->SetCaption("10");
  const AnsiString code = eKod->Text();
  try {
    PutCode(code);
  } catch (...) {
    // The code stays for the worker to read, selected, so the scanner's next code replaces it
    // instead of joining it.
    eKod->SelectAll();
    // The views are not reopened and the box is not cleared; the error goes on to the caller.
    throw;
  }
  RefreshViews();
  // The two dialogue answers themselves start no countdown; every other code waits ten seconds for
  // confirmation.
  if (code != "<OK>" && code != "<Anuluj>") {
    Timer->SetEnabled(true);
    TimerDisplay->SetEnabled(true);
    ShowCountdown();
  }
  // Cleared last, so the text is still in the box if PutCode or RefreshViews throws.
  eKod->SetText("");
}

void TFMRejestrator::TimerTimer(TObject*) {
  if (Timer->TickCountdown() != countdown_)
    return; // pending when its countdown was stopped or restarted: that code is not confirmed
  // Stopped before sending, so a tick arriving during the database calls is dropped.
  StopCountdown();
  PutCode("<OK>");
  RefreshViews();
  // A header view that failed to open shows no message.
  if (cdsNg->Active() && !cdsNgMsg->AsString().empty()) {
    // A message in the header after the automatic "<OK>" cancels that step. Only the header view
    // is reopened to show the result; the people view keeps what RefreshViews loaded.
    PutCode("<Anuluj>");
    cdsNg->Close();
    cdsNg->Open();
  }
  cxTimer->SetCaption("10");
  // TimerDisplay is off now, so the countdown is hidden until the next code.
  ShowCountdown();
}

void TFMRejestrator::TimerDisplayTimer(TObject*) {
  if (TimerDisplay->TickCountdown() != countdown_)
    return;
  // Starting from "10", nine ticks bring it down to "1". Both timers are started together, and
  // Timer fires at 10000 ms.
  cxTimer->SetCaption(IntToStr(StrToInt(cxTimer->Caption()) - 1));
}

void TFMRejestrator::PutCode(std::string_view code) {
  SendCode(code);
  // Skipped when SendCode throws, so a displayed error stays until a later code goes through.
  ClearDisplayedError(); // the database answers again: a failure it reported is over
}

void TFMRejestrator::RefreshViews() {
  OpenViews();
}

void TFMRejestrator::StopCountdown() {
  Timer->SetEnabled(false);
  TimerDisplay->SetEnabled(false);
  // A timer stamps each tick with this value; the handlers run only while the stamp matches, so
  // ticks from an earlier countdown are ignored.
  ++countdown_;
}

void TFMRejestrator::ShowCountdown() {
  // cxSek simply copies cxTimer, so both labels always appear and disappear together.
  cxTimer->SetVisible(TimerDisplay->Enabled());
  cxSek->SetVisible(cxTimer->Visible());
}

void TFMRejestrator::eAktywacjaKeyPress(TObject*, char& key) {
  if (key != '\r')
    return;
  PCMain->SetActivePage(TS_Osoby);
  eKod->SetFocus();
}

void TFMRejestrator::eKod_operKeyPress(TObject*, char& key) {
  if (key != '\r')
    return;
  PCMain->SetActivePageIndex(2);
  eKod_zadania->SetFocus();
}

void TFMRejestrator::eKod_zadaniaKeyPress(TObject*, char& key) {
  if (key == '\r')
    PCMain->SetActivePageIndex(3);
}

void TFMRejestrator::eKod_operPropertiesEditValueChanged(TObject*) {
  PCMain->SetActivePageIndex(2);
}

void TFMRejestrator::eKod_zadaniaPropertiesEditValueChanged(TObject*) {
  PCMain->SetActivePageIndex(3);
}

void TFMRejestrator::TS_OperacjeEnter(TObject*) {
  eKod_oper->SetFocus();
}

void TFMRejestrator::TS_AktywacjaShow(TObject*) {
  eAktywacja->SetFocus();
}
