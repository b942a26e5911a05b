// The program's clipboard on a wlroots compositor (sway, headless) against another
// Wayland program (wl-copy, wl-paste), with no window of the program shown or focused:
// the compositor's data-control protocol serves it in the background.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "actions/clipboard/clipboard.hpp"
#include "support/action_fixture.hpp"
#include "support/child_process.hpp"
#include "support/clipboard_runner.hpp"
#include "support/consent_script.hpp"
#include "support/files.hpp"
#include "support/gtk_on_wayland.hpp"
#include "support/gui_harness.hpp"
#include "support/temp_folder.hpp"
#include "support/watchdog.hpp"

namespace fs = std::filesystem;
using namespace lumva;
using namespace std::chrono_literals;
using support::Reply;
using support::ScriptedConsent;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(120));

std::unique_ptr<support::GtkOnWayland> session;
const support::WaylandCompositor* compositor = nullptr;

class WaylandClipboardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto started = support::GtkOnWayland::start(support::WaylandCompositor::Kind::Sway);
    ASSERT_TRUE(started) << started.error();
    session = std::move(*started);
    compositor = &session->compositor();
  }
  void SetUp() override { ASSERT_TRUE(compositor); }

  ActionResult run(const std::string& kind, const Json& args) {
    ScriptedConsent script({Reply::button(0)});
    return support::run_clipboard_action(kind, args, script.hooks());
  }

  // What wl-paste gives, read while the GUI loop goes on; none when it fails.
  std::optional<std::string> paste_elsewhere() {
    const fs::path out = scratch_.path() / "pasted";
    fs::remove(out);
    support::ChildProcess paste({"/usr/bin/wl-paste", "--no-newline"}, compositor->client_environment(),
                                scratch_.path(), out);
    std::optional<int> code;
    if (!support::spin_until([&] { return (code = paste.wait_for_exit(0ms)).has_value(); }, 10s) || code != 0)
      return std::nullopt;
    return support::read_file(out);
  }

  // wl-copy holds `bytes` as UTF-8 text while the object lives.
  std::unique_ptr<support::ChildProcess> copy_elsewhere(const std::string& bytes) {
    const fs::path in = scratch_.path() / "copied";
    std::ofstream(in, std::ios::binary) << bytes;
    auto copy = std::make_unique<support::ChildProcess>(
        std::vector<std::string>{"/bin/sh", "-c",
                                 "exec /usr/bin/wl-copy --foreground --type 'text/plain;charset=utf-8' <\"$0\"",
                                 in.string()},
        compositor->client_environment(), scratch_.path(), scratch_.path() / "wl-copy.log");
    EXPECT_TRUE(support::spin_until([&] { return paste_elsewhere() == bytes; }, 10s));
    return copy;
  }

  support::TempFolder scratch_;
};

// First in the file: a fresh compositor has nothing on its clipboard.
TEST_F(WaylandClipboardTest, NothingOnTheClipboardIsEmpty) {
  const ActionResult result = run("clipboard_get", nullptr);
  EXPECT_EQ(result.status, "failed");
  EXPECT_EQ(result.detail, "clipboard_empty");
}

TEST_F(WaylandClipboardTest, SetTextIsPastedElsewhereWhileNoWindowIsShown) {
  const std::string text = "  zwei Wörter\nund mehr  ";
  const ActionResult result = run("clipboard_set", Json{{"text", text}});
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(paste_elsewhere(), text);
  EXPECT_EQ(paste_elsewhere(), text);  // still offered after the first paste

  // Another program takes the clipboard: the program reads that, then takes it back.
  {
    const auto holder = copy_elsewhere("from elsewhere");
    const ActionResult read = run("clipboard_get", nullptr);
    ASSERT_EQ(read.status, "done") << read.detail;
    EXPECT_EQ((*read.data)["text"], "from elsewhere");
    ASSERT_EQ(run("clipboard_set", Json{{"text", "third"}}).status, "done");
    EXPECT_EQ(paste_elsewhere(), "third");
  }
  // The program reads its own text back.
  const ActionResult own = run("clipboard_get", nullptr);
  ASSERT_EQ(own.status, "done") << own.detail;
  EXPECT_EQ((*own.data)["text"], "third");
}

TEST_F(WaylandClipboardTest, ReadsWhatAnotherProgramHolds) {
  struct Case {
    std::string held;
    std::string sent;
    bool truncated;
  };
  const std::vector<Case> cases = {
      // Bytes that are not UTF-8 read with U+FFFD in their place.
      {"ab\xff\xfe"
       "cd\xc3",
       "ab\uFFFD\uFFFDcd\uFFFD", false},
      // More than one read of the pipe, and more than is sent.
      {std::string(200000, 'x'), std::string(8000, 'x'), true},
  };
  for (const Case& c : cases) {
    const auto holder = copy_elsewhere(c.held);
    const ActionResult result = run("clipboard_get", nullptr);
    ASSERT_EQ(result.status, "done") << result.detail;
    EXPECT_EQ((*result.data)["text"], c.sent);
    EXPECT_EQ((*result.data)["truncated"], c.truncated);
  }
}

}  // namespace
