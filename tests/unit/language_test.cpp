#include "core/language.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

using namespace lumva;

namespace {

constexpr std::array<const char*, 4> VARIABLES = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
using Values = std::array<std::optional<std::string>, 4>;

void set_language(const Values& values) {
  for (std::size_t i = 0; i < VARIABLES.size(); ++i) {
    if (values[i])
      ::setenv(VARIABLES[i], values[i]->c_str(), 1);
    else
      ::unsetenv(VARIABLES[i]);
  }
}

class LanguageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < VARIABLES.size(); ++i) {
      if (const char* value = std::getenv(VARIABLES[i])) saved_[i] = value;
    }
  }
  void TearDown() override { set_language(saved_); }
  Values saved_;
};

TEST_F(LanguageTest, FirstUsableVariableDecides) {
  const auto none = std::nullopt;
  struct Case {
    Values values;  // LANGUAGE, LC_ALL, LC_MESSAGES, LANG
    bool german;
  } cases[] = {
      {{"en_US:de_DE", none, none, "de_DE.UTF-8"}, false},
      {{"", none, none, "DE_AT.UTF-8"}, true},
      {{"  \t ", none, none, "DE_CH"}, true},
      {{none, "d", none, none}, false},
      {{none, none, none, none}, false},
      {{none, none, "de_DE", "en_US.UTF-8"}, true},
      {{none, "C", none, "de_DE.UTF-8"}, false},
      {{"de:en", "en_GB", "en_GB", "en_GB"}, true},
      {{"\xff\xfe", none, none, "de_DE"}, true},  // not UTF-8: as if unset
      {{"\xc3", "fr_FR", none, "de_DE"}, false},
      {{none, none, none, " \tde_DE\n"}, true},
      {{none, none, none,
        "\xC2\xA0"
        "de"},
       true},  // no-break space is white space too
      {{none, none, none, "Deutsch"}, true},
      {{none, none, none, "dE"}, true},
      {{none, none, none, "de"}, true},
      {{none, none, none, "ode"}, false},
      {{none, none, none, "d e"}, false},
      {{none, none, none, "fr_FR.UTF-8"}, false},
      {{" ", " ", " ", " "}, false},
  };
  for (const auto& c : cases) {
    set_language(c.values);
    std::string trace;
    for (const auto& value : c.values) trace += (value ? "'" + *value + "'" : "unset") + " ";
    EXPECT_EQ(is_german(), c.german) << trace;
  }
}

TEST_F(LanguageTest, TrFollowsTheEnvironmentAtEachCall) {
  set_language({std::nullopt, std::nullopt, std::nullopt, "de_DE.UTF-8"});
  EXPECT_EQ(tr("Verbinden", "Connect"), "Verbinden");
  set_language({std::nullopt, std::nullopt, std::nullopt, "en_US.UTF-8"});
  EXPECT_EQ(tr("Verbinden", "Connect"), "Connect");
  set_language({"de", std::nullopt, std::nullopt, "en_US.UTF-8"});
  EXPECT_EQ(tr("Schließen", "Close"), "Schließen");
}

}  // namespace
