#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/application.hpp"
#include "shell/dialogs.hpp"
#include "support/watchdog.hpp"

namespace {

using namespace std::chrono_literals;

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(120));

struct Counter {
  int value = 0;
};

// One run of the event loop per process, so the whole life of the application is one
// test: setup, posted work, a worker's calls, exit from a worker, and what comes after.
TEST(Application, SetupRunsFirstThenTheLoopUntilAWorkerAsksToExit) {
  std::vector<std::string> order;
  std::optional<int> worker_answer;
  std::shared_ptr<Counter> managed_seen;
  bool double_seen = true;
  std::atomic<bool> worker_done{false};
  std::thread worker;

  shell::AppConfig config;
  config.application_id = "org.example.ShellAppTest";
  config.program_name = "shell-app-test";
  config.local_scheme = "apptest";
  config.args = {"/usr/bin/shell-app-test", "--autostart"};
  config.setup = [&](shell::Application& app) -> glib::Result<> {
    order.push_back(shell::is_gui_thread() ? "setup on gui" : "setup elsewhere");
    app.manage(std::make_shared<Counter>(Counter{41}));
    shell::post_to_gui([&] { order.push_back("posted work"); });
    worker = std::thread([&, handle = app.handle()] {
      // Answered only once the loop runs, after setup returned.
      worker_answer = shell::call_on_gui([&] {
        order.push_back("worker call");
        return 42;
      });
      managed_seen = handle->state<Counter>();
      double_seen = handle->state<double>() != nullptr;
      EXPECT_TRUE(handle->exit(7));
      // Before or after the loop ended: either way the first request wins.
      (void)handle->exit(9);
      worker_done = true;
    });
    order.push_back("setup end");
    return {};
  };

  auto created = shell::Application::create(std::move(config));
  ASSERT_TRUE(created) << created.error().cause;
  auto app = *created;
  EXPECT_EQ(app->args(), (std::vector<std::string>{"/usr/bin/shell-app-test", "--autostart"}));
  auto ran = app->run();
  worker.join();
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(*ran, 7);
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0], "setup on gui");
  EXPECT_EQ(order[1], "setup end");
  EXPECT_EQ(std::vector<std::string>(order.begin() + 2, order.end()),
            (std::vector<std::string>{"posted work", "worker call"}));
  EXPECT_EQ(worker_answer, 42);
  ASSERT_NE(managed_seen, nullptr);
  EXPECT_EQ(managed_seen->value, 41);
  EXPECT_FALSE(double_seen);

  // After the loop: nobody waits on a GUI that is gone.
  EXPECT_FALSE(app->run()) << "the loop runs once";
  std::optional<int> late = 0;
  bool confirmed = true;
  bool shown = true;
  auto start = std::chrono::steady_clock::now();
  std::thread after([&] {
    late = shell::call_on_gui([] { return 1; });
    confirmed = shell::ask_confirm({"Probe", "too late"}, "Yes", "No");
    shown = shell::show_message({"Probe", "too late"});
  });
  after.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(late, std::nullopt);
  EXPECT_FALSE(confirmed);
  EXPECT_FALSE(shown);
  EXPECT_FALSE(shell::post_to_gui([] {}));
  EXPECT_FALSE(app->exit(0)) << "no loop is left to end";
  EXPECT_FALSE(app->with_window("main", [](shell::Window&) {}));
}

}  // namespace
