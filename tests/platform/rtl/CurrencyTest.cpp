/*
 * Tests the rounding helpers and the Currency fixed-point type. Round must break ties to even and
 * Trunc must cut toward zero across the whole int64 range. Both must throw EConvertError when no
 * int64 holds the value, and Round must ignore the rounding mode. Currency keeps its value times
 * 10000 in Raw. Its exact double path, FromDouble, must match rounding the Extended product on
 * edge values and on random doubles.
 */
#include "platform/rtl/Currency.h"

#include "platform/rtl/Exception.h"
#include "platform/rtl/Numbers.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace {

// The values near 2^62 need 63 integer bits plus a half, so they test ties beyond what a double
// can hold.
TEST(Numbers, RoundTiesToEvenAndTruncTowardZero) {
  const struct {
    Extended value;
    std::int64_t round, trunc;
  } cases[] = {
      {0.5L, 0, 0},
      {1.5L, 2, 1},
      {2.5L, 2, 2},
      {-0.5L, 0, 0},
      {-1.5L, -2, -1},
      {-2.5L, -2, -2},
      {2.4999L, 2, 2},
      {-2.51L, -3, -2},
      {0.0L, 0, 0},
      {4611686018427387903.5L, 4611686018427387904, 4611686018427387903}, // both sides of 2^62
      {-4611686018427387904.5L, -4611686018427387904, -4611686018427387904},
      {9223372036854775807.0L, std::numeric_limits<std::int64_t>::max(),
       std::numeric_limits<std::int64_t>::max()},
      {-9223372036854775808.0L, std::numeric_limits<std::int64_t>::min(),
       std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Round(c.value), c.round) << static_cast<double>(c.value);
    EXPECT_EQ(Trunc(c.value), c.trunc) << static_cast<double>(c.value);
  }
}

TEST(Numbers, RoundAndTruncRefuseWhatNoIntegerHolds) {
  // The first two values are one past each end of the int64 range.
  for (Extended value :
       {9223372036854775808.0L, -9223372036854775809.0L, 1e30L,
        std::numeric_limits<Extended>::quiet_NaN(), std::numeric_limits<Extended>::infinity()}) {
    EXPECT_THROW(Round(value), EConvertError);
    EXPECT_THROW(Trunc(value), EConvertError);
  }
}

TEST(Numbers, RoundIsIndependentOfTheRoundingMode) {
  SetRoundMode(TRoundingMode::Down);
  EXPECT_EQ(GetRoundMode(), TRoundingMode::Down);
  EXPECT_EQ(Round(2.5L), 2);
  EXPECT_EQ(Round(-2.6L), -3);
  // The mode is reset to Nearest at the end so later tests see the default; failing EXPECTs do not
  // stop the test, so the reset still runs.
  SetRoundMode(TRoundingMode::Nearest);
  EXPECT_EQ(GetRoundMode(), TRoundingMode::Nearest);
}

TEST(Currency, HoldsFourDecimalsRoundedHalfToEven) {
  // Raw is the value scaled by 10000: 1.5 gives 15000. 1e16 scales to 1e20, above the int64
  // maximum of about 9.22e18, so it throws.
  EXPECT_EQ(Currency::FromExtended(1.5L).Raw, 15000);
  EXPECT_EQ(Currency::FromExtended(0.00005L).Raw, 0); // half, to the even neighbour 0
  EXPECT_EQ(Currency::FromExtended(0.00015L).Raw, 2); // 1.5 ten-thousandths -> 2
  EXPECT_EQ(Currency::FromExtended(-1.23456L).Raw, -12346);
  EXPECT_EQ(Currency::FromRaw(-12346).ToExtended(), -1.2346L);
  EXPECT_LT(Currency::FromRaw(1), Currency::FromRaw(2));
  EXPECT_THROW(Currency::FromExtended(1e16L), EConvertError);
}

// Doubles take an exact integer path; it must give what rounding the extended product gives,
// ties (a 32nd is 312.5 ten-thousandths), the tiniest values and the range's edge included.
TEST(Currency, DoublesScaleAsTheExtendedProductRounds) {
  std::mt19937_64 random(9);
  std::uniform_int_distribution<int> exponent(-1100, 60);
  std::vector<double> values = {
      1.0 / 32, 3.0 / 32,          -5.0 / 32,          0x1p-1074,          -0.0,
      0.00005,  922337203685477.5, -922337203685477.5, 922337203685477.625};
  for (int i = 0; i < 20000; ++i)
    values.push_back(std::ldexp(static_cast<double>(random() >> 11), exponent(random) - 53) *
                     (i % 2 ? -1 : 1));
  for (const double value : values) {
    const Extended product = static_cast<Extended>(value) * 10000;
    // 922337203685477.5 scales to 9223372036854775000, which fits. 922337203685477.625 scales to
    // 9223372036854776250, which is past 2^63, so both constructors must throw.
    if (std::fabs(product) >= 0x1p63L) {
      EXPECT_THROW(Currency::FromExtended(value), EConvertError) << value;
      EXPECT_THROW(Currency::FromDouble(value), EConvertError) << value;
      continue;
    }
    // ASSERT stops at the first mismatch rather than reporting thousands of them.
    ASSERT_EQ(Currency::FromExtended(value).Raw, Round(product)) << value;
    ASSERT_EQ(Currency::FromDouble(value).Raw, Round(product)) << value;
  }
}

} // namespace
