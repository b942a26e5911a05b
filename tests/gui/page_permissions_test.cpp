#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.hpp"
#include "core/app_folder.hpp"
#include "core/language.hpp"
#include "fake_service/fake_service.hpp"
#include "shell/window.hpp"
#include "support/gui_harness.hpp"
#include "support/main_window_host.hpp"
#include "support/watchdog.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(240));

struct World {
  fake::FakeService service;
  fake::FakeService other;
  support::MainWindowHost* host = nullptr;
};

World& world() {
  static World* w = [] {
    auto* made = new World();
    made->host = &support::MainWindowHost::start(made->service.base_url());
    return made;
  }();
  return *w;
}

fs::path marker(const char* name) { return *lumva::app_file_path(name); }

std::string microphone_text() {
  return lumva::tr("Lumva möchte das Mikrofon dieses PCs verwenden (Diktat und Sprachmodus).",
                   "Lumva wants to use this PC's microphone (dictation and voice mode).");
}
std::string location_text() {
  return lumva::tr("Lumva möchte den Standort dieses PCs verwenden (Wetter, Karte, Wege).",
                   "Lumva wants to use this PC's location (weather, map, routes).");
}
std::string allow_label() { return lumva::tr("Erlauben", "Allow"); }
std::string deny_label() { return lumva::tr("Nicht erlauben", "Don't allow"); }

// Page calls whose outcome lands in window.outcome: "granted" or the error's name or code.
const std::string MICROPHONE =
    "navigator.mediaDevices.getUserMedia({audio: true}).then(s => { s.getTracks().forEach(t => t.stop()); "
    "return 'granted'; }, e => e.name)";
const std::string CAMERA = "navigator.mediaDevices.getUserMedia({video: true}).then(() => 'granted', e => e.name)";
const std::string BOTH =
    "navigator.mediaDevices.getUserMedia({audio: true, video: true}).then(() => 'granted', e => e.name)";
// Granted without a location source still ends in "unavailable" (2), never "denied" (1).
const std::string LOCATION =
    "new Promise(done => navigator.geolocation.getCurrentPosition(() => done('granted'), "
    "e => done(e.code === 1 ? 'denied' : 'granted'), {timeout: 10000}))";

class PagePermissions : public testing::Test {
 protected:
  void SetUp() override {
    fs::remove(marker("page_microphone"));
    fs::remove(marker("page_location"));
  }
  void TearDown() override {
    for (const auto& open : support::message_dialogs()) gtk_widget_destroy(GTK_WIDGET(open.dialog));
    support::spin_pending();
    world().host->destroy_main();
  }

  shell::Window* open(const std::string& start) {
    window_ = world().host->open_main(start);
    // WebKit's stand-in devices, so a microphone request reaches the program on a
    // machine without one.
    g_object_set(webkit_web_view_get_settings(window_->web_view()), "enable-mock-capture-devices", TRUE, nullptr);
    EXPECT_TRUE(support::wait_for_load(window_->web_view(), start));
    return window_;
  }
  std::string js(const std::string& script) {
    auto value = support::eval_js(window_->web_view(), script);
    EXPECT_TRUE(value) << script << ": " << (value ? "" : value.error());
    return value ? *value : "";
  }
  // Starts the request; its outcome shows up later in `outcome()`.
  void request(const std::string& call) {
    js("window.outcome = null; (" + call + ").then(r => window.outcome = r); true");
  }
  std::string outcome() { return js("window.outcome"); }
  bool outcome_is(const std::string& expected) {
    return support::spin_until([&] { return outcome() == "\"" + expected + "\""; });
  }

  shell::Window* window_ = nullptr;
};

std::string file_text(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST_F(PagePermissions, MicrophoneIsAskedOnceThenRememberedAcrossViews) {
  std::string start = world().service.base_url() + "/launch";
  open(start);
  request(MICROPHONE);
  auto dialog = support::wait_for_message_dialog(10s);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->title, "Lumva");
  EXPECT_EQ(dialog->text, microphone_text());
  EXPECT_EQ(dialog->type, GTK_MESSAGE_QUESTION);
  EXPECT_EQ(dialog->buttons, (std::vector<std::string>{allow_label(), deny_label()}));
  EXPECT_FALSE(dialog->has_parent);
  EXPECT_STREQ(gtk_window_get_icon_name(GTK_WINDOW(dialog->dialog)), "lumva-desktop");
  ASSERT_TRUE(support::click_dialog_button(dialog->dialog, allow_label()));
  EXPECT_TRUE(outcome_is("granted")) << outcome();
  EXPECT_EQ(file_text(marker("page_microphone")), "1");
  EXPECT_FALSE(fs::exists(marker("page_location"))) << "each permission has its own marker";

  // A fresh view (as after a restart) asks the program again, which answers from the marker.
  world().host->destroy_main();
  open(start);
  request(MICROPHONE);
  EXPECT_TRUE(outcome_is("granted")) << outcome();
  EXPECT_TRUE(support::message_dialogs().empty());

  // Removing the marker by hand brings the question back.
  world().host->destroy_main();
  fs::remove(marker("page_microphone"));
  open(start);
  request(MICROPHONE);
  auto again = support::wait_for_message_dialog(10s);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->text, microphone_text());
  support::click_dialog_button(again->dialog, deny_label());
  EXPECT_TRUE(outcome_is("NotAllowedError")) << outcome();
}

TEST_F(PagePermissions, EveryAnswerButAllowDeniesAndWritesNothing) {
  struct Case {
    const char* name;
    std::function<void(GtkMessageDialog*)> answer;
  };
  const std::vector<Case> cases = {
      {"don't allow", [](GtkMessageDialog* d) { support::click_dialog_button(d, deny_label()); }},
      {"window button", [](GtkMessageDialog* d) { support::close_dialog_window(d); }},
      {"escape", [](GtkMessageDialog* d) { support::press_escape(d); }},
  };
  for (const auto& c : cases) {
    open(world().service.base_url() + "/launch");
    request(MICROPHONE);
    auto dialog = support::wait_for_message_dialog(10s);
    ASSERT_TRUE(dialog) << c.name;
    c.answer(dialog->dialog);
    EXPECT_TRUE(outcome_is("NotAllowedError")) << c.name << ": " << outcome();
    EXPECT_TRUE(support::spin_until([] { return support::message_dialogs().empty(); })) << c.name;
    EXPECT_FALSE(fs::exists(marker("page_microphone"))) << c.name;
    world().host->destroy_main();
  }
}

TEST_F(PagePermissions, LocationIsAskedWithItsOwnTextAndMarker) {
  open(world().service.base_url() + "/launch");
  request(LOCATION);
  auto dialog = support::wait_for_message_dialog(10s);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->text, location_text());
  ASSERT_TRUE(support::click_dialog_button(dialog->dialog, allow_label()));
  EXPECT_TRUE(outcome_is("granted")) << outcome();
  EXPECT_EQ(file_text(marker("page_location")), "1");

  // The location grant does not reach the microphone.
  request(MICROPHONE);
  auto microphone = support::wait_for_message_dialog(10s);
  ASSERT_TRUE(microphone);
  EXPECT_EQ(microphone->text, microphone_text());
  support::click_dialog_button(microphone->dialog, deny_label());
  EXPECT_TRUE(outcome_is("NotAllowedError")) << outcome();
}

TEST_F(PagePermissions, AnyMarkerContentCountsAsGranted) {
  for (const char* content : {"", "not one"}) {
    std::ofstream(marker("page_microphone")) << content;
    open(world().service.base_url() + "/launch");
    request(MICROPHONE);
    EXPECT_TRUE(outcome_is("granted")) << "content \"" << content << "\": " << outcome();
    EXPECT_TRUE(support::message_dialogs().empty());
    world().host->destroy_main();
  }
}

TEST_F(PagePermissions, CameraAndOtherOriginsAreDeniedWithoutAQuestion) {
  // Granted markers make sure nothing here is denied merely for want of a grant.
  std::ofstream(marker("page_microphone")) << "1";
  std::ofstream(marker("page_location")) << "1";
  struct Case {
    const char* name;
    const fake::FakeService& page;
    const std::string& call;
    const char* outcome;
  };
  const std::vector<Case> cases = {
      {"camera", world().service, CAMERA, "NotAllowedError"},
      {"microphone with camera", world().service, BOTH, "NotAllowedError"},
      {"microphone on another origin", world().other, MICROPHONE, "NotAllowedError"},
      {"location on another origin", world().other, LOCATION, "denied"},
  };
  for (const auto& c : cases) {
    open(c.page.base_url() + "/launch");
    request(c.call);
    EXPECT_TRUE(outcome_is(c.outcome)) << c.name << ": " << outcome();
    EXPECT_TRUE(support::message_dialogs().empty()) << c.name;
    world().host->destroy_main();
  }
}

}  // namespace
