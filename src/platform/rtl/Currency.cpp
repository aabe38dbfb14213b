#include "platform/rtl/Currency.h"

Currency Currency::FromExtended(Extended value) {
  return FromRaw(Round(value * 10000));
}
