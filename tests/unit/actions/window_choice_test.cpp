#include <gtest/gtest.h>

#include "actions/windows/windows.hpp"

using namespace lumva;

namespace {

// Top-most first, as the window list gives them.
const std::vector<ClientWindow> WINDOWS = {
    {"Report.odt - LibreOffice Writer", "libreoffice-writer", 1},
    {"Inbox - Thunderbird", "thunderbird", 2},
    {"Budget.ods - LibreOffice Calc", "libreoffice-calc", 3},
    {"Terminal", "xterm", 4},
    {"Second Thunderbird window", "Thunderbird", 5},
    {"Foo", "gedit", 6},
    {"foo", "vim", 7},
    {"My Vim notes", "vim", 8},
};

struct ChoiceCase {
  std::string target;  // already normalized
  std::optional<std::uint32_t> window;
  std::vector<std::string> candidates;
};

TEST(WindowChoice, FollowsTheMatchingRulesInOrder) {
  const std::vector<ChoiceCase> cases = {
      // The program's name wins, the top-most of its windows, without ambiguity.
      {"thunderbird", 2, {}},
      // Titles equal: two programs' windows would be ambiguous ("foo" matches both).
      {"foo", std::nullopt, {"Foo", "foo"}},
      // Title or program contains the target; one program: its top-most window.
      {"libreofficecalc", 3, {}},
      {"budget", 3, {}},
      {"libreoffice", std::nullopt, {"Report.odt - LibreOffice Writer", "Budget.ods - LibreOffice Calc"}},
      // The target contains the program's name, at least 4 characters long.
      {"pleaseusexterm", 4, {}},
      {"openvimnow", std::nullopt, {}},  // "vim" has 3 characters only
      {"emacs", std::nullopt, {}},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.target);
    const WindowChoice choice = choose_window(WINDOWS, c.target);
    EXPECT_EQ(choice.window ? std::optional(choice.window->window) : std::nullopt, c.window);
    EXPECT_EQ(choice.candidates, c.candidates);
  }
}

TEST(WindowChoice, AtMostTwelveCandidatesInListOrder) {
  std::vector<ClientWindow> windows;
  for (std::uint32_t i = 0; i < 15; ++i)
    windows.push_back({"Report " + std::to_string(i), i % 2 ? "writer" : "reader", i + 1});
  const WindowChoice choice = choose_window(windows, "report");
  EXPECT_FALSE(choice.window);
  ASSERT_EQ(choice.candidates.size(), 12u);
  EXPECT_EQ(choice.candidates.front(), "Report 0");
  EXPECT_EQ(choice.candidates.back(), "Report 11");
}

}  // namespace
