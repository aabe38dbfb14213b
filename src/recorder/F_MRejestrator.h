#pragma once

#include "platform/db/DataSource.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DbControls.h"
#include "platform/ui/Forms.h"
#include "recorder/RegistrationData.h"
#include "util/JVclUtil.h"

#include <cstdint>
#include <vector>

// The host used when no debugger is attached: REJESTRATOR_PLANT_HOST of the build; tests point
// it elsewhere.
extern AnsiString PlantServerHost;

// A control timer that remembers which countdown each tick arrived in, so the form can drop a tick
// that was already pending when its countdown was stopped or restarted.
class TCountdownTimer : public TCtrlTimer {
 public:
  TCountdownTimer(TComponent* owner, const std::uint64_t& countdown)
      : TCtrlTimer(owner), countdown_(countdown) {}

  void Timer() override {
    tickCountdown_ = countdown_;
    TCtrlTimer::Timer();
  }
  std::uint64_t TickCountdown() const { return tickCountdown_; }

 private:
  const std::uint64_t& countdown_;
  std::uint64_t tickCountdown_ = 0;
};

// An item of the bar manager that sits on no bar and does nothing.
class TBarItem : public TComponent {
 public:
  using TComponent::TComponent;
  AnsiString Caption;
  int Tag = 0;
  std::vector<TBarItem*> Items; // a sub-menu's or container's items
};

// The terminal's one window: the code box, the countdown and the two views of the registration
// dialogue, which lives in the database procedure.
class TFMRejestrator : public TForm, public TRegistrationData {
 public:
  explicit TFMRejestrator(TComponent* owner);

  TDataSource* dsNg;
  TDataSource* dsPoz;
  TCountdownTimer* Timer;
  TCountdownTimer* TimerDisplay;

  TPanel* BarDock; // the bar manager BMMain docks its one bar TbMain here
  TPanel* TbMain;
  TLabel* dxBarStatic2;
  TPageControl* PCMain;
  TTabSheet* TS_Aktywacja;
  TTabSheet* TS_Operacje;
  TTabSheet* TS_Zadanie;
  TTabSheet* TS_Osoby;
  TDBEdit* eAktywacja;
  TDBEdit* eKod_oper;
  TDBEdit* eKod_zadania;
  TComboBox* CBSerwisMode;

  TEdit* eKod;
  TLabel* cxTimer;
  TLabel* cxSek;
  TDBLabel* cxTitle;
  TDBLabel* cxMsg;
  TLabel* cxLabel1;
  TDBLabel* cxEvent_Code;
  TLabel* cxLabel2;
  TDBLabel* cxK_ZAD_Code;
  TDBGrid* gvOsoby;

  void FormShow(TObject* sender);
  void eKodKeyPress(TObject* sender, char& key);
  void TimerTimer(TObject* sender);
  void TimerDisplayTimer(TObject* sender);
  void eAktywacjaKeyPress(TObject* sender, char& key);
  void eKod_operKeyPress(TObject* sender, char& key);
  void eKod_zadaniaKeyPress(TObject* sender, char& key);
  void eKod_operPropertiesEditValueChanged(TObject* sender);
  void eKod_zadaniaPropertiesEditValueChanged(TObject* sender);
  // The pages that would call these never show: their tabs are hidden and nothing selects them.
  void TS_OperacjeEnter(TObject* sender);
  void TS_AktywacjaShow(TObject* sender);

  // The work of Enter in eKod.
  void SubmitCode();

 private:
  void CreateComponents();
  void CreatePages();
  void CreateBar();
  void PutCode(std::string_view code);
  void RefreshViews();
  void StopCountdown();
  void ShowCountdown();

  // Counts countdowns; a tick stamped with an older one belongs to a stopped countdown.
  std::uint64_t countdown_ = 1;
};

extern TFMRejestrator* FMRejestrator;
