#include "platform/rtl/LargeAllocator.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A vector growing from small to large moves its values across both kinds of memory, and large
// arrays start on a huge-page boundary.
TEST(LargeAllocator, GrowsAcrossTheHugePageSizeKeepingTheValues) {
  std::vector<std::uint32_t, TLargeAllocator<std::uint32_t>> values;
  for (std::uint32_t i = 0; i < 3'000'000; ++i)
    values.push_back(i * 7);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % (2u << 20), 0u);
  for (std::uint32_t i = 0; i < values.size(); ++i)
    ASSERT_EQ(values[i], i * 7);
  values.shrink_to_fit();
  values.resize(10);
  values.shrink_to_fit();
  EXPECT_EQ(values[9], 63u);
}

} // namespace
