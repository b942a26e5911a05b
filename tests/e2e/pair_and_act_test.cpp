// The whole test host against the fake service: it pairs through the connect page,
// runs an allowed action without a question, and one that the user allows in the
// consent dialog, clicked through the X server.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "fake_service/fake_service.hpp"
#include "support/child_process.hpp"
#include "support/fakes/window_manager.hpp"
#include "support/test_host.hpp"
#include "support/watchdog.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(240));

constexpr const char* XDOTOOL = "/usr/bin/xdotool";

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Waits for the window titled exactly `title`, raises it and clicks its first button:
// the buttons fill the bottom row in equal parts, so a sixth of the width lies inside
// the first one whether there are two or three.
bool click_first_button(const std::string& title) {
  auto geometry = support::run_output({XDOTOOL, "search", "--sync", "--name", "^" + title + "$", "windowactivate",
                                       "--sync", "getwindowgeometry", "--shell"},
                                      20s);
  if (!geometry) return false;
  std::map<std::string, std::string> values;
  std::istringstream lines(*geometry);
  for (std::string line; std::getline(lines, line);) {
    if (auto eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  if (!values.contains("WINDOW") || !values.contains("WIDTH") || !values.contains("HEIGHT")) return false;
  int x = std::stoi(values["WIDTH"]) / 6;
  int y = std::stoi(values["HEIGHT"]) - 14;
  return support::run_output(
             {XDOTOOL, "mousemove", "--window", values["WINDOW"], std::to_string(x), std::to_string(y), "click", "1"},
             10s)
      .has_value();
}

TEST(PairAndAct, PairsThenRunsAnAllowedAndAnAskedAction) {
  auto wm = support::WindowManager::start();
  ASSERT_TRUE(wm) << wm.error();

  fake::FakeService service;
  fake::PairingScript script;
  script.code = "E2E123";
  script.poll_token = "e2e-poll";
  script.on_connect = fake::PollAnswer{"paired", "e2e-device", "e2e-token"};
  service.set_pairing(script);

  support::TempFolder root;
  fs::path home = root.path() / "home";
  fs::path config = root.path() / "config";
  write_file(home / "hello-e2e.txt", "hello");
  write_file(home / "Documents" / "hello-e2e.txt", "hello");
  write_file(config / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n");
  write_file(config / "app.lumva.desktop" / "permissions.json", "{\n  \"list_folder\": \"always\"\n}");

  support::TestHostProcess host({{"--pair"}, home, config, service.base_url(), {"LANGUAGE=en", "LC_ALL=C.UTF-8"}});

  // Pairing: the connect page arrives with the poll token, the next poll says paired,
  // and the poll loop starts with the new device.
  ASSERT_TRUE(service.wait_for_requests("/pc/connect", 1, fake::in(60s)));
  auto connect = service.requests_to("/pc/connect").at(0);
  EXPECT_EQ(connect.target, "/pc/connect?code=E2E123");
  EXPECT_EQ(connect.header("X-Lumva-Pair"), "e2e-poll");
  ASSERT_TRUE(service.wait_for_requests("/api/desktop/next", 1, fake::in(30s)));
  auto first_next = service.requests_to("/api/desktop/next").at(0);
  EXPECT_EQ(first_next.bearer(), "e2e-token");
  auto body = nlohmann::json::parse(first_next.body);
  EXPECT_EQ(body["modes"], (nlohmann::json{{"list_folder", "always"}}));
  EXPECT_EQ(body["version"], "1.0.3");
  std::ifstream device_file(config / "app.lumva.desktop" / "device.json");
  auto device = nlohmann::json::parse(device_file);
  EXPECT_EQ(device["device_id"], "e2e-device");
  EXPECT_EQ(device["server"], service.base_url());
  // The success message stays open: it blocks only the pairing thread.

  service.queue_action(fake::Action{"list-1", "list_folder", R"({"place":"home","path":""})"});
  auto listed = service.wait_for_result("list-1", fake::in(30s));
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->status, "done") << listed->detail;
  EXPECT_TRUE(listed->unasked);
  EXPECT_EQ(listed->token, "e2e-token");
  EXPECT_NE(listed->data.find("hello-e2e.txt"), std::string::npos) << listed->data;

  // "ask": the consent dialog comes up; "Allow" is its first button. A click that
  // lands while the dialog is still being laid out is tried again.
  service.queue_action(fake::Action{"find-1", "find_files", R"({"query":"hello-e2e"})"});
  std::optional<fake::ResultCall> found;
  for (int attempt = 0; attempt < 5 && !found; ++attempt) {
    ASSERT_TRUE(click_first_button("Lumva – Confirmation"));
    found = service.wait_for_result("find-1", fake::in(3s));
  }
  ASSERT_TRUE(found);
  EXPECT_EQ(found->status, "done") << found->detail;
  EXPECT_FALSE(found->unasked);
  EXPECT_NE(found->data.find("hello-e2e.txt"), std::string::npos) << found->data;
  EXPECT_TRUE(service.wait_for_progress("find-1", fake::in(5s)));
  // "Allow", not "Always allow": the mode stays "ask".
  std::ifstream permissions(config / "app.lumva.desktop" / "permissions.json");
  EXPECT_EQ(nlohmann::json::parse(permissions), (nlohmann::json{{"list_folder", "always"}}));
  EXPECT_TRUE(host.running());
}

}  // namespace
