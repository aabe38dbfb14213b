#include "platform/rtl/FormatSettings.h"

TFormatSettings TFormatSettings::Polish() {
  return TFormatSettings{
      .DecimalSeparator = ',',
      .ThousandSeparator = ' ',
      .DateSeparator = '-',
      .TimeSeparator = ':',
      .ShortDateFormat = "yyyy-mm-dd",
      .LongDateFormat =
          "dddd, yyyy-mm-dd", // month names are nominative: "d mmmm" would not be Polish
      .ShortTimeFormat = "hh:nn",
      .LongTimeFormat = "hh:nn:ss",
      .ShortMonthNames = {"sty", "lut", "mar", "kwi", "maj", "cze", "lip", "sie", "wrz", "paź"_a,
                          "lis", "gru"},
      .LongMonthNames = {"styczeń"_a, "luty", "marzec", "kwiecień"_a, "maj", "czerwiec", "lipiec",
                         "sierpień"_a, "wrzesień"_a, "październik"_a, "listopad", "grudzień"_a},
      .ShortDayNames = {"niedz.", "pon.", "wt.", "śr."_a, "czw.", "pt.", "sob."},
      .LongDayNames = {"niedziela", "poniedziałek"_a, "wtorek", "środa"_a, "czwartek", "piątek"_a,
                       "sobota"},
      .Language = "pl",
  };
}

TFormatSettings& FormatSettings() {
  // Built on first use, not by a static initialiser, so start-up order cannot matter.
  static TFormatSettings settings = TFormatSettings::Polish();
  return settings;
}
