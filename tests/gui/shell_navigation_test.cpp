#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "shell/application.hpp"
#include "support/brotli_asset.hpp"
#include "support/gui_harness.hpp"
#include "support/watchdog.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(180));

const std::string START_PAGE =
    "<!doctype html><meta charset=utf-8><title>start</title>"
    "<a id=denied href='/denied.html'>denied</a>"
    "<a id=allowed href='/second.html'>allowed</a>"
    "<a id=blank target=_blank href='https://example.test/blank?x=1'>new window</a>"
    "<a id=mail target=_blank href='mailto:someone@example.test'>mail</a>"
    "<script>window.marker = 'first document';</script>";

shell::Application& app() {
  static std::vector<shell::EmbeddedAsset> assets = {
      support::make_asset("/start.html", START_PAGE),
      support::make_asset("/second.html", "<!doctype html><title>second</title><p>second</p>"),
      support::make_asset("/denied.html", "<!doctype html><title>denied</title>"),
  };
  static std::shared_ptr<shell::Application> instance = [] {
    shell::AppConfig config;
    config.application_id = "org.example.ShellNavigationTest";
    config.program_name = "shell-navigation-test";
    config.local_scheme = "navtest";
    config.assets = assets;
    return support::create_app(std::move(config));
  }();
  return *instance;
}

struct Seen {
  std::vector<std::string> navigations;
  std::vector<std::string> new_windows;
  std::vector<std::pair<shell::PageLoadEvent, std::string>> loads;
  void clear() { *this = {}; }
};

class Navigation : public testing::Test {
 protected:
  void SetUp() override {
    shell::WindowOptions options;
    options.label = "nav";
    options.content = shell::LocalPage{"start.html"};
    options.visible = true;
    options.on_navigation = [this](shell::Window& window, const std::string& url) {
      EXPECT_EQ(window.label(), "nav");
      seen.navigations.push_back(url);
      return url.find("denied") == std::string::npos ? shell::NavigationAnswer::Allow : shell::NavigationAnswer::Deny;
    };
    options.on_new_window = [this](shell::Window&, const std::string& url) { seen.new_windows.push_back(url); };
    options.on_page_load = [this](shell::Window&, const std::string& url, shell::PageLoadEvent event) {
      seen.loads.emplace_back(event, url);
    };
    auto created = app().create_window(std::move(options));
    ASSERT_TRUE(created) << created.error();
    window = *created;
    ASSERT_TRUE(support::wait_for_load(window->web_view(), app().local_url("start.html")));
    toplevels_before = toplevel_count();
  }
  void TearDown() override {
    if (window) gtk_widget_destroy(GTK_WIDGET(window->gtk_window()));
    support::spin_pending();
  }

  static std::size_t toplevel_count() {
    glib::GUnique<GList> all(gtk_window_list_toplevels());
    return g_list_length(all.get());
  }
  std::string js(const std::string& script) {
    auto value = support::eval_js(window->web_view(), script);
    EXPECT_TRUE(value) << script << ": " << (value ? "" : value.error());
    return value ? *value : "";
  }
  // Ends a step with a request that comes after everything the step caused, so that
  // "exactly once" is seen without waiting for time to pass.
  void sentinel() {
    js("window.open('https://example.test/sentinel'); true");
    ASSERT_TRUE(support::spin_until(
        [&] { return !seen.new_windows.empty() && seen.new_windows.back() == "https://example.test/sentinel"; }));
    seen.new_windows.pop_back();
  }

  Seen seen;
  shell::Window* window = nullptr;
  std::size_t toplevels_before = 0;
};

TEST_F(Navigation, TheFirstLoadPassesTheHookAndReportsStartAndFinish) {
  shell::WindowOptions options;
  Seen first;
  options.label = "nav-first";
  options.content = shell::LocalPage{"second.html"};
  options.visible = false;
  options.on_navigation = [&](shell::Window&, const std::string& url) {
    first.navigations.push_back(url);
    return shell::NavigationAnswer::Allow;
  };
  options.on_page_load = [&](shell::Window&, const std::string& url, shell::PageLoadEvent event) {
    first.loads.emplace_back(event, url);
  };
  auto created = app().create_window(std::move(options));
  ASSERT_TRUE(created);
  std::string url = app().local_url("second.html");
  ASSERT_TRUE(support::spin_until([&] { return first.loads.size() == 2; }));
  EXPECT_EQ(first.navigations, std::vector<std::string>{url});
  EXPECT_EQ(first.loads[0], std::make_pair(shell::PageLoadEvent::Started, url));
  EXPECT_EQ(first.loads[1], std::make_pair(shell::PageLoadEvent::Finished, url));
  gtk_widget_destroy(GTK_WIDGET((*created)->gtk_window()));
}

TEST_F(Navigation, ADeniedNavigationKeepsTheDocument) {
  seen.clear();
  js("document.getElementById('denied').click(); true");
  ASSERT_TRUE(support::spin_until([&] { return !seen.navigations.empty(); }));
  sentinel();
  EXPECT_EQ(seen.navigations, std::vector<std::string>{app().local_url("denied.html")});
  EXPECT_TRUE(seen.loads.empty());
  EXPECT_EQ(js("window.marker"), "\"first document\"");
  EXPECT_EQ(window->url(), app().local_url("start.html"));
}

TEST_F(Navigation, AnAllowedNavigationLoadsAndReportsTheNewUrl) {
  seen.clear();
  js("document.getElementById('allowed').click(); true");
  std::string url = app().local_url("second.html");
  ASSERT_TRUE(support::spin_until([&] { return seen.loads.size() == 2; }));
  EXPECT_EQ(seen.navigations, std::vector<std::string>{url});
  EXPECT_EQ(seen.loads[0], std::make_pair(shell::PageLoadEvent::Started, url));
  EXPECT_EQ(seen.loads[1], std::make_pair(shell::PageLoadEvent::Finished, url));
  EXPECT_EQ(window->url(), url);
}

TEST_F(Navigation, NewWindowRequestsReachTheHookOnceAndOpenNothing) {
  struct Case {
    const char* name;
    const char* script;
    const char* url;
  };
  const std::vector<Case> cases = {
      {"link with a target", "document.getElementById('blank').click(); true", "https://example.test/blank?x=1"},
      {"mailto link", "document.getElementById('mail').click(); true", "mailto:someone@example.test"},
      {"window.open", "window.open('https://example.test/open?y=2') === null", "https://example.test/open?y=2"},
      {"window.open of a local page", "window.open('/second.html', '_blank') === null",
       "navtest://localhost/second.html"},
  };
  for (const auto& c : cases) {
    seen.clear();
    std::string result = js(c.script);
    EXPECT_EQ(result, "true") << c.name;
    ASSERT_TRUE(support::spin_until([&] { return !seen.new_windows.empty(); })) << c.name;
    sentinel();
    EXPECT_EQ(seen.new_windows, std::vector<std::string>{c.url}) << c.name;
    // A new-window request is not a navigation of this view.
    EXPECT_TRUE(seen.navigations.empty()) << c.name;
    EXPECT_EQ(toplevel_count(), toplevels_before) << c.name;
    EXPECT_EQ(window->url(), app().local_url("start.html")) << c.name;
    EXPECT_EQ(js("window.marker"), "\"first document\"") << c.name;
  }
}

TEST_F(Navigation, LoadUriSendsExtraHeadersWithTheRequest) {
  httplib::Server server;
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> requests;  // path, header value
  server.Get("/connect", [&](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex);
    requests.emplace_back(request.path,
                          request.has_header("X-Probe-Pair") ? request.get_header_value("X-Probe-Pair") : "<none>");
    response.set_content("<!doctype html><title>connect</title>", "text/html");
  });
  server.set_keep_alive_max_count(1);  // so stop() need not wait out an idle connection
  int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { server.listen_after_bind(); });
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/connect?code=AB12";
  std::vector<shell::HttpHeader> headers = {{"X-Probe-Pair", "1"}};
  window->load_uri(url, headers);
  EXPECT_TRUE(support::wait_for_load(window->web_view(), url));
  window->load_uri(url);
  EXPECT_TRUE(support::spin_until([&] {
    std::lock_guard lock(mutex);
    return requests.size() == 2;
  }));
  server.stop();
  serving.join();
  std::lock_guard lock(mutex);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].second, "1");
  EXPECT_EQ(requests[1].second, "<none>");
}

TEST_F(Navigation, LoadUriSendsExtraHeadersOnlyWhereTheSchemeHasThem) {
  // A local page has no headers to carry: the load still happens.
  seen.clear();
  std::vector<shell::HttpHeader> headers = {{"X-Probe-Pair", "1"}};
  window->load_uri(app().local_url("second.html"), headers);
  ASSERT_TRUE(support::wait_for_load(window->web_view(), app().local_url("second.html")));
  EXPECT_EQ(seen.navigations, std::vector<std::string>{app().local_url("second.html")});
}

}  // namespace
