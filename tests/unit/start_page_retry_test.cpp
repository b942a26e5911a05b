#include "app/start_page_retry.hpp"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(StartPageRetryDelay, GrowsFromAFewSecondsToAMinute) {
  struct Case {
    unsigned failures;
    long seconds;
  };
  for (const Case& c : {Case{0, 3}, Case{1, 3}, Case{2, 6}, Case{3, 12}, Case{4, 24}, Case{5, 48}, Case{6, 60},
                        Case{7, 60}, Case{UINT_MAX, 60}}) {
    EXPECT_EQ(lumva::start_page_retry_delay(c.failures).count(), c.seconds) << c.failures << " failures";
  }
}

}  // namespace
