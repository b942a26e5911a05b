// Take-overs that need no question; the confirmation itself is a GUI test.
#include "app/policy.hpp"

#include <gtest/gtest.h>

#include <set>

#include "actions/action_kinds.hpp"
#include "core/store.hpp"
#include "support/link_fixture.hpp"

using namespace lumva;

namespace {

std::set<std::pair<std::string, std::string>> sorted(const PermissionMap& map) { return {map.begin(), map.end()}; }

const Device OWNER{"unused", "dev-1", "tok"};

// A take-over of a policy that came for the stored device.
void take_over(const AppHandle& app, std::map<std::string, std::string> modes, std::uint64_t rev) {
  take_over_policy(app, PolicyTakeOver{OWNER, std::move(modes), rev});
}

TEST(PolicyTakeOver, CarefulModesAreAppliedWithoutAQuestion) {
  struct Case {
    const char* name;
    PermissionMap local;
    std::map<std::string, std::string> policy;
    PermissionMap expected;
  } cases[] = {
      {"empty policy sets everything back to ask", {{"power", "always"}, {"rename", "off"}}, {}, {}},
      {"only exact texts count",
       {{"power", "always"}},
       {{"power", "OFF"}, {"rename", "off "}, {"open_app", "off"}, {"list_apps", "never"}},
       {{"open_app", "off"}}},
      {"always already in place is left alone", {{"power", "always"}}, {{"power", "always"}}, {{"power", "always"}}},
      {"unknown kinds are not looked at", {}, {{"format_disk", "off"}}, {}},
      {"a stored odd mode is replaced", {{"rename", "sometimes"}}, {{"rename", "off"}}, {{"rename", "off"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::TempConfigHome home;
    AppHandle app = support::make_app(OWNER, c.local, 2);
    take_over(app, c.policy, 3);
    EXPECT_EQ(sorted(permissions_snapshot(app)), sorted(c.expected));
    EXPECT_EQ(app.state->policy_done.load(), 3u);
    EXPECT_EQ(home.read("policy_rev.txt"), "3");
  }
}

TEST(PolicyTakeOver, SameOrOlderRevisionChangesNothing) {
  for (std::uint64_t rev : {5u, 4u, 0u}) {
    SCOPED_TRACE(rev);
    support::TempConfigHome home;
    AppHandle app = support::make_app(OWNER, {{"power", "always"}}, 5);
    take_over(app, {{"power", "off"}}, rev);
    EXPECT_EQ(permission_mode(app, "power"), "always");
    EXPECT_EQ(app.state->policy_done.load(), 5u);
    EXPECT_FALSE(home.read("policy_rev.txt"));
    EXPECT_FALSE(home.read("permissions.json"));
  }
}

TEST(PolicyTakeOver, RevisionFileHoldsOnlyTheDigits) {
  support::TempConfigHome home;
  AppHandle app = support::make_app(OWNER);
  take_over(app, {}, 18446744073709551615u);
  EXPECT_EQ(home.read("policy_rev.txt"), "18446744073709551615");
  take_over(app, {}, 7);  // older: ignored
  EXPECT_EQ(home.read("policy_rev.txt"), "18446744073709551615");
}

TEST(PolicyTakeOver, UnwritableAppFolderStillMarksTheRevisionDone) {
  support::EnvOverride config("XDG_CONFIG_HOME", "/dev/null/not-a-folder");
  AppHandle app = support::make_app(OWNER, {{"rename", "off"}});
  take_over(app, {}, 4);
  EXPECT_EQ(app.state->policy_done.load(), 4u);
  EXPECT_EQ(permission_mode(app, "rename"), "ask");
}

}  // namespace
