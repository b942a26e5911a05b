#include "service/cloud_file.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/service_job.hpp"

using namespace lumva;

namespace {

class CloudFileTest : public support::FakeServiceTest {
 protected:
  ActionJob job() const { return FakeServiceTest::job("download_from_cloud", "d1"); }

  // What reached the receiver.
  struct Received {
    int begins = 0;
    std::string bytes;
  };

  std::expected<void, CloudFileError> fetch(Received& received, std::optional<std::uint64_t> most_bytes) {
    return fetch_cloud_file(job(), "d1",
                            CloudFileReceiver{
                                .begin =
                                    [&] {
                                      ++received.begins;
                                      return true;
                                    },
                                .piece =
                                    [&](std::string_view piece) {
                                      received.bytes += piece;
                                      return true;
                                    },
                            },
                            most_bytes);
  }
};

TEST_F(CloudFileTest, ABodyIsTakenUpToTheBoundAndNoFurther) {
  const struct {
    const char* label;
    std::uint64_t length;
    std::optional<std::uint64_t> most_bytes;
    bool whole;
  } cases[] = {
      {"no bound", 300000, std::nullopt, true},
      {"exactly the bound", 300000, 300000, true},
      {"below the bound", 10, 300000, true},
      {"one byte past it", 300001, 300000, false},
  };
  for (const auto& c : cases) {
    service_.set_file_pattern("d1", c.length);
    Received received;
    const auto fetched = fetch(received, c.most_bytes);
    if (c.whole) {
      EXPECT_TRUE(fetched.has_value()) << c.label;
      EXPECT_EQ(received.begins, 1) << c.label;
      EXPECT_EQ(received.bytes.size(), c.length) << c.label;
    } else {
      ASSERT_FALSE(fetched.has_value()) << c.label;
      EXPECT_EQ(fetched.error(), CloudFileError::too_long) << c.label;
      // The announced length says so at once: the receiver never starts.
      EXPECT_EQ(received.begins, 0) << c.label;
      EXPECT_TRUE(received.bytes.empty()) << c.label;
    }
  }
}

TEST_F(CloudFileTest, ABodyWithoutALengthStopsAtTheBound) {
  service_.misbehave("/api/desktop/file", fake::Misbehaviour::streamed(fake::Misbehaviour::MAX_STREAM_BYTES));
  Received received;
  const auto fetched = fetch(received, 100000);
  ASSERT_FALSE(fetched.has_value());
  EXPECT_EQ(fetched.error(), CloudFileError::too_long);
  EXPECT_EQ(received.begins, 1);
  EXPECT_LE(received.bytes.size(), 100000u);
  ASSERT_TRUE(service_.wait_for_streams(1, fake::in(std::chrono::seconds(30))));
  EXPECT_FALSE(service_.streams().at(0).whole);
}

}  // namespace
