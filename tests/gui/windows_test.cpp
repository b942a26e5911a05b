#include "actions/windows/windows.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <nlohmann/json.hpp>
#include <thread>

#include "linux/x11.hpp"
#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/env_override.hpp"
#include "support/fakes/window_manager.hpp"

using namespace lumva;
using namespace std::chrono_literals;
using support::Reply;
using support::ScriptedConsent;

namespace {

struct TestWindow {
  std::string net_wm_name;
  std::string wm_name;
  std::string wm_class;  // instance and class, zero-separated
  std::string type;      // a _NET_WM_WINDOW_TYPE atom name, or empty
  std::string state;     // a _NET_WM_STATE atom name, or empty
};

// Client windows of one X connection, as a program would open them.
class Clients {
 public:
  Clients() : x11_(*desktop::x11_connect_display()) {}

  xcb_window_t open(const TestWindow& wanted) {
    xcb_connection_t* c = x11_.get();
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x11_.root, 10, 10, 200, 150, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      x11_.screen->root_visual, XCB_CW_EVENT_MASK, &events);
    const auto set = [&](std::string_view property, xcb_atom_t type, std::uint8_t format, const void* data,
                         std::uint32_t count) {
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(property), type, format, count, data);
    };
    if (!wanted.net_wm_name.empty())
      set("_NET_WM_NAME", atom("UTF8_STRING"), 8, wanted.net_wm_name.data(), wanted.net_wm_name.size());
    if (!wanted.wm_name.empty()) set("WM_NAME", XCB_ATOM_STRING, 8, wanted.wm_name.data(), wanted.wm_name.size());
    if (!wanted.wm_class.empty()) set("WM_CLASS", XCB_ATOM_STRING, 8, wanted.wm_class.data(), wanted.wm_class.size());
    if (!wanted.type.empty()) {
      const xcb_atom_t value = atom(wanted.type);
      set("_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 32, &value, 1);
    }
    if (!wanted.state.empty()) {
      const xcb_atom_t value = atom(wanted.state);
      set("_NET_WM_STATE", XCB_ATOM_ATOM, 32, &value, 1);
    }
    xcb_map_window(c, window);
    xcb_flush(c);
    return window;
  }

  // Until the window manager lists every window given.
  bool wait_until_managed(const std::vector<xcb_window_t>& windows, std::chrono::seconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto listed = desktop::property_u32s(x11_, x11_.root, atom("_NET_CLIENT_LIST"));
      if (std::all_of(windows.begin(), windows.end(),
                      [&](xcb_window_t w) { return std::find(listed.begin(), listed.end(), w) != listed.end(); })) {
        return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  std::vector<std::uint32_t> state(xcb_window_t window) {
    return desktop::property_u32s(x11_, window, atom("_NET_WM_STATE"));
  }
  std::vector<std::uint32_t> active() { return desktop::property_u32s(x11_, x11_.root, atom("_NET_ACTIVE_WINDOW")); }
  xcb_atom_t atom(std::string_view name) { return desktop::intern_atom(x11_, name); }

  // Until the window manager lists no client window at all.
  bool wait_until_none_listed() {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!desktop::property_u32s(x11_, x11_.root, atom("_NET_CLIENT_LIST")).empty()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  // Until the window manager no longer lists the window.
  bool wait_until_gone(xcb_window_t window) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto listed = desktop::property_u32s(x11_, x11_.root, atom("_NET_CLIENT_LIST"));
      if (std::find(listed.begin(), listed.end(), window) == listed.end()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  // Receives what is sent to the window manager from now on, as any client that
  // watches the root window's substructure does.
  void watch_root() {
    const std::uint32_t events = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x11_.get(), x11_.root, XCB_CW_EVENT_MASK, &events);
    free(xcb_get_input_focus_reply(x11_.get(), xcb_get_input_focus(x11_.get()), nullptr));
  }

  // The data of the first client message of that type for `window` seen on the root.
  std::optional<std::array<std::uint32_t, 5>> message_to_manager(xcb_window_t window, std::string_view type) {
    const xcb_atom_t wanted = atom(type);
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < deadline) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(x11_.get())) {
        std::optional<std::array<std::uint32_t, 5>> data;
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
          const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
          if (message->window == window && message->type == wanted && message->format == 32)
            data =
                std::array<std::uint32_t, 5>{message->data.data32[0], message->data.data32[1], message->data.data32[2],
                                             message->data.data32[3], message->data.data32[4]};
        }
        free(event);
        if (data) return data;
      }
      std::this_thread::sleep_for(20ms);
    }
    return std::nullopt;
  }

 private:
  desktop::X11Connection x11_;
};

class WindowsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto manager = support::WindowManager::start();
    ASSERT_TRUE(manager) << manager.error();
    manager_ = std::move(*manager).release();
    // Windows mapped while openbox is still starting are never managed: map probes
    // until one is. Ending the probes' connection destroys them again.
    Clients probes;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!probes.wait_until_managed({probes.open({"probe", "", "", "", ""})}, 1s))
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "openbox manages no window";
  }
  static void TearDownTestSuite() { delete manager_; }

  // Windows of earlier tests (and the probes) go once their connection has ended;
  // each test starts when the window manager lists none of them any more.
  void SetUp() override { ASSERT_TRUE(Clients().wait_until_none_listed()); }

  ActionResult run(const std::string& kind, const Json& args) {
    const ActionJob job = support::action_job(support::fresh_state(), kind, "w1", args, consent_);
    return kind == "window" ? action_window(job, "w1", args) : action_list_windows(job, "w1", args);
  }

  static support::WindowManager* manager_;
  std::shared_ptr<const ConsentHooks> consent_;
  support::LanguageOverride english_{"en"};
};
support::WindowManager* WindowsTest::manager_ = nullptr;

std::string wm_class(const std::string& instance, const std::string& name) {
  return instance + std::string(1, '\0') + name + std::string(1, '\0');
}

TEST_F(WindowsTest, ListsTopMostFirstAndSkipsWhatIsNoTaskbarWindow) {
  Clients clients;
  const std::vector<xcb_window_t> windows = {
      clients.open({"Bericht – Writer", "", wm_class("libreoffice", "libreoffice-writer"), "", ""}),
      clients.open({"", "Only WM_NAME", wm_class("xterm", "XTerm"), "", ""}),
      clients.open({"Panel", "", wm_class("panel", "Panel"), "_NET_WM_WINDOW_TYPE_DOCK", ""}),
      clients.open({"Desktop", "", wm_class("desk", "Desk"), "_NET_WM_WINDOW_TYPE_DESKTOP", ""}),
      clients.open({"Hidden from taskbar", "", wm_class("tool", "Tool"), "", "_NET_WM_STATE_SKIP_TASKBAR"}),
      clients.open({"   ", " ", wm_class("blank", "Blank"), "", ""}),
      clients.open({"Mail", "", std::string("thunderbird\0Thunderbird", 23), "", ""}),  // no final zero
  };
  ASSERT_TRUE(clients.wait_until_managed({windows[0], windows[1], windows[6]}));
  ScriptedConsent script({Reply::button(0)});
  consent_ = script.hooks();

  const ActionResult result = run("list_windows", nullptr);
  ASSERT_EQ(result.status, "done");
  EXPECT_EQ(script.questions()[0].text, "Lumva wants to see which windows are open (title and program only).");
  EXPECT_EQ(script.questions()[0].buttons.size(), 3u);
  const Json expected =
      Json::array({Json{{"title", "Mail"}, {"app", "Thunderbird"}}, Json{{"title", "Only WM_NAME"}, {"app", "XTerm"}},
                   Json{{"title", "Bericht – Writer"}, {"app", "libreoffice-writer"}}});
  EXPECT_EQ(*result.data, (Json{{"windows", expected}}));
}

TEST_F(WindowsTest, SixtyWindowsAtMost) {
  Clients clients;
  std::vector<xcb_window_t> windows;
  for (int i = 0; i < 70; ++i) windows.push_back(clients.open({"Window " + std::to_string(i), "", "", "", ""}));
  ASSERT_TRUE(clients.wait_until_managed(windows));
  const std::vector<ClientWindow> listed = list_client_windows();
  ASSERT_EQ(listed.size(), 60u);
  EXPECT_EQ(listed.front().title, "Window 69");
}

TEST_F(WindowsTest, CommandsAreConfirmedByTheWindowManager) {
  Clients clients;
  const xcb_window_t editor = clients.open({"Notes – Editor", "", wm_class("gedit", "Gedit"), "", ""});
  // openbox ends the connection of a program whose window offers no WM_DELETE_WINDOW
  // when that window is closed, so the viewer has a connection of its own.
  Clients viewer_program;
  const xcb_window_t viewer = viewer_program.open({"Picture viewer", "", wm_class("eog", "Eog"), "", ""});
  ASSERT_TRUE(clients.wait_until_managed({editor, viewer}));
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();

  ActionResult result = run("window", Json{{"command", "maximize"}, {"target", "gedit"}});
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(*result.data, (Json{{"window", "Notes – Editor"}}));
  const auto state = clients.state(editor);
  EXPECT_NE(std::find(state.begin(), state.end(), clients.atom("_NET_WM_STATE_MAXIMIZED_VERT")), state.end());

  result = run("window", Json{{"command", "focus"}, {"target", "Picture Viewer!"}});
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(clients.active().at(0), viewer);

  clients.watch_root();
  result = run("window", Json{{"command", "close"}, {"target", "eog"}});
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(clients.message_to_manager(viewer, "_NET_CLOSE_WINDOW"), (std::array<std::uint32_t, 5>{0, 2, 0, 0, 0}));
  EXPECT_TRUE(clients.wait_until_gone(viewer));

  result = run("window", Json{{"command", "minimize"}, {"target", "Notes"}});
  ASSERT_EQ(result.status, "done") << result.detail;
  const auto hidden = clients.state(editor);
  EXPECT_NE(std::find(hidden.begin(), hidden.end(), clients.atom("_NET_WM_STATE_HIDDEN")), hidden.end());

  const auto questions = script.questions();
  ASSERT_EQ(questions.size(), 4u);
  EXPECT_EQ(questions[0].text, "Lumva wants to maximize the window “Notes – Editor”.");
  EXPECT_EQ(questions[0].buttons.size(), 3u);
  EXPECT_EQ(questions[2].text,
            "Lumva wants to close (the program itself asks about unsaved work) the window “Picture viewer”.");
  EXPECT_EQ(questions[2].buttons.size(), 2u);  // closing never offers "Always allow"
}

TEST_F(WindowsTest, RefusalsComeBeforeAnyQuestion) {
  Clients clients;
  const xcb_window_t a = clients.open({"Report A", "", wm_class("writer", "Writer"), "", ""});
  const xcb_window_t b = clients.open({"Report B", "", wm_class("reader", "Reader"), "", ""});
  ASSERT_TRUE(clients.wait_until_managed({a, b}));
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();

  struct Case {
    Json args;
    const char* status;
    const char* detail;
  };
  const std::vector<Case> cases = {
      {Json{{"command", "shake"}, {"target", "Report"}}, "unsupported", "unknown command shake"},
      {Json{{"command", "focus"}, {"target", " -- "}}, "failed", "window_not_found"},
      {Json{{"command", "focus"}}, "failed", "window_not_found"},
      {Json{{"command", "focus"}, {"target", "nothing like it"}}, "failed", "window_not_found"},
      {Json{{"command", "focus"}, {"target", "report"}}, "failed", "window_ambiguous"},
  };
  for (const Case& c : cases) {
    const ActionResult result = run("window", c.args);
    EXPECT_EQ(result.status, c.status) << c.args;
    EXPECT_EQ(result.detail, c.detail) << c.args;
  }
  EXPECT_EQ(script.dialog_calls(), 0u);

  support::EnvOverride wayland("XDG_SESSION_TYPE", "wayland");
  EXPECT_EQ(run("window", Json{{"command", "shake"}}).status, "unsupported");
  EXPECT_EQ(run("window", Json{{"command", "focus"}, {"target", "Report A"}}).detail, "no_window_access");
  EXPECT_EQ(run("list_windows", nullptr).detail, "no_window_access");
  EXPECT_EQ(script.dialog_calls(), 0u);
}

TEST_F(WindowsTest, GermanQuestion) {
  Clients clients;
  const xcb_window_t w = clients.open({"Rechnung", "", wm_class("calc", "Calc"), "", ""});
  ASSERT_TRUE(clients.wait_until_managed({w}));
  support::LanguageOverride german("de");
  ScriptedConsent script({Reply::closed()});
  consent_ = script.hooks();
  EXPECT_EQ(run("window", Json{{"command", "focus"}, {"target", "Rechnung"}}).status, "declined");
  EXPECT_EQ(script.questions()[0].text, "Lumva möchte das Fenster „Rechnung“ nach vorne holen.");
}

}  // namespace
