// The whole test host against a service that answers the next-action call with a
// 1 GiB body, to the next-action call and to a result report: the program reads no
// more than its reply limit, drops the connection, stays small and answers the next
// action.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <thread>

#include "fake_service/fake_service.hpp"
#include "service/http_client.hpp"
#include "support/process_memory.hpp"
#include "support/test_host.hpp"
#include "support/watchdog.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(240));

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t HUGE_BODY = 1024 * MiB;
// Room for the program's own work beside the reply (GTK and WebKit live in it too).
constexpr std::uint64_t SLACK = 8 * MiB;

// Until the resident size has held still for a second, so the start page and the
// warm-up actions are not counted as growth; false at the deadline.
bool wait_for_steady_memory(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  std::uint64_t last = support::resident_bytes(pid);
  int steady = 0;
  while (steady < 10) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(100ms);
    std::uint64_t now = support::resident_bytes(pid);
    steady = (now > last ? now - last : last - now) < 256 * 1024 ? steady + 1 : 0;
    last = now;
  }
  return true;
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

TEST(HugeReply, OneGibibyteReplyIsDroppedAndTheNextActionIsAnswered) {
  fake::FakeService service;
  service.set_tokens({"huge-token"});
  service.set_next_hold(200ms);

  support::TempFolder root;
  fs::path home = root.path() / "home";
  fs::path config = root.path() / "config";
  write_file(home / "hello-huge.txt", "hello");
  fs::path app_folder = config / "app.lumva.desktop";
  write_file(app_folder / "permissions.json", R"({"list_folder": "always"})");
  write_file(
      app_folder / "device.json",
      nlohmann::json{{"server", service.base_url()}, {"device_id", "huge-device"}, {"device_token", "huge-token"}}
          .dump());

  support::TestHostProcess host({{"--autostart"}, home, config, service.base_url(), {"LANGUAGE=en", "LC_ALL=C.UTF-8"}});
  const fake::Action list{"warm-1", "list_folder", R"({"place":"home","path":""})"};
  for (const char* id : {"warm-1", "warm-2"}) {
    fake::Action warm = list;
    warm.id = id;
    service.queue_action(warm);
    auto result = service.wait_for_result(id, fake::in(60s));
    ASSERT_TRUE(result) << id;
    ASSERT_EQ(result->status, "done") << result->detail;
  }

  // The next-action reply is read as JSON and bounded; the result reply is dropped
  // unread. Each time the next action is answered after it.
  struct Case {
    const char* path;
    std::optional<fake::Action> trigger;  // the action whose report meets the huge reply
    std::uint64_t allowed_growth;
  } cases[] = {
      {"/api/desktop/next", std::nullopt, lumva::REPLY_BODY_LIMIT + SLACK},
      {"/api/desktop/result", fake::Action{"report-1", "list_folder", R"({"place":"home","path":""})"}, SLACK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    service.clear_log();
    ASSERT_TRUE(wait_for_steady_memory(host.pid()));
    ASSERT_TRUE(support::reset_peak_resident(host.pid()));
    const std::uint64_t idle = support::resident_bytes(host.pid());
    ASSERT_GT(idle, 0u);

    service.misbehave(c.path, fake::Misbehaviour::streamed(HUGE_BODY));
    if (c.trigger) service.queue_action(*c.trigger);
    // Watched while it streams, so a program that reads it all is stopped long before
    // it can take the machine's memory.
    while (!service.wait_for_streams(1, fake::in(20ms))) {
      std::uint64_t now = support::resident_bytes(host.pid());
      if (now > idle + 256 * MiB) {
        ::kill(-host.pid(), SIGKILL);
        FAIL() << "resident size grew by " << (now - idle) / MiB << " MiB";
      }
      ASSERT_TRUE(host.running());
    }
    auto streams = service.streams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_FALSE(streams[0].whole);
    // The limit, plus what the sockets' buffers took before the connection went.
    EXPECT_LT(streams[0].sent, lumva::REPLY_BODY_LIMIT + 32 * MiB);

    const std::uint64_t peak = support::peak_resident_bytes(host.pid());
    EXPECT_LT(peak, idle + c.allowed_growth) << "idle " << idle / MiB << " MiB, peak " << peak / MiB << " MiB";

    fake::Action after = list;
    after.id = std::string("after ") + c.path;
    service.queue_action(after);
    auto result = service.wait_for_result(after.id, fake::in(60s));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, "done") << result->detail;
    EXPECT_NE(result->data.find("hello-huge.txt"), std::string::npos);
    EXPECT_TRUE(host.running());
  }
}

}  // namespace
