// Programs come from desktop entries in a private data folder pair (XDG_DATA_HOME and
// XDG_DATA_DIRS), written once per process before GLib reads the environment.
#include "actions/programs/programs.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "actions/normalize_name.hpp"
#include "actions/programs/installed_apps.hpp"
#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/env_override.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
using namespace lumva;
using namespace std::chrono_literals;
using support::Reply;
using support::ScriptedConsent;

namespace {

std::string read_file(const fs::path& path) { return support::read_file(path).value_or(""); }

void write_script(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(path, fs::perms(0755));
}

// Every executable name that makes a program blocked, each a fixture program.
// One line a group reads better than one a name.
// clang-format off
constexpr const char* BLOCKED_NAMES[] = {
    "sh", "bash", "zsh", "fish", "dash", "ksh", "csh", "tcsh", "xterm", "uxterm", "konsole",
    "gnome-terminal", "kgx", "ptyxis", "alacritty", "kitty", "foot", "footclient", "wezterm",
    "tilix", "terminator", "yakuake", "guake", "xfce4-terminal", "mate-terminal", "lxterminal",
    "qterminal", "terminology", "urxvt", "st", "tmux", "screen", "python", "python3", "perl",
    "ruby", "node", "dconf-editor"};
// clang-format on

// Programs started through a wrapper or under a versioned name. "BIN/" is the fixture folder.
struct Wrapper {
  const char* name;
  const char* exec;
  bool blocked;
  const char* extra = "";
};
const Wrapper WRAPPERS[] = {
    {"Wrapper A", "/usr/bin/env sh -c \"echo hi\"", true},
    {"Wrapper B", "env FOO=1 xterm", true},
    {"Wrapper C", "BIN/python3.11 -c pass", true},
    {"Wrapper D", "BIN/perl5.36 -e 1", true},
    {"Wrapper E", "BIN/st2", true},
    {"Wrapper F", "\"BIN/bash\" -l", true},  // GIO's own executable name keeps the quote
    {"Wrapper G", "env -i -0v -uHOME --unset LANG --chdir=/ --deb -- - LANG=C A=B BIN/zsh", true},
    {"Wrapper H", "env env -C / ksh", true},
    {"Wrapper I", "env --block-signal fish", true},  // its value only ever follows "="
    {"Wrapper J", "env -S \"-i FOO=1 tmux\" BIN/harmless", true},
    {"Wrapper K", "env --split-string=\"-u X\" screen", true},
    {"Wrapper L", "env -u %i", true, "Icon=dash.png\n"},  // %i gives "--icon dash"
    {"zsh", "env %c", true},
    // Lines env would read differently from this test count as blocked.
    {"Wrapper M", "env -S '${SHELL}'", true},
    {"Wrapper N", "env --frobnicate BIN/harmless", true},
    {"Wrapper O", "env --d BIN/harmless", true},  // --debug or --default-signal
    {"Wrapper P", "env -u", true},
    {"Wrapper Q", "env FOO=1 BIN/harmless", false},
    {"Wrapper R", "env BIN/harmless sh", false},
    {"Wrapper S", "env FOO=1 -i sh", false},  // after NAME=value words "-i" is the program
    {"Wrapper T", "env", false},
    {"Wrapper U", "BIN/python3.11-config", false},
    {"Wrapper V", "BIN/shotwell", false},
    {"Wrapper W", "env -S BIN/harmless --ignore-signal=INT sh", false},
};

std::string wrapper_id(std::size_t index) { return "wrapper-" + std::to_string(index) + ".desktop"; }

struct Entry {
  std::string id;
  std::string name;
  std::string extra;  // further lines of the entry
  std::string exec = "harmless";
};

// The fixture programs. Names are chosen so that the sorted listing starts with the
// blocked ones, then a few real ones, then more than 500 fillers.
class AppFolders {
 public:
  static AppFolders& get() {
    static AppFolders folders;
    return folders;
  }

  fs::path user_apps() const { return root_.path() / "data-home" / "applications"; }
  fs::path bin() const { return root_.path() / "bin"; }
  fs::path launch_record() const { return root_.path() / "launched"; }

  void write(const fs::path& folder, const Entry& entry) const {
    write_exec(folder, entry, (bin() / entry.exec).string());
  }

  // An entry whose Exec value is written as given.
  void write_exec(const fs::path& folder, const Entry& entry, const std::string& exec) const {
    fs::create_directories(folder);
    std::ofstream(folder / entry.id) << "[Desktop Entry]\nType=Application\nName=" << entry.name << "\nExec=" << exec
                                     << "\n"
                                     << entry.extra;
  }

 private:
  AppFolders() {
    const fs::path system_apps = root_.path() / "data-sys" / "applications";
    ::setenv("XDG_DATA_HOME", (root_.path() / "data-home").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (root_.path() / "data-sys").c_str(), 1);
    fs::create_directories(bin());
    write_script(bin() / "harmless", "exit 0");
    // A harmless program named like a terminal: blocked by its executable name alone.
    write_script(bin() / "kitty", "exit 0");
    write_script(bin() / "record-keeper", "printf '%s\\n' \"$@\" > '" + launch_record().string() + "'");

    const std::vector<Entry> user_entries = {
        {"alpha-console.desktop", "Alpha Console", "Terminal=true\n"},
        {"beta-shell.desktop", "Beta Shell Window", "Categories=System; TerminalEmulator ;\n"},
        {"cuddly-kitty.desktop", "Cuddly Kitty", "", "kitty"},
        {"atlas-1.desktop", "Atlas", ""},
        {"atlas-2.desktop", "Atlas", ""},
        {"bolt-upper.desktop", "Bolt", ""},
        {"bolt-lower.desktop", "bolt", ""},
        {"calculator.desktop", "Calculator", ""},
        {"gap.desktop", "Gap", ""},
        {"mail.desktop", "Mail", ""},
        {"mail-client.desktop", "Mail Client", ""},
        {"tex-edit.desktop", "Tex-Edit", ""},
        {"texedit.desktop", "TexEdit", ""},
        {"photo-a.desktop", "Photo Studio", ""},
        {"photo-b.desktop", "Photo Studio", ""},
        {"hidden-helper.desktop", "Hidden Helper", "NoDisplay=true\n"},
        {"blank-name.desktop", "   ", ""},
        {"record-keeper.desktop", "Record Keeper", "", "record-keeper --started"},
    };
    for (const Entry& entry : user_entries) write(user_apps(), entry);
    for (char letter = 'A'; letter <= 'O'; ++letter)
      write(user_apps(), {std::string("sketch-") + letter + ".desktop", std::string("Sketch ") + letter, ""});
    write(user_apps(), {"sketch-aa.desktop", "sketch Aa", ""});
    for (int i = 0; i < 520; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "Filler %03d", i);
      write(system_apps, {"filler-" + std::to_string(i) + ".desktop", name, ""});
    }
    // GIO names this one "vendor-deep-term.desktop"; no data folder holds a file of that name.
    write(system_apps / "vendor", {"deep-term.desktop", "Deep Term Console", "Terminal=true\n"});
    // GIO reads "kde-sneaky.desktop" from the earlier folder's sub-folder, a terminal; the
    // harmless file of that name in the later folder is never launched.
    write(user_apps() / "kde", {"sneaky.desktop", "Sneaky Term", "Terminal=true\n"});
    write(system_apps, {"kde-sneaky.desktop", "Sneaky Term", ""});

    for (const char* name : BLOCKED_NAMES) {
      write_script(bin() / name, "exit 0");
      write(user_apps(), {std::string("blocked-") + name + ".desktop", std::string("Blocked ") + name, "", name});
    }
    for (const char* name : {"python3.11", "perl5.36", "st2", "python3.11-config", "shotwell"})
      write_script(bin() / name, "exit 0");
    for (std::size_t i = 0; i < std::size(WRAPPERS); ++i)
      write_exec(user_apps(), {wrapper_id(i), WRAPPERS[i].name, WRAPPERS[i].extra}, expand_bin(WRAPPERS[i].exec));
  }

  // "BIN/" in a fixture's Exec value stands for the fixture program folder.
  std::string expand_bin(std::string exec) const {
    for (std::size_t at; (at = exec.find("BIN/")) != std::string::npos;) exec.replace(at, 4, bin().string() + "/");
    return exec;
  }

  support::TempFolder root_;
};

class ProgramsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { AppFolders::get(); }

  void SetUp() override {
    ::setenv("LANGUAGE", "en", 1);
    state_ = std::make_shared<State>(std::nullopt, PermissionMap{}, 0);
  }

  ActionJob job(const std::string& kind, const Json& args) {
    return support::action_job(state_, kind, "p1", args, consent_);
  }
  ActionResult open_app(const Json& args) { return action_open_app(job("open_app", args), args); }
  ActionResult list_apps() { return action_list_apps(job("list_apps", nullptr)); }

  static std::vector<std::string> listed(const ActionResult& result) {
    return (*result.data)["apps"].get<std::vector<std::string>>();
  }

  std::shared_ptr<State> state_;
  // Where the jobs ask; a test with a script points it at the script.
  std::shared_ptr<const ConsentHooks> consent_;
};

TEST_F(ProgramsTest, ListsSortedNamesWithoutBlockedOnesAndCapsAt500) {
  ScriptedConsent script({Reply::button(0)});
  consent_ = script.hooks();
  const ActionResult result = list_apps();
  ASSERT_EQ(result.status, "done") << result.detail;
  const auto names = listed(result);
  ASSERT_EQ(names.size(), APP_LIST_MAX_NAMES);
  // Two programs named "Atlas" give one name; "Bolt" and "bolt" both stay, side by side.
  EXPECT_EQ(names[0], "Atlas");
  // Equal lower-case forms keep GIO's list order, which the test does not fix.
  std::vector<std::string> bolts(names.begin() + 1, names.begin() + 3);
  std::ranges::sort(bolts);
  EXPECT_EQ(bolts, (std::vector<std::string>{"Bolt", "bolt"}));
  EXPECT_EQ(names[3], "Calculator");
  EXPECT_EQ(names[4], "Filler 000");
  EXPECT_EQ(names.back(), "Filler 495");
  for (const char* never :
       {"Alpha Console", "Beta Shell Window", "Cuddly Kitty", "Deep Term Console", "Hidden Helper", "   "})
    EXPECT_EQ(std::ranges::count(names, never), 0) << never;
  // Names that sort before "Bolt", so a listed one would be among the first 500.
  for (const char* name : BLOCKED_NAMES)
    EXPECT_EQ(std::ranges::count(names, std::string("Blocked ") + name), 0) << name;

  ASSERT_EQ(script.questions().size(), 1u);
  EXPECT_EQ(script.questions()[0].text, "Lumva wants to read the list of your installed programs.");
  EXPECT_EQ(script.questions()[0].buttons.size(), 3u);
}

TEST_F(ProgramsTest, BlockedProgramsAreRefusedByCloseNamesOnly) {
  struct Case {
    const char* query;
    const char* code;
  };
  for (const Case& c : {Case{"Alpha Console", "blocked_app"},       // "Terminal" true
                        Case{"beta shell window", "blocked_app"},   // "TerminalEmulator" category
                        Case{"Cuddly Kitty", "blocked_app"},        // executable named kitty
                        Case{"Deep Term Console", "blocked_app"},   // entry in a sub-folder
                        Case{"Sneaky Term", "blocked_app"},         // the file GIO reads, not its namesake
                        Case{"console", "blocked_app"},             // 7 of the 12 characters of "alphaconsole"
                        Case{"alpha", "app_not_found"},             // less than half of it
                        Case{"Hidden Helper", "app_not_found"}}) {  // not shown, so not listed
    ScriptedConsent script({}, Reply::button(0));
    consent_ = script.hooks();
    const ActionResult result = open_app(Json{{"app", c.query}});
    EXPECT_EQ(result.status, "failed") << c.query;
    EXPECT_EQ(result.detail, c.code) << c.query;
    EXPECT_EQ(script.dialog_calls(), 0u) << c.query;
  }
}

TEST_F(ProgramsTest, EveryBlockedExecutableNameIsRefusedByExactName) {
  for (const char* name : BLOCKED_NAMES) {
    ScriptedConsent script({}, Reply::button(0));
    consent_ = script.hooks();
    const ActionResult result = open_app(Json{{"app", std::string("Blocked ") + name}});
    EXPECT_EQ(result.detail, "blocked_app") << name;
    EXPECT_EQ(script.dialog_calls(), 0u) << name;
  }
}

TEST_F(ProgramsTest, ProgramsStartedThroughEnvOrUnderAVersionAreJudgedByWhatRuns) {
  const std::vector<AppEntry> apps = list_installed_apps();
  for (std::size_t i = 0; i < std::size(WRAPPERS); ++i) {
    const Wrapper& wrapper = WRAPPERS[i];
    ASSERT_TRUE(std::ranges::any_of(apps, [&](const AppEntry& app) { return app.id == wrapper_id(i); }))
        << wrapper.exec;
    EXPECT_EQ(is_blocked_app_id(wrapper_id(i)), wrapper.blocked) << wrapper.exec;
    ScriptedConsent script({Reply::closed()});
    consent_ = script.hooks();
    const ActionResult result = open_app(Json{{"app", wrapper.name}});
    EXPECT_EQ(result.detail, wrapper.blocked ? "blocked_app" : "") << wrapper.exec;
    EXPECT_EQ(script.dialog_calls(), wrapper.blocked ? 0u : 1u) << wrapper.exec;
  }
}

TEST_F(ProgramsTest, UnusableQueriesFindNothingWithoutAsking) {
  for (const Json& args :
       {Json::object(), Json{{"app", ""}}, Json{{"app", 5}}, Json{{"app", nullptr}}, Json{{"app", " -- !? "}},
        Json("Mail"), Json{{"app", "mind the gap please"}}, Json{{"app", "nothing like this"}}}) {
    ScriptedConsent script({}, Reply::button(0));
    consent_ = script.hooks();
    const ActionResult result = open_app(args);
    EXPECT_EQ(result.detail, "app_not_found") << args.dump();
    EXPECT_EQ(script.dialog_calls(), 0u) << args.dump();
  }
}

TEST_F(ProgramsTest, AmbiguousQueriesNameTwelveCandidatesInCodePointOrder) {
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  const ActionResult sketch = open_app(Json{{"app", "SKETCH"}});
  ASSERT_EQ(sketch.detail, "app_ambiguous");
  // Capitals sort before small letters, so "sketch Aa" is not among the first twelve.
  EXPECT_EQ((*sketch.data)["candidates"],
            Json({"Sketch A", "Sketch B", "Sketch C", "Sketch D", "Sketch E", "Sketch F", "Sketch G", "Sketch H",
                  "Sketch I", "Sketch J", "Sketch K", "Sketch L"}));

  // Two names inside one sentence (tier two) are ambiguous too.
  const ActionResult sentence = open_app(Json{{"app", "open mail or the calculator"}});
  ASSERT_EQ(sentence.detail, "app_ambiguous");
  EXPECT_EQ((*sentence.data)["candidates"], Json({"Calculator", "Mail"}));
  EXPECT_EQ(script.dialog_calls(), 0u);
}

TEST_F(ProgramsTest, OneMatchAsksWithItsNameBeforeStarting) {
  struct Case {
    const char* query;
    const char* app;
  };
  // "mail" is exactly "Mail" although "Mail Client" contains it; names that normalise
  // alike or are equal are one match, not an ambiguity.
  for (const Case& c : {Case{"mail", "Mail"}, Case{"tex edit", nullptr}, Case{"photo", "Photo Studio"},
                        Case{"could you please start the calculator for me", "Calculator"}}) {
    ScriptedConsent script({Reply::closed()});
    consent_ = script.hooks();
    const ActionResult result = open_app(Json{{"app", c.query}});
    EXPECT_EQ(result.status, "declined") << c.query << " " << result.detail;
    ASSERT_EQ(script.questions().size(), 1u) << c.query;
    const std::string question = script.questions()[0].text;
    if (c.app) {
      EXPECT_EQ(question, std::string("Lumva wants to start “") + c.app + "”.");
    } else {
      EXPECT_TRUE(question == "Lumva wants to start “Tex-Edit”." || question == "Lumva wants to start “TexEdit”.")
          << question;
    }
  }
  support::LanguageOverride german("de");
  ScriptedConsent script({Reply::closed()});
  consent_ = script.hooks();
  open_app(Json{{"app", "Mail"}});
  ASSERT_EQ(script.questions().size(), 1u);
  EXPECT_EQ(script.questions()[0].text, "Lumva möchte „Mail“ starten.");
}

TEST_F(ProgramsTest, StartsTheMatchedProgram) {
  ScriptedConsent script({Reply::button(0)});
  consent_ = script.hooks();
  const ActionResult result = open_app(Json{{"app", "record-keeper"}});
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_EQ(*result.data, Json({{"app", "Record Keeper"}}));
  const fs::path record = AppFolders::get().launch_record();
  EXPECT_TRUE(support::wait_until([&] { return read_file(record) == "--started\n"; }, 10s)) << read_file(record);
}

TEST_F(ProgramsTest, NormalizedNamesKeepLettersAndNumbersOnly) {
  struct Case {
    const char* text;
    const char* normalized;
  };
  for (const Case& c : {Case{"LibreOffice Writer 7.5", "libreofficewriter75"}, Case{"GIMP-2.10 (beta)!", "gimp210beta"},
                        Case{"Über Straße", "überstraße"}, Case{"ΣΊΣΥΦΟΣ", "σίσυφος"},
                        Case{"Ⅻ ½ ٣", "ⅻ½٣"},  // letter, other and decimal numbers stay
                        // Vowel signs are alphabetic, the virama is not.
                        Case{"\u0939\u093F\u0928\u094D\u0926\u0940", "\u0939\u093F\u0928\u0926\u0940"},
                        Case{"a\tb\u00a0c_d→e😀", "abcde"}, Case{"", ""}})
    EXPECT_EQ(normalize_name(c.text), c.normalized) << c.text;
}

// Changes the fixture, so it cleans up after itself and leaves a name nobody queries.
TEST_F(ProgramsTest, ListingIsReusedFor120Seconds) {
  const auto t0 = std::chrono::steady_clock::now() + 1h;  // later than any earlier listing
  auto has_probe = [](const std::vector<AppEntry>& apps) {
    return std::ranges::any_of(apps, [](const AppEntry& app) { return app.id == "zz-cache-probe.desktop"; });
  };
  ASSERT_FALSE(has_probe(list_installed_apps(t0)));
  AppFolders::get().write(AppFolders::get().user_apps(), {"zz-cache-probe.desktop", "Zz Cache Probe", ""});
  // GIO notices the new entry through its folder monitor.
  const bool seen = support::wait_until(
      [] {
        GList* all = g_app_info_get_all();
        bool found = false;
        for (GList* item = all; item; item = item->next)
          found = found || g_strcmp0(g_app_info_get_id(G_APP_INFO(item->data)), "zz-cache-probe.desktop") == 0;
        g_list_free_full(all, g_object_unref);
        return found;
      },
      10s, 50ms);
  ASSERT_TRUE(seen);
  EXPECT_FALSE(has_probe(list_installed_apps(t0 + 119s)));
  EXPECT_FALSE(has_probe(list_installed_apps(t0 + 119s + 999ms)));
  EXPECT_TRUE(has_probe(list_installed_apps(t0 + 120s)));
  fs::remove(AppFolders::get().user_apps() / "zz-cache-probe.desktop");
}

}  // namespace
