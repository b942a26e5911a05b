// The "power" kind against a stand-in logind on a private system bus.
#include "actions/system/power.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/env_override.hpp"
#include "support/fakes/fake_bus_service.hpp"
#include "support/fakes/private_system_bus.hpp"
#include "support/watchdog.hpp"

using namespace lumva;
using namespace std::chrono_literals;
using support::Answer;
using support::BusCall;
using support::FakeBusService;
using support::Reply;
using support::ScriptedConsent;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(120));
const auto* const SYSTEM_BUS = support::install_private_system_bus();

constexpr const char* WARNING_EN = "Unsaved work in open programs can be lost.";
constexpr const char* WARNING_DE = "Ungespeicherte Arbeit in offenen Programmen kann dabei verloren gehen.";

std::int64_t now_microseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class PowerTest : public ::testing::Test {
 protected:
  // A logind that accepts everything; CancelScheduledShutdown answers `cancelled_`.
  void start_logind() {
    logind_ = FakeBusService::start(G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", [this](const BusCall& call) {
      if (call.member == "CancelScheduledShutdown") return Answer::reply(g_variant_new("(b)", cancelled_.load()));
      return Answer::reply();
    });
    ASSERT_TRUE(logind_);
  }

  ActionResult run(const ScriptedConsent& script, const Json& args) {
    return action_power(script.ask(support::action_job(state_, "power", "p1", args)), args);
  }

  std::shared_ptr<State> state_ = std::make_shared<State>(std::nullopt, PermissionMap{}, 0);
  std::unique_ptr<FakeBusService> logind_;
  std::atomic<bool> cancelled_{true};
  support::LanguageOverride english_{"en"};
};

TEST_F(PowerTest, ShutdownAndRestartAreScheduledAfterTheDelay) {
  start_logind();
  const struct {
    Json args;
    const char* type;
    std::int64_t seconds;
    std::string question;
  } cases[] = {
      {{{"command", "shutdown"}},
       "poweroff",
       60,
       "Lumva wants to shut down the PC in 1 minute.\n\n" + std::string(WARNING_EN)},
      {{{"command", "shutdown"}, {"minutes", "5"}},
       "poweroff",
       60,
       "Lumva wants to shut down the PC in 1 minute.\n\n" + std::string(WARNING_EN)},
      {{{"command", "shutdown"}, {"minutes", -2}},
       "poweroff",
       60,
       "Lumva wants to shut down the PC in 1 minute.\n\n" + std::string(WARNING_EN)},
      {{{"command", "shutdown"}, {"minutes", 1.5}},
       "poweroff",
       60,
       "Lumva wants to shut down the PC in 1 minute.\n\n" + std::string(WARNING_EN)},
      {{{"command", "shutdown"}, {"minutes", 0}},
       "poweroff",
       30,
       "Lumva wants to shut down the PC in 30 seconds.\n\n" + std::string(WARNING_EN)},
      {{{"command", "shutdown"}, {"minutes", 1000}},
       "poweroff",
       14400,
       "Lumva wants to shut down the PC in 240 minutes.\n\n" + std::string(WARNING_EN)},
      {{{"command", "restart"}, {"minutes", 2}},
       "reboot",
       120,
       "Lumva wants to restart the PC in 2 minutes.\n\n" + std::string(WARNING_EN)},
      {{{"command", "restart"}, {"minutes", 240}},
       "reboot",
       14400,
       "Lumva wants to restart the PC in 240 minutes.\n\n" + std::string(WARNING_EN)},
      {Json::parse(R"({"command": "shutdown", "minutes": 100.0})"), "poweroff", 6000,
       "Lumva wants to shut down the PC in 100 minutes.\n\n" + std::string(WARNING_EN)},
      {Json::parse(R"({"command": "shutdown", "minutes": 1e2})"), "poweroff", 6000,
       "Lumva wants to shut down the PC in 100 minutes.\n\n" + std::string(WARNING_EN)},
      {Json::parse(R"({"command": "restart", "minutes": 1e30})"), "reboot", 14400,
       "Lumva wants to restart the PC in 240 minutes.\n\n" + std::string(WARNING_EN)},
  };
  std::size_t calls = 0;
  for (const auto& c : cases) {
    ScriptedConsent script({Reply::button(0)});
    const ActionResult result = run(script, c.args);
    const std::int64_t expected = now_microseconds() + c.seconds * 1'000'000;
    ASSERT_EQ(result.status, "done") << c.args.dump() << " " << result.detail;
    EXPECT_EQ(*result.data, (Json{{"seconds", c.seconds}})) << c.args.dump();
    ASSERT_EQ(script.questions().size(), 1u);
    EXPECT_EQ(script.questions()[0].text, c.question);
    // Never "Always allow" for this kind.
    EXPECT_EQ(script.questions()[0].buttons, (std::vector<std::string>{"Allow", "Cancel"}));

    const auto call = logind_->wait_for_call(++calls, 5s);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->path, "/org/freedesktop/login1");
    EXPECT_EQ(call->interface, "org.freedesktop.login1.Manager");
    EXPECT_EQ(call->member, "ScheduleShutdown");
    EXPECT_EQ(call->signature, "(st)");
    EXPECT_TRUE(call->no_auto_start);
    const char* type = nullptr;
    guint64 when = 0;
    g_variant_get(call->body.get(), "(&st)", &type, &when);
    EXPECT_STREQ(type, c.type);
    EXPECT_LT(std::abs(static_cast<std::int64_t>(when) - expected), 1'000'000) << c.args.dump();
  }
}

TEST_F(PowerTest, GermanQuestions) {
  support::LanguageOverride german("de");
  const struct {
    Json args;
    std::string question;
  } cases[] = {
      {{{"command", "shutdown"}, {"minutes", 0}},
       "Lumva möchte den PC in 30 Sekunden herunterfahren.\n\n" + std::string(WARNING_DE)},
      {{{"command", "shutdown"}}, "Lumva möchte den PC in 1 Minute herunterfahren.\n\n" + std::string(WARNING_DE)},
      {{{"command", "restart"}, {"minutes", 1000}},
       "Lumva möchte den PC in 240 Minuten neu starten.\n\n" + std::string(WARNING_DE)},
      {{{"command", "sleep"}}, "Lumva möchte den PC in den Energiesparmodus versetzen."},
      {{{"command", "cancel"}}, "Lumva möchte das geplante Herunterfahren bzw. den Neustart abbrechen."},
  };
  for (const auto& c : cases)
    EXPECT_TRUE(support::declined_after_question([&](const ScriptedConsent& script) { return run(script, c.args); },
                                                 c.question));
}

TEST_F(PowerTest, SleepSuspendsWithoutInteraction) {
  start_logind();
  ScriptedConsent script({Reply::button(0)});
  const ActionResult result = run(script, Json{{"command", "sleep"}, {"minutes", 30}});
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(*result.data, (Json{{"seconds", 0}}));
  EXPECT_EQ(script.questions()[0].text, "Lumva wants to put the PC to sleep.");
  const auto call = logind_->wait_for_call(1, 5s);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->member, "Suspend");
  EXPECT_EQ(call->body_text(), "(false,)");
}

TEST_F(PowerTest, CancelCountsOnlyWhenLogindCancelledSomething) {
  start_logind();
  ScriptedConsent script({}, Reply::button(0));
  const ActionResult cancelled = run(script, Json{{"command", "cancel"}});
  ASSERT_EQ(cancelled.status, "done") << cancelled.detail;
  EXPECT_EQ(*cancelled.data, (Json{{"seconds", 0}}));
  EXPECT_EQ(script.questions()[0].text, "Lumva wants to cancel the planned shutdown or restart.");

  cancelled_ = false;
  const ActionResult nothing_planned = run(script, Json{{"command", "cancel"}});
  EXPECT_EQ(nothing_planned.status, "failed");
  EXPECT_EQ(nothing_planned.detail, "power_failed");
  const auto calls = logind_->calls();
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) {
    EXPECT_EQ(call.member, "CancelScheduledShutdown");
    EXPECT_EQ(call.signature, "");
  }
}

TEST_F(PowerTest, LogindMissingOrRefusingFails) {
  ScriptedConsent script({}, Reply::button(0));
  for (const char* command : {"shutdown", "restart", "sleep", "cancel"}) {
    const ActionResult result = run(script, Json{{"command", command}});
    EXPECT_EQ(result.status, "failed") << command;
    EXPECT_EQ(result.detail, "power_failed") << command;
  }
  auto refusing = FakeBusService::start(G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", [](const BusCall&) {
    return Answer::error("org.freedesktop.DBus.Error.InteractiveAuthorizationRequired");
  });
  ASSERT_TRUE(refusing);
  EXPECT_EQ(run(script, Json{{"command", "shutdown"}}).detail, "power_failed");
  EXPECT_EQ(run(script, Json{{"command", "sleep"}}).detail, "power_failed");
}

TEST_F(PowerTest, TheModeIsThatOfPower) {
  start_logind();
  ScriptedConsent script({}, Reply::closed());
  state_->permissions.replace(PermissionMap{{"system", "always"}});
  EXPECT_EQ(run(script, Json{{"command", "sleep"}}).status, "declined");
  EXPECT_EQ(script.dialog_calls(), 1u);
  state_->permissions.replace(PermissionMap{{"power", "always"}});
  EXPECT_EQ(run(script, Json{{"command", "sleep"}}).status, "done");
  EXPECT_EQ(script.dialog_calls(), 1u);
}

TEST_F(PowerTest, UnknownOrDeclinedCommandsNeverReachLogind) {
  start_logind();
  ScriptedConsent script({Reply::button(1)});  // Cancel, the second of two buttons
  for (const Json& args : {Json{{"command", "Shutdown"}}, Json{{"command", "hibernate"}}, Json::object(), Json()}) {
    const ActionResult result = run(script, args);
    EXPECT_EQ(result.status, "unsupported") << args.dump();
    EXPECT_EQ(result.detail,
              "unknown command " +
                  std::string(args.is_object() && args.contains("command") ? args["command"].get<std::string>() : ""));
  }
  EXPECT_EQ(script.dialog_calls(), 0u);
  EXPECT_EQ(run(script, Json{{"command", "shutdown"}}).status, "declined");
  EXPECT_TRUE(logind_->calls().empty());
}

}  // namespace
