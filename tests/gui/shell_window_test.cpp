#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "shell/application.hpp"
#include "support/brotli_asset.hpp"
#include "support/gui_harness.hpp"
#include "support/watchdog.hpp"

namespace {

using namespace std::chrono_literals;

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(180));

struct SeenEvent {
  std::string label;
  shell::WindowEventKind kind;
};
std::vector<SeenEvent> events;
// Labels whose close requests the handler keeps open.
std::vector<std::string> keep_open;

void on_window_event(shell::Window& window, shell::WindowEvent& event) {
  events.push_back({window.label(), event.kind()});
  if (event.kind() != shell::WindowEventKind::CloseRequested) return;
  for (const auto& label : keep_open) {
    if (label == window.label()) event.prevent_close();
  }
}

shell::Application& app() {
  static std::vector<shell::EmbeddedAsset> assets = {
      support::make_asset("/w.html", "<!doctype html><title>w</title><body style='background:#fff'>w</body>")};
  static std::shared_ptr<shell::Application> instance = [] {
    shell::AppConfig config;
    config.application_id = "org.example.ShellWindowTest";
    config.program_name = "shell-window-test";
    config.local_scheme = "wintest";
    config.assets = assets;
    config.window_event_handler = on_window_event;
    return support::create_app(std::move(config));
  }();
  return *instance;
}

shell::WindowOptions options_for(const std::string& label) {
  shell::WindowOptions options;
  options.label = label;
  options.content = shell::LocalPage{"w.html"};
  options.title = "Title " + label;
  options.inner_size = {500, 300};
  options.min_inner_size = shell::Size{420, 200};
  options.visible = true;
  return options;
}

bool has_event(const std::string& label, shell::WindowEventKind kind) {
  for (const auto& e : events) {
    if (e.label == label && e.kind == kind) return true;
  }
  return false;
}

TEST(Window, LabelsAreUniqueWhileTheWindowLives) {
  auto first = app().create_window(options_for("unique"));
  ASSERT_TRUE(first) << first.error();
  auto again = app().create_window(options_for("unique"));
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().text().find("unique"), std::string::npos);
  auto unnamed = app().create_window(options_for(""));
  EXPECT_FALSE(unnamed);
  EXPECT_EQ(app().window("unique"), *first);
  EXPECT_EQ(app().window("Unique"), nullptr);
  gtk_widget_destroy(GTK_WIDGET((*first)->gtk_window()));
  EXPECT_EQ(app().window("unique"), nullptr);
  auto reused = app().create_window(options_for("unique"));
  ASSERT_TRUE(reused) << reused.error();
  gtk_widget_destroy(GTK_WIDGET((*reused)->gtk_window()));
}

TEST(Window, CloseRequestsCanBeRefused) {
  struct Case {
    const char* label;
    bool keep;
  };
  for (const Case& c : {Case{"kept", true}, Case{"closed", false}}) {
    events.clear();
    keep_open = c.keep ? std::vector<std::string>{c.label} : std::vector<std::string>{};
    auto window = app().create_window(options_for(c.label));
    ASSERT_TRUE(window) << window.error();
    ASSERT_TRUE(support::wait_for_load((*window)->web_view()));
    (*window)->close();
    ASSERT_TRUE(support::spin_until([&] { return has_event(c.label, shell::WindowEventKind::CloseRequested); }));
    if (c.keep) {
      EXPECT_EQ(app().window(c.label), *window);
      EXPECT_TRUE((*window)->is_visible());
      EXPECT_FALSE(has_event(c.label, shell::WindowEventKind::Destroyed));
      keep_open.clear();
      gtk_widget_destroy(GTK_WIDGET((*window)->gtk_window()));
    } else {
      EXPECT_TRUE(support::spin_until([&] { return has_event(c.label, shell::WindowEventKind::Destroyed); }));
      EXPECT_EQ(app().window(c.label), nullptr);
    }
  }
}

TEST(Window, InnerAndMinimumSize) {
  auto window = app().create_window(options_for("sized"));
  ASSERT_TRUE(window);
  GtkWindow* gtk = (*window)->gtk_window();
  ASSERT_TRUE(support::spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(gtk)); }));
  int width = 0, height = 0;
  ASSERT_TRUE(support::spin_until([&] {
    gtk_window_get_size(gtk, &width, &height);
    return width == 500 && height == 300;
  })) << width
      << "x" << height;
  gtk_window_resize(gtk, 100, 100);
  GtkAllocation allocation{};
  ASSERT_TRUE(support::spin_until([&] {
    gtk_widget_get_allocation(GTK_WIDGET((*window)->web_view()), &allocation);
    return allocation.width != 500;
  }));
  EXPECT_EQ(allocation.width, 420);
  EXPECT_EQ(allocation.height, 200);
  EXPECT_STREQ(gtk_window_get_title(gtk), "Title sized");
  (*window)->set_title("Renamed");
  EXPECT_STREQ(gtk_window_get_title(gtk), "Renamed");
  gtk_widget_destroy(GTK_WIDGET(gtk));
}

TEST(Window, ShowHideAndFocus) {
  auto created = app().create_window(options_for("shown"));
  ASSERT_TRUE(created);
  shell::Window* window = *created;
  EXPECT_TRUE(window->is_visible());
  window->hide();
  EXPECT_FALSE(window->is_visible());
  events.clear();
  window->show();
  window->focus();
  EXPECT_TRUE(window->is_visible());
  EXPECT_TRUE(support::spin_until([&] { return has_event("shown", shell::WindowEventKind::Focused); }));
  gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
}

TEST(Window, WorkersReachWindowsByLabelOnTheGuiThread) {
  auto created = app().create_window(options_for("reached"));
  ASSERT_TRUE(created);
  std::vector<std::pair<std::string, bool>> reached;
  std::atomic<bool> posted{false};
  std::thread worker([&] {
    EXPECT_EQ(app().window("reached"), nullptr);  // lookups belong to the GUI thread
    app().with_window("reached", [&](shell::Window& w) { reached.emplace_back(w.label(), shell::is_gui_thread()); });
    app().with_window("absent", [&](shell::Window& w) { reached.emplace_back(w.label(), true); });
    app().with_window("reached",
                      [&](shell::Window& w) { reached.emplace_back(w.label() + "2", shell::is_gui_thread()); });
    posted = true;
  });
  worker.join();
  ASSERT_TRUE(support::spin_until([&] { return reached.size() == 2; }));
  support::spin_pending();
  ASSERT_EQ(reached.size(), 2u);
  EXPECT_EQ(reached[0], std::make_pair(std::string("reached"), true));
  EXPECT_EQ(reached[1], std::make_pair(std::string("reached2"), true));
  gtk_widget_destroy(GTK_WIDGET((*created)->gtk_window()));
}

TEST(Window, EvaluatesScriptsAndReportsTheirErrors) {
  auto created = app().create_window(options_for("scripted"));
  ASSERT_TRUE(created);
  shell::Window* window = *created;
  ASSERT_TRUE(support::wait_for_load(window->web_view()));
  window->evaluate_script("window.__probe = 'set';");
  struct Case {
    const char* script;
    bool ok;
    const char* expected;  // JSON text, or a part of the error message
  };
  const std::vector<Case> cases = {
      {"window.__probe", true, "\"set\""},   {"({a: [1, 2]})", true, "{\"a\":[1,2]}"},
      {"undefined", true, "null"},           {"throw new Error('kaputt')", false, "kaputt"},
      {"this is not javascript", false, ""},
  };
  for (const auto& c : cases) {
    std::optional<shell::ScriptResult> result;
    window->evaluate_script(c.script, [&](shell::ScriptResult r) { result = std::move(r); });
    ASSERT_TRUE(support::spin_until([&] { return result.has_value(); })) << c.script;
    ASSERT_EQ(result->has_value(), c.ok) << c.script;
    if (c.ok) {
      EXPECT_EQ(**result, c.expected) << c.script;
    } else {
      EXPECT_NE(result->error().find(c.expected), std::string::npos) << result->error();
    }
  }
  gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
}

}  // namespace
