// Pairing without a display: the token rule, the code message, and silent runs,
// which write their outcome to the log instead of showing it.
#include "app/pairing.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "core/log.hpp"
#include "core/store.hpp"
#include "core/threads.hpp"
#include "fake_service/fake_service.hpp"
#include "linux/host_name.hpp"
#include "support/fake_link_clock.hpp"
#include "support/link_fixture.hpp"
#include "support/watchdog.hpp"

using namespace lumva;
using namespace std::chrono_literals;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(60));

TEST(PairingToken, OnlyAsciiLettersDigitsAndThreeMarksAreSafe) {
  struct Case {
    std::string text;
    bool safe;
  } cases[] = {
      {"", true},
      {"AB12cd", true},
      {"a-b_c.d", true},
      {"AB CD", false},
      {"AB/CD", false},
      {"a?b=c", false},
      {"a&b", false},
      {"%41", false},
      {"äb", false},
      {"a\nb", false},
      {std::string("a\0b", 3), false},
      {"a\"b", false},
      {"a+b", false},
      {"~", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_safe_token(c.text), c.safe) << c.text;
}

TEST(PairingCodeMessage, WholeMinutesInTheChosenLanguage) {
  {
    support::EnvOverride language("LANGUAGE", "en_GB");
    EXPECT_EQ(pairing_code_message("AB12CD", 600),
              "Your code: AB12CD\n\nWrite or say to Lumva in the chat:\n“Connect my PC, code AB12CD”\n\n"
              "The code is valid for 10 minutes.");
    EXPECT_NE(pairing_code_message("X", 59).find("valid for 0 minutes"), std::string::npos);
    EXPECT_NE(pairing_code_message("X", 119).find("valid for 1 minutes"), std::string::npos);
    EXPECT_NE(pairing_code_message("X", 18446744073709551615u).find("valid for 307445734561825860 minutes"),
              std::string::npos);
  }
  support::EnvOverride language("LANGUAGE", "de_AT");
  EXPECT_EQ(pairing_code_message("A B/1", 600),
            "Dein Code: A B/1\n\nSchreib oder sag Lumva im Chat:\n„Verbinde meinen PC, Code A B/1“\n\n"
            "Der Code gilt 10 Minuten.");
}

// The log is one file for the whole process; each test reads what was added.
class SilentPairingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static support::TempConfigHome log_home;
    log_file_ = log_home.root() / "lumva.log";
    set_log_path(log_file_);
  }

  SilentPairingTest() : url_("LUMVA_TEST_SERVICE_URL", service_.base_url()), language_("LANGUAGE", "en") {
    std::ofstream(log_file_, std::ios::trunc).flush();
  }

  // The log's texts without their time stamps.
  std::vector<std::string> log_texts() const {
    std::ifstream in(log_file_);
    std::vector<std::string> texts;
    for (std::string line; std::getline(in, line);) texts.push_back(line.substr(line.find(' ') + 1));
    return texts;
  }

  void pair_silently(const AppHandle& app) { start_pairing(app, PairingFeedback::LogOnly, clock_); }

  static inline std::filesystem::path log_file_;
  fake::FakeService service_;
  support::EnvOverride url_;
  support::EnvOverride language_;
  support::TempConfigHome home_;
  support::FakeLinkClock clock_;
};

TEST_F(SilentPairingTest, StartFailuresAreLoggedNotShown) {
  struct Case {
    const char* name;
    std::optional<fake::Misbehaviour> how;  // none: nothing listens
    std::string line;
  } cases[] = {
      {"404", fake::Misbehaviour::with_status(404, "{}"),
       "pairing: The PC connection is not enabled for your Lumva yet."},
      {"500", fake::Misbehaviour::with_status(500, "{}"),
       "pairing: Lumva cannot be reached right now. Please check the internet connection."},
      {"302", fake::Misbehaviour::with_status(302, ""),
       "pairing: Lumva cannot be reached right now. Please check the internet connection."},
      {"no service", std::nullopt, "pairing: Lumva cannot be reached right now. Please check the internet connection."},
      {"garbage", fake::Misbehaviour::garbage(),
       "pairing: Connecting is not possible right now. Please try again later."},
      {"204 empty", fake::Misbehaviour::with_status(204, ""),
       "pairing: Connecting is not possible right now. Please try again later."},
      {"cut short", fake::Misbehaviour::cut(),
       "pairing: Connecting is not possible right now. Please try again later."},
      {"missing poll token", fake::Misbehaviour::with_status(200, R"({"code":"A","expires_in":60})"),
       "pairing: Connecting is not possible right now. Please try again later."},
      {"1 GiB answer", fake::Misbehaviour::streamed(1ull << 30),
       "pairing: Connecting is not possible right now. Please try again later."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(log_file_, std::ios::trunc).flush();
    service_.clear_log();
    std::optional<support::EnvOverride> closed;
    if (c.how)
      service_.misbehave("/api/desktop/pair/start", fake::Misbehaviour(*c.how).for_requests(1));
    else
      closed.emplace("LUMVA_TEST_SERVICE_URL", "http://127.0.0.1:1");
    AppHandle app = support::make_app();
    pair_silently(app);
    EXPECT_EQ(log_texts(), std::vector<std::string>{c.line});
    EXPECT_TRUE(service_.requests_to("/api/desktop/pair/poll").empty());
    EXPECT_FALSE(app.state->pairing_busy.load());
    EXPECT_FALSE(current_device(app));
  }
}

TEST_F(SilentPairingTest, StartCallNamesThePcAndCarriesAStoredToken) {
  AppHandle app = support::make_app(Device{"x", "old-id", "old-token"});
  pair_silently(app);
  auto starts = service_.requests_to("/api/desktop/pair/start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].method, "POST");
  EXPECT_EQ(starts[0].body, nlohmann::json({{"name", desktop::host_name()}}).dump());
  EXPECT_EQ(starts[0].header("Content-Type"), "application/json");
  EXPECT_EQ(starts[0].bearer(), "old-token");

  service_.clear_log();
  pair_silently(support::make_app());
  starts = service_.requests_to("/api/desktop/pair/start");
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_FALSE(starts[0].header("Authorization"));
}

TEST_F(SilentPairingTest, WithoutAMainWindowASilentRunEndsBeforePolling) {
  fake::PairingScript script;
  script.polls = {{"paired", "dev", "tok"}};
  service_.set_pairing(script);
  AppHandle app = support::make_app();
  pair_silently(app);
  EXPECT_EQ(log_texts(), std::vector<std::string>{"pairing: connect page could not be opened"});
  EXPECT_TRUE(service_.requests_to("/api/desktop/pair/poll").empty());
  EXPECT_FALSE(current_device(app));
  EXPECT_TRUE(clock_.sleeps().empty());
}

TEST_F(SilentPairingTest, ARunningPairingIsNotDisturbed) {
  AppHandle app = support::make_app();
  app.state->pairing_busy.store(true);
  pair_silently(app);
  EXPECT_TRUE(service_.requests().empty());
  EXPECT_TRUE(log_texts().empty());
  EXPECT_TRUE(app.state->pairing_busy.load());
}

// A run that breaks down (here the clock fails once the code is out) ends in the
// thread starter: one log line, and pairing is free again.
TEST_F(SilentPairingTest, ARunThatBreaksDownIsLoggedAndFreesPairing) {
  struct BrokenClock final : LinkClock {
    std::chrono::steady_clock::time_point now() override { throw std::runtime_error("clock"); }
  } clock;
  AppHandle app = support::make_app();
  std::atomic<bool> done{false};
  spawn_detached(
      "pairing", [&] { start_pairing(app, PairingFeedback::Dialogs, clock); }, [&] { done = true; });
  for (auto until = std::chrono::steady_clock::now() + 10s; !done && std::chrono::steady_clock::now() < until;)
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(done.load());
  EXPECT_EQ(log_texts(), std::vector<std::string>{"thread pairing failed: std::runtime_error"});
  EXPECT_FALSE(app.state->pairing_busy.load());
  EXPECT_FALSE(current_device(app));
}

}  // namespace
