// The whole test host against a service that answers the next-action call with a
// 1 GiB body: the program reads no more than its reply limit, drops the connection,
// stays small and answers the next action.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "fake_service/fake_service.hpp"
#include "main/http_client.hpp"
#include "support/test_host.hpp"
#include "support/watchdog.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(240));

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t HUGE_BODY = 1024 * MiB;
// The reply limit and a few MiB for the rest.
constexpr std::uint64_t ALLOWED_GROWTH = lumva::REPLY_BODY_LIMIT + 4 * MiB;

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A field of /proc/<pid>/status in bytes ("VmRSS", "VmHWM"); 0 when gone.
std::uint64_t status_bytes(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with(field + ":")) continue;
    std::istringstream value(line.substr(field.size() + 1));
    std::uint64_t kib = 0;
    value >> kib;
    return kib * 1024;
  }
  return 0;
}

// Starts the peak count afresh at the current resident size.
bool reset_peak(pid_t pid) {
  std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
  out << "5";
  out.flush();
  return out.good();
}

TEST(HugeReply, OneGibibyteNextReplyIsDroppedAndTheNextActionIsAnswered) {
  fake::FakeService service;
  service.set_tokens({"huge-token"});
  service.set_next_hold(200ms);

  support::TempFolder root;
  fs::path home = root.path() / "home";
  fs::path config = root.path() / "config";
  write_file(home / "hello-huge.txt", "hello");
  fs::path app_folder = config / "app.lumva.desktop";
  write_file(app_folder / "permissions.json", R"({"list_folder": "always"})");
  write_file(app_folder / "device.json",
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

  ASSERT_TRUE(reset_peak(host.pid()));
  const std::uint64_t idle = status_bytes(host.pid(), "VmRSS");
  ASSERT_GT(idle, 0u);

  service.misbehave("/api/desktop/next", fake::Misbehaviour::streamed(HUGE_BODY));
  // Watched while it streams, so a program that reads it all is stopped long before
  // it can take the machine's memory.
  while (!service.wait_for_streams(1, fake::in(20ms))) {
    std::uint64_t now = status_bytes(host.pid(), "VmRSS");
    if (now > idle + 16 * ALLOWED_GROWTH) {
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

  const std::uint64_t peak = status_bytes(host.pid(), "VmHWM");
  EXPECT_LT(peak, idle + ALLOWED_GROWTH) << "idle " << idle / MiB << " MiB, peak " << peak / MiB << " MiB";

  fake::Action after = list;
  after.id = "after-1";
  service.queue_action(after);
  auto result = service.wait_for_result("after-1", fake::in(60s));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, "done") << result->detail;
  EXPECT_NE(result->data.find("hello-huge.txt"), std::string::npos);
  EXPECT_TRUE(host.running());
}

}  // namespace
