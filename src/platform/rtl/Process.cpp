/*
 * Answers facts about the running process from Linux /proc entries; the debugger check calls
 * through a replaceable function pointer that ScopedDebuggerProbe swaps for its lifetime.
 */
#include "platform/rtl/Process.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

bool TracerAttached() {
  std::ifstream status("/proc/self/status");
  // The prefix "TracerPid:" is ten characters and is followed by the tracer's process id, which is
  // 0 when none is attached; a file that cannot be opened gives false.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("TracerPid:", 0) == 0)
      return std::stol(line.substr(10)) != 0;
  return false;
}

bool (*&Probe())() {
  static bool (*probe)() = &TracerAttached;
  return probe;
}

} // namespace

bool IsDebuggerPresent() {
  return Probe()();
}

// Restoring the saved pointer, not the default, lets nested probes unwind in reverse order.
ScopedDebuggerProbe::ScopedDebuggerProbe(bool (*probe)()) : saved_(Probe()) {
  Probe() = probe;
}

ScopedDebuggerProbe::~ScopedDebuggerProbe() {
  Probe() = saved_;
}

AnsiString ProgramFilePath() {
  std::error_code error;
  const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
  // The file system holds bytes; names outside ASCII are not expected beside the program.
  return error ? AnsiString() : AnsiString(path.string());
}

AnsiString ProgramFolder() {
  const AnsiString path = ProgramFilePath();
  const auto slash = path.rfind('/');
  return slash == AnsiString::npos ? AnsiString() : path.substr(0, slash + 1);
}
