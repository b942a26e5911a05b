#include "actions/arg_number.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace lumva;

namespace {

constexpr std::uint64_t MOST = UINT64_MAX;

TEST(ArgWholeNumber, ReadsEveryWayOfWritingAWholeNumber) {
  struct Case {
    const char* args;  // as the service sends it
    std::optional<std::uint64_t> value;
  };
  const Case cases[] = {
      {R"({"n": 100})", 100},
      {R"({"n": 100.0})", 100},
      {R"({"n": 1e2})", 100},
      {R"({"n": 1.5e1})", 15},
      {R"({"n": 0})", 0},
      {R"({"n": -0.0})", 0},
      {R"({"n": 18446744073709551615})", MOST},
      {R"({"n": 18446744073709551616})", MOST},
      {R"({"n": 1e30})", MOST},
      {R"({"n": 1.7e308})", MOST},
      {R"({"n": 100.5})", std::nullopt},
      {R"({"n": 1e-2})", std::nullopt},
      {R"({"n": -1})", std::nullopt},
      {R"({"n": -1.0})", std::nullopt},
      {R"({"n": -1e30})", std::nullopt},
      {R"({"n": "5"})", std::nullopt},
      {R"({"n": true})", std::nullopt},
      {R"({"n": null})", std::nullopt},
      {R"({"m": 5})", std::nullopt},
      {R"([5])", std::nullopt},
  };
  for (const Case& c : cases) {
    const Json args = Json::parse(c.args);
    EXPECT_EQ(arg_whole_number(args, "n"), c.value) << c.args;
  }
}

}  // namespace
