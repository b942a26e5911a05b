#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/application.hpp"
#include "shell/dialogs.hpp"
#include "support/gui_harness.hpp"
#include "support/watchdog.hpp"

namespace {

using namespace std::chrono_literals;

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(180));

shell::Application& app() {
  static std::shared_ptr<shell::Application> instance = [] {
    shell::AppConfig config;
    config.application_id = "org.example.ShellDialogTest";
    config.program_name = "shell-dialog-test";
    config.local_scheme = "dialogtest";
    return support::create_app(std::move(config));
  }();
  return *instance;
}

class Dialogs : public testing::Test {
 protected:
  void SetUp() override { (void)app(); }
  void TearDown() override {
    // No dialog may outlive its test.
    for (auto& info : support::message_dialogs()) gtk_widget_destroy(GTK_WIDGET(info.dialog));
    support::spin_pending();
  }
};

// A worker blocks in `ask`; the GUI thread (this one) answers the dialog.
template <typename T>
struct Worker {
  std::optional<T> result;
  std::atomic<bool> done{false};
  std::thread thread;
  explicit Worker(std::function<T()> ask) {
    thread = std::thread([this, ask = std::move(ask)] {
      result = ask();
      done = true;
    });
  }
  bool finish() {
    bool finished = support::spin_until([&] { return done.load(); });
    if (thread.joinable()) thread.join();
    return finished;
  }
};

TEST_F(Dialogs, ConfirmationShowsTwoCallerButtonsAndOnlyConfirmSaysYes) {
  struct Case {
    const char* name;
    std::function<void(GtkMessageDialog*)> answer;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"confirm button", [](GtkMessageDialog* d) { EXPECT_TRUE(support::click_dialog_button(d, "Trennen")); }, true},
      {"cancel button", [](GtkMessageDialog* d) { EXPECT_TRUE(support::click_dialog_button(d, "Abbrechen")); }, false},
      {"close button", [](GtkMessageDialog* d) { support::close_dialog_window(d); }, false},
      {"escape", [](GtkMessageDialog* d) { EXPECT_TRUE(support::press_escape(d)); }, false},
  };
  for (const auto& c : cases) {
    Worker<bool> worker([] {
      return shell::ask_confirm({"Probe", "Verbindung trennen? <b>&</b>", shell::DialogKind::Info}, "Trennen",
                                "Abbrechen");
    });
    auto dialog = support::wait_for_message_dialog();
    ASSERT_TRUE(dialog) << c.name;
    EXPECT_EQ(dialog->title, "Probe");
    EXPECT_EQ(dialog->text, "Verbindung trennen? <b>&</b>");  // plain text, not markup
    EXPECT_EQ(dialog->type, GTK_MESSAGE_INFO);
    EXPECT_EQ(dialog->buttons, (std::vector<std::string>{"Trennen", "Abbrechen"}));
    EXPECT_FALSE(dialog->has_parent);
    EXPECT_FALSE(worker.done) << "the worker waits for the answer";
    c.answer(dialog->dialog);
    ASSERT_TRUE(worker.finish()) << c.name;
    EXPECT_EQ(worker.result, c.expected) << c.name;
    EXPECT_TRUE(support::spin_until([] { return support::message_dialogs().empty(); })) << c.name;
  }
}

// The text may carry names from outside: all of it shows, and a stray Enter meant for
// another window reaches the cancel button, which has the focus.
TEST_F(Dialogs, TheWholeTextShowsAndAConfirmationOpensOnCancel) {
  Worker<bool> worker([] {
    return shell::ask_confirm({"Probe", std::string("Gerät „PC\0 \u202Eevil“ trennen?", 33)}, "Trennen", "Abbrechen");
  });
  auto dialog = support::wait_for_message_dialog();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->text, "Gerät „PC<U+0000> <U+202E>evil“ trennen?");
  GtkWindow* window = GTK_WINDOW(dialog->dialog);
  EXPECT_EQ(gtk_window_get_focus(window), support::dialog_button(dialog->dialog, "Abbrechen"));
  EXPECT_EQ(gtk_window_get_default_widget(window), nullptr);
  EXPECT_TRUE(support::click_dialog_button(dialog->dialog, "Abbrechen"));
  ASSERT_TRUE(worker.finish());
  EXPECT_EQ(worker.result, false);
}

TEST_F(Dialogs, MessageBlocksUntilClosedInAnyWay) {
  struct Case {
    const char* name;
    std::function<void(GtkMessageDialog*)> close;
  };
  const std::vector<Case> cases = {
      {"OK", [](GtkMessageDialog* d) { EXPECT_TRUE(support::click_dialog_button(d, "_OK")); }},
      {"close button", [](GtkMessageDialog* d) { support::close_dialog_window(d); }},
      {"escape", [](GtkMessageDialog* d) { EXPECT_TRUE(support::press_escape(d)); }},
  };
  for (const auto& c : cases) {
    Worker<bool> worker([] { return shell::show_message({"Probe", "Alle Freigaben sind zurückgesetzt."}); });
    auto dialog = support::wait_for_message_dialog();
    ASSERT_TRUE(dialog) << c.name;
    EXPECT_EQ(dialog->text, "Alle Freigaben sind zurückgesetzt.");
    EXPECT_EQ(dialog->type, GTK_MESSAGE_INFO);
    EXPECT_EQ(dialog->buttons.size(), 1u);
    EXPECT_FALSE(worker.done);
    c.close(dialog->dialog);
    ASSERT_TRUE(worker.finish()) << c.name;
    EXPECT_EQ(worker.result, true) << c.name;
  }
}

TEST_F(Dialogs, TwoWorkersGetTheirOwnAnswers) {
  Worker<bool> first([] { return shell::ask_confirm({"Probe", "first"}, "Yes", "No"); });
  Worker<bool> second([] { return shell::ask_confirm({"Probe", "second"}, "Yes", "No"); });
  ASSERT_TRUE(support::spin_until([] { return support::message_dialogs().size() == 2; }));
  for (auto& info : support::message_dialogs()) {
    EXPECT_TRUE(support::click_dialog_button(info.dialog, info.text == "first" ? "No" : "Yes"));
  }
  ASSERT_TRUE(first.finish());
  ASSERT_TRUE(second.finish());
  EXPECT_EQ(first.result, false);
  EXPECT_EQ(second.result, true);
}

TEST_F(Dialogs, TheGuiThreadNeverBlocks) {
  // The blocking forms refuse on the GUI thread instead of waiting on themselves.
  EXPECT_FALSE(shell::show_message({"Probe", "never shown"}));
  EXPECT_FALSE(shell::ask_confirm({"Probe", "never shown"}, "Yes", "No"));
  support::spin_pending();
  EXPECT_TRUE(support::message_dialogs().empty());

  // The async forms return at once and show the dialog afterwards.
  ASSERT_TRUE(shell::show_message_async({"Probe", "async message"}));
  EXPECT_TRUE(support::message_dialogs().empty());
  auto message = support::wait_for_message_dialog();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->text, "async message");
  EXPECT_TRUE(support::click_dialog_button(message->dialog, "_OK"));
  ASSERT_TRUE(support::spin_until([] { return support::message_dialogs().empty(); }));

  std::optional<bool> answer;
  std::thread worker([&] {
    shell::ask_confirm_async({"Probe", "async question"}, "Ja", "Nein", [&](bool yes) {
      EXPECT_TRUE(shell::is_gui_thread());
      answer = yes;
    });
  });
  worker.join();
  auto question = support::wait_for_message_dialog();
  ASSERT_TRUE(question);
  EXPECT_EQ(question->buttons, (std::vector<std::string>{"Ja", "Nein"}));
  EXPECT_TRUE(support::press_escape(question->dialog));
  ASSERT_TRUE(support::spin_until([&] { return answer.has_value(); }));
  EXPECT_EQ(answer, false);
}

TEST_F(Dialogs, ADialogDestroyedUnansweredReleasesItsWorker) {
  Worker<bool> worker([] { return shell::ask_confirm({"Probe", "gone"}, "Yes", "No"); });
  auto dialog = support::wait_for_message_dialog();
  ASSERT_TRUE(dialog);
  gtk_widget_destroy(GTK_WIDGET(dialog->dialog));
  ASSERT_TRUE(worker.finish());
  EXPECT_EQ(worker.result, false);
}

}  // namespace
