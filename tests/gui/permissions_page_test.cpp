// The permissions page as the user gets it: the embedded page in a real WebKit view,
// its calls going through the window shell to the program's command handler, and
// what those calls leave in the app folder.
#include "app/permissions_page.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "actions/action_kinds.hpp"
#include "core/state.hpp"
#include "core/store.hpp"
#include "shell/application.hpp"
#include "support/env_override.hpp"
#include "support/fakes/window_manager.hpp"
#include "support/gui_harness.hpp"
#include "support/kind_labels.hpp"
#include "support/program_shell.hpp"
#include "support/watchdog.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(240));

std::shared_ptr<lumva::State> state = std::make_shared<lumva::State>(std::nullopt, lumva::PermissionMap{}, 0);
std::shared_ptr<shell::Application> shell_app;
// Every command that reached the program's handler, in order.
std::vector<std::string> calls;

lumva::AppHandle handle() { return {state, shell_app}; }

shell::Application& app() {
  if (!shell_app) {
    shell::AppConfig config = support::program_shell_config("app.lumva.desktop.PermissionsPageTest");
    config.command_handler = [](const shell::InvokeCall& call) {
      calls.emplace_back(call.command);
      return lumva::handle_invoke(handle(), call);
    };
    auto created = shell::Application::create(std::move(config));
    if (!created) ADD_FAILURE() << created.error().cause;
    shell_app = created ? *created : nullptr;
  }
  return *shell_app;
}

fs::path app_folder() { return support::app_folder_path(); }

// The stored map; an object with nothing in it when the file holds "{}", none when
// the file is missing or unreadable.
std::optional<json> stored_permissions() {
  auto text = support::read_file(app_folder() / "permissions.json");
  if (!text) return std::nullopt;
  json parsed = json::parse(*text, nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// Answers the page's window.confirm() as a user would, and remembers what it asked.
struct ConfirmAnswers {
  bool answer = false;
  std::vector<std::string> asked;
};
ConfirmAnswers confirms;

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  confirms.asked.emplace_back(webkit_script_dialog_get_message(dialog));
  if (webkit_script_dialog_get_dialog_type(dialog) == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
    webkit_script_dialog_confirm_set_confirmed(dialog, confirms.answer);
  }
  return TRUE;
}

using support::LanguageOverride;

std::string js_string(const std::string& text) { return json(text).dump(); }

bool wait_js_true(WebKitWebView* view, const std::string& expression) {
  return support::spin_until([&] {
    auto value = support::eval_js(view, "!!(" + expression + ")");
    return value && *value == "true";
  });
}

// The permissions window showing its page with every row rendered.
shell::Window* open_page() {
  static shell::Window* connected_to = nullptr;
  lumva::open_permissions_window(handle());
  shell::Window* window = app().window("permissions");
  EXPECT_NE(window, nullptr);
  if (!window) return nullptr;
  if (window != connected_to) {
    g_signal_connect(window->web_view(), "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
    connected_to = window;
  }
  EXPECT_TRUE(support::wait_for_load(window->web_view(), app().local_url("permissions.html")));
  EXPECT_TRUE(wait_js_true(window->web_view(), "document.querySelectorAll('.row').length === 26"));
  return window;
}

shell::Window* reload_page() {
  shell::Window* window = app().window("permissions");
  if (!window) return open_page();
  // Empty the groups first, so the wait below sees the new rendering.
  support::eval_js(window->web_view(), "document.getElementById('groups').replaceChildren()");
  webkit_web_view_reload(window->web_view());
  return open_page();
}

void close_page() {
  if (shell::Window* window = app().window("permissions")) {
    window->close();
    EXPECT_TRUE(support::spin_until([] { return app().window("permissions") == nullptr; }));
  }
}

// The rendered page, as plain data.
json page_snapshot(shell::Window* window) {
  auto value = support::eval_js(window->web_view(), R"((() => {
    const text = (id) => document.getElementById(id).textContent;
    return {
      lang: document.documentElement.lang,
      title: document.title,
      heading: text("title"),
      intro: text("intro"),
      legend: [...document.querySelectorAll("#legend > span")].map((s) => s.innerHTML),
      reset: text("reset"),
      status: text("status"),
      statusError: document.getElementById("status").classList.contains("error"),
      groups: [...document.querySelectorAll("#groups section")].map((section) => ({
        title: section.querySelector("h2").textContent,
        rows: [...section.querySelectorAll(".row")].map((row) => ({
          label: row.querySelector(".label").firstChild.textContent,
          hint: row.querySelector(".hint") ? row.querySelector(".hint").textContent : null,
          seg: row.querySelector(".seg").getAttribute("aria-label"),
          role: row.querySelector(".seg").getAttribute("role"),
          buttons: [...row.querySelectorAll(".seg button")].map((b) =>
              [b.dataset.mode, b.textContent, b.getAttribute("aria-pressed"), b.type]),
        })),
      })),
    };
  })())");
  EXPECT_TRUE(value) << (value ? "" : value.error());
  return value ? json::parse(*value) : json();
}

// Clicks one mode button of the row labelled `label`.
void click_mode(shell::Window* window, const std::string& label, const std::string& mode) {
  auto clicked = support::eval_js(window->web_view(),
                                  "(() => { const seg = [...document.querySelectorAll('.seg')].find("
                                  "(s) => s.getAttribute('aria-label') === " +
                                      js_string(label) + "); seg.querySelector('[data-mode=" + mode +
                                      "]').click(); return true; })()");
  ASSERT_TRUE(clicked) << clicked.error();
}

std::string pressed_mode(const json& page, const std::string& label) {
  for (const json& group : page["groups"]) {
    for (const json& row : group["rows"]) {
      if (row["label"] != label) continue;
      for (const json& button : row["buttons"]) {
        if (button[2] == "true") return button[0];
      }
    }
  }
  return "";
}

// What the page's script sees when it calls a command: {"ok": reply} or {"err": text}.
json invoke_from(shell::Window* window, const std::string& message) {
  auto value = support::call_js_async(
      window->web_view(),
      "try { return {ok: await window.webkit.messageHandlers.invoke.postMessage(" + message +
          ")}; } catch (e) { return {err: String(e && e.message !== undefined ? e.message : e)}; }");
  EXPECT_TRUE(value) << message << ": " << (value ? "" : value.error());
  return value ? json::parse(*value) : json();
}

void reset_state() {
  lumva::save_permissions(handle(), {});
  lumva::set_device(handle(), std::nullopt);
  confirms = {};
  calls.clear();
}

struct TextSet {
  const char* language;
  std::string window_title;
  std::string title;
  std::string intro;
  std::string not_connected;
  std::vector<std::string> legend;
  std::vector<std::string> modes;  // off, ask, always
  std::string risky;
  std::string reset;
  std::vector<std::string> group_titles;
  bool german;
};

const TextSet GERMAN{
    "de_DE",
    "Lumva – Berechtigungen",
    "Berechtigungen",
    "Hier legst du fest, was Lumva auf diesem PC darf. Das geht auch in Lumva unter Konto › Berechtigungen › PC – "
    "„Immer“ gilt aber erst, wenn du es hier am PC bestätigst.",
    "Dieser PC ist noch nicht mit Lumva verbunden – die Einstellungen gelten ab der Verbindung.",
    {"<b>Aus</b>: Lumva darf das hier nie.", "<b>Fragen</b>: Lumva fragt jedes Mal hier am PC.",
     "<b>Immer</b>: läuft ohne Rückfrage, auch wenn du unterwegs bist."},
    {"Aus", "Fragen", "Immer"},
    "⚠ mit Bedacht",
    "Alles auf „Fragen“ zurücksetzen",
    {"Programme und Webseiten", "Fenster", "System", "Strom", "Zwischenablage", "Dateien ansehen und öffnen",
     "Dateien ändern", "Lumva Cloud", "Bildschirm"},
    true,
};

const TextSet ENGLISH{
    "en_GB",
    "Lumva – Permissions",
    "Permissions",
    "Choose what Lumva may do on this PC. You can also do this in Lumva under Account › Permissions › PC – but "
    "“Always” only applies once you confirm it here on the PC.",
    "This PC is not connected with Lumva yet – the settings apply once it is.",
    {"<b>Off</b>: Lumva may never do this here.", "<b>Ask</b>: Lumva asks here on the PC every time.",
     "<b>Always</b>: runs without asking, even when you are away."},
    {"Off", "Ask", "Always"},
    "⚠ use with care",
    "Reset everything to “Ask”",
    {"Programs and web pages", "Windows", "System", "Power", "Clipboard", "View and open files", "Change files",
     "Lumva Cloud", "Screen"},
    false,
};

class PermissionsPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    auto manager = support::WindowManager::start();
    ASSERT_TRUE(manager) << manager.error();
    window_manager_ = std::move(*manager);
    app();
  }
  void SetUp() override { reset_state(); }
  static inline std::unique_ptr<support::WindowManager> window_manager_;
};

void expect_page_in(const json& page, const TextSet& set, bool connected) {
  EXPECT_EQ(page["lang"], set.german ? "de" : "en");
  EXPECT_EQ(page["title"], "Lumva – " + set.title);
  EXPECT_EQ(page["heading"], set.title);
  EXPECT_EQ(page["intro"], connected ? set.intro : set.intro + " " + set.not_connected);
  EXPECT_EQ(page["legend"], json(set.legend));
  EXPECT_EQ(page["reset"], set.reset);
  ASSERT_EQ(page["groups"].size(), 9u);
  std::size_t rows = 0;
  for (std::size_t g = 0; g < 9; ++g) {
    const json& group = page["groups"][g];
    EXPECT_EQ(group["title"], set.group_titles[g]);
    for (const json& row : group["rows"]) {
      ++rows;
      const lumva::ActionInfo* info = nullptr;
      for (const support::KindLabel& label : support::KIND_LABELS) {
        if (row["label"] == std::string(set.german ? label.de : label.en)) info = lumva::action_info(label.kind);
      }
      ASSERT_NE(info, nullptr) << row.dump();
      EXPECT_EQ(row["seg"], row["label"]);
      EXPECT_EQ(row["role"], "group");
      EXPECT_EQ(row["hint"], info->risky ? json(set.risky) : json(nullptr)) << info->kind;
      ASSERT_EQ(row["buttons"].size(), 3u);
      const char* modes[] = {"off", "ask", "always"};
      for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(row["buttons"][b][0], modes[b]);
        EXPECT_EQ(row["buttons"][b][1], set.modes[b]);
        EXPECT_EQ(row["buttons"][b][3], "button");
      }
    }
  }
  EXPECT_EQ(rows, 26u);
}

TEST_F(PermissionsPage, RendersEveryGroupAndItemInGermanAndInEnglish) {
  for (const TextSet* set : {&GERMAN, &ENGLISH}) {
    SCOPED_TRACE(set->language);
    LanguageOverride language(set->language);
    close_page();
    shell::Window* window = open_page();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(std::string(gtk_window_get_title(window->gtk_window())), set->window_title);
    json page = page_snapshot(window);
    expect_page_in(page, *set, false);
    for (const json& group : page["groups"]) {
      for (const json& row : group["rows"]) EXPECT_EQ(pressed_mode(page, row["label"]), "ask");
    }

    // Paired now: the next view drops the sentence about the missing connection.
    lumva::set_device(handle(), lumva::Device{"https://lumva.app", "dev-1", "token-1"});
    window = reload_page();
    expect_page_in(page_snapshot(window), *set, true);
    lumva::set_device(handle(), std::nullopt);
  }
  close_page();
}

TEST_F(PermissionsPage, AClickedModeIsStoredAndShown) {
  LanguageOverride language("de_DE.UTF-8");
  shell::Window* window = open_page();
  ASSERT_NE(window, nullptr);
  const std::string open_app = "Programme starten";

  struct Step {
    std::string mode;
    json stored;
  };
  for (const Step& step : std::vector<Step>{
           {"off", {{"open_app", "off"}}}, {"always", {{"open_app", "always"}}}, {"ask", json::object()}}) {
    SCOPED_TRACE(step.mode);
    calls.clear();
    click_mode(window, open_app, step.mode);
    ASSERT_TRUE(support::spin_until([&] { return stored_permissions() == step.stored; }))
        << (stored_permissions() ? stored_permissions()->dump() : "no file");
    ASSERT_TRUE(wait_js_true(window->web_view(), "document.getElementById('status').textContent === 'Gespeichert.'"));
    json page = page_snapshot(window);
    EXPECT_EQ(pressed_mode(page, open_app), step.mode);
    EXPECT_FALSE(page["statusError"]);
    EXPECT_EQ(calls, std::vector<std::string>{"permissions_set"});
    EXPECT_EQ(lumva::permission_mode(handle(), "open_app"), step.mode);
  }
  // "Always" on a harmless kind asks nothing.
  EXPECT_TRUE(confirms.asked.empty());

  // The mode already in force: the page makes no call at all.
  calls.clear();
  click_mode(window, open_app, "ask");
  support::eval_js(window->web_view(), "1");
  EXPECT_TRUE(calls.empty());
}

TEST_F(PermissionsPage, AlwaysOnARiskyKindAsksFirstAndCancelSendsNothing) {
  struct Case {
    const TextSet* set;
    std::string label;
    std::string kind;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {&GERMAN, "Herunterfahren, Neustart, Energiesparen", "power",
       "„Herunterfahren, Neustart, Energiesparen“ immer ohne Rückfrage erlauben?\n\nDann passiert das auf diesem PC, "
       "sobald du es im Chat sagst – auch wenn niemand am PC sitzt. Im Zweifel lieber „Fragen“."},
      {&ENGLISH, "Take a screenshot (into the Lumva Cloud)", "screenshot",
       "Always allow “Take a screenshot (into the Lumva Cloud)” without asking?\n\nThen it happens on this PC as "
       "soon as you say it in the chat – even when nobody is at the PC. If in doubt, choose “Ask”."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    reset_state();
    LanguageOverride language(c.set->language);
    shell::Window* window = reload_page();
    ASSERT_NE(window, nullptr);
    calls.clear();

    confirms.answer = false;
    click_mode(window, c.label, "always");
    ASSERT_EQ(confirms.asked, std::vector<std::string>{c.warning});
    support::eval_js(window->web_view(), "1");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(lumva::permission_mode(handle(), c.kind), "ask");
    EXPECT_EQ(pressed_mode(page_snapshot(window), c.label), "ask");

    confirms.answer = true;
    click_mode(window, c.label, "always");
    ASSERT_TRUE(support::spin_until([&] { return stored_permissions() == json{{c.kind, "always"}}; }));
    ASSERT_TRUE(wait_js_true(window->web_view(), "document.querySelector('[aria-pressed=true][data-mode=always]')"));
    EXPECT_EQ(pressed_mode(page_snapshot(window), c.label), "always");
    EXPECT_EQ(confirms.asked.size(), 2u);

    // Leaving "always" asks nothing.
    click_mode(window, c.label, "off");
    ASSERT_TRUE(support::spin_until([&] { return stored_permissions() == json{{c.kind, "off"}}; }));
    EXPECT_EQ(confirms.asked.size(), 2u);
  }
}

TEST_F(PermissionsPage, ResetAsksThenShowsAskEverywhere) {
  LanguageOverride language("en_US.UTF-8");
  lumva::set_permission_mode(handle(), "power", "always");
  lumva::set_permission_mode(handle(), "read_file", "off");
  std::ofstream(app_folder() / "allowed.json") << R"(["screenshot"])";
  shell::Window* window = reload_page();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(pressed_mode(page_snapshot(window), "Shut down, restart, sleep"), "always");

  calls.clear();
  confirms.answer = false;
  ASSERT_TRUE(support::eval_js(window->web_view(), "document.getElementById('reset').click(), true"));
  EXPECT_EQ(confirms.asked, std::vector<std::string>{"Reset all permissions to “Ask”?"});
  support::eval_js(window->web_view(), "1");
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(stored_permissions(), (json{{"power", "always"}, {"read_file", "off"}}));

  confirms.answer = true;
  ASSERT_TRUE(support::eval_js(window->web_view(), "document.getElementById('reset').click(), true"));
  ASSERT_TRUE(support::spin_until([] { return stored_permissions() == json::object(); }));
  ASSERT_TRUE(wait_js_true(window->web_view(), "document.getElementById('status').textContent === 'Saved.'"));
  EXPECT_EQ(calls, std::vector<std::string>{"permissions_reset"});
  EXPECT_FALSE(fs::exists(app_folder() / "allowed.json"));
  json page = page_snapshot(window);
  for (const json& group : page["groups"]) {
    for (const json& row : group["rows"]) EXPECT_EQ(pressed_mode(page, row["label"]), "ask") << row["label"];
  }
  EXPECT_TRUE(lumva::permissions_snapshot(handle()).empty());
}

TEST_F(PermissionsPage, CallsFromThePermissionsWindowAreCheckedExactly) {
  shell::Window* window = open_page();
  ASSERT_NE(window, nullptr);
  lumva::set_permission_mode(handle(), "power", "off");
  struct Case {
    std::string message;
    std::string error;
  };
  const std::vector<Case> cases = {
      {R"({cmd: "permissions_set", args: {kind: "Power", mode: "ask"}})", "invalid"},
      {R"({cmd: "permissions_set", args: {kind: "power ", mode: "ask"}})", "invalid"},
      {R"({cmd: "permissions_set", args: {kind: "", mode: "ask"}})", "invalid"},
      {R"({cmd: "permissions_set", args: {kind: "power", mode: "Ask"}})", "invalid"},
      {R"({cmd: "permissions_set", args: {kind: "power", mode: "ask "}})", "invalid"},
      {R"({cmd: "permissions_set", args: {kind: "power", mode: "never"}})", "invalid"},
      {R"({cmd: "permissions_set", args: {kind: "power"}})",
       "invalid args `mode` for command `permissions_set`: command permissions_set missing required key mode"},
      {R"({cmd: "permissions_set", args: {kind: ["power"], mode: "ask"}})",
       "invalid args `kind` for command `permissions_set`: expected a string"},
      {R"({cmd: "permissions_drop", args: {}})", "command permissions_drop not found"},
  };
  for (const Case& c : cases) EXPECT_EQ(invoke_from(window, c.message), (json{{"err", c.error}})) << c.message;
  EXPECT_EQ(stored_permissions(), (json{{"power", "off"}}));

  // The mode already in force is saved again and answered with the view.
  fs::remove(app_folder() / "permissions.json");
  json answer = invoke_from(window, R"({cmd: "permissions_set", args: {kind: "power", mode: "off"}})");
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(answer["ok"]["groups"][3]["items"][0]["mode"], "off");
  EXPECT_EQ(stored_permissions(), (json{{"power", "off"}}));
  answer = invoke_from(window, R"({cmd: "permissions_get"})");
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  EXPECT_EQ(answer["ok"]["groups"].size(), 9u);
}

TEST_F(PermissionsPage, TheMainWindowIsRefusedWhateverItShows) {
  lumva::set_permission_mode(handle(), "power", "always");
  shell::WindowOptions options;
  options.label = "main";
  options.content = shell::LocalPage{"permissions.html"};
  options.visible = false;
  auto created = app().create_window(std::move(options));
  ASSERT_TRUE(created) << created.error();
  shell::Window* main_window = *created;

  // The page's own script, run in the main window, gets no view at all.
  ASSERT_TRUE(support::wait_for_load(main_window->web_view(), app().local_url("permissions.html")));
  ASSERT_TRUE(wait_js_true(main_window->web_view(), "document.getElementById('status').textContent !== ''"));
  EXPECT_EQ(support::eval_js(main_window->web_view(), "document.getElementById('status').textContent"),
            json("Konnte nicht gespeichert werden. / Could not be saved.").dump());
  EXPECT_EQ(support::eval_js(main_window->web_view(), "document.querySelectorAll('.row').length"), "0");

  struct Page {
    std::string name;
    std::function<void()> load;
    std::string url;
  };
  const std::vector<Page> pages = {
      {"loading page", [&] { main_window->load_uri(app().local_url("index.html")); }, app().local_url("index.html")},
      {"service page",
       [&] { webkit_web_view_load_html(main_window->web_view(), "<p>launch</p>", "https://lumva.app/launch"); },
       "https://lumva.app/launch"},
      {"other origin",
       [&] { webkit_web_view_load_html(main_window->web_view(), "<p>x</p>", "http://localhost/permissions.html"); },
       "http://localhost/permissions.html"},
  };
  struct Call {
    std::string message;
    std::string error;
  };
  const std::vector<Call> refused = {
      {R"({cmd: "permissions_get", args: {}})", "not allowed"},
      {R"({cmd: "permissions_set", args: {kind: "power", mode: "ask"}})", "not allowed"},
      {R"({cmd: "permissions_set", args: {kind: "nothing", mode: "ask"}})", "not allowed"},
      {R"({cmd: "permissions_reset", args: {}})", "not allowed"},
      // Bad arguments are reported before the caller is looked at.
      {R"({cmd: "permissions_set", args: {kind: 7, mode: "ask"}})",
       "invalid args `kind` for command `permissions_set`: expected a string"},
      {R"({cmd: "permissions_set", args: {mode: "ask"}})",
       "invalid args `kind` for command `permissions_set`: command permissions_set missing required key kind"},
      {R"({cmd: "permissions_open", args: {}})", "command permissions_open not found"},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.name);
    page.load();
    ASSERT_TRUE(support::wait_for_load(main_window->web_view(), page.url));
    for (const Call& call : refused) {
      EXPECT_EQ(invoke_from(main_window, call.message), (json{{"err", call.error}})) << call.message;
    }
  }
  EXPECT_EQ(stored_permissions(), (json{{"power", "always"}}));
  EXPECT_EQ(lumva::permission_mode(handle(), "power"), "always");
  gtk_widget_destroy(GTK_WIDGET(main_window->gtk_window()));
  EXPECT_TRUE(support::spin_until([] { return app().window("main") == nullptr; }));
}

TEST_F(PermissionsPage, OpeningAgainBringsTheSameWindowBackWithoutReloading) {
  close_page();
  shell::Window* window = open_page();
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(support::eval_js(window->web_view(), "window.__kept = 42"));
  window->minimize();
  ASSERT_TRUE(support::spin_until([&] { return window->is_minimized(); }));

  lumva::open_permissions_window(handle());
  EXPECT_EQ(app().window("permissions"), window);
  EXPECT_TRUE(support::spin_until([&] { return !window->is_minimized() && window->is_visible(); }));
  EXPECT_TRUE(support::spin_until([&] { return gtk_window_is_active(window->gtk_window()); }));
  EXPECT_EQ(support::eval_js(window->web_view(), "window.__kept"), "42");

  // Closed, it is gone; the next open builds a fresh window with a fresh page.
  close_page();
  window = open_page();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(support::eval_js(window->web_view(), "window.__kept === undefined"), "true");
  int width = 0, height = 0;
  gtk_window_get_size(window->gtk_window(), &width, &height);
  EXPECT_EQ(width, 720);
  EXPECT_EQ(height, 820);
}

TEST_F(PermissionsPage, LayoutAtWideAndNarrowWidthsWithScreenshots) {
  for (const TextSet* set : {&GERMAN, &ENGLISH}) {
    LanguageOverride language(set->language);
    lumva::set_permission_mode(handle(), "power", "always");
    lumva::set_permission_mode(handle(), "read_file", "off");
    shell::Window* window = reload_page();
    ASSERT_NE(window, nullptr);
    for (int width : {720, 480}) {
      SCOPED_TRACE(std::string(set->language) + " " + std::to_string(width));
      gtk_window_resize(window->gtk_window(), width, 820);
      ASSERT_TRUE(
          support::spin_until([&] { return gtk_widget_get_allocated_width(GTK_WIDGET(window->web_view())) == width; }));
      ASSERT_TRUE(wait_js_true(window->web_view(), "window.innerWidth === " + std::to_string(width)));
      ASSERT_TRUE(
          support::call_js_async(window->web_view(),
                                 "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
                                 " return true;"));

      // Narrow: the mode buttons sit under the label; wide: beside it.
      auto stacked = support::eval_js(window->web_view(), R"((() => {
        const row = document.querySelector('.row');
        const label = row.querySelector('.label').getBoundingClientRect();
        const seg = row.querySelector('.seg').getBoundingClientRect();
        return seg.top >= label.bottom - 0.5 && Math.abs(seg.left - label.left) < 0.5;
      })())");
      EXPECT_EQ(stacked, width <= 520 ? "true" : "false");
      // Nothing runs past the right edge.
      EXPECT_EQ(support::eval_js(window->web_view(), "document.documentElement.scrollWidth <= window.innerWidth"),
                "true");

      // WebKit paints after layout: wait until the first row's pressed button shows
      // where the new layout puts it, so the picture is not the old width's.
      GtkWidget* widget = GTK_WIDGET(window->gtk_window());
      auto first = support::eval_js(window->web_view(),
                                    "(() => { const r = document.querySelector('[aria-pressed=true]')"
                                    ".getBoundingClientRect(); return [Math.round(r.left) + 3,"
                                    " Math.round(r.top + r.height / 2)]; })()");
      ASSERT_TRUE(first) << first.error();
      json at = json::parse(*first);
      EXPECT_TRUE(support::spin_until([&] { return support::window_pixel(widget, at[0], at[1]) == 0x4c8dffu; }, 5s))
          << at.dump();

      auto shot = support::save_window_png(
          GTK_WIDGET(window->gtk_window()),
          std::string("permissions-") + (set->german ? "de" : "en") + "-" + std::to_string(width));
      ASSERT_TRUE(shot) << shot.error();
      // The page painted, not just loaded: its dark background in the corner, and the
      // colours of a pressed "always" and a pressed "off" button.
      EXPECT_EQ(support::window_pixel(widget, 2, 2), 0x070b1au);
      struct Pressed {
        std::string mode;
        unsigned colour;
      };
      for (const Pressed& pressed : {Pressed{"always", 0x30a46cu}, Pressed{"off", 0xe5484du}}) {
        auto point = support::eval_js(window->web_view(),
                                      "(() => { const b = document.querySelector("
                                      "'[aria-pressed=true][data-mode=" +
                                          pressed.mode +
                                          "]'); b.scrollIntoView({block: 'center'});"
                                          " const r = b.getBoundingClientRect();"
                                          " return [Math.round(r.left) + 3, Math.round(r.top + r.height / 2)]; })()");
        ASSERT_TRUE(point) << point.error();
        ASSERT_TRUE(
            support::call_js_async(window->web_view(),
                                   "await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));"
                                   " return true;"));
        json xy = json::parse(*point);
        EXPECT_TRUE(
            support::spin_until([&] { return support::window_pixel(widget, xy[0], xy[1]) == pressed.colour; }, 5s))
            << pressed.mode << " at " << xy.dump();
      }
      // Scrolled to the pressed "off" of a risky file kind: the hints and both colours.
      ASSERT_TRUE(support::save_window_png(
          widget, std::string("permissions-") + (set->german ? "de" : "en") + "-" + std::to_string(width) + "-risky"));
      support::eval_js(window->web_view(), "window.scrollTo(0, 0)");
    }
    gtk_window_resize(window->gtk_window(), 720, 820);
  }
}

}  // namespace
