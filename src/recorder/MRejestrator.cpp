#include "platform/ui/Application.h"
#include "platform/ui/ErrorDisplay.h"
#include "recorder/F_MRejestrator.h"
#include "startup/Startup.h"

int main() {
  try {
    StartUnits();
  } catch (...) {
    return ReportFatalError();
  }
  int status = 0;
  {
    TApplication application(nullptr);
    try {
      application.Initialize();
      application.SetTitle("Rejestrator czasu pracy");
      application.CreateForm(FMRejestrator);
      application.Run();
    } catch (...) {
      // Before the window exists: a message box and a line on standard error, then the end.
      status = ReportFatalError();
    }
  }
  StopUnits();
  return status;
}
