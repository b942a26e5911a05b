// The tray's jobs on worker threads, with their dialogs answered on the real GTK
// main loop, against the fake Lumva service and the real app folder and autostart
// folder of a scratch configuration folder.
#include "app/tray_jobs.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/autostart.hpp"
#include "app/first_run_autostart.hpp"
#include "app/tray_menu.hpp"
#include "core/state.hpp"
#include "core/store.hpp"
#include "core/threads.hpp"
#include "fake_service/fake_service.hpp"
#include "shell/application.hpp"
#include "support/env_override.hpp"
#include "support/gui_harness.hpp"
#include "support/program_shell.hpp"
#include "support/watchdog.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(240));

std::shared_ptr<lumva::State> state = std::make_shared<lumva::State>(std::nullopt, lumva::PermissionMap{}, 0);
std::shared_ptr<shell::Application> shell_app;

lumva::AppHandle handle() { return {state, shell_app}; }

fs::path config_folder() { return support::config_home(); }
fs::path app_folder() { return support::app_folder_path(); }
fs::path marker_path() { return app_folder() / "autostart_set"; }
fs::path entry_path() { return support::autostart_entry_path(); }
using support::read_file;

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string own_entry() { return lumva::autostart_entry(fs::read_symlink("/proc/self/exe").string()); }

using support::LanguageOverride;

// One job on a worker thread of its own, as the tray starts it.
class JobRun {
 public:
  explicit JobRun(std::function<void()> job)
      : thread_([this, job = std::move(job)] {
          job();
          done_ = true;
        }) {}
  ~JobRun() { finish(); }
  bool done() const { return done_; }
  // Keeps the GUI loop running until the job is over.
  bool finish() {
    bool ended = support::spin_until([this] { return done_.load(); });
    if (ended && thread_.joinable()) thread_.join();
    support::spin_pending();
    return ended;
  }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// The menu whose "autostart" item the jobs tick; built once on the GUI thread.
struct Menu {
  std::shared_ptr<shell::TrayMenu> menu;
  std::optional<shell::TrayCheckItem> autostart;
};
Menu& menu() {
  static Menu built = [] {
    Menu m;
    auto created = shell::TrayMenu::create(lumva::tray_menu_entries(false));
    EXPECT_TRUE(created) << (created ? "" : created.error().text());
    if (created) {
      m.menu = *created;
      m.autostart = m.menu->check_item("autostart");
    }
    return m;
  }();
  return built;
}

void set_tick(bool ticked) {
  menu().autostart->set_checked(ticked);
  support::spin_pending();
  ASSERT_EQ(menu().autostart->checked(), ticked);
}

class TrayJobs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shell::AppConfig config = support::program_shell_config("app.lumva.desktop.TrayJobsTest");
    auto created = shell::Application::create(std::move(config));
    ASSERT_TRUE(created) << created.error().cause;
    shell_app = *created;
    service_ = std::make_unique<fake::FakeService>();
    ::setenv("LUMVA_TEST_SERVICE_URL", service_->base_url().c_str(), 1);
  }

  void SetUp() override {
    ASSERT_TRUE(menu().autostart);
    service_->clear_log();
    lumva::set_device(handle(), std::nullopt);
    lumva::save_permissions(handle(), {});
    std::error_code ignored;
    fs::remove_all(config_folder() / "autostart", ignored);
    fs::remove(marker_path(), ignored);
  }
  void TearDown() override { EXPECT_TRUE(support::message_dialogs().empty()) << "a dialog was left open"; }

  // The next dialog: titled "Lumva", with no parent, showing `text` and `buttons`.
  static std::optional<support::DialogInfo> expect_dialog(const std::string& text,
                                                          const std::vector<std::string>& buttons) {
    auto dialog = support::wait_for_message_dialog();
    EXPECT_TRUE(dialog) << "no dialog asking: " << text;
    if (!dialog) return std::nullopt;
    EXPECT_EQ(dialog->title, "Lumva");
    EXPECT_EQ(dialog->text, text);
    EXPECT_EQ(dialog->buttons, buttons);
    EXPECT_FALSE(dialog->has_parent);
    return dialog;
  }
  static void click(const std::optional<support::DialogInfo>& dialog, const std::string& label) {
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(support::click_dialog_button(dialog->dialog, label));
    // The dialog is gone before the next one is looked for.
    ASSERT_TRUE(support::spin_until([&] { return support::message_dialogs().empty(); }));
  }

  static inline std::unique_ptr<fake::FakeService> service_;
};

TEST_F(TrayJobs, ResetEmptiesTheStoredMapBeforeItTellsTheUser) {
  struct Case {
    const char* language;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"de_AT", "Alle Freigaben sind zurückgesetzt. Lumva fragt am PC wieder vor jeder Aktion."},
      {"en_US", "All permissions are reset. Lumva asks on the PC again before every action."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    LanguageOverride language(c.language);
    lumva::set_permission_mode(handle(), "power", "always");
    lumva::set_permission_mode(handle(), "read_file", "off");
    write_file(app_folder() / "allowed.json", R"(["screenshot"])");

    JobRun job([] { lumva::reset_permissions_job(handle()); });
    auto dialog = expect_dialog(c.message, {"_OK"});
    // No question first: by the time the message shows, everything is back at "ask".
    EXPECT_EQ(read_file(app_folder() / "permissions.json"), "{}");
    EXPECT_FALSE(fs::exists(app_folder() / "allowed.json"));
    EXPECT_TRUE(lumva::permissions_snapshot(handle()).empty());
    EXPECT_FALSE(job.done());
    click(dialog, "_OK");
    EXPECT_TRUE(job.finish());
  }
}

TEST_F(TrayJobs, UnpairWithoutADeviceOnlySaysSo) {
  LanguageOverride language("en");
  JobRun job([] { lumva::unpair_job(handle()); });
  click(expect_dialog("This PC is not connected with Lumva.", {"_OK"}), "_OK");
  EXPECT_TRUE(job.finish());
  EXPECT_TRUE(service_->requests().empty());
}

TEST_F(TrayJobs, UnpairNotConfirmedKeepsTheDeviceAndSendsNothing) {
  struct Case {
    std::string name;
    const char* language;
    std::string question;
    std::vector<std::string> buttons;
    std::function<void(const support::DialogInfo&)> answer;
  };
  const std::string de = "Verbindung zu Lumva trennen? Lumva kann dann auf diesem PC nichts mehr ausführen.";
  const std::string en = "Disconnect from Lumva? Lumva can then no longer do anything on this PC.";
  const std::vector<Case> cases = {
      {"Abbrechen",
       "de_DE.UTF-8",
       de,
       {"Trennen", "Abbrechen"},
       [](const support::DialogInfo& d) { EXPECT_TRUE(support::click_dialog_button(d.dialog, "Abbrechen")); }},
      {"Cancel",
       "en",
       en,
       {"Disconnect", "Cancel"},
       [](const support::DialogInfo& d) { EXPECT_TRUE(support::click_dialog_button(d.dialog, "Cancel")); }},
      {"closed",
       "en",
       en,
       {"Disconnect", "Cancel"},
       [](const support::DialogInfo& d) { support::close_dialog_window(d.dialog); }},
  };
  const lumva::Device device{service_->base_url(), "dev-7", "token-7"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LanguageOverride language(c.language);
    lumva::set_device(handle(), device);
    JobRun job([] { lumva::unpair_job(handle()); });
    auto dialog = expect_dialog(c.question, c.buttons);
    ASSERT_TRUE(dialog);
    c.answer(*dialog);
    EXPECT_TRUE(job.finish());
    EXPECT_TRUE(support::message_dialogs().empty());
    EXPECT_TRUE(service_->requests().empty());
    EXPECT_EQ(lumva::current_device(handle()), device);
    EXPECT_TRUE(fs::exists(app_folder() / "device.json"));
  }
}

TEST_F(TrayJobs, UnpairConfirmedDropsTheDeviceWhetherOrNotTheServiceAnswers) {
  fake::FakeService down;
  down.stop();
  struct Case {
    std::string name;
    std::string base_url;
    std::size_t unpairs;
  };
  const std::vector<Case> cases = {
      {"service up", service_->base_url(), 1},
      {"service down", down.base_url(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LanguageOverride language("en");
    ::setenv("LUMVA_TEST_SERVICE_URL", c.base_url.c_str(), 1);
    service_->clear_log();
    const lumva::Device device{c.base_url, "dev-9", "token-9"};
    lumva::set_device(handle(), device);
    state->policy_rev = 12;
    state->policy_done = 12;

    JobRun job([] { lumva::unpair_job(handle()); });
    click(expect_dialog("Disconnect from Lumva? Lumva can then no longer do anything on this PC.",
                        {"Disconnect", "Cancel"}),
          "Disconnect");
    auto done = expect_dialog("The connection is closed.", {"_OK"});
    // Dropped before the message shows.
    EXPECT_EQ(lumva::current_device(handle()), std::nullopt);
    EXPECT_FALSE(fs::exists(app_folder() / "device.json"));
    EXPECT_EQ(state->policy_rev.load(), 0u);
    EXPECT_EQ(state->policy_done.load(), 0u);
    click(done, "_OK");
    EXPECT_TRUE(job.finish());

    auto unpairs = service_->unpairs();
    ASSERT_EQ(unpairs.size(), c.unpairs);
    if (c.unpairs) {
      EXPECT_EQ(unpairs[0].token, "token-9");
      auto sent = service_->requests_to("/api/desktop/unpair");
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0].method, "POST");
      EXPECT_EQ(sent[0].header("Authorization"), "Bearer token-9");
      EXPECT_EQ(sent[0].body, "");
    }
  }
  ::setenv("LUMVA_TEST_SERVICE_URL", service_->base_url().c_str(), 1);
}

// The PC is paired again while the disconnect question is open: the job tells the
// service about the device it asked about and leaves the new one in place.
TEST_F(TrayJobs, UnpairKeepsADevicePairedWhileItsQuestionWasOpen) {
  LanguageOverride language("en");
  const lumva::Device asked{service_->base_url(), "dev-1", "token-1"};
  const lumva::Device paired_meanwhile{service_->base_url(), "dev-2", "token-2"};
  lumva::set_device(handle(), asked);

  JobRun job([] { lumva::unpair_job(handle()); });
  auto question = expect_dialog("Disconnect from Lumva? Lumva can then no longer do anything on this PC.",
                                {"Disconnect", "Cancel"});
  lumva::set_device(handle(), paired_meanwhile);
  state->policy_rev = 3;
  state->policy_done = 3;
  click(question, "Disconnect");
  click(expect_dialog("The connection is closed.", {"_OK"}), "_OK");
  EXPECT_TRUE(job.finish());

  auto unpairs = service_->unpairs();
  ASSERT_EQ(unpairs.size(), 1u);
  EXPECT_EQ(unpairs[0].token, "token-1");
  EXPECT_EQ(lumva::current_device(handle()), paired_meanwhile);
  EXPECT_TRUE(fs::exists(app_folder() / "device.json"));
  EXPECT_EQ(state->policy_done.load(), 3u);
}

TEST_F(TrayJobs, ToggleFlipsTheEntryWritesTheMarkerAndTicksTheRealState) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    bool ticked_before;
    bool enabled_after;
    std::optional<std::string> entry_after;  // none: no entry file
    bool marker_after;
  };
  const std::vector<Case> cases = {
      {"no entry: turned on", [] {}, false, true, own_entry(), true},
      {"enabled entry: turned off", [] { write_file(entry_path(), "[Desktop Entry]\nExec=/old\n"); }, true, false,
       std::nullopt, true},
      {"switched-off entry: written afresh",
       [] { write_file(entry_path(), "[Desktop Entry]\nExec=/old\n  Hidden=true  \n"); }, false, true, own_entry(),
       true},
      {"entry cannot be written: tick stays off, marker all the same",
       [] { write_file(config_folder() / "autostart", "a file where the folder belongs"); }, true, false, std::nullopt,
       true},
      {"no app folder: none is made for the marker", [] { fs::remove_all(app_folder()); }, false, true, own_entry(),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.arrange();
    set_tick(c.ticked_before);
    JobRun job([] { lumva::toggle_autostart_job(handle(), *menu().autostart); });
    ASSERT_TRUE(job.finish());
    EXPECT_EQ(lumva::autostart_enabled(), c.enabled_after);
    EXPECT_EQ(menu().autostart->checked(), c.enabled_after);
    EXPECT_EQ(read_file(entry_path()), c.entry_after);
    EXPECT_EQ(read_file(marker_path()), c.marker_after ? std::optional<std::string>("1") : std::nullopt);
    EXPECT_EQ(fs::exists(app_folder()), c.marker_after);
    fs::create_directories(app_folder());
  }
}

TEST_F(TrayJobs, FirstRunEnablesOnceAndThenRespectsTheUsersChoice) {
  struct Case {
    std::string name;
    std::function<void()> arrange;
    bool ticked_before;
    std::optional<std::string> entry_after;
    std::optional<std::string> marker_after;
  };
  const std::string switched_off = "[Desktop Entry]\nExec=/old\nX-GNOME-Autostart-enabled=false\n";
  const std::vector<Case> cases = {
      {"no marker: entry, then marker", [] {}, false, own_entry(), "1"},
      {"no marker, entry cannot be written: no marker, so the next start tries again",
       [] { write_file(config_folder() / "autostart", "not a folder"); }, true, std::nullopt, std::nullopt},
      {"marker and no entry: the user turned it off, nothing is written", [] { write_file(marker_path(), "1"); }, true,
       std::nullopt, "1"},
      {"marker and a switched-off entry: left alone",
       [&] {
         write_file(marker_path(), "1");
         write_file(entry_path(), switched_off);
       },
       true, switched_off, "1"},
      {"marker and an enabled entry: rewritten for this program",
       [] {
         write_file(marker_path(), "1");
         write_file(entry_path(), "[Desktop Entry]\nExec=\"/old/lumva\" --autostart\n");
       },
       false, own_entry(), "1"},
      {"marker of any content counts", [] { write_file(marker_path(), ""); }, true, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.arrange();
    set_tick(c.ticked_before);
    JobRun job([] { lumva::first_run_autostart_job(handle(), *menu().autostart); });
    ASSERT_TRUE(job.finish());
    EXPECT_EQ(read_file(entry_path()), c.entry_after);
    EXPECT_EQ(read_file(marker_path()), c.marker_after);
    EXPECT_EQ(menu().autostart->checked(), lumva::autostart_enabled());
    EXPECT_EQ(menu().autostart->checked(), c.entry_after == own_entry());
  }
}

TEST_F(TrayJobs, StartJobRunsOnAThreadOfItsOwn) {
  std::atomic<bool> ran{false};
  std::atomic<bool> on_gui{true};
  lumva::spawn_detached("test", [&] {
    on_gui = shell::is_gui_thread();
    ran = true;
  });
  ASSERT_TRUE(support::spin_until([&] { return ran.load(); }));
  EXPECT_FALSE(on_gui.load());
}

}  // namespace
