// The lock cascade of the "system" kind: stand-in screen savers on the session bus,
// a stand-in logind session on a private system bus, and a stand-in xdg-screensaver.
#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>

#include "actions/system/system_controls.hpp"
#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/fakes/fake_bus_service.hpp"
#include "support/fakes/fake_programs.hpp"
#include "support/fakes/private_system_bus.hpp"
#include "support/watchdog.hpp"

using namespace lumva;
using support::Answer;
using support::BusCall;
using support::FakeBusService;
using support::Reply;
using support::ScriptedConsent;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(120));
const auto* const SYSTEM_BUS = support::install_private_system_bus();

ActionResult run_system(const ScriptedConsent& script, const Json& args) {
  return action_system(script.ask(support::action_job(support::fresh_state(), "system", "k1", args)), args);
}

// Every lock request any stand-in received, in the order they arrived.
class LockLog {
 public:
  support::Handler answering(bool locks) {
    return [this, locks](const BusCall& call) {
      std::lock_guard lock(mutex_);
      entries_.push_back(call.destination + " " + call.path + " " + call.interface + "." + call.member +
                         (call.no_auto_start ? "" : " (may auto-start)") + " " + call.signature);
      return locks ? Answer::reply() : Answer::error("org.freedesktop.DBus.Error.NotSupported");
    };
  }
  std::vector<std::string> entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

const std::string GNOME = "org.gnome.ScreenSaver /org/gnome/ScreenSaver org.gnome.ScreenSaver.Lock ";
const std::string FREEDESKTOP =
    "org.freedesktop.ScreenSaver /org/freedesktop/ScreenSaver org.freedesktop.ScreenSaver.Lock ";
const std::string MATE = "org.mate.ScreenSaver /org/mate/ScreenSaver org.mate.ScreenSaver.Lock ";
const std::string LOGIND =
    "org.freedesktop.login1 /org/freedesktop/login1/session/auto org.freedesktop.login1.Session.Lock ";

class LockTest : public ::testing::Test {
 protected:
  std::unique_ptr<FakeBusService> serve(GBusType bus, const char* name, bool locks) {
    auto service = FakeBusService::start(bus, name, log_.answering(locks));
    EXPECT_TRUE(service) << name;
    return service;
  }
  void xdg_screensaver(int exit_code) { programs_.add("xdg-screensaver", "exit " + std::to_string(exit_code)); }

  LockLog log_;
  support::FakePrograms programs_;
  ScriptedConsent script_{{}, Reply::button(0)};
};

TEST_F(LockTest, EveryStepIsTriedInOrderUntilOneLocks) {
  const auto gnome = serve(G_BUS_TYPE_SESSION, "org.gnome.ScreenSaver", false);
  const auto freedesktop = serve(G_BUS_TYPE_SESSION, "org.freedesktop.ScreenSaver", false);
  const auto mate = serve(G_BUS_TYPE_SESSION, "org.mate.ScreenSaver", false);
  const auto logind = serve(G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", false);
  xdg_screensaver(0);
  const ActionResult result = run_system(script_, Json{{"command", "lock"}});
  EXPECT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(log_.entries(), (std::vector<std::string>{GNOME, FREEDESKTOP, MATE, LOGIND}));
  EXPECT_EQ(programs_.calls("xdg-screensaver"), std::vector<std::string>{"lock"});

  xdg_screensaver(1);
  EXPECT_EQ(run_system(script_, Json{{"command", "lock"}}).detail, "system_failed");
}

TEST_F(LockTest, TheFirstScreenSaverThatAnswersEndsIt) {
  const auto freedesktop = serve(G_BUS_TYPE_SESSION, "org.freedesktop.ScreenSaver", true);
  const auto mate = serve(G_BUS_TYPE_SESSION, "org.mate.ScreenSaver", true);
  const auto logind = serve(G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", true);
  xdg_screensaver(0);
  EXPECT_EQ(run_system(script_, Json{{"command", "lock"}}).status, "done");
  EXPECT_EQ(log_.entries(), std::vector<std::string>{FREEDESKTOP});
  EXPECT_TRUE(programs_.calls("xdg-screensaver").empty());
}

TEST_F(LockTest, LogindLocksWhenNoScreenSaverRuns) {
  const auto logind = serve(G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", true);
  xdg_screensaver(0);
  EXPECT_EQ(run_system(script_, Json{{"command", "lock"}}).status, "done");
  EXPECT_EQ(log_.entries(), std::vector<std::string>{LOGIND});
  EXPECT_TRUE(programs_.calls("xdg-screensaver").empty());
}

TEST_F(LockTest, NothingToLockWithFails) {
  const ActionResult result = run_system(script_, Json{{"command", "lock"}});
  EXPECT_EQ(result.status, "failed");
  EXPECT_EQ(result.detail, "system_failed");
}

}  // namespace
