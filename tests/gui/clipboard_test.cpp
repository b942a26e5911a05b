// The program's clipboard against other X11 clients: xclip reads what the program put
// there and puts what the program reads. This thread is the GUI thread and runs the
// GTK loop while each action runs on a thread of its own.
#include "actions/clipboard/clipboard.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/gui_thread.hpp"
#include "support/action_fixture.hpp"
#include "support/child_process.hpp"
#include "support/clipboard_runner.hpp"
#include "support/consent_script.hpp"
#include "support/env_override.hpp"
#include "support/files.hpp"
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

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

std::string read_file(const fs::path& path) { return support::read_file(path).value_or(""); }

class ClipboardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    shell::set_gui_thread();
  }
  void SetUp() override { ::setenv("LANGUAGE", "en", 1); }

  ActionResult run(const std::string& kind, const Json& args) {
    return support::run_clipboard_action(kind, args, consent_);
  }

  // What another program pastes, read while this process serves its selection; none
  // when the paste fails.
  std::optional<std::string> try_paste() {
    const fs::path out = scratch_.path() / "pasted";
    fs::remove(out);
    support::ChildProcess xclip({"/usr/bin/xclip", "-o", "-selection", "clipboard"}, support::edited_environment({}),
                                scratch_.path(), out);
    std::optional<int> code;
    if (!support::spin_until([&] { return (code = xclip.wait_for_exit(0ms)).has_value(); }, 10s) || code != 0)
      return std::nullopt;
    return read_file(out);
  }

  std::string paste_elsewhere() {
    auto text = try_paste();
    EXPECT_TRUE(text.has_value());
    return text.value_or("");
  }

  // Another program takes the clipboard with `text` and holds it while the object lives.
  std::unique_ptr<support::ChildProcess> copy_elsewhere(const std::string& text) {
    const fs::path in = scratch_.path() / "copied";
    std::ofstream(in, std::ios::binary) << text;
    auto xclip = std::make_unique<support::ChildProcess>(
        std::vector<std::string>{"/usr/bin/xclip", "-quiet", "-selection", "clipboard", "-i", in.string()},
        support::edited_environment({}), scratch_.path(), scratch_.path() / "xclip.log");
    // Owned once a paste gives the text back; until then this process may still own
    // the clipboard and must answer, so the paste runs with the GUI loop going.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (try_paste() != text && std::chrono::steady_clock::now() < deadline) support::spin_pending();
    EXPECT_EQ(try_paste(), text);
    return xclip;
  }

  support::TempFolder scratch_;
  // Where the jobs ask; a test with a script points it at the script.
  std::shared_ptr<const ConsentHooks> consent_;
};

// First in the file: a fresh X server has nothing on its clipboard.
TEST_F(ClipboardTest, NothingOnTheClipboardIsEmpty) {
  ScriptedConsent script({Reply::button(0)});
  consent_ = script.hooks();
  const ActionResult result = run("clipboard_get", nullptr);
  EXPECT_EQ(result.status, "failed");
  EXPECT_EQ(result.detail, "clipboard_empty");
}

TEST_F(ClipboardTest, SetTextStaysForOtherProgramsAfterDone) {
  // 306 characters, most of them two bytes long, with blanks at both ends.
  const std::string text = "  " + repeat("ö", 298) + "end!  ";
  ScriptedConsent script({Reply::button(0)});
  consent_ = script.hooks();
  const ActionResult result = run("clipboard_set", Json{{"text", text}});
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_TRUE(result.data->is_null());
  EXPECT_EQ(paste_elsewhere(), text);

  ASSERT_EQ(script.questions().size(), 1u);
  EXPECT_EQ(script.questions()[0].text,
            "Lumva wants to put this text on your clipboard:\n\n  " + repeat("ö", 298) + "…");
  EXPECT_EQ(script.questions()[0].buttons.size(), 3u);

  // A second text replaces the first, and the German question names it.
  support::LanguageOverride german("de");
  ScriptedConsent again({Reply::button(0)});
  consent_ = again.hooks();
  ASSERT_EQ(run("clipboard_set", Json{{"text", "zweiter Text"}}).status, "done");
  EXPECT_EQ(paste_elsewhere(), "zweiter Text");
  EXPECT_EQ(again.questions()[0].text, "Lumva möchte diesen Text in deine Zwischenablage legen:\n\nzweiter Text");
}

TEST_F(ClipboardTest, BlankTextIsRefusedWithoutAsking) {
  for (const Json& args :
       {Json::object(), Json{{"text", ""}}, Json{{"text", "   "}}, Json{{"text", " \t\n\u3000"}}, Json{{"text", 12}}}) {
    ScriptedConsent script({}, Reply::button(0));
    consent_ = script.hooks();
    EXPECT_EQ(run("clipboard_set", args).detail, "empty") << args.dump();
    EXPECT_EQ(script.dialog_calls(), 0u);
  }
}

TEST_F(ClipboardTest, GetSendsAtMost8000Characters) {
  struct Case {
    std::size_t chars;
    bool truncated;
  };
  for (const Case& c : {Case{8000, false}, Case{8001, true}}) {
    const auto holder = copy_elsewhere(repeat("€", c.chars - 1) + "x");
    ScriptedConsent script({Reply::button(0)});
    consent_ = script.hooks();
    const ActionResult result = run("clipboard_get", nullptr);
    ASSERT_EQ(result.status, "done") << result.detail;
    const std::string expected = c.truncated ? repeat("€", 8000) : repeat("€", 7999) + "x";
    EXPECT_EQ((*result.data)["text"], expected) << c.chars;
    EXPECT_EQ((*result.data)["truncated"], c.truncated) << c.chars;
    // Reading is never offered "Always allow".
    ASSERT_EQ(script.questions().size(), 1u);
    EXPECT_EQ(script.questions()[0].text, "Lumva wants to read the text on your clipboard.");
    EXPECT_EQ(script.questions()[0].buttons.size(), 2u);
  }
}

TEST_F(ClipboardTest, TextThatIsNotUtf8ReadsWithReplacements) {
  const auto holder = copy_elsewhere(
      "ab\xff\xfe"
      "cd\xc3");
  ScriptedConsent script({Reply::button(0)});
  consent_ = script.hooks();
  const ActionResult result = run("clipboard_get", nullptr);
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ((*result.data)["text"], "ab\uFFFD\uFFFDcd\uFFFD");
  EXPECT_EQ((*result.data)["truncated"], false);
}

TEST_F(ClipboardTest, DeclinedReadLeavesTheClipboardAlone) {
  ScriptedConsent script({Reply::closed()});
  consent_ = script.hooks();
  EXPECT_EQ(run("clipboard_get", nullptr).status, "declined");
}

}  // namespace
