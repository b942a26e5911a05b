#include "app/poll_loop.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <vector>

#include "actions/action_kinds.hpp"
#include "app/action_thread.hpp"
#include "core/store.hpp"
#include "fake_service/fake_service.hpp"
#include "support/consent_script.hpp"
#include "support/fake_link_clock.hpp"
#include "support/link_fixture.hpp"
#include "support/place_folders.hpp"
#include "support/watchdog.hpp"

using namespace lumva;
using namespace std::chrono_literals;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(120));
// Real actions list the private home's folders; set up before GLib reads them.
const bool FOLDERS = (support::PlaceFolders::get(), true);

using support::Reply;
using support::ScriptedConsent;

constexpr auto WAIT = 10s;

Device device(const std::string& token) { return Device{"unused", "dev-1", token}; }

// Keys of a JSON object in the order they stand in the text.
std::vector<std::string> keys_as_sent(const std::string& text) {
  std::vector<std::string> keys;
  auto parsed = nlohmann::ordered_json::parse(text);
  for (const auto& [key, value] : parsed.items()) keys.push_back(key);
  return keys;
}

class PollLoopTest : public ::testing::Test {
 protected:
  PollLoopTest() : url_("LUMVA_TEST_SERVICE_URL", service_.base_url()) {
    service_.set_tokens({"tok"});
    // An empty long poll ends quickly, so a stopping loop is never held up.
    service_.set_next_hold(50ms);
  }

  PollLoopParts parts() {
    PollLoopParts parts;
    parts.clock = &clock_;
    parts.consent = consent_;
    return parts;
  }

  std::vector<fake::Request> nexts() const { return service_.requests_to("/api/desktop/next"); }

  fake::FakeService service_;
  // Where the actions ask; a test with a script points it at the script.
  std::shared_ptr<const ConsentHooks> consent_;
  support::EnvOverride url_;
  support::TempConfigHome home_;
  support::FakeLinkClock clock_;
};

TEST_F(PollLoopTest, NoRequestWithoutADeviceAndTheFirstAfterPairing) {
  AppHandle app = support::make_app();
  support::PollLoopRunner loop(app, parts());
  ASSERT_TRUE(clock_.wait_for_sleeps(5, WAIT));
  EXPECT_TRUE(service_.requests().empty());
  for (auto wait : clock_.sleeps()) EXPECT_EQ(wait, 2s);

  set_device(app, device("tok"));
  ASSERT_TRUE(service_.wait_for_requests("/api/desktop/next", 1, fake::in(WAIT)));
  EXPECT_EQ(nexts()[0].bearer(), "tok");
}

TEST_F(PollLoopTest, NextBodyListsKindsModesAndCounters) {
  AppHandle app =
      support::make_app(device("tok"), {{"rename", "off"}, {"copy_file", "off"}, {"screenshot", "always"}}, 9);
  app.state->policy_done.store(4);
  {
    support::PollLoopRunner loop(app, parts());
    ASSERT_TRUE(service_.wait_for_requests("/api/desktop/next", 1, fake::in(WAIT)));
  }
  const fake::Request request = nexts()[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.header("Content-Type"), "application/json");
  EXPECT_EQ(request.header("Authorization"), "Bearer tok");
  EXPECT_EQ(request.body.find_first_of(" \n"), std::string::npos) << request.body;
  EXPECT_EQ(keys_as_sent(request.body),
            (std::vector<std::string>{"actions", "modes", "off", "platform", "policy_done", "policy_rev", "version"}));

  auto body = nlohmann::json::parse(request.body);
  std::vector<std::string> kinds(ACTION_KINDS.begin(), ACTION_KINDS.end());
  EXPECT_EQ(body["actions"].get<std::vector<std::string>>(), kinds);
  EXPECT_EQ(body["modes"], (nlohmann::json{{"copy_file", "off"}, {"rename", "off"}, {"screenshot", "always"}}));
  EXPECT_EQ(keys_as_sent(nlohmann::ordered_json::parse(request.body)["modes"].dump()),
            (std::vector<std::string>{"copy_file", "rename", "screenshot"}));
  EXPECT_EQ(body["off"], (nlohmann::json{"copy_file", "rename"}));
  EXPECT_EQ(body["platform"], "linux");
  EXPECT_EQ(body["policy_done"], 4);
  EXPECT_EQ(body["policy_rev"], 9);
  EXPECT_EQ(body["version"], "1.0.3");
}

TEST_F(PollLoopTest, EmptyMapGivesEmptyModesAndOff) {
  AppHandle app = support::make_app(device("tok"));
  {
    support::PollLoopRunner loop(app, parts());
    ASSERT_TRUE(service_.wait_for_requests("/api/desktop/next", 1, fake::in(WAIT)));
  }
  auto body = nlohmann::json::parse(nexts()[0].body);
  EXPECT_EQ(body["modes"], nlohmann::json::object());
  EXPECT_EQ(body["off"], nlohmann::json::array());
  EXPECT_EQ(body["actions"].size(), 26u);
}

// Which wait follows which answer: 30 s after any status but 200 and 401, none
// after an answer that was read, readable or not.
TEST_F(PollLoopTest, WaitAfterEachKindOfAnswer) {
  struct Case {
    const char* name;
    fake::Misbehaviour how;
    std::optional<std::chrono::milliseconds> wait;  // none: the next request at once
  } cases[] = {
      {"204", fake::Misbehaviour::with_status(204), 30s},
      {"500", fake::Misbehaviour::with_status(500, "{}"), 30s},
      {"404", fake::Misbehaviour::with_status(404, "{}"), 30s},
      {"200 garbage", fake::Misbehaviour::garbage(), std::nullopt},
      {"200 cut short", fake::Misbehaviour::cut(), std::nullopt},
      {"200 empty object", fake::Misbehaviour::with_status(200, "{}"), std::nullopt},
      {"200 duplicate key", fake::Misbehaviour::with_status(200, R"({"action":null,"action":null})"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    support::FakeLinkClock clock;
    service_.clear_log();
    service_.misbehave("/api/desktop/next", fake::Misbehaviour(c.how).for_requests(1));
    AppHandle app = support::make_app(device("tok"));
    PollLoopParts loop_parts;
    loop_parts.clock = &clock;
    support::PollLoopRunner loop(app, loop_parts);
    ASSERT_TRUE(service_.wait_for_requests("/api/desktop/next", 2, fake::in(WAIT)));
    auto sleeps = clock.sleeps();
    if (c.wait) {
      ASSERT_FALSE(sleeps.empty());
      EXPECT_EQ(sleeps[0], *c.wait);
    } else {
      EXPECT_TRUE(sleeps.empty());
    }
    EXPECT_TRUE(service_.results().empty());
    EXPECT_EQ(app.state->policy_rev.load(), 0u);
  }
}

TEST_F(PollLoopTest, RequestThatCannotBeSentWaitsFiveSeconds) {
  support::EnvOverride closed("LUMVA_TEST_SERVICE_URL", "http://127.0.0.1:1");
  AppHandle app = support::make_app(device("tok"));
  support::PollLoopRunner loop(app, parts());
  ASSERT_TRUE(clock_.wait_for_sleeps(3, WAIT));
  for (auto wait : clock_.sleeps()) EXPECT_EQ(wait, 5s);
  EXPECT_TRUE(current_device(app).has_value());
}

TEST_F(PollLoopTest, RejectedStoredTokenDropsTheDeviceAndStopsTheRequests) {
  AppHandle app = support::make_app();
  set_device(app, device("revoked"));
  ASSERT_TRUE(home_.read("device.json"));
  app.state->policy_rev.store(3);
  app.state->policy_done.store(3);
  support::PollLoopRunner loop(app, parts());
  ASSERT_TRUE(clock_.wait_for_sleeps(3, WAIT));
  EXPECT_FALSE(current_device(app));
  EXPECT_FALSE(home_.read("device.json"));
  EXPECT_EQ(app.state->policy_rev.load(), 0u);
  EXPECT_EQ(app.state->policy_done.load(), 0u);
  for (auto wait : clock_.sleeps()) EXPECT_EQ(wait, 2s);
  EXPECT_EQ(nexts().size(), 1u);
}

TEST_F(PollLoopTest, RejectionAfterRepairingKeepsTheNewDevice) {
  AppHandle app = support::make_app();
  set_device(app, device("old"));
  auto rejected = fake::Misbehaviour::with_status(401, R"({"error":"unauthorized"})");
  rejected.hold = true;
  service_.misbehave("/api/desktop/next", rejected.for_requests(1));
  service_.set_tokens({"new"});
  support::PollLoopRunner loop(app, parts());
  ASSERT_TRUE(service_.wait_for_requests("/api/desktop/next", 1, fake::in(WAIT)));
  set_device(app, device("new"));
  service_.release_holds();

  ASSERT_TRUE(service_.wait_for_requests("/api/desktop/next", 2, fake::in(WAIT)));
  auto sent = nexts();
  EXPECT_EQ(sent[0].bearer(), "old");
  EXPECT_EQ(sent[1].bearer(), "new");
  ASSERT_TRUE(current_device(app));
  EXPECT_EQ(current_device(app)->device_token, "new");
  EXPECT_TRUE(home_.read("device.json"));
}

// Records the order in which take-overs and actions start.
struct StartLog {
  std::mutex mutex;
  std::vector<std::string> events;
  void add(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }
  std::vector<std::string> get() {
    std::lock_guard lock(mutex);
    return events;
  }
};

TEST_F(PollLoopTest, OnlyANewerPolicyStartsATakeOverAndBeforeTheAction) {
  AppHandle app = support::make_app(device("tok"), {}, 5);
  StartLog log;
  PollLoopParts loop_parts = parts();
  loop_parts.start_take_over = [&](const AppHandle&, PolicyTakeOver policy) {
    log.add("take_over " + std::to_string(policy.rev) + " " + policy.modes["power"]);
    return true;
  };
  loop_parts.run_action = [&](ActionJob job) {
    log.add("action " + job.id);
    return ActionResult();
  };
  service_.queue_next(fake::Action{"a1", "list_folder"}, fake::Policy{{{"power", "off"}}, 6});
  service_.queue_next(fake::Action{"a2", "list_folder"}, fake::Policy{{{"power", "always"}}, 6});
  service_.queue_next(fake::Action{"a3", "list_folder"}, fake::Policy{{{"power", "always"}}, 4});
  support::PollLoopRunner loop(app, loop_parts);
  ASSERT_TRUE(service_.wait_for_result("a3", fake::in(WAIT)));
  EXPECT_EQ(log.get(), (std::vector<std::string>{"take_over 6 off", "action a1", "action a2", "action a3"}));
  EXPECT_EQ(app.state->policy_rev.load(), 6u);

  // A new pairing starts the history afresh: revision 1 is taken over again.
  set_device(app, device("tok"));
  service_.queue_policy(fake::Policy{{}, 1});
  service_.queue_next(fake::Action{"a4", "list_folder"}, std::nullopt);
  ASSERT_TRUE(service_.wait_for_result("a4", fake::in(WAIT)));
  EXPECT_EQ(log.get().back(), "action a4");
  EXPECT_EQ(log.get().at(4), "take_over 1 ");
}

TEST_F(PollLoopTest, RealTakeOverAppliesCarefulModesAndMarksTheRevisionDone) {
  AppHandle app = support::make_app(device("tok"), {{"power", "always"}}, 1);
  service_.queue_policy(fake::Policy{{{"rename", "off"}}, 7});
  support::PollLoopRunner loop(app, parts());
  auto deadline = fake::in(WAIT);
  // The counter goes first, the file right after it.
  while (home_.read("policy_rev.txt") != "7" && fake::Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(app.state->policy_done.load(), 7u);
  EXPECT_EQ(permission_mode(app, "rename"), "off");
  EXPECT_EQ(permission_mode(app, "power"), "ask");
  EXPECT_EQ(home_.read("policy_rev.txt"), "7");
  // The counters reach the service with the requests built after the take-over
  // (the one in flight may have left before it ended).
  std::size_t after = nexts().size() + 2;
  ASSERT_TRUE(service_.wait_for_requests("/api/desktop/next", after, fake::in(WAIT)));
  auto body = nlohmann::json::parse(nexts().at(after - 1).body);
  EXPECT_EQ(body["policy_rev"], 7);
  EXPECT_EQ(body["off"], (nlohmann::json{"rename"}));
}

TEST_F(PollLoopTest, ResultsAreReportedAndTheLoopGoesOn) {
  struct Case {
    std::string id;
    std::function<ActionResult(ActionJob)> run;
    std::string status, detail, data;
    bool unasked;
  } cases[] = {
      {"crash", [](ActionJob) -> ActionResult { throw std::runtime_error("boom"); }, "failed", "crashed", "null",
       false},
      {"done unasked",
       [](ActionJob job) {
         job.unasked->store(true);
         return ActionResult(STATUS_DONE, "", Json{{"n", 1}});
       },
       "done", "", R"({"n":1})", true},
      {"failed unasked",
       [](ActionJob job) {
         job.unasked->store(true);
         return ActionResult(STATUS_FAILED, "not_found", Json());
       },
       "failed", "not_found", "null", false},
      {"done asked", [](ActionJob) { return ActionResult(STATUS_DONE, "", Json()); }, "done", "", "null", false},
      // The real action thread and dispatcher.
      {"unknown kind", run_action_thread, "unsupported", "unknown action no_such_kind", "null", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    AppHandle app = support::make_app(device("tok"));
    PollLoopParts loop_parts = parts();
    loop_parts.run_action = c.run;
    service_.queue_action(fake::Action{c.id, c.id == "unknown kind" ? "no_such_kind" : "list_folder", R"({"a":1})"});
    support::PollLoopRunner loop(app, loop_parts);
    auto result = service_.wait_for_result(c.id, fake::in(WAIT));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->detail, c.detail);
    EXPECT_EQ(result->data, c.data);
    EXPECT_EQ(result->unasked, c.unasked);
    EXPECT_EQ(result->token, "tok");
    EXPECT_EQ(keys_as_sent(result->body), (std::vector<std::string>{"data", "detail", "id", "status", "unasked"}));
    std::size_t before = nexts().size();
    EXPECT_TRUE(service_.wait_for_requests("/api/desktop/next", before + 1, fake::in(WAIT)));
  }
}

TEST_F(PollLoopTest, TheJobCarriesTheActionAndThisCyclesDevice) {
  AppHandle app = support::make_app(device("tok"));
  std::optional<ActionJob> seen;
  PollLoopParts loop_parts = parts();
  loop_parts.run_action = [&](ActionJob job) {
    seen = job;
    return ActionResult();
  };
  service_.queue_action(fake::Action{"j1", "find_files", R"({"query":"x"})", true});
  support::PollLoopRunner loop(app, loop_parts);
  ASSERT_TRUE(service_.wait_for_result("j1", fake::in(WAIT)));
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->id, "j1");
  EXPECT_EQ(seen->action, "find_files");
  EXPECT_EQ(*seen->args, (Json{{"query", "x"}}));
  EXPECT_TRUE(seen->ask);
  EXPECT_EQ(seen->device, device("tok"));
  EXPECT_FALSE(seen->unasked->load());
}

// Holds the policy lock as an open take-over question does, so a take-over
// started meanwhile cannot apply its modes before the action runs.
template <typename Fn>
void with_policy_lock_held(const AppHandle& app, Fn&& fn) {
  ASSERT_TRUE(app.state->policy_lock.with([&](std::monostate&) { fn(); }));
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = WAIT) {
  auto deadline = fake::in(timeout);
  while (!done()) {
    if (fake::Clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// The action of an answer never runs under a looser mode than the policy of the
// same answer gives its kind, even while that policy's take-over still waits.
TEST_F(PollLoopTest, AnActionHonoursThePolicyOfItsOwnAnswer) {
  const Json home{{"place", "home"}, {"path", ""}};
  struct Case {
    const char* name;
    std::map<std::string, std::string> modes;
    std::uint64_t rev;  // the loop has seen revision 3
    std::string status, detail;
    std::size_t questions;
    bool unasked;
  } cases[] = {
      {"off gives disabled without a question", {{"list_folder", "off"}}, 4, "failed", "disabled", 0, false},
      {"missing entry means ask", {{"power", "off"}}, 4, "done", "", 1, false},
      {"odd text means ask", {{"list_folder", "OFF"}}, 4, "done", "", 1, false},
      {"always there keeps the local always", {{"list_folder", "always"}}, 4, "done", "", 0, true},
      {"a revision seen before counts too", {{"list_folder", "off"}}, 3, "failed", "disabled", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.clear_log();
    AppHandle app = support::make_app(device("tok"), {{"list_folder", "always"}}, 3);
    ScriptedConsent script({}, Reply::button(0));
    consent_ = script.hooks();
    service_.queue_next(fake::Action{"act", "list_folder", home.dump()}, fake::Policy{c.modes, c.rev});
    std::optional<fake::ResultCall> result;
    with_policy_lock_held(app, [&] {
      support::PollLoopRunner loop(app, parts());
      result = service_.wait_for_result("act", fake::in(WAIT));
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, c.status);
    EXPECT_EQ(result->detail, c.detail);
    EXPECT_EQ(result->unasked, c.unasked);
    EXPECT_EQ(script.dialog_calls(), c.questions);
    // The take-over itself runs as before once the lock is free.
    if (c.rev > 3) {
      EXPECT_TRUE(wait_until([&] { return app.state->policy_done.load() == c.rev; }));
    }
  }
}

// The answer left with the old device's token; a device paired meanwhile neither
// gets its revision nor its modes.
TEST_F(PollLoopTest, APolicyForADeviceReplacedMeanwhileIsDropped) {
  AppHandle app = support::make_app(device("old"));
  service_.set_tokens({"old", "new"});
  auto held = fake::Misbehaviour::with_status(200, R"({"policy":{"modes":{"rename":"off"},"rev":9}})");
  held.hold = true;
  service_.misbehave("/api/desktop/next", held.for_requests(1));
  support::PollLoopRunner loop(app, parts());
  ASSERT_TRUE(service_.wait_for_requests("/api/desktop/next", 1, fake::in(WAIT)));
  set_device(app, device("new"));
  service_.release_holds();

  ASSERT_TRUE(service_.wait_for_requests("/api/desktop/next", 3, fake::in(WAIT)));
  auto sent = nexts();
  EXPECT_EQ(sent[1].bearer(), "new");
  EXPECT_EQ(nlohmann::json::parse(sent[2].body)["policy_rev"], 0);
  EXPECT_EQ(app.state->policy_rev.load(), 0u);
  EXPECT_EQ(permission_mode(app, "rename"), "ask");

  // The new device's own first policy is taken over.
  service_.queue_policy(fake::Policy{{{"open_app", "off"}}, 2});
  ASSERT_TRUE(wait_until([&] { return home_.read("policy_rev.txt") == "2"; }));
  EXPECT_EQ(app.state->policy_done.load(), 2u);
  EXPECT_EQ(permission_mode(app, "open_app"), "off");
  EXPECT_EQ(permission_mode(app, "rename"), "ask");
}

TEST_F(PollLoopTest, PoisonedPolicyLockTakesNothingOverAndTheLoopGoesOn) {
  AppHandle app = support::make_app(device("tok"), {{"power", "always"}}, 2);
  // A take-over broke down while holding the lock.
  EXPECT_THROW(app.state->policy_lock.with([](std::monostate&) { throw std::runtime_error("broke down"); }),
               std::runtime_error);
  ASSERT_TRUE(app.state->policy_lock.poisoned());

  service_.queue_next(fake::Action{"p1", "no_such_kind"}, fake::Policy{{{"rename", "off"}}, 4});
  service_.queue_next(fake::Action{"p2", "no_such_kind"}, fake::Policy{{}, 5});
  support::PollLoopRunner loop(app, parts());
  ASSERT_TRUE(service_.wait_for_result("p2", fake::in(WAIT)));
  EXPECT_EQ(service_.wait_for_result("p1", fake::in(WAIT))->status, "unsupported");
  std::size_t after = nexts().size() + 1;
  ASSERT_TRUE(service_.wait_for_requests("/api/desktop/next", after, fake::in(WAIT)));
  auto body = nlohmann::json::parse(nexts().at(after - 1).body);
  EXPECT_EQ(body["policy_rev"], 5);
  EXPECT_EQ(body["policy_done"], 2);
  EXPECT_EQ(app.state->policy_done.load(), 2u);
  EXPECT_EQ(permission_mode(app, "rename"), "ask");
  EXPECT_EQ(permission_mode(app, "power"), "always");
  EXPECT_FALSE(home_.read("policy_rev.txt"));
}

// Tests answer at once; the wait the program asks for is its own.
TEST_F(PollLoopTest, TheActionWaitsSixtyFiveSecondsForTheSixtySecondQuestion) {
  AppHandle app = support::make_app(device("tok"));
  ScriptedConsent script({Reply::keep_open()}, Reply::closed(), 0ms);
  consent_ = script.hooks();
  service_.queue_action(fake::Action{"late", "list_folder", R"({"place":"home","path":""})"});
  support::PollLoopRunner loop(app, parts());
  auto result = service_.wait_for_result("late", fake::in(WAIT));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, "failed");
  EXPECT_EQ(result->detail, "confirmed_late");
  ASSERT_EQ(script.questions().size(), 1u);
  EXPECT_EQ(script.questions()[0].expiry, 60s);
  EXPECT_EQ(script.requested_waits(), (std::vector<std::chrono::steady_clock::duration>{65s}));
}

}  // namespace
