// The policy take-over with its real confirmation dialog, answered on the GUI thread.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "actions/action_kinds.hpp"
#include "app/policy.hpp"
#include "app/poll_loop.hpp"
#include "core/store.hpp"
#include "fake_service/fake_service.hpp"
#include "shell/application.hpp"
#include "support/fake_link_clock.hpp"
#include "support/gui_harness.hpp"
#include "support/link_dialogs.hpp"
#include "support/link_fixture.hpp"
#include "support/watchdog.hpp"

using namespace lumva;
using namespace std::chrono_literals;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(180));

std::shared_ptr<shell::Application> gui() {
  static std::shared_ptr<shell::Application> instance = [] {
    shell::AppConfig config;
    config.application_id = "org.example.PolicyTakeOverTest";
    config.program_name = "policy-take-over-test";
    config.local_scheme = "policytest";
    auto created = shell::Application::create(std::move(config));
    if (!created) ADD_FAILURE() << created.error().cause;
    return created ? *created : nullptr;
  }();
  return instance;
}

const Device OWNER{"unused", "dev-1", "tok"};

// One take-over on a worker thread, as the poll loop starts it.
class TakeOver {
 public:
  TakeOver(const AppHandle& app, std::map<std::string, std::string> modes, std::uint64_t rev)
      : thread_([this, app, modes = std::move(modes), rev] {
          take_over_policy(app, PolicyTakeOver{OWNER, modes, rev});
          done_.store(true);
        }) {}
  ~TakeOver() { thread_.join(); }
  bool finish() {
    return support::spin_until([&] { return done_.load(); });
  }
  bool done() const { return done_.load(); }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

class PolicyTakeOverTest : public ::testing::Test {
 protected:
  PolicyTakeOverTest() : language_("LANGUAGE", "en") {}
  AppHandle make_app(PermissionMap map, std::uint64_t rev) {
    AppHandle app = support::make_app(OWNER, std::move(map), rev);
    app.shell = gui();
    return app;
  }

  support::EnvOverride language_;
  support::TempConfigHome home_;
};

const std::map<std::string, std::string> MIXED_POLICY = {
    {"read_file", "always"}, {"power", "always"},     {"rename", "off"},
    {"open_app", "ask"},     {"list_apps", "Always"}, {"not_a_kind", "always"},
};
const PermissionMap MIXED_LOCAL = {{"open_app", "off"}, {"list_apps", "always"}, {"copy_file", "always"}};

TEST_F(PolicyTakeOverTest, OneQuestionListsTheKindsGoingToAlwaysInKindOrder) {
  for (bool confirm : {true, false}) {
    SCOPED_TRACE(confirm ? "confirmed" : "declined");
    AppHandle app = make_app(MIXED_LOCAL, 6);
    TakeOver take_over(app, MIXED_POLICY, 7);
    auto dialog = support::wait_for_message_dialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title, "Lumva");
    EXPECT_EQ(dialog->text,
              "Lumva was set to do the following on this PC without asking:\n\n"
              "\u2022 Shut down, restart, sleep\n"
              "\u2022 Read the content of files (goes to Lumva)\n\n"
              "It then happens as soon as you say it in the chat – even when nobody is at the PC. Take this over?");
    EXPECT_EQ(dialog->buttons, (std::vector<std::string>{"Take over", "Don't take over"}));

    // The careful wishes are in place while the question is still open.
    EXPECT_EQ(permission_mode(app, "rename"), "off");
    EXPECT_EQ(permission_mode(app, "open_app"), "ask");
    EXPECT_EQ(permission_mode(app, "list_apps"), "ask");  // "Always" is no "always"
    EXPECT_EQ(permission_mode(app, "copy_file"), "ask");  // missing from the policy
    EXPECT_EQ(app.state->policy_done.load(), 6u);

    ASSERT_TRUE(support::click_dialog_button(dialog->dialog, confirm ? "Take over" : "Don't take over"));
    ASSERT_TRUE(take_over.finish());
    std::string expected = confirm ? "always" : "ask";
    EXPECT_EQ(permission_mode(app, "power"), expected);
    EXPECT_EQ(permission_mode(app, "read_file"), expected);
    EXPECT_EQ(permission_mode(app, "not_a_kind"), "ask");
    EXPECT_EQ(app.state->policy_done.load(), 7u);
    EXPECT_EQ(home_.read("policy_rev.txt"), "7");
    ASSERT_TRUE(support::wait_for_no_dialog());
  }
}

TEST_F(PolicyTakeOverTest, ClosedQuestionCountsAsDeclined) {
  AppHandle app = make_app({}, 0);
  TakeOver take_over(app, {{"screenshot", "always"}}, 3);
  auto dialog = support::wait_for_message_dialog();
  ASSERT_TRUE(dialog);
  support::close_dialog_window(dialog->dialog);
  ASSERT_TRUE(take_over.finish());
  ASSERT_TRUE(support::wait_for_no_dialog());
  EXPECT_EQ(permission_mode(app, "screenshot"), "ask");
  EXPECT_EQ(app.state->policy_done.load(), 3u);
  EXPECT_EQ(home_.read("policy_rev.txt"), "3");
}

TEST_F(PolicyTakeOverTest, GermanQuestion) {
  support::EnvOverride german("LANGUAGE", "de");
  AppHandle app = make_app({}, 0);
  TakeOver take_over(app, {{"upload_to_cloud", "always"}, {"open_app", "always"}}, 2);
  auto dialog = support::wait_for_message_dialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->text,
            "In Lumva wurde eingestellt, dass Lumva auf diesem PC Folgendes ohne Rückfrage tun darf:\n\n"
            "\u2022 Programme starten\n"
            "\u2022 Dateien in die Lumva Cloud hochladen\n\n"
            "Das passiert dann, sobald du es im Chat sagst – auch wenn niemand am PC sitzt. Übernehmen?");
  EXPECT_EQ(dialog->buttons, (std::vector<std::string>{"Übernehmen", "Nicht übernehmen"}));
  ASSERT_TRUE(support::click_dialog_button(dialog->dialog, "Übernehmen"));
  ASSERT_TRUE(take_over.finish());
  EXPECT_EQ(permission_mode(app, "open_app"), "always");
  EXPECT_EQ(permission_mode(app, "upload_to_cloud"), "always");
  ASSERT_TRUE(support::wait_for_no_dialog());
}

// A later revision waits for the open question and then asks on its own; an older
// one that comes last changes nothing.
TEST_F(PolicyTakeOverTest, RevisionsAreTakenOverOneAtATimeAndOnlyWhenNewer) {
  AppHandle app = make_app({}, 0);
  auto first = std::make_unique<TakeOver>(app, std::map<std::string, std::string>{{"power", "always"}}, 8);
  auto dialog = support::wait_for_message_dialog();
  ASSERT_TRUE(dialog);
  auto second = std::make_unique<TakeOver>(app, std::map<std::string, std::string>{{"rename", "always"}}, 9);
  // The second one cannot pass the lock while the first question is open.
  EXPECT_FALSE(support::spin_until([&] { return second->done() || support::message_dialogs().size() > 1; }, 300ms));
  ASSERT_TRUE(support::click_dialog_button(dialog->dialog, "Don't take over"));
  ASSERT_TRUE(first->finish());

  auto next = support::wait_for_dialog_with("Rename files");
  ASSERT_TRUE(next);
  EXPECT_NE(next->text.find("Rename files"), std::string::npos) << next->text;
  ASSERT_TRUE(support::click_dialog_button(next->dialog, "Take over"));
  ASSERT_TRUE(second->finish());
  EXPECT_EQ(permission_mode(app, "power"), "ask");
  EXPECT_EQ(permission_mode(app, "rename"), "always");
  EXPECT_EQ(app.state->policy_done.load(), 9u);
  ASSERT_TRUE(support::wait_for_no_dialog());

  // It would block on a question if it asked one.
  TakeOver older(app, {{"screenshot", "always"}, {"rename", "off"}}, 8);
  ASSERT_TRUE(older.finish());
  EXPECT_EQ(permission_mode(app, "rename"), "always");
  EXPECT_EQ(home_.read("policy_rev.txt"), "9");
}

// The real poll loop against the fake service, with the take-over's real question.
class PolicyFromTheLoopTest : public PolicyTakeOverTest {
 protected:
  PolicyFromTheLoopTest() : service_(0, fake::TcpDelay::NoDelay), url_("LUMVA_TEST_SERVICE_URL", service_.base_url()) {
    service_.set_next_hold(50ms);
  }

  AppHandle paired_app(const std::string& token) {
    service_.set_tokens({token});
    AppHandle app = make_app({}, 0);
    set_device(app, Device{service_.base_url(), "dev-" + token, token});
    return app;
  }

  PollLoopParts parts() {
    PollLoopParts parts;
    parts.clock = &clock_;
    return parts;
  }

  fake::FakeService service_;
  support::EnvOverride url_;
  support::FakeLinkClock clock_;
};

std::size_t thread_count() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

bool take_over_waiting(const AppHandle& app) {
  std::lock_guard lock(app.state->waiting_take_over_lock);
  return app.state->waiting_take_over.has_value();
}

// The question of the old device's policy is still open when that device is
// dropped and another one paired: answering it changes nothing, the old device's
// next take-over asks nothing, and the new device's own first policy is taken over.
TEST_F(PolicyFromTheLoopTest, ATakeOverWhoseDeviceWasReplacedChangesNothing) {
  for (const char* answer : {"Take over", "Don't take over"}) {
    SCOPED_TRACE(answer);
    AppHandle app = paired_app("old");
    support::PollLoopRunner loop(app, parts());
    service_.queue_policy(fake::Policy{{{"power", "always"}}, 5});
    auto dialog = support::wait_for_message_dialog();
    ASSERT_TRUE(dialog);
    service_.queue_policy(fake::Policy{{{"read_file", "always"}}, 6});
    ASSERT_TRUE(support::spin_until([&] { return app.state->policy_rev.load() == 6 && take_over_waiting(app); }));

    service_.set_tokens({"new"});  // the service rejects the old device
    ASSERT_TRUE(support::spin_until([&] { return !current_device(app); }));
    set_device(app, Device{service_.base_url(), "dev-new", "new"});

    ASSERT_TRUE(support::click_dialog_button(dialog->dialog, answer));
    ASSERT_TRUE(support::spin_until([&] { return !take_over_waiting(app); }));
    EXPECT_FALSE(support::spin_until([] { return !support::message_dialogs().empty(); }, 500ms));
    EXPECT_FALSE(home_.read("policy_rev.txt"));
    EXPECT_EQ(app.state->policy_done.load(), 0u);

    service_.queue_policy(fake::Policy{{{"open_app", "off"}}, 2});
    ASSERT_TRUE(support::spin_until([&] { return home_.read("policy_rev.txt") == "2"; }));
    EXPECT_EQ(permission_mode(app, "read_file"), "ask");
    EXPECT_EQ(app.state->policy_done.load(), 2u);
    EXPECT_EQ(permission_mode(app, "power"), "ask");
    EXPECT_EQ(permission_mode(app, "open_app"), "off");
    ASSERT_TRUE(support::wait_for_no_dialog());
  }
}

// Newer revisions while a question is open replace the one waiting take-over
// instead of piling up threads; only the newest is asked about afterwards.
TEST_F(PolicyFromTheLoopTest, NewerRevisionsWhileAQuestionIsOpenDoNotPileUp) {
  AppHandle app = paired_app("tok");
  support::PollLoopRunner loop(app, parts());
  service_.queue_policy(fake::Policy{{{"power", "always"}}, 1});
  auto first = support::wait_for_message_dialog();
  ASSERT_TRUE(first);
  const std::size_t before = thread_count();

  constexpr std::uint64_t LAST = 201;
  for (std::uint64_t rev = 2; rev < LAST; ++rev) service_.queue_policy(fake::Policy{{{"rename", "off"}}, rev});
  service_.queue_policy(fake::Policy{{{"rename", "off"}, {"screenshot", "always"}}, LAST});
  ASSERT_TRUE(support::spin_until([&] { return app.state->policy_rev.load() == LAST; }));
  // The open take-over's thread is counted already; one more may wait.
  EXPECT_LE(thread_count(), before + 2);
  EXPECT_EQ(support::message_dialogs().size(), 1u);

  ASSERT_TRUE(support::click_dialog_button(first->dialog, "Don't take over"));
  const std::string label(action_info("screenshot")->label_en);
  auto newest = support::wait_for_dialog_with(label);
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->text.find(action_info("power")->label_en), std::string::npos) << newest->text;
  ASSERT_TRUE(support::click_dialog_button(newest->dialog, "Take over"));
  ASSERT_TRUE(support::spin_until([&] { return home_.read("policy_rev.txt") == std::to_string(LAST); }));
  EXPECT_EQ(app.state->policy_done.load(), LAST);
  EXPECT_EQ(permission_mode(app, "screenshot"), "always");
  EXPECT_EQ(permission_mode(app, "rename"), "off");
  EXPECT_EQ(permission_mode(app, "power"), "ask");
  ASSERT_TRUE(support::wait_for_no_dialog());
}

}  // namespace
