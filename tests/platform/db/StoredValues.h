#pragma once

#include "platform/db/RecordStore.h"

#include <cstdint>
#include <string_view>

// Values in their storage forms, for the tests' rows.
inline TFieldValue Int(std::int64_t value) {
  return {false, value, 0, {}};
}
inline TFieldValue Float(double value) {
  return {false, 0, value, {}};
}
inline TFieldValue Text(std::string_view value) {
  return {false, 0, 0, AnsiString(value)};
}
inline const TFieldValue Null;
