// The thread starter: an exception that escapes a started thread is logged with the
// thread's name and its type only, the work's failure path runs, and the process lives.
#include "core/threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/log.hpp"
#include "support/temp_folder.hpp"

using namespace lumva;

namespace {

struct NotAStdException {};

bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class SpawnTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static support::TempFolder folder;
    log_file_ = folder.path() / "lumva.log";
    set_log_path(log_file_);
  }
  SpawnTest() { std::ofstream(log_file_, std::ios::trunc).flush(); }

  static std::vector<std::string> log_texts() {
    std::ifstream in(log_file_);
    std::vector<std::string> texts;
    for (std::string line; std::getline(in, line);) texts.push_back(line.substr(line.find(' ') + 1));
    return texts;
  }

  static inline std::filesystem::path log_file_;
};

TEST_F(SpawnTest, AnEscapedExceptionIsLoggedThenTheFailurePathRuns) {
  struct Case {
    const char* name;
    std::function<void()> body;
    std::string line;
  } cases[] = {
      {"runtime error", [] { throw std::runtime_error("token secret-123"); }, "thread job failed: std::runtime_error"},
      {"out of memory", [] { throw std::bad_alloc(); }, "thread job failed: std::bad_alloc"},
      {"not a std::exception", [] { throw NotAStdException{}; },
       "thread job failed: (anonymous namespace)::NotAStdException"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(log_file_, std::ios::trunc).flush();
    std::atomic<bool> failed{false};
    start_detached("job", c.body, [&] { failed = true; });
    ASSERT_TRUE(eventually([&] { return failed.load(); }));
    // The message may quote a reply or a file: it never reaches the log.
    EXPECT_EQ(log_texts(), std::vector<std::string>{c.line});
  }
}

TEST_F(SpawnTest, ABodyThatReturnsSkipsTheFailurePath) {
  std::atomic<bool> ran{false}, failed{false};
  start_detached(
      "job", [&] { ran = true; }, [&] { failed = true; });
  ASSERT_TRUE(eventually([&] { return ran.load(); }));
  EXPECT_TRUE(run_on_joined_thread("joined", [] {}));
  EXPECT_FALSE(failed.load());
  EXPECT_TRUE(log_texts().empty());
}

TEST_F(SpawnTest, AFailurePathThatThrowsIsLoggedToo) {
  std::atomic<int> stage{0};
  start_detached(
      "job", [] { throw std::runtime_error("first"); },
      [&] {
        stage = 1;
        throw std::logic_error("second");
      });
  ASSERT_TRUE(eventually([&] { return log_texts().size() == 2; }));
  EXPECT_EQ(stage.load(), 1);
  EXPECT_EQ(log_texts(),
            (std::vector<std::string>{"thread job failed: std::runtime_error", "thread job failed: std::logic_error"}));
}

TEST_F(SpawnTest, AJoinedThreadThatFailsReportsIt) {
  EXPECT_FALSE(run_on_joined_thread("action", [] { throw std::runtime_error("x"); }));
  EXPECT_EQ(log_texts(), std::vector<std::string>{"thread action failed: std::runtime_error"});
}

}  // namespace
