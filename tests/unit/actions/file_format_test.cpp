#include "actions/file_format.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

using namespace lumva;

namespace {

TEST(SizeText, PicksTheUnitAndRoundsHalvesToEven) {
  const struct {
    std::uint64_t bytes;
    bool german;
    const char* text;
  } cases[] = {
      {0, false, "0 B"},          {512, false, "512 B"},
      {1023, false, "1023 B"},    {1024, false, "1 KB"},
      {1536, false, "2 KB"},  // 1.5 rounds to the even 2
      {2560, false, "2 KB"},  // 2.5 rounds to the even 2
      {3584, false, "4 KB"},  // 3.5 rounds to the even 4
      {2048, false, "2 KB"},      {1048575, false, "1024 KB"},
      {1048576, false, "1.0 MB"}, {1048576, true, "1,0 MB"},
      {1572864, false, "1.5 MB"}, {1572864, true, "1,5 MB"},
      {1310720, false, "1.2 MB"},  // exactly 1.25 rounds to the even 1.2
      {1835008, false, "1.8 MB"},  // exactly 1.75 rounds to the even 1.8
      {1101005, false, "1.1 MB"},  // just above 1.05
      {512, true, "512 B"},       {std::numeric_limits<std::uint64_t>::max(), false, "17592186044416.0 MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(size_text(c.bytes, c.german), c.text) << c.bytes;
}

TEST(ModifiedSeconds, WholeSecondsSinceTheEpochOrZero) {
  const struct {
    std::int64_t seconds, nanoseconds;
    std::uint64_t out;
  } cases[] = {
      {1700000000, 0, 1700000000},
      {1700000000, 999999999, 1700000000},
      {1700000000, 1000000000, 0},
      {1700000000, -1, 0},
      {0, 0, 0},
      {0, 500, 0},
      {1, 0, 1},
      {-1, 0, 0},
      {-1, 999999999, 0},
      {std::numeric_limits<std::int64_t>::min(), 0, 0},
      {std::numeric_limits<std::int64_t>::max(), 0,
       static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())},
  };
  for (const auto& c : cases)
    EXPECT_EQ(modified_seconds(c.seconds, c.nanoseconds), c.out) << c.seconds << " " << c.nanoseconds;
}

}  // namespace
