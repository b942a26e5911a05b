#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/application.hpp"
#include "shell/window_state_file.hpp"
#include "support/brotli_asset.hpp"
#include "support/fakes/window_manager.hpp"
#include "support/gui_harness.hpp"
#include "support/watchdog.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(240));

const shell::SavedWindowState OTHER{333, 222, 11, 22, false, true, false};
const shell::SavedWindowState KEPT_HIDDEN{800, 600, 10, 20, true, false, false};

fs::path state_file() {
  static fs::path file = [] {
    auto dir = fs::temp_directory_path() / ("shell-window-state-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir / ".window-state.json";
  }();
  return file;
}

shell::Application& app() {
  static std::unique_ptr<support::WindowManager> manager = [] {
    auto started = support::WindowManager::start();
    if (!started) ADD_FAILURE() << started.error();
    return started ? std::move(*started) : nullptr;
  }();
  static std::vector<shell::EmbeddedAsset> assets = {support::make_asset("/s.html", "<!doctype html><title>s</title>")};
  static std::shared_ptr<shell::Application> instance = [] {
    // A window that is not open now keeps its entry across saves.
    shell::save_window_states(state_file(), {{"other", OTHER},
                                             {"far", {400, 300, 5000, 5000, false, true, false}},
                                             {"plain", {700, 500, 50, 60, false, true, false}},
                                             {"kept-hidden", KEPT_HIDDEN}});
    shell::AppConfig config;
    config.application_id = "org.example.ShellWindowStateTest";
    config.program_name = "shell-window-state-test";
    config.local_scheme = "statetest";
    config.assets = assets;
    config.window_state = shell::WindowStateOptions{state_file(), shell::StateFlags::All};
    return support::create_app(std::move(config));
  }();
  return *instance;
}

shell::Window* open(const std::string& label, bool visible, bool maximized = false) {
  shell::WindowOptions options;
  options.label = label;
  options.content = shell::LocalPage{"s.html"};
  options.inner_size = {500, 300};
  options.visible = visible;
  options.maximized = maximized;
  auto window = app().create_window(std::move(options));
  EXPECT_TRUE(window) << (window ? "" : window.error().text());
  return window ? *window : nullptr;
}

void destroy(shell::Window* window) {
  gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
  support::spin_pending();
}

bool geometry_is(shell::Window* window, int width, int height, int x, int y) {
  int w = 0, h = 0, px = 0, py = 0;
  gtk_window_get_size(window->gtk_window(), &w, &h);
  gtk_window_get_position(window->gtk_window(), &px, &py);
  return w == width && h == height && px == x && py == y;
}

std::string describe(shell::Window* window) {
  int w = 0, h = 0, px = 0, py = 0;
  gtk_window_get_size(window->gtk_window(), &w, &h);
  gtk_window_get_position(window->gtk_window(), &px, &py);
  return std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(px) + "+" + std::to_string(py) +
         (window->is_maximized() ? " maximized" : "") + (window->is_fullscreen() ? " fullscreen" : "");
}

std::optional<shell::SavedWindowState> saved(const std::string& label) {
  auto states = shell::load_window_states(state_file());
  auto it = states.find(label);
  if (it == states.end()) return std::nullopt;
  return it->second;
}

// Places a shown window at a known normal geometry.
void place(shell::Window* window, int width, int height, int x, int y) {
  ASSERT_TRUE(support::spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(window->gtk_window())); }));
  gtk_window_move(window->gtk_window(), x, y);
  gtk_window_resize(window->gtk_window(), width, height);
  ASSERT_TRUE(support::spin_until([&] { return geometry_is(window, width, height, x, y); })) << describe(window);
}

TEST(WindowState, RoundTripsNormalGeometryMaximizedAndDecorations) {
  struct Case {
    const char* label;
    bool maximize;
    bool decorated;
  };
  for (const Case& c : {Case{"rt-max", true, true}, Case{"rt-plain", false, true}, Case{"rt-bare", false, false}}) {
    shell::Window* window = open(c.label, true);
    ASSERT_NE(window, nullptr);
    gtk_window_set_decorated(window->gtk_window(), c.decorated);
    place(window, 640, 480, 200, 150);
    if (c.maximize) {
      gtk_window_maximize(window->gtk_window());
      ASSERT_TRUE(support::spin_until([&] { return window->is_maximized(); })) << c.label;
    }
    ASSERT_TRUE(app().save_window_state());
    auto entry = saved(c.label);
    ASSERT_TRUE(entry) << c.label;
    EXPECT_EQ(*entry, (shell::SavedWindowState{640, 480, 200, 150, c.maximize, c.decorated, false})) << c.label;
    EXPECT_EQ(saved("other"), OTHER);
    destroy(window);

    shell::Window* again = open(c.label, false);
    ASSERT_TRUE(app().restore_window_state(*again, shell::StateFlags::All));
    EXPECT_FALSE(again->is_visible()) << "visibility is never restored";
    again->show();
    if (c.maximize) {
      ASSERT_TRUE(support::spin_until([&] { return again->is_maximized(); })) << describe(again);
      gtk_window_unmaximize(again->gtk_window());
    }
    EXPECT_TRUE(support::spin_until([&] { return !again->is_maximized() && geometry_is(again, 640, 480, 200, 150); }))
        << c.label << ": " << describe(again);
    EXPECT_EQ(gtk_window_get_decorated(again->gtk_window()), c.decorated);
    destroy(again);
  }
}

TEST(WindowState, RestoringUnmaximizesAWindowCreatedMaximized) {
  shell::Window* window = open("plain", false, true);
  ASSERT_TRUE(app().restore_window_state(*window, shell::StateFlags::All));
  window->show();
  EXPECT_TRUE(support::spin_until([&] { return geometry_is(window, 700, 500, 50, 60); })) << describe(window);
  EXPECT_FALSE(window->is_maximized());
  destroy(window);
}

TEST(WindowState, RestoresOnlyWhatIsSavedAndAsked) {
  shell::Window* unknown = open("never-saved", false);
  EXPECT_FALSE(app().restore_window_state(*unknown, shell::StateFlags::All));
  destroy(unknown);

  // A position on no monitor is dropped; the size still comes back.
  shell::Window* far = open("far", false);
  ASSERT_TRUE(app().restore_window_state(*far, shell::StateFlags::All));
  far->show();
  int w = 0, h = 0, x = 0, y = 0;
  ASSERT_TRUE(support::spin_until([&] {
    gtk_window_get_size(far->gtk_window(), &w, &h);
    return w == 400 && h == 300;
  })) << describe(far);
  gtk_window_get_position(far->gtk_window(), &x, &y);
  EXPECT_LT(x, 1280);
  EXPECT_LT(y, 1024);
  destroy(far);

  // Size only: the position stays where the window manager put it.
  shell::Window* sized = open("plain", false);
  ASSERT_TRUE(app().restore_window_state(*sized, shell::StateFlags::Size));
  sized->show();
  EXPECT_TRUE(support::spin_until([&] {
    gtk_window_get_size(sized->gtk_window(), &w, &h);
    return w == 700 && h == 500;
  })) << describe(sized);
  gtk_window_get_position(sized->gtk_window(), &x, &y);
  EXPECT_FALSE(x == 50 && y == 60) << describe(sized);
  destroy(sized);
}

TEST(WindowState, AWindowNeverShownKeepsItsSavedState) {
  // As a start with the window hidden: created maximized, restored, never shown.
  shell::Window* window = open("kept-hidden", false, true);
  ASSERT_TRUE(app().restore_window_state(*window, shell::StateFlags::All));
  ASSERT_TRUE(app().save_window_state());
  EXPECT_EQ(saved("kept-hidden"), KEPT_HIDDEN);
  destroy(window);
  ASSERT_TRUE(app().save_window_state());
  EXPECT_EQ(saved("kept-hidden"), KEPT_HIDDEN);
}

TEST(WindowState, FullscreenRoundTrips) {
  shell::Window* window = open("full", true);
  place(window, 600, 400, 30, 40);
  gtk_window_fullscreen(window->gtk_window());
  ASSERT_TRUE(support::spin_until([&] { return window->is_fullscreen(); }));
  ASSERT_TRUE(app().save_window_state());
  EXPECT_EQ(saved("full"), (shell::SavedWindowState{600, 400, 30, 40, false, true, true}));
  destroy(window);
  shell::Window* again = open("full", false);
  ASSERT_TRUE(app().restore_window_state(*again, shell::StateFlags::All));
  again->show();
  EXPECT_TRUE(support::spin_until([&] { return again->is_fullscreen(); }));
  destroy(again);
}

TEST(WindowState, SavesByItselfOnChangeAndOnClose) {
  shell::Window* window = open("auto", true);
  place(window, 520, 380, 70, 90);
  EXPECT_TRUE(support::spin_until([&] {
    return saved("auto") == shell::SavedWindowState{520, 380, 70, 90, false, true, false};
  })) << describe(window);
  gtk_window_move(window->gtk_window(), 120, 130);
  ASSERT_TRUE(support::spin_until([&] { return geometry_is(window, 520, 380, 120, 130); }));
  window->close();
  ASSERT_TRUE(support::spin_until([&] { return app().window("auto") == nullptr; }));
  EXPECT_TRUE(support::spin_until([&] {
    return saved("auto") == shell::SavedWindowState{520, 380, 120, 130, false, true, false};
  })) << shell::serialize_window_states(shell::load_window_states(state_file()));
  EXPECT_EQ(saved("other"), OTHER);
}

TEST(WindowState, MinimizeAndFocusUnderAWindowManager) {
  shell::Window* first = open("focus-a", true);
  shell::Window* second = open("focus-b", true);
  ASSERT_TRUE(support::spin_until([&] {
    return gtk_widget_get_mapped(GTK_WIDGET(first->gtk_window())) &&
           gtk_widget_get_mapped(GTK_WIDGET(second->gtk_window()));
  }));
  first->focus();
  EXPECT_TRUE(support::spin_until([&] { return gtk_window_is_active(first->gtk_window()); }));
  second->focus();
  EXPECT_TRUE(support::spin_until([&] { return gtk_window_is_active(second->gtk_window()); }));
  second->minimize();
  EXPECT_TRUE(support::spin_until([&] { return second->is_minimized(); }));
  second->unminimize();
  EXPECT_TRUE(support::spin_until([&] { return !second->is_minimized(); }));
  destroy(first);
  destroy(second);
}

}  // namespace
