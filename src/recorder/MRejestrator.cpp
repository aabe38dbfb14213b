#include "platform/ui/Application.h"
#include "platform/ui/ErrorDisplay.h"
#include "recorder/F_MRejestrator.h"
#include "startup/Startup.h"

int main() {
  return RunProgram(StartUnits, StopUnits, [] {
    TApplication application(nullptr);
    try {
      application.Initialize();
      application.SetTitle("Rejestrator czasu pracy");
      application.CreateForm(FMRejestrator);
      application.Run();
    } catch (...) {
      // While the application lives a failed start-up can still show its message box.
      return ReportFatalError();
    }
    return 0;
  });
}
