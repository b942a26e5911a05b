#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "shell/gui_thread.hpp"
#include "support/gui_harness.hpp"

namespace {

using namespace std::chrono_literals;

// The test thread plays the GUI thread: it iterates the default main context itself.
class GuiThread : public testing::Test {
 protected:
  static void SetUpTestSuite() { shell::set_gui_thread(); }
};

TEST_F(GuiThread, PostedWorkRunsOnTheGuiThreadInOrder) {
  constexpr int COUNT = 50;
  std::vector<std::pair<int, bool>> ran;
  std::thread worker([&] {
    for (int i = 0; i < COUNT; ++i) {
      EXPECT_TRUE(shell::post_to_gui([&ran, i] { ran.emplace_back(i, shell::is_gui_thread()); }));
    }
  });
  worker.join();
  ASSERT_TRUE(support::spin_until([&] { return ran.size() == COUNT; }));
  for (int i = 0; i < COUNT; ++i) {
    EXPECT_EQ(ran[i].first, i);
    EXPECT_TRUE(ran[i].second) << i;
  }
}

TEST_F(GuiThread, WorkPostedFromTheGuiThreadRunsAfterTheCaller) {
  bool ran = false;
  ASSERT_TRUE(shell::post_to_gui([&] { ran = true; }));
  EXPECT_FALSE(ran);
  EXPECT_TRUE(support::spin_until([&] { return ran; }));
}

TEST_F(GuiThread, CallOnGuiAnswersAWorker) {
  std::optional<int> answer;
  std::atomic<bool> done{false};
  bool on_gui = false;
  std::thread worker([&] {
    answer = shell::call_on_gui([&] {
      on_gui = shell::is_gui_thread();
      return 42;
    });
    done = true;
  });
  EXPECT_TRUE(support::spin_until([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(answer, 42);
  EXPECT_TRUE(on_gui);
}

TEST_F(GuiThread, CallOnGuiGivesUpAtItsTimeLimitWhileTheGuiIsBusy) {
  std::optional<int> answer = 0;
  std::chrono::steady_clock::duration waited{};
  // The GUI thread does not iterate while the worker waits: it is "busy".
  std::thread worker([&] {
    auto start = std::chrono::steady_clock::now();
    answer = shell::call_on_gui([] { return 1; }, 100ms);
    waited = std::chrono::steady_clock::now() - start;
  });
  worker.join();
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_GE(waited, 100ms);
  EXPECT_LT(waited, 10s);
  // The late work still runs when the GUI gets to it, and its answer goes nowhere.
  support::spin_pending();
}

TEST_F(GuiThread, OnTheGuiThreadCallsRunAtOnce) {
  EXPECT_EQ(shell::call_on_gui([] { return 7; }, 0ms), 7);
  bool ran = false;
  EXPECT_TRUE(shell::run_on_gui([&] { ran = true; }));
  EXPECT_TRUE(ran);
  // Waiting for a reply would block the GUI thread on itself: it answers none at once.
  EXPECT_EQ(shell::await_on_gui<int>([](shell::GuiReply<int> reply) { reply.deliver(1); }), std::nullopt);
}

TEST_F(GuiThread, AWaiterComesBackWhenTheReplyIsDroppedOrDeliveredLater) {
  struct Case {
    const char* name;
    bool deliver_later;
    std::optional<int> expected;
  };
  for (const Case& c : {Case{"dropped", false, std::nullopt}, Case{"later", true, 5}}) {
    std::optional<int> answer = -1;
    std::atomic<bool> done{false};
    std::thread worker([&] {
      // No time limit: only the reply (or its loss) can end this wait.
      answer = shell::await_on_gui<int>([&](shell::GuiReply<int> reply) {
        if (!c.deliver_later) return;
        shell::post_to_gui([reply = std::move(reply)]() mutable { reply.deliver(5); });
      });
      done = true;
    });
    EXPECT_TRUE(support::spin_until([&] { return done.load(); })) << c.name;
    worker.join();
    EXPECT_EQ(answer, c.expected) << c.name;
  }
}

TEST(GuiThreadStop, ReleasesWaitersAndRefusesNewWork) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        shell::set_gui_thread();
        std::optional<int> answer = -1;
        std::thread worker([&] { answer = shell::call_on_gui([] { return 1; }); });
        // Whether the worker is already waiting or not yet: it must come back empty.
        shell::stop_gui_work();
        worker.join();
        bool refused = !shell::post_to_gui([] {});
        std::exit(answer == std::nullopt && refused && !shell::gui_accepts_work() ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(ReplyChannel, FirstAnswerWinsAndLateAnswersGoNowhere) {
  {
    auto [reply, answer] = shell::reply_channel<int>();
    EXPECT_TRUE(reply.deliver(2));
    EXPECT_FALSE(reply.deliver(3));
    EXPECT_EQ(answer.wait_until(std::chrono::steady_clock::now()), 2);
  }
  {
    // The waiter gave up: a later answer is refused.
    auto [reply, answer] = shell::reply_channel<int>();
    EXPECT_EQ(answer.wait_until(std::chrono::steady_clock::now()), std::nullopt);
    { auto gone = std::move(answer); }
    EXPECT_FALSE(reply.deliver(0));
  }
  {
    // A reply dropped unanswered releases the waiter at once.
    auto [reply, answer] = shell::reply_channel<int>();
    { auto dropped = std::move(reply); }
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(answer.wait_until(started + 30s), std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  }
  {
    // An answer from another thread wakes the waiting thread.
    auto [reply, answer] = shell::reply_channel<int>();
    std::thread gui([r = std::move(reply)]() mutable { (void)r.deliver(7); });
    EXPECT_EQ(answer.wait_until(std::chrono::steady_clock::now() + 30s), 7);
    gui.join();
  }
}

}  // namespace
