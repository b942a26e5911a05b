// Pairing with real dialogs, a real main window and its WebKit view, against the fake
// service. The test thread is the GUI thread; each run has a worker of its own.
#include "app/pairing.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/main_window.hpp"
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

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(300));

const std::string SUCCESS_TEXT =
    "Your PC is now connected with Lumva.\n\nSay in the chat for example: “Open Word on my PC” or “Upload the file "
    "from my desktop to my cloud”.";
const std::string EXPIRY_TEXT = "The code has expired. Choose “Connect PC with Lumva” to get a new one.";
const std::string ALREADY_TEXT = "This PC is already connected with Lumva. Connect again?";

std::shared_ptr<shell::Application> gui() {
  static std::shared_ptr<shell::Application> instance = [] {
    shell::AppConfig config;
    config.application_id = "org.example.PairingTest";
    config.program_name = "pairing-test";
    config.local_scheme = "pairingtest";
    auto created = shell::Application::create(std::move(config));
    if (!created) ADD_FAILURE() << created.error().cause;
    return created ? *created : nullptr;
  }();
  return instance;
}

// One pairing run on its own worker thread, as the tray or the page starts it.
class PairingThread {
 public:
  PairingThread(const AppHandle& app, bool silent, LinkClock& clock)
      : thread_([this, app, silent, &clock] {
          start_pairing(app, silent ? PairingFeedback::LogOnly : PairingFeedback::Dialogs, clock);
          done_.store(true);
        }) {}
  // A failed test may leave the run waiting on a dialog: close whatever shows up.
  ~PairingThread() {
    support::spin_until([&] {
      for (const auto& info : support::message_dialogs()) support::close_dialog_window(info.dialog);
      return done_.load();
    });
    thread_.join();
  }
  bool finish() {
    return support::spin_until([&] { return done_.load(); });
  }
  bool done() const { return done_.load(); }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// One fake for the whole program: the web view keeps its connection to it open, and
// a fake that stops waits for that connection to time out.
fake::FakeService& shared_service() {
  static fake::FakeService service;
  return service;
}

class PairingGuiTest : public ::testing::Test {
 protected:
  PairingGuiTest()
      : service_(shared_service()),
        url_("LUMVA_TEST_SERVICE_URL", service_.base_url()),
        language_("LANGUAGE", "en"),
        app_(support::make_app()) {
    service_.set_pairing({});
    service_.set_tokens({});
    service_.behave("/api/desktop/pair/start");
    service_.clear_log();
    app_.shell = gui();
    gui()->manage(app_.state);
  }
  ~PairingGuiTest() override {
    support::wait_for_no_dialog(2s);
    for (const auto& info : support::message_dialogs()) support::close_dialog_window(info.dialog);
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_->gtk_window()));
    support::spin_pending();
  }

  std::string launch_url() const { return service_.base_url() + "/launch"; }

  // The main window as setup builds it, showing the service's start page.
  void open_main_window() {
    shell::WindowOptions options = main_window_options();
    options.content = shell::ExternalUrl{launch_url()};
    auto window = gui()->create_window(std::move(options));
    ASSERT_TRUE(window) << window.error();
    window_ = *window;
    ASSERT_TRUE(support::wait_for_load(window_->web_view(), launch_url()));
  }

  void set_script(fake::PairingScript script) { service_.set_pairing(script); }

  std::vector<fake::Request> polls() const { return service_.requests_to("/api/desktop/pair/poll"); }
  // The calls of the program itself; the pages in the window make their own requests.
  std::vector<fake::Request> api_calls() const {
    std::vector<fake::Request> calls;
    for (auto& request : service_.requests())
      if (request.path.starts_with("/api/")) calls.push_back(std::move(request));
    return calls;
  }

  fake::FakeService& service_;
  support::EnvOverride url_;
  support::EnvOverride language_;
  support::TempConfigHome home_;
  support::FakeLinkClock clock_;
  AppHandle app_;
  shell::Window* window_ = nullptr;
};

TEST_F(PairingGuiTest, ConnectPageCarriesThePollTokenAndThePcIsPaired) {
  for (bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "silent" : "with dialogs");
    fake::PairingScript script;
    script.on_connect = fake::PollAnswer{"paired", "dev-9", "tok-9"};
    set_script(script);
    service_.clear_log();
    set_device(app_, std::nullopt);
    if (!window_) open_main_window();
    window_->hide();

    PairingThread run(app_, silent, clock_);
    if (!silent) {
      auto success = support::wait_for_dialog_with("now connected");
      ASSERT_TRUE(success);
      EXPECT_EQ(success->text, SUCCESS_TEXT);
      EXPECT_EQ(success->title, "Lumva");
      // The device is stored before the message.
      EXPECT_TRUE(current_device(app_));
      support::press_ok(success->dialog);
    }
    ASSERT_TRUE(run.finish());
    // Had the code message been shown, it would still be open.
    EXPECT_TRUE(support::dialog_texts().empty());

    auto connects = service_.requests_to("/pc/connect");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_EQ(connects[0].method, "GET");
    EXPECT_EQ(connects[0].target, "/pc/connect?code=AB12CD");
    EXPECT_EQ(connects[0].header("X-Lumva-Pair"), "poll-token-1");
    ASSERT_FALSE(polls().empty());
    for (const auto& poll : polls()) {
      EXPECT_EQ(poll.body, R"({"poll_token":"poll-token-1"})");
      EXPECT_FALSE(poll.header("Authorization"));
    }
    for (auto wait : clock_.sleeps()) EXPECT_EQ(wait, 2s);

    EXPECT_EQ(current_device(app_), (Device{service_.base_url(), "dev-9", "tok-9"}));
    EXPECT_TRUE(home_.read("device.json"));
    EXPECT_TRUE(service_.unpairs().empty());
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window_->gtk_window())));
    // Back from the connect page to the start page.
    EXPECT_TRUE(support::wait_for_load(window_->web_view(), launch_url()));
    EXPECT_FALSE(app_.state->pairing_busy.load());
  }
}

// Whenever the connect page cannot be handed over, the code is shown and polled for
// until the deadline.
TEST_F(PairingGuiTest, CodeMessageWhenTheConnectPageCannotBeOpened) {
  struct Case {
    const char* name;
    std::string code, poll_token;
    bool main_window;
  } cases[] = {
      {"code with a blank and a slash", "AB CD/1", "poll-token-1", true},
      {"empty poll token", "AB12CD", "", true},
      {"unsafe poll token", "AB12CD", "poll token", true},
      {"no main window", "AB12CD", "poll-token-1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.main_window && !window_) open_main_window();
    if (!c.main_window && window_) {
      gtk_widget_destroy(GTK_WIDGET(window_->gtk_window()));
      window_ = nullptr;
      support::spin_pending();
    }
    fake::PairingScript script;
    script.code = c.code;
    script.poll_token = c.poll_token;
    script.expires_in = 10;
    set_script(script);
    service_.clear_log();
    support::FakeLinkClock clock;

    PairingThread run(app_, false, clock);
    auto code = support::wait_for_dialog_with("Your code");
    ASSERT_TRUE(code);
    EXPECT_EQ(code->text, pairing_code_message(c.code, 10));
    auto expiry = support::wait_for_dialog_with("expired");
    ASSERT_TRUE(expiry);
    EXPECT_EQ(expiry->text, EXPIRY_TEXT);
    support::press_ok(expiry->dialog);
    ASSERT_TRUE(run.finish());
    // The code message stays open after the run until the user closes it.
    ASSERT_TRUE(support::wait_for_dialog_with("Your code", 1s));
    support::press_ok(code->dialog);
    ASSERT_TRUE(support::wait_for_no_dialog());

    EXPECT_TRUE(service_.requests_to("/pc/connect").empty());
    // 10 s at one poll every 2 s.
    ASSERT_EQ(polls().size(), 5u);
    EXPECT_EQ(polls()[0].body, nlohmann::json({{"poll_token", c.poll_token}}).dump());
    EXPECT_FALSE(current_device(app_));
    // Never navigated away from the start page.
    if (window_) {
      EXPECT_EQ(window_->url(), launch_url());
    }
  }
}

TEST_F(PairingGuiTest, ExpiryLeavesTheConnectPageForTheStartPage) {
  struct Case {
    const char* name;
    std::uint64_t expires_in;
    std::optional<fake::PollAnswer> on_connect;
    std::optional<std::size_t> polls;  // none: as many as it takes the page to arrive
  } cases[] = {
      {"no time at all", 0, std::nullopt, 0},
      {"the service says expired", 600, fake::PollAnswer{"expired", std::nullopt, std::nullopt}, std::nullopt},
      {"the deadline passes while polling", 4, std::nullopt, 2},
      // A token no request could carry makes the answer unreadable: the PC is never
      // called connected.
      {"paired with a CR in the token", 4, fake::PollAnswer{"paired", "dev-bad", "tok\rX"}, 2},
      {"paired with an LF in the token", 4, fake::PollAnswer{"paired", "dev-bad", "tok\nX"}, 2},
      {"paired with a NUL in the token", 4, fake::PollAnswer{"paired", "dev-bad", std::string("tok\0X", 5)}, 2},
  };
  open_main_window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fake::PairingScript script;
    script.expires_in = c.expires_in;
    script.on_connect = c.on_connect;
    set_script(script);
    service_.clear_log();
    support::FakeLinkClock clock;
    PairingThread run(app_, false, clock);
    auto expiry = support::wait_for_dialog_with("expired");
    ASSERT_TRUE(expiry);
    EXPECT_EQ(expiry->text, EXPIRY_TEXT);
    // The start page was asked for before the message.
    EXPECT_TRUE(support::wait_for_load(window_->web_view(), launch_url()));
    support::press_ok(expiry->dialog);
    ASSERT_TRUE(run.finish());
    EXPECT_TRUE(support::dialog_texts().empty());
    if (c.polls) {
      EXPECT_EQ(polls().size(), *c.polls);
    } else {
      EXPECT_FALSE(polls().empty());
    }
    EXPECT_FALSE(current_device(app_));
  }
}

TEST_F(PairingGuiTest, PairedWithoutATokenEndsWithoutAWord) {
  open_main_window();
  fake::PairingScript script;
  script.on_connect = fake::PollAnswer{"paired", "dev-9", std::nullopt};
  set_script(script);
  PairingThread run(app_, false, clock_);
  ASSERT_TRUE(run.finish());
  EXPECT_TRUE(support::dialog_texts().empty());
  EXPECT_FALSE(current_device(app_));
  EXPECT_FALSE(home_.read("device.json"));
  // The connect page stays.
  EXPECT_EQ(window_->url(), service_.base_url() + "/pc/connect?code=AB12CD");
}

TEST_F(PairingGuiTest, AlreadyPairedAsksFirst) {
  open_main_window();
  for (bool again : {false, true}) {
    SCOPED_TRACE(again ? "connect again" : "cancel");
    set_device(app_, Device{service_.base_url(), "old-id", "old-token"});
    service_.set_tokens({"old-token"});
    fake::PairingScript script;
    script.on_connect = fake::PollAnswer{"paired", "new-id", "new-token"};
    set_script(script);
    service_.clear_log();

    PairingThread run(app_, false, clock_);
    auto question = support::wait_for_dialog_with(ALREADY_TEXT);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->buttons, (std::vector<std::string>{"Connect again", "Cancel"}));
    // Nothing goes out while the question is open.
    EXPECT_TRUE(api_calls().empty());
    ASSERT_TRUE(support::click_dialog_button(question->dialog, again ? "Connect again" : "Cancel"));
    if (!again) {
      ASSERT_TRUE(run.finish());
      EXPECT_TRUE(api_calls().empty());
      EXPECT_EQ(current_device(app_)->device_token, "old-token");
      continue;
    }
    auto success = support::wait_for_dialog_with("now connected");
    ASSERT_TRUE(success);
    support::press_ok(success->dialog);
    ASSERT_TRUE(run.finish());
    auto starts = service_.requests_to("/api/desktop/pair/start");
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].bearer(), "old-token");
    auto unpairs = service_.unpairs();
    ASSERT_EQ(unpairs.size(), 1u);
    EXPECT_EQ(unpairs[0].token, "old-token");
    auto unpair_requests = service_.requests_to("/api/desktop/unpair");
    ASSERT_EQ(unpair_requests.size(), 1u);
    EXPECT_EQ(unpair_requests[0].method, "POST");
    EXPECT_TRUE(unpair_requests[0].body.empty());
    // The unpair call comes after the last poll, just before the new device is stored.
    EXPECT_GE(unpairs[0].received, polls().back().received);
    EXPECT_EQ(current_device(app_), (Device{service_.base_url(), "new-id", "new-token"}));
  }
}

TEST_F(PairingGuiTest, StartFailuresShowOneMessage) {
  open_main_window();
  struct Case {
    fake::Misbehaviour how;
    std::string text;
  } cases[] = {
      {fake::Misbehaviour::with_status(404, "{}"), "The PC connection is not enabled for your Lumva yet."},
      {fake::Misbehaviour::with_status(500, "{}"),
       "Lumva cannot be reached right now. Please check the internet connection."},
      {fake::Misbehaviour::garbage(), "Connecting is not possible right now. Please try again later."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    service_.clear_log();
    service_.misbehave("/api/desktop/pair/start", fake::Misbehaviour(c.how).for_requests(1));
    PairingThread run(app_, false, clock_);
    auto message = support::wait_for_dialog_with(c.text);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->text, c.text);
    EXPECT_EQ(support::message_dialogs().size(), 1u);
    support::press_ok(message->dialog);
    ASSERT_TRUE(run.finish());
    EXPECT_EQ(api_calls().size(), 1u);
    // The main window is shown only once the service gave a code.
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(window_->gtk_window())));
  }
}

TEST_F(PairingGuiTest, ASecondStartDuringARunOnlySaysItIsBusy) {
  set_device(app_, Device{service_.base_url(), "old-id", "old-token"});
  PairingThread first(app_, false, clock_);
  auto question = support::wait_for_dialog_with(ALREADY_TEXT);
  ASSERT_TRUE(question);

  PairingThread from_tray(app_, false, clock_);
  PairingThread offer(app_, true, clock_);
  ASSERT_TRUE(from_tray.finish());
  ASSERT_TRUE(offer.finish());
  auto busy = support::wait_for_dialog_with("The connection is already being set up.");
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->text, "The connection is already being set up.");
  EXPECT_EQ(support::message_dialogs().size(), 2u);
  EXPECT_TRUE(app_.state->pairing_busy.load());
  support::press_ok(busy->dialog);

  ASSERT_TRUE(support::click_dialog_button(question->dialog, "Cancel"));
  ASSERT_TRUE(first.finish());
  EXPECT_FALSE(app_.state->pairing_busy.load());
  EXPECT_TRUE(api_calls().empty());
}

}  // namespace
