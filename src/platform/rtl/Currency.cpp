#include "platform/rtl/Currency.h"

#include "platform/rtl/Decimal.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FloatFormat.h"

Currency Currency::FromExtended(Extended value) {
  try {
    return FromRaw(Round(value * 10000));
  } catch (const EConvertError&) {
    // Round names the scaled number and the integers' range; the caller gave an amount.
    throw EConvertError("Liczba "_a + FloatToStr(value) + " nie mieści się w zakresie kwot."_a);
  }
}

Currency Currency::FromText(std::string_view text, char separator) {
  return TDecimal::Parse(text, separator).ToCurrency();
}
