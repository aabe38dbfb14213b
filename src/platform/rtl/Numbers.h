#pragma once

#include <cstdint>

// The float kinds of the system's values and published properties.
using Single = float;
using Double = double;
using Extended = long double; // 80-bit on this platform
using Comp = std::int64_t;    // a 64-bit integer that travels as a float kind

// Nearest integer, ties to the even neighbour; raises EConvertError beyond 64 bits or for NaN.
std::int64_t Round(Extended value);
// Towards zero; raises EConvertError beyond 64 bits or for NaN.
std::int64_t Trunc(Extended value);

enum class TRoundingMode { Nearest, Down, Up, TowardZero };
// Sets the floating-point unit's rounding mode for the calling thread.
void SetRoundMode(TRoundingMode mode);
TRoundingMode GetRoundMode();
