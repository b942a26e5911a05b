#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/assets.hpp"
#include "shell/application.hpp"
#include "support/brotli_asset.hpp"
#include "support/gui_harness.hpp"
#include "support/watchdog.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(180));

const std::string TEST_PAGE =
    "<!doctype html><html><head><meta charset=utf-8><title>Probe page</title></head>"
    "<body style='margin:0;background:#2a6f97;color:#fff;font:32px sans-serif'>"
    "<p id=text>Grüße aus dem Archiv …</p></body></html>";

std::vector<shell::EmbeddedAsset>& assets() {
  static std::vector<shell::EmbeddedAsset> table = [] {
    std::vector<shell::EmbeddedAsset> all = {
        support::make_asset("/page.html", TEST_PAGE),
        support::truncated_asset("/broken.html", TEST_PAGE, 12),
        support::make_asset("/data.json", R"({"a":1})"),
    };
    // The program's own pages, exactly as they are compiled in.
    for (const auto& asset : lumva::EMBEDDED_ASSETS) all.push_back(asset);
    return all;
  }();
  return table;
}

shell::Application& app() {
  static std::shared_ptr<shell::Application> instance = [] {
    // Pages must come from the program, never from files beside it or in the folder.
    auto empty = std::filesystem::temp_directory_path() / ("shell-scheme-cwd-" + std::to_string(::getpid()));
    std::filesystem::create_directories(empty);
    std::filesystem::current_path(empty);
    shell::AppConfig config;
    config.application_id = "org.example.ShellSchemeTest";
    config.program_name = "shell-scheme-test";
    config.local_scheme = "shelltest";
    config.assets = assets();
    return support::create_app(std::move(config));
  }();
  return *instance;
}

shell::Window* open_page(const std::string& label, const std::string& path, bool visible = false) {
  shell::WindowOptions options;
  options.label = label;
  options.content = shell::LocalPage{path};
  options.title = label;
  options.inner_size = {640, 400};
  options.visible = visible;
  auto window = app().create_window(std::move(options));
  EXPECT_TRUE(window) << (window ? "" : window.error().text());
  return window ? *window : nullptr;
}

json eval_json(shell::Window* window, const std::string& script) {
  auto value = support::eval_js(window->web_view(), script);
  EXPECT_TRUE(value) << script << ": " << (value ? "" : value.error());
  return value ? json::parse(*value) : json();
}

TEST(LocalScheme, ServesEmbeddedPagesAsSecureHtml) {
  struct Case {
    const char* path;
    const char* title;
    const char* text_selector;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"page.html", "Probe page", "#text", "Grüße aus dem Archiv …"},
      {"index.html", "Lumva", "p", "Lumva wird geladen …"},
      {"permissions.html", "Lumva – Berechtigungen", "h1", nullptr},
  };
  int n = 0;
  for (const auto& c : cases) {
    shell::Window* window = open_page("scheme-" + std::to_string(n++), c.path);
    ASSERT_NE(window, nullptr);
    std::string url = app().local_url(c.path);
    EXPECT_EQ(url, std::string("shelltest://localhost/") + c.path);
    ASSERT_TRUE(support::wait_for_load(window->web_view(), url)) << c.path;
    json page = eval_json(window, std::string("({type: document.contentType, secure: window.isSecureContext,"
                                              " charset: document.characterSet, href: location.href,"
                                              " text: document.querySelector('") +
                                      c.text_selector + "')?.textContent})");
    EXPECT_EQ(page["type"], "text/html") << c.path;
    EXPECT_EQ(page["secure"], true) << c.path;
    EXPECT_EQ(page["charset"], "UTF-8") << c.path;
    EXPECT_EQ(page["href"], url);
    if (c.text) {
      EXPECT_EQ(page["text"], c.text) << c.path;
    }
    EXPECT_EQ(eval_json(window, "document.title"), c.title) << c.path;
    EXPECT_EQ(window->url(), url);
    gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
  }
}

TEST(LocalScheme, AnswersUnknownAndDamagedPathsWithErrors) {
  shell::Window* window = open_page("scheme-fetch", "page.html");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(support::wait_for_load(window->web_view(), app().local_url("page.html")));
  struct Case {
    const char* path;
    int status;
    const char* type;
  };
  const std::vector<Case> cases = {
      {"/page.html", 200, "text/html"},          {"/data.json", 200, "application/json"},
      {"/page.html?x=1#frag", 200, "text/html"}, {"/missing.html", 404, "text/plain"},
      {"/PAGE.html", 404, "text/plain"},         {"/", 404, "text/plain"},
      {"/broken.html", 500, "text/plain"},
  };
  for (const auto& c : cases) {
    auto value = support::call_js_async(window->web_view(),
                                        std::string("const r = await fetch('") + c.path +
                                            "'); return {status: r.status, type: r.headers.get('content-type')};");
    ASSERT_TRUE(value) << c.path << ": " << value.error();
    json answer = json::parse(*value);
    EXPECT_EQ(answer["status"], c.status) << c.path;
    EXPECT_EQ(answer["type"].get<std::string>().rfind(c.type, 0), 0u) << c.path << " " << answer["type"];
  }
  // A damaged page is never served in part.
  auto broken = support::call_js_async(window->web_view(), "return (await fetch('/broken.html')).text();");
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->find("Grüße"), std::string::npos);
  gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
}

TEST(LocalScheme, ShowsThePageOnScreen) {
  shell::Window* window = open_page("scheme-screen", "page.html", true);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(support::wait_for_load(window->web_view(), app().local_url("page.html")));
  GtkWidget* widget = GTK_WIDGET(window->gtk_window());
  // The page's own background colour on screen means WebKit really drew it.
  EXPECT_TRUE(support::spin_until([&] { return support::window_pixel(widget, 600, 380) == 0x2a6f97u; }))
      << std::hex << support::window_pixel(widget, 600, 380).value_or(0);
  auto shot = support::save_window_png(widget, "shell_local_scheme_page");
  ASSERT_TRUE(shot) << shot.error();
  EXPECT_GT(std::filesystem::file_size(*shot), 1000u);

  shell::Window* loading = open_page("scheme-loading", "index.html", true);
  ASSERT_NE(loading, nullptr);
  ASSERT_TRUE(support::wait_for_load(loading->web_view(), app().local_url("index.html")));
  GtkWidget* loading_widget = GTK_WIDGET(loading->gtk_window());
  EXPECT_TRUE(support::spin_until([&] { return support::window_pixel(loading_widget, 5, 5) == 0x030617u; }));
  ASSERT_TRUE(support::save_window_png(loading_widget, "shell_local_scheme_loading_page"));
  ASSERT_TRUE(support::save_screen_png("shell_local_scheme_screen"));
}

}  // namespace
