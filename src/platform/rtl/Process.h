#pragma once

#include "platform/rtl/AnsiString.h"

// Facts about the running process that other systems answer through their runtime.

// True while a debugger (any tracer) is attached, as the operating system reports it.
bool IsDebuggerPresent();

// Tests replace the operating system's answer for as long as the object lives.
class ScopedDebuggerProbe {
 public:
  explicit ScopedDebuggerProbe(bool (*probe)());
  ~ScopedDebuggerProbe();
  ScopedDebuggerProbe(const ScopedDebuggerProbe&) = delete;
  ScopedDebuggerProbe& operator=(const ScopedDebuggerProbe&) = delete;

 private:
  bool (*saved_)();
};

// The full path of the program file and the folder it lies in (with a trailing separator).
AnsiString ProgramFilePath();
AnsiString ProgramFolder();
