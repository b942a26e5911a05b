#include "app/main_window.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/start_page_retry.hpp"
#include "core/identity.hpp"
#include "core/state.hpp"
#include "core/store.hpp"
#include "fake_service/fake_service.hpp"
#include "shell/window.hpp"
#include "support/fakes/fake_status_notifier_watcher.hpp"
#include "support/fakes/fake_uri_handler.hpp"
#include "support/fakes/window_manager.hpp"
#include "support/gui_harness.hpp"
#include "support/main_window_host.hpp"
#include "support/watchdog.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(240));

struct World {
  fake::FakeService service;
  fake::FakeService other;  // the same pages on another origin
  std::unique_ptr<support::FakeUriHandler> browser;
  std::unique_ptr<support::FakeUriHandler> mail;
  std::unique_ptr<support::WindowManager> window_manager;
  support::MainWindowHost* host = nullptr;
};

World& world() {
  static World* w = [] {
    // Nothing beside the test program: every page must come from memory.
    fs::path empty = fs::path(g_get_home_dir()) / "empty-working-folder";
    fs::create_directories(empty);
    fs::current_path(empty);
    auto* made = new World();
    fs::path data_home = g_get_user_data_dir();
    fs::path config_home = g_get_user_config_dir();
    made->browser = std::make_unique<support::FakeUriHandler>(data_home, config_home, "https");
    made->mail = std::make_unique<support::FakeUriHandler>(data_home, config_home, "mailto");
    made->host = &support::MainWindowHost::start(made->service.base_url());
    auto wm = support::WindowManager::start();
    if (!wm) throw std::runtime_error("window manager: " + wm.error());
    made->window_manager = std::move(*wm);
    // openbox announces itself a moment before it fully manages windows: a window
    // mapped in that moment may never get its maximized size and stays unpainted.
    // Probe windows find the moment when it is over.
    for (int attempt = 0; attempt < 20; ++attempt) {
      GtkWidget* probe = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_maximize(GTK_WINDOW(probe));
      gtk_widget_show(probe);
      bool managed = support::spin_until([&] { return gtk_widget_get_allocated_width(probe) > 1000; }, 1s);
      gtk_widget_destroy(probe);
      if (managed) break;
    }
    return made;
  }();
  return *w;
}

std::string launch_url(const fake::FakeService& service) { return service.base_url() + "/launch"; }

// Keeps the start page's waits for the test: it sees the wait chosen and ends it at will.
struct RetryWaits {
  std::vector<std::chrono::seconds> started;
  std::function<void()> due;
  // Ends the pending wait as the clock would.
  void elapse() {
    auto fire = std::exchange(due, nullptr);
    if (!fire) {
      ADD_FAILURE() << "no wait pending";
      return;
    }
    fire();
  }
};

class TestRetryTimer final : public lumva::RetryTimer {
 public:
  explicit TestRetryTimer(std::shared_ptr<RetryWaits> waits) : waits_(std::move(waits)) {}
  void start(std::chrono::seconds delay, std::function<void()> due) override {
    waits_->started.push_back(delay);
    waits_->due = std::move(due);
  }
  void stop() override { waits_->due = nullptr; }

 private:
  std::shared_ptr<RetryWaits> waits_;
};

// What the network monitor tells every listener when a route or an address changes.
void network_changes() { g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE); }

// A loopback port where nothing listens until the test starts a service there.
int refusing_port() { return std::make_unique<fake::FakeService>()->port(); }

int requests_to(const fake::FakeService& service, const std::string& path) {
  int count = 0;
  for (const auto& request : service.requests()) count += request.path == path;
  return count;
}

// The entries of the context menu WebKit builds for a right click at (x, y) of the view.
std::optional<std::vector<WebKitContextMenuAction>> right_click_menu(WebKitWebView* view, int x, int y,
                                                                     const std::string& screenshot) {
  std::optional<std::vector<WebKitContextMenuAction>> seen;
  auto record = +[](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*, gpointer data) {
    auto& entries = *static_cast<std::optional<std::vector<WebKitContextMenuAction>>*>(data);
    entries.emplace();
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next) {
      entries->push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data)));
    }
    return FALSE;
  };
  gulong handler = g_signal_connect(view, "context-menu", G_CALLBACK(record), &seen);
  GdkWindow* window = gtk_widget_get_window(GTK_WIDGET(view));
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(view));
  // Through GTK's own event dispatch, as a click the X server delivered would come.
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.time = GDK_CURRENT_TIME;
    event->button.x = x;
    event->button.y = y;
    event->button.button = GDK_BUTTON_SECONDARY;
    gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  support::spin_until([&] { return seen.has_value(); });
  g_signal_handler_disconnect(view, handler);
  // The menu as the user sees it, then closed again.
  GtkMenu* shown = nullptr;
  GtkWidget* popup = nullptr;
  bool drawn = false;
  auto on_draw = +[](GtkWidget*, cairo_t*, gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    return FALSE;
  };
  // Mapped, and drawn once it was (the X server shows it right after).
  support::spin_until([&] {
    if (popup) return drawn;
    glib::GUnique<GList> toplevels(gtk_window_list_toplevels());
    for (GList* item = toplevels.get(); item; item = item->next) {
      GtkWidget* child = GTK_IS_BIN(item->data) ? gtk_bin_get_child(GTK_BIN(item->data)) : nullptr;
      if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) {
        shown = GTK_MENU(child);
        popup = GTK_WIDGET(item->data);
        g_signal_connect_after(popup, "draw", G_CALLBACK(on_draw), &drawn);
      }
    }
    return false;
  });
  if (shown) {
    support::spin_pending();
    (void)support::save_screen_png(screenshot);
    g_signal_handlers_disconnect_by_data(popup, &drawn);
    gtk_menu_popdown(shown);
    support::spin_until([&] { return !gtk_widget_get_mapped(popup); });
  }
  return seen;
}

bool has_entry(const std::vector<WebKitContextMenuAction>& entries, WebKitContextMenuAction action) {
  return std::ranges::find(entries, action) != entries.end();
}

bool requested(const fake::FakeService& service, const std::string& target) {
  for (const auto& request : service.requests()) {
    if (request.target == target) return true;
  }
  return false;
}

class MainWindow : public testing::Test {
 protected:
  void SetUp() override {
    world().service.clear_log();
    world().other.clear_log();
    state()->device.replace(std::nullopt);
  }
  void TearDown() override {
    support::spin_pending();
    host().destroy_main();
  }

  static support::MainWindowHost& host() { return *world().host; }
  static std::shared_ptr<lumva::State> state() { return host().handle().state; }

  shell::Window* open(const std::optional<std::string>& start,
                      std::unique_ptr<lumva::RetryTimer> retry_timer = nullptr) {
    window_ = host().open_main(start, std::move(retry_timer));
    return window_;
  }
  std::string js(const std::string& script) {
    auto value = support::eval_js(window_->web_view(), script);
    EXPECT_TRUE(value) << script << ": " << (value ? "" : value.error());
    return value ? *value : "";
  }
  std::string marker() {
    return js("typeof window.__LUMVA_DESKTOP_PC__ === 'string' ? window.__LUMVA_DESKTOP_PC__ : null");
  }
  bool marker_becomes(const std::string& json) {
    return support::spin_until([&] { return marker() == json; });
  }

  shell::Window* window_ = nullptr;
};

TEST_F(MainWindow, ShowsTheEmbeddedLoadingPageFirst) {
  shell::Window* main = open(std::nullopt);
  ASSERT_TRUE(main);
  EXPECT_EQ(main->label(), "main");
  EXPECT_STREQ(gtk_window_get_title(main->gtk_window()), "Lumva");
  ASSERT_TRUE(support::wait_for_load(main->web_view(), "lumva://localhost/index.html"));
  EXPECT_EQ(js("document.title"), "\"Lumva\"");
  EXPECT_EQ(js("document.documentElement.lang"), "\"de\"");
  EXPECT_EQ(js("document.body.innerText.trim()"), "\"Lumva wird geladen \xE2\x80\xA6\"");
  EXPECT_TRUE(support::spin_until([&] { return main->is_maximized(); })) << "created maximized";

  // The page's dark background, once painted.
  GtkWidget* toplevel = GTK_WIDGET(main->gtk_window());
  EXPECT_TRUE(support::spin_until([&] { return support::window_pixel(toplevel, 40, 40) == 0x030617u; }))
      << std::hex << support::window_pixel(toplevel, 40, 40).value_or(0);
  auto shot = support::save_window_png(toplevel, "main_window_loading_page");
  EXPECT_TRUE(shot) << (shot ? "" : shot.error());
}

// The start page goes out at most a few frames after the loading page is there; a
// load that starts before the loading page's first frame leaves the window without
// any page until the start page answers, which here it never does. That race is lost
// only now and then, so the window is opened many times.
TEST_F(MainWindow, LoadingPageStaysOnScreenWhileTheStartPageIsSlow) {
  constexpr int OPENINGS = 25;
  const std::string held_path = "/launch-held";
  world().service.misbehave(held_path, fake::Misbehaviour::held());
  int unpainted = 0;
  for (int opening = 0; opening < OPENINGS; ++opening) {
    world().service.clear_log();
    shell::Window* main = open(world().service.base_url() + held_path);
    ASSERT_TRUE(main);
    ASSERT_TRUE(support::spin_until([&] { return requested(world().service, held_path); }))
        << "opening " << opening << ": the start page was never asked for";
    GtkWidget* toplevel = GTK_WIDGET(main->gtk_window());
    if (!support::spin_until([&] { return support::window_pixel(toplevel, 40, 40) == 0x030617u; }, 5s)) {
      ++unpainted;
      ADD_FAILURE() << "opening " << opening << ": the window shows " << std::hex
                    << support::window_pixel(toplevel, 40, 40).value_or(0);
    }
    host().destroy_main();
    world().service.release_holds();
  }
  world().service.behave(held_path);
  EXPECT_EQ(unpainted, 0) << "of " << OPENINGS << " openings";
}

TEST_F(MainWindow, StartPageLoadsWithTheProgramsUserAgent) {
  std::string start = launch_url(world().service) + "?from=test";
  shell::Window* main = open(start);
  ASSERT_TRUE(support::wait_for_load(main->web_view(), start));
  std::string agent = js("navigator.userAgent");
  EXPECT_TRUE(agent.ends_with(std::string(" ") + lumva::USER_AGENT + "\"")) << agent;
  EXPECT_TRUE(agent.starts_with("\"Mozilla/")) << "WebKit's own agent comes first: " << agent;

  std::optional<std::string> sent;
  for (const auto& request : world().service.requests()) {
    if (request.target == "/launch?from=test") sent = request.header("User-Agent");
  }
  ASSERT_TRUE(sent) << "the start page was not requested";
  EXPECT_TRUE(sent->ends_with(" LumvaDesktop/1.0.3")) << *sent;

  WebKitSettings* settings = webkit_web_view_get_settings(main->web_view());
  EXPECT_TRUE(webkit_settings_get_enable_media_stream(settings));
  EXPECT_TRUE(webkit_settings_get_enable_webrtc(settings));
}

TEST_F(MainWindow, PageOnTheServiceOriginLearnsTheSanitisedDeviceId) {
  struct Case {
    std::optional<std::string> device_id;
    std::string marker;
  };
  for (const Case& c : {Case{"ab-12.c_D", "\"ab12c_D\""}, Case{std::nullopt, "\"\""}}) {
    if (c.device_id) {
      state()->device.replace(lumva::Device{world().service.base_url(), *c.device_id, "token"});
    } else {
      state()->device.replace(std::nullopt);
    }
    shell::Window* main = open(launch_url(world().service));
    ASSERT_TRUE(support::wait_for_load(main->web_view(), launch_url(world().service)));
    EXPECT_TRUE(marker_becomes(c.marker)) << c.marker << " got " << marker();
    host().destroy_main();
  }
}

TEST_F(MainWindow, PageOfAnotherOriginNeverGetsTheMarker) {
  state()->device.replace(lumva::Device{world().service.base_url(), "ab-12", "token"});
  std::string start = launch_url(world().other);
  shell::Window* main = open(start);
  ASSERT_TRUE(support::wait_for_load(main->web_view(), start));
  // The marker would have been sent when the load finished, before this script.
  EXPECT_EQ(marker(), "null");

  // A device change does not reach it either: the check runs after the change's own work.
  std::thread([&] {
    lumva::set_device(host().handle(), lumva::Device{world().service.base_url(), "cd-34", "t"});
  }).join();
  bool checked = false;
  host().app().with_window("main", [&](shell::Window&) { checked = true; });
  ASSERT_TRUE(support::spin_until([&] { return checked; }));
  EXPECT_EQ(marker(), "null");
}

TEST_F(MainWindow, DeviceChangeFromAnyThreadUpdatesTheMarker) {
  shell::Window* main = open(launch_url(world().service));
  ASSERT_TRUE(support::wait_for_load(main->web_view(), launch_url(world().service)));
  ASSERT_TRUE(marker_becomes("\"\""));
  std::thread([&] {
    lumva::set_device(host().handle(), lumva::Device{world().service.base_url(), "x-9.y", "t"});
  }).join();
  EXPECT_TRUE(marker_becomes("\"x9y\""));
  std::thread([&] { lumva::set_device(host().handle(), std::nullopt); }).join();
  EXPECT_TRUE(marker_becomes("\"\"")) << "after disconnecting the marker stays, empty";
}

TEST_F(MainWindow, NewWindowRequestsOpenNoWindowAndWebLinksGoToTheBrowser) {
  shell::Window* main = open(launch_url(world().service));
  ASSERT_TRUE(support::wait_for_load(main->web_view(), launch_url(world().service)));
  glib::GUnique<GList> before(gtk_window_list_toplevels());
  guint toplevels = g_list_length(before.get());

  // mailto first: had it been opened, it would have been opened before the web links.
  js("var m = document.createElement('a'); m.href = 'mailto:someone@example.test'; m.target = '_blank';"
     "document.body.appendChild(m); m.click(); window.open('mailto:other@example.test'); true");
  js("var a = document.createElement('a'); a.href = 'https://example.test/linked?x=1'; a.target = '_blank';"
     "document.body.appendChild(a); a.click(); true");
  js("window.open('https://example.test/opened') === null");
  const auto& browser = *world().browser;
  auto opened = [&](const std::string& uri) {
    return support::spin_until([&] {
      for (const auto& line : browser.opened()) {
        if (line == uri) return true;
      }
      return false;
    });
  };
  EXPECT_TRUE(opened("https://example.test/linked?x=1"));
  EXPECT_TRUE(opened("https://example.test/opened"));
  EXPECT_TRUE(world().mail->opened().empty()) << world().mail->opened().front();

  glib::GUnique<GList> after(gtk_window_list_toplevels());
  EXPECT_EQ(g_list_length(after.get()), toplevels);
  EXPECT_EQ(main->url(), launch_url(world().service));
}

TEST_F(MainWindow, PairingNavigationStartsPairingAndCodeNavigationsPass) {
  fake::PairingScript script;
  script.code = "AB12CD";
  script.poll_token = "poll-1";
  script.on_connect = fake::PollAnswer{"paired", "dev-42.x", "device-token"};
  world().service.set_pairing(script);

  shell::Window* main = open(launch_url(world().service));
  ASSERT_TRUE(support::wait_for_load(main->web_view(), launch_url(world().service)));
  js("document.getElementById('pair').click(); true");

  // Pairing runs: the service is asked for a code, and the connect page with that code
  // (let through by the same hook) replaces the start page.
  ASSERT_TRUE(support::spin_until([&] { return requested(world().service, "/pc/connect?code=AB12CD"); }));
  EXPECT_FALSE(requested(world().service, "/pc/connect?start=1")) << "the pairing navigation was not cancelled";
  bool asked_for_code = false;
  for (const auto& request : world().service.requests()) asked_for_code |= request.path == "/api/desktop/pair/start";
  EXPECT_TRUE(asked_for_code);

  // Once paired, the start page comes back and learns the new device.
  auto done = support::wait_for_message_dialog(30s);
  ASSERT_TRUE(done) << "no message after pairing";
  support::click_dialog_button(done->dialog, done->buttons.empty() ? "" : done->buttons.front());
  ASSERT_TRUE(support::wait_for_load(main->web_view(), launch_url(world().service)));
  EXPECT_TRUE(marker_becomes("\"dev42x\""));
  ASSERT_TRUE(support::spin_until([&] { return !state()->pairing_busy.load(); }));
  world().service.set_pairing(fake::PairingScript{});
}

TEST_F(MainWindow, CloseHidesWithATrayHostAndMinimizesWithoutOne) {
  shell::Window* main = open(launch_url(world().service));
  ASSERT_TRUE(support::wait_for_load(main->web_view(), launch_url(world().service)));
  ASSERT_TRUE(support::spin_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(main->gtk_window())); }));

  {
    auto watcher = support::FakeStatusNotifierWatcher::start();
    ASSERT_TRUE(watcher) << watcher.error();
    main->close();
    EXPECT_TRUE(support::spin_until([&] { return !main->is_visible(); })) << "hidden while a tray host is present";
    EXPECT_EQ(host().app().window("main"), main) << "closing never destroys the main window";

    lumva::show_main_window(host().handle());
    EXPECT_TRUE(support::spin_until([&] { return main->is_visible(); }));
  }

  // The tray host gave up its name when it went away.
  main->close();
  EXPECT_TRUE(support::spin_until([&] { return main->is_minimized(); })) << "minimized without a tray host";
  EXPECT_TRUE(main->is_visible());
  EXPECT_EQ(host().app().window("main"), main);

  lumva::show_main_window(host().handle());
  EXPECT_TRUE(support::spin_until([&] { return !main->is_minimized(); }));
  EXPECT_FALSE(host().app().exit_requested());
}

TEST_F(MainWindow, FailedStartPageIsTriedAgainUntilItLoads) {
  const int port = refusing_port();
  const std::string start = "http://127.0.0.1:" + std::to_string(port) + "/launch";
  auto waits = std::make_shared<RetryWaits>();
  shell::Window* main = open(start, std::make_unique<TestRetryTimer>(waits));
  ASSERT_TRUE(main);
  lumva::StartPageRetry* retry = lumva::StartPageRetry::of(main->web_view());
  ASSERT_TRUE(retry);
  auto failed_again = [&](std::size_t count) {
    return support::spin_until([&] { return waits->started.size() == count && retry->waiting(); });
  };

  // Refused: the next try waits, longer after each failure. A shown window tries at
  // once and keeps the schedule; a network change tries at once and starts it anew.
  ASSERT_TRUE(failed_again(1));
  waits->elapse();
  ASSERT_TRUE(failed_again(2));
  waits->elapse();
  ASSERT_TRUE(failed_again(3));
  lumva::show_main_window(host().handle());
  ASSERT_TRUE(failed_again(4));
  network_changes();
  ASSERT_TRUE(failed_again(5));
  using std::chrono::seconds;
  EXPECT_EQ(waits->started, (std::vector<seconds>{seconds(3), seconds(6), seconds(12), seconds(24), seconds(3)}));
  EXPECT_EQ(retry->tries(), 5u);
  // Meanwhile the loading page stays.
  EXPECT_EQ(main->url(), "lumva://localhost/index.html");
  EXPECT_EQ(js("document.body.innerText.trim()"), "\"Lumva wird geladen \xE2\x80\xA6\"");
  auto shot = support::save_window_png(GTK_WIDGET(main->gtk_window()), "main_window_start_page_refused");
  EXPECT_TRUE(shot) << (shot ? "" : shot.error());

  // The service comes up and the network changes: the start page loads, no wait is left.
  fake::FakeService late(port);
  network_changes();
  ASSERT_TRUE(support::wait_for_load(main->web_view(), start));
  EXPECT_EQ(js("document.getElementById('pair') !== null"), "true");
  EXPECT_EQ(requests_to(late, "/launch"), 1);
  EXPECT_FALSE(retry->waiting());
  EXPECT_FALSE(waits->due);

  // A page that loaded is never loaded again by this.
  network_changes();
  lumva::show_main_window(host().handle());
  bool handled = false;
  host().app().with_window("main", [&](shell::Window&) { handled = true; });
  ASSERT_TRUE(support::spin_until([&] { return handled; }));
  EXPECT_EQ(retry->tries(), 6u);
  EXPECT_EQ(waits->started.size(), 5u);
  GtkWidget* toplevel = GTK_WIDGET(main->gtk_window());
  EXPECT_TRUE(support::spin_until([&] { return support::window_pixel(toplevel, 40, 40) == 0xFFFFFFu; }))
      << "the start page is on screen";
  shot = support::save_window_png(GTK_WIDGET(main->gtk_window()), "main_window_start_page_after_retry");
  EXPECT_TRUE(shot) << (shot ? "" : shot.error());
}

TEST_F(MainWindow, StoppedTryIsMadeAgain) {
  const std::string held = "/launch-stopped";
  world().service.misbehave(held, fake::Misbehaviour::held());
  auto waits = std::make_shared<RetryWaits>();
  shell::Window* main = open(world().service.base_url() + held, std::make_unique<TestRetryTimer>(waits));
  lumva::StartPageRetry* retry = lumva::StartPageRetry::of(main->web_view());
  ASSERT_TRUE(support::spin_until([&] { return requested(world().service, held); }));
  // As the context menu's Stop does.
  webkit_web_view_stop_loading(main->web_view());
  EXPECT_TRUE(support::spin_until([&] { return retry->waiting(); }));
  EXPECT_EQ(waits->started, std::vector<std::chrono::seconds>{std::chrono::seconds(3)});
  world().service.release_holds();
  world().service.behave(held);
}

TEST_F(MainWindow, AnotherPageInTheViewEndsTheRetries) {
  const std::string start = "http://127.0.0.1:" + std::to_string(refusing_port()) + "/launch";
  auto waits = std::make_shared<RetryWaits>();
  shell::Window* main = open(start, std::make_unique<TestRetryTimer>(waits));
  lumva::StartPageRetry* retry = lumva::StartPageRetry::of(main->web_view());
  ASSERT_TRUE(support::spin_until([&] { return retry->waiting(); }));

  // As pairing's connect page does.
  main->load_uri(launch_url(world().other));
  ASSERT_TRUE(support::wait_for_load(main->web_view(), launch_url(world().other)));
  EXPECT_FALSE(retry->waiting());
  EXPECT_FALSE(waits->due) << "the wait was not given up";
  network_changes();
  EXPECT_EQ(retry->tries(), 1u);
}

TEST_F(MainWindow, BackAndForwardNeverLeadToTheLoadingPage) {
  shell::Window* main = open(launch_url(world().service));
  ASSERT_TRUE(support::wait_for_load(main->web_view(), launch_url(world().service)));
  ASSERT_TRUE(webkit_web_view_can_go_back(main->web_view())) << "the loading page is in the history";

  struct Case {
    const char* place;
    std::string prepare;  // script placing what is clicked
    int x, y;
    std::vector<WebKitContextMenuAction> kept;
  };
  const std::vector<Case> cases = {
      {"page", "true", 600, 500, {WEBKIT_CONTEXT_MENU_ACTION_RELOAD}},
      {"text field",
       "var f = document.createElement('input'); f.value = 'some text';"
       "f.style = 'position:fixed;left:50px;top:80px;width:300px;height:40px';"
       "document.body.appendChild(f); f.focus(); f.select(); true",
       100,
       100,
       {WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}},
  };
  for (const Case& c : cases) {
    js(c.prepare);
    auto entries = right_click_menu(main->web_view(), c.x, c.y, std::string("main_window_menu_") + c.place);
    ASSERT_TRUE(entries) << c.place << ": no context menu";
    EXPECT_FALSE(has_entry(*entries, WEBKIT_CONTEXT_MENU_ACTION_GO_BACK)) << c.place;
    EXPECT_FALSE(has_entry(*entries, WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD)) << c.place;
    for (WebKitContextMenuAction action : c.kept) EXPECT_TRUE(has_entry(*entries, action)) << c.place << " " << action;
  }

  // The page's own history.back() asks the window's navigation hook, which refuses the
  // loading page once the start page is shown.
  shell::WindowOptions options = lumva::main_window_options();
  EXPECT_EQ(options.on_navigation(*main, host().app().local_url("index.html")), shell::NavigationAnswer::Deny);
  EXPECT_EQ(options.on_navigation(*main, launch_url(world().service)), shell::NavigationAnswer::Allow);
}

TEST_F(MainWindow, LoadStartPageNavigatesBackOnlyToAParseableStartPage) {
  shell::Window* main = open(launch_url(world().other));
  ASSERT_TRUE(support::wait_for_load(main->web_view(), launch_url(world().other)));

  lumva::load_start_page(host().handle());
  EXPECT_TRUE(support::wait_for_load(main->web_view(), launch_url(world().service)));
}

TEST_F(MainWindow, IconNameResolvesForTheProgramsDialogs) {
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  ASSERT_TRUE(gtk_icon_theme_has_icon(theme, "lumva-desktop"));
  for (int size : {16, 32, 48}) {
    glib::GErrorOut error;
    glib::GRef<GdkPixbuf> icon =
        glib::adopt_gref(gtk_icon_theme_load_icon(theme, "lumva-desktop", size, GtkIconLookupFlags(0), error.out()));
    EXPECT_TRUE(icon) << size << ": " << error.message();
  }
}

}  // namespace
