#include "actions/windows/windows.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>

#include "actions/consent.hpp"
#include "actions/normalize_name.hpp"
#include "actions/text_utf8.hpp"
#include "core/language.hpp"
#include "core/results.hpp"
#include "linux/session.hpp"
#include "linux/utf8.hpp"
#include "linux/x11.hpp"

namespace lumva {
namespace {

constexpr std::size_t MAX_CANDIDATES = 12;
constexpr auto CONFIRMATION_WAIT = std::chrono::seconds(1);
constexpr auto CONFIRMATION_PAUSE = std::chrono::milliseconds(50);
constexpr std::uint32_t ICONIC_STATE = 3;
constexpr std::uint32_t NET_WM_STATE_ADD = 1;
constexpr std::uint32_t SOURCE_PAGER = 2;  // a request on the user's behalf

enum class Verb { Minimize, Maximize, Focus, Close };

struct VerbRow {
  std::string_view command;
  Verb verb;
  std::string_view de;
  std::string_view en;
  OfferAlways offer_always;
};

constexpr std::array<VerbRow, 4> VERBS = {{
    {"minimize", Verb::Minimize, "minimieren", "minimize", OfferAlways::Yes},
    {"maximize", Verb::Maximize, "maximieren", "maximize", OfferAlways::Yes},
    {"focus", Verb::Focus, "nach vorne holen", "bring to the front", OfferAlways::Yes},
    {"close", Verb::Close, "schließen (ungespeicherte Arbeit fragt das Programm selbst ab)",
     "close (the program itself asks about unsaved work)", OfferAlways::No},
}};

bool contains(const std::vector<std::uint32_t>& values, xcb_atom_t atom) {
  return atom != XCB_ATOM_NONE && std::find(values.begin(), values.end(), atom) != values.end();
}

bool is_blank(const std::string& text) { return desktop::trim_white_space(text).empty(); }

// The last non-empty piece of WM_CLASS (instance and class, each ending in a zero byte).
std::string app_from_wm_class(const std::string& bytes) {
  std::string last;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) end = bytes.size();
    if (end > start) last = bytes.substr(start, end - start);
    start = end + 1;
  }
  return desktop::decode_utf8_lossy(last);
}

}  // namespace

WindowChoice choose_window(const std::vector<ClientWindow>& windows, const std::string& target) {
  struct Normalized {
    const ClientWindow* window;
    std::string title;
    std::string app;
  };
  std::vector<Normalized> all;
  for (const ClientWindow& w : windows) all.push_back({&w, normalize_name(w.title), normalize_name(w.app)});

  for (const Normalized& n : all)
    if (n.app == target) return {*n.window, {}};

  using Test = bool (*)(const Normalized&, const std::string&);
  const std::array<Test, 3> tests = {
      [](const Normalized& n, const std::string& t) { return n.title == t; },
      [](const Normalized& n, const std::string& t) {
        return n.title.find(t) != std::string::npos || n.app.find(t) != std::string::npos;
      },
      [](const Normalized& n, const std::string& t) {
        return char_count(n.app) >= 4 && t.find(n.app) != std::string::npos;
      },
  };
  for (Test test : tests) {
    std::vector<const Normalized*> matches;
    for (const Normalized& n : all)
      if (test(n, target)) matches.push_back(&n);
    if (matches.empty()) continue;
    std::set<std::string> apps;
    for (const Normalized* n : matches) apps.insert(n->app);
    if (apps.size() == 1) return {*matches.front()->window, {}};
    WindowChoice ambiguous;
    for (std::size_t i = 0; i < matches.size() && i < MAX_CANDIDATES; ++i)
      ambiguous.candidates.push_back(matches[i]->window->title);
    return ambiguous;
  }
  return {};
}

namespace {

bool wait_for(const std::function<bool()>& confirmed) {
  const auto deadline = std::chrono::steady_clock::now() + CONFIRMATION_WAIT;
  while (true) {
    if (confirmed()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(CONFIRMATION_PAUSE);
  }
}

bool carry_out(Verb verb, xcb_window_t window) {
  const std::optional<desktop::X11Connection> x11 = desktop::x11_connect();
  if (!x11) return false;
  const xcb_atom_t state = desktop::intern_atom(*x11, "_NET_WM_STATE");
  const xcb_atom_t active = desktop::intern_atom(*x11, "_NET_ACTIVE_WINDOW");
  const auto state_has = [&](std::initializer_list<xcb_atom_t> atoms) {
    const std::vector<std::uint32_t> values = desktop::property_u32s(*x11, window, state);
    return std::all_of(atoms.begin(), atoms.end(), [&](xcb_atom_t atom) { return contains(values, atom); });
  };
  switch (verb) {
    case Verb::Minimize: {
      const xcb_atom_t hidden = desktop::intern_atom(*x11, "_NET_WM_STATE_HIDDEN");
      if (!desktop::send_client_message(*x11, window, desktop::intern_atom(*x11, "WM_CHANGE_STATE"),
                                        {ICONIC_STATE, 0, 0, 0, 0}))
        return false;
      return wait_for([&] { return state_has({hidden}); });
    }
    case Verb::Maximize: {
      const xcb_atom_t vert = desktop::intern_atom(*x11, "_NET_WM_STATE_MAXIMIZED_VERT");
      const xcb_atom_t horz = desktop::intern_atom(*x11, "_NET_WM_STATE_MAXIMIZED_HORZ");
      if (!desktop::send_client_message(*x11, window, state, {NET_WM_STATE_ADD, vert, horz, SOURCE_PAGER, 0}))
        return false;
      (void)desktop::send_client_message(*x11, window, active, {SOURCE_PAGER, 0, 0, 0, 0});
      return wait_for([&] { return state_has({vert, horz}); });
    }
    case Verb::Focus: {
      if (!desktop::send_client_message(*x11, window, active, {SOURCE_PAGER, 0, 0, 0, 0})) return false;
      return wait_for([&] {
        const std::vector<std::uint32_t> ids = desktop::property_u32s(*x11, x11->root, active);
        return !ids.empty() && ids.front() == window;
      });
    }
    case Verb::Close:
      return desktop::send_client_message(*x11, window, desktop::intern_atom(*x11, "_NET_CLOSE_WINDOW"),
                                          {0, SOURCE_PAGER, 0, 0, 0});
  }
  return false;
}

}  // namespace

std::vector<ClientWindow> list_client_windows() {
  const std::optional<desktop::X11Connection> x11 = desktop::x11_connect();
  if (!x11) return {};
  std::vector<std::uint32_t> ids =
      desktop::property_u32s(*x11, x11->root, desktop::intern_atom(*x11, "_NET_CLIENT_LIST_STACKING"));
  if (ids.empty()) ids = desktop::property_u32s(*x11, x11->root, desktop::intern_atom(*x11, "_NET_CLIENT_LIST"));
  // The stacking list runs bottom to top.
  std::reverse(ids.begin(), ids.end());

  const xcb_atom_t type = desktop::intern_atom(*x11, "_NET_WM_WINDOW_TYPE");
  const xcb_atom_t state = desktop::intern_atom(*x11, "_NET_WM_STATE");
  const xcb_atom_t dock = desktop::intern_atom(*x11, "_NET_WM_WINDOW_TYPE_DOCK");
  const xcb_atom_t desktop_type = desktop::intern_atom(*x11, "_NET_WM_WINDOW_TYPE_DESKTOP");
  const xcb_atom_t skip_taskbar = desktop::intern_atom(*x11, "_NET_WM_STATE_SKIP_TASKBAR");
  const xcb_atom_t net_wm_name = desktop::intern_atom(*x11, "_NET_WM_NAME");

  std::vector<ClientWindow> windows;
  for (const std::uint32_t id : ids) {
    const std::vector<std::uint32_t> types = desktop::property_u32s(*x11, id, type);
    if (contains(types, dock) || contains(types, desktop_type)) continue;
    if (contains(desktop::property_u32s(*x11, id, state), skip_taskbar)) continue;
    std::string title = desktop::decode_utf8_lossy(desktop::property_bytes(*x11, id, net_wm_name));
    if (is_blank(title)) title = desktop::decode_utf8_lossy(desktop::property_bytes(*x11, id, XCB_ATOM_WM_NAME));
    if (is_blank(title)) continue;
    windows.push_back({std::move(title), app_from_wm_class(desktop::property_bytes(*x11, id, XCB_ATOM_WM_CLASS)), id});
    if (windows.size() == MAX_LISTED_WINDOWS) break;
  }
  return windows;
}

ActionResult action_list_windows(const ActionJob& job, std::string_view, const Json&) {
  if (desktop::is_wayland()) return fail_result(CODE_NO_WINDOW_ACCESS);
  std::string question = tr("Lumva möchte sehen, welche Fenster gerade offen sind (nur Titel und Programm).",
                            "Lumva wants to see which windows are open (title and program only).");
  if (auto refused = ask_consent(job, std::move(question), OfferAlways::Yes)) return std::move(*refused);
  Json list = Json::array();
  for (const ClientWindow& window : list_client_windows())
    list.push_back(Json{{"title", window.title}, {"app", window.app}});
  return done_result(Json{{"windows", std::move(list)}});
}

ActionResult action_window(const ActionJob& job, std::string_view, const Json& args) {
  const std::string_view command = arg_str(args, "command");
  const auto row = std::find_if(VERBS.begin(), VERBS.end(), [&](const VerbRow& r) { return r.command == command; });
  if (row == VERBS.end()) return unsupported_result("unknown command ", command);
  if (desktop::is_wayland()) return fail_result(CODE_NO_WINDOW_ACCESS);

  const std::vector<ClientWindow> windows = list_client_windows();
  const std::string target = normalize_name(arg_str(args, "target"));
  if (target.empty()) return fail_result(CODE_WINDOW_NOT_FOUND);
  const WindowChoice choice = choose_window(windows, target);
  if (!choice.candidates.empty())
    return fail_result_with_data(CODE_WINDOW_AMBIGUOUS, Json{{"candidates", choice.candidates}});
  if (!choice.window) return fail_result(CODE_WINDOW_NOT_FOUND);

  const std::string& title = choice.window->title;
  std::string question = tr("Lumva möchte das Fenster „" + title + "“ " + std::string(row->de) + ".",
                            "Lumva wants to " + std::string(row->en) + " the window “" + title + "”.");
  if (auto refused = ask_consent(job, std::move(question), row->offer_always)) return std::move(*refused);

  if (!carry_out(row->verb, choice.window->window)) return fail_result(CODE_WINDOW_FAILED);
  return done_result(Json{{"window", title}});
}

}  // namespace lumva
