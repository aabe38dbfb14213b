#pragma once

#include "platform/rtl/AnsiString.h"

#include <array>

// The process-wide locale of number and date texts. It starts with the Polish defaults; tests
// change it through ScopedFormatSettings, which restores it.
struct TFormatSettings {
  char DecimalSeparator;
  char ThousandSeparator;
  char DateSeparator;
  char TimeSeparator;
  AnsiString ShortDateFormat;
  AnsiString LongDateFormat;
  AnsiString ShortTimeFormat;
  AnsiString LongTimeFormat;
  std::array<AnsiString, 12> ShortMonthNames;
  std::array<AnsiString, 12> LongMonthNames;
  std::array<AnsiString, 7> ShortDayNames; // Sunday first
  std::array<AnsiString, 7> LongDayNames;
  AnsiString Language; // the process's language code

  static TFormatSettings Polish();
};

TFormatSettings& FormatSettings();

class ScopedFormatSettings {
 public:
  ScopedFormatSettings() : saved_(FormatSettings()) {}
  ~ScopedFormatSettings() { FormatSettings() = saved_; }
  ScopedFormatSettings(const ScopedFormatSettings&) = delete;
  ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

 private:
  TFormatSettings saved_;
};
