#include "platform/rtl/Exception.h"
#include "startup/Startup.h"

#include <cstdio>
#include <exception>

int main() {
  try {
    StartUnits();
    // The application object and the form TFMRejestrator join here with the window platform.
    std::fputs("MRejestrator: the units started; the terminal window is not built yet.\n", stderr);
    StopUnits();
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "MRejestrator: %s\n", error.what());
    return 1;
  }
}
