// The real test host as a child process: first and second launches, the start page
// and the PC marker end to end, the loading page served from memory, and a start
// without any usable home.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_service/fake_service.hpp"
#include "support/child_process.hpp"
#include "support/fakes/fake_status_notifier_watcher.hpp"
#include "support/files.hpp"
#include "support/gui_harness.hpp"
#include "support/watchdog.hpp"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(300));
constexpr auto WAIT = 30s;

fs::path testhost() {
  if (const char* path = std::getenv("LUMVA_TESTHOST"); path && *path) return path;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "lumva-desktop-testhost";
}

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = WAIT) {
  return support::wait_until(done, timeout, 20ms);
}

std::string file_text(const fs::path& path) { return support::read_file(path).value_or(""); }

// The lines of the log without their time stamps.
std::vector<std::string> log_events(const fs::path& log) {
  std::vector<std::string> events;
  std::istringstream in(file_text(log));
  for (std::string line; std::getline(in, line);) {
    auto blank = line.find(' ');
    events.push_back(blank == std::string::npos ? line : line.substr(blank + 1));
  }
  return events;
}

std::size_t count_of(const std::vector<std::string>& events, const std::string& event) {
  return static_cast<std::size_t>(std::count(events.begin(), events.end(), event));
}

std::optional<fake::Request> find_request(const fake::FakeService& service,
                                          const std::function<bool(const fake::Request&)>& match) {
  for (const auto& request : service.requests()) {
    if (match(request)) return request;
  }
  return std::nullopt;
}

std::optional<fake::Request> wait_for_request(const fake::FakeService& service,
                                              const std::function<bool(const fake::Request&)>& match) {
  std::optional<fake::Request> found;
  wait_until([&] { return (found = find_request(service, match)).has_value(); });
  return found;
}

// The visible top-level windows whose title matches `pattern`.
std::vector<std::string> visible_windows(const std::string& pattern) {
  auto out = support::run_output({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", pattern}, 10s);
  std::vector<std::string> ids;
  std::istringstream in(out.value_or(""));
  for (std::string id; std::getline(in, id);) {
    if (!id.empty()) ids.push_back(id);
  }
  return ids;
}

// The visible top-level windows titled exactly "Lumva".
std::vector<std::string> visible_main_windows() { return visible_windows("^Lumva$"); }

// The permissions window, titled "Lumva – Permissions" in English.
std::vector<std::string> visible_permissions_windows() { return visible_windows("^Lumva .+ Permissions$"); }

// A private home for one run of the program: configuration, data and cache folders.
struct Home {
  Home() {
    root = fs::path(g_get_home_dir()) / ("launch-" + std::to_string(++counter));
    fs::remove_all(root);
    for (const auto& dir : {home(), config(), data(), cache(), work()}) fs::create_directories(dir);
  }
  ~Home() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  fs::path home() const { return root / "home"; }
  fs::path config() const { return root / "config"; }
  fs::path data() const { return root / "data"; }
  fs::path cache() const { return root / "cache"; }
  fs::path work() const { return root / "work"; }
  fs::path app_folder() const { return config() / "app.lumva.desktop"; }
  fs::path log() const { return app_folder() / "lumva.log"; }

  // Marks the one-time start jobs as done, so no pairing offer changes the page.
  void skip_first_start_jobs() const {
    fs::create_directories(app_folder());
    std::ofstream(app_folder() / "pairing_offered") << "1";
  }

  std::map<std::string, std::optional<std::string>> environment(const std::string& service,
                                                                const std::string& start_page) const {
    return {{"HOME", home().string()},
            {"XDG_CONFIG_HOME", config().string()},
            {"XDG_DATA_HOME", data().string()},
            {"XDG_CACHE_HOME", cache().string()},
            {"LANGUAGE", "en"},
            {"LUMVA_TEST_SERVICE_URL", service},
            {"LUMVA_DESKTOP_URL", start_page}};
  }

  fs::path root;
  static inline int counter = 0;
};

// {program, args...}: the test host (or a copy of it) with `args`.
std::vector<std::string> host_argv(const std::vector<std::string>& args, const fs::path& program = testhost()) {
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

// One run of a program in `home`'s working folder, its output kept beside the home.
class Launch {
 public:
  Launch(const Home& home, const std::vector<std::string>& argv,
         const std::map<std::string, std::optional<std::string>>& env)
      : output_(home.root / ("output-" + std::to_string(++count_) + ".txt")),
        child_(argv, support::edited_environment(env), home.work(), output_) {}
  support::ChildProcess& process() { return child_; }
  std::string output() const { return file_text(output_); }

 private:
  static inline int count_ = 0;
  fs::path output_;
  support::ChildProcess child_;
};

class AppLaunch : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(fs::exists(testhost())) << testhost(); }
  void SetUp() override { service.clear_log(); }

  fake::FakeService service;
};

TEST_F(AppLaunch, FirstLaunchWithQuitCreatesNothingAndExitsZero) {
  Home home;
  Launch launch(home, host_argv({"--quit"}), home.environment(service.base_url(), service.base_url() + "/launch"));
  ASSERT_TRUE(launch.process().started());
  EXPECT_EQ(launch.process().wait_for_exit(WAIT), 0) << launch.output();
  EXPECT_FALSE(fs::exists(home.app_folder()));
  EXPECT_TRUE(fs::is_empty(home.config()));
  EXPECT_TRUE(service.requests().empty()) << "a page was loaded";
}

TEST_F(AppLaunch, WithoutATestServiceTheHostRefusesToStart) {
  Home home;
  for (const std::optional<std::string>& url : {std::optional<std::string>(), std::optional<std::string>("")}) {
    auto env = home.environment(service.base_url(), service.base_url() + "/launch");
    env["LUMVA_TEST_SERVICE_URL"] = url;
    Launch launch(home, host_argv({}), env);
    ASSERT_TRUE(launch.process().started());
    const auto code = launch.process().wait_for_exit(WAIT);
    ASSERT_TRUE(code) << "still running";
    EXPECT_NE(*code, 0) << launch.output();
    EXPECT_NE(launch.output().find("LUMVA_TEST_SERVICE_URL is not set"), std::string::npos) << launch.output();
  }
  EXPECT_FALSE(fs::exists(home.app_folder()));
  EXPECT_TRUE(service.requests().empty());
}

TEST_F(AppLaunch, SecondLaunchHandsOverAndTheRunningInstanceTakesTheBranch) {
  Home home;
  home.skip_first_start_jobs();
  fake::PairingScript pairing;
  pairing.polls = {{"expired", std::nullopt, std::nullopt}};
  service.set_pairing(pairing);
  auto env = home.environment(service.base_url(), service.base_url() + "/launch");
  Launch first(home, host_argv({"--autostart"}), env);
  ASSERT_TRUE(wait_until([&] { return count_of(log_events(home.log()), "tray built") == 1; })) << first.output();
  EXPECT_TRUE(visible_main_windows().empty()) << "--autostart keeps the main window hidden";
  EXPECT_TRUE(wait_for_request(service, [](const fake::Request& r) { return r.path == "/launch"; }))
      << "the hidden window still loads its start page";

  struct Case {
    std::vector<std::string> args;
    std::string event;
  };
  const std::vector<Case> cases = {
      {{}, "second launch: show"},
      {{"--autostart"}, "second launch: show"},
      {{"--quit", "--permissions"}, "second launch: permissions"},
      {{"--quit", "--pair"}, "second launch: pair"},
  };
  for (const auto& c : cases) {
    std::string name = c.event + " for " + std::to_string(c.args.size()) + " flag(s)";
    std::size_t before = count_of(log_events(home.log()), c.event);
    Launch later(home, host_argv(c.args), env);
    EXPECT_EQ(later.process().wait_for_exit(WAIT), 0) << name << ": " << later.output();
    EXPECT_TRUE(wait_until([&] { return count_of(log_events(home.log()), c.event) == before + 1; })) << name;
    EXPECT_FALSE(first.process().wait_for_exit(0ms).has_value()) << name << ": the running instance ended";
  }
  EXPECT_TRUE(wait_until([] { return visible_main_windows().size() == 1; })) << "shown by the second launch";
  EXPECT_TRUE(wait_until([] { return visible_permissions_windows().size() == 1; }))
      << "--quit --permissions opened the permissions window";
  EXPECT_TRUE(wait_for_request(service, [](const fake::Request& r) { return r.path == "/api/desktop/pair/start"; }))
      << "--pair started pairing";

  Launch quit(home, host_argv({"--quit"}), env);
  EXPECT_EQ(quit.process().wait_for_exit(WAIT), 0) << quit.output();
  EXPECT_EQ(first.process().wait_for_exit(WAIT), 0) << first.output();
  auto events = log_events(home.log());
  EXPECT_EQ(count_of(events, "second launch: quit"), 1u);
  EXPECT_EQ(count_of(events, "start 1.0.3 packaged=false"), 1u) << "a later launch ran a setup of its own";
}

// With a tray host the icon is an image file in the runtime folder for the host to
// read; quitting leaves nothing of it behind.
TEST_F(AppLaunch, QuitTakesTheTrayImageAway) {
  auto watcher = support::FakeStatusNotifierWatcher::start();
  ASSERT_TRUE(watcher) << watcher.error();
  Home home;
  home.skip_first_start_jobs();
  const fs::path runtime = home.root / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  auto env = home.environment(service.base_url(), service.base_url() + "/launch");
  env["XDG_RUNTIME_DIR"] = runtime.string();
  const fs::path image = runtime / "app.lumva.desktop" / "tray-main.png";

  Launch first(home, host_argv({"--autostart"}), env);
  ASSERT_TRUE(wait_until([&] { return count_of(log_events(home.log()), "tray built") == 1; })) << first.output();
  EXPECT_TRUE(fs::is_regular_file(image));
  Launch quit(home, host_argv({"--quit"}), env);
  EXPECT_EQ(quit.process().wait_for_exit(WAIT), 0) << quit.output();
  EXPECT_EQ(first.process().wait_for_exit(WAIT), 0) << first.output();
  EXPECT_FALSE(fs::exists(image.parent_path()));
}

bool is_pair_start(const fake::Request& request) { return request.path == "/api/desktop/pair/start"; }

// The offer comes 4 s after setup and writes its marker at once; nothing of it may
// appear within a margin past that.
constexpr auto PAST_THE_OFFER = 7s;

TEST_F(AppLaunch, AutostartOnAnAccountNeverOfferedPairingOffersNothing) {
  Home home;
  auto started = std::chrono::steady_clock::now();
  Launch launch(home, host_argv({"--autostart"}), home.environment(service.base_url(), service.base_url() + "/launch"));
  ASSERT_TRUE(wait_until([&] { return count_of(log_events(home.log()), "tray built") == 1; })) << launch.output();
  EXPECT_TRUE(wait_until([&] { return fs::exists(home.app_folder() / "autostart_set"); })) << "the start-up jobs ran";
  const fs::path offered = home.app_folder() / "pairing_offered";
  EXPECT_FALSE(wait_until([&] { return fs::exists(offered) || find_request(service, is_pair_start).has_value(); },
                          std::chrono::duration_cast<std::chrono::milliseconds>(started + PAST_THE_OFFER -
                                                                                std::chrono::steady_clock::now())))
      << "pairing was offered";
  EXPECT_TRUE(visible_main_windows().empty());

  Launch quit(home, host_argv({"--quit"}), home.environment(service.base_url(), ""));
  EXPECT_EQ(quit.process().wait_for_exit(WAIT), 0);
  EXPECT_EQ(launch.process().wait_for_exit(WAIT), 0) << launch.output();
}

TEST_F(AppLaunch, AutostartWithPairPairsAfterTwoSecondsWithoutAnOffer) {
  Home home;
  fake::PairingScript pairing;
  pairing.polls = {{"expired", std::nullopt, std::nullopt}};
  service.set_pairing(pairing);
  auto started = std::chrono::steady_clock::now();
  Launch launch(home, host_argv({"--pair", "--autostart"}),
                home.environment(service.base_url(), service.base_url() + "/launch"));
  auto request = wait_for_request(service, is_pair_start);
  ASSERT_TRUE(request) << launch.output();
  EXPECT_GE(request->received - started, 2s);
  EXPECT_FALSE(fs::exists(home.app_folder() / "pairing_offered")) << "the offer is skipped with --pair";

  Launch quit(home, host_argv({"--quit"}), home.environment(service.base_url(), ""));
  EXPECT_EQ(quit.process().wait_for_exit(WAIT), 0);
  EXPECT_EQ(launch.process().wait_for_exit(WAIT), 0) << launch.output();
}

TEST_F(AppLaunch, FirstStartOffersPairingSilentlyAfterFourSeconds) {
  Home home;
  // A silent run writes what went wrong to the log instead of showing it.
  service.misbehave("/api/desktop/pair/start", fake::Misbehaviour::with_status(404));
  auto started = std::chrono::steady_clock::now();
  Launch launch(home, host_argv({}), home.environment(service.base_url(), service.base_url() + "/launch"));
  ASSERT_TRUE(wait_until([&] { return count_of(log_events(home.log()), "tray built") == 1; })) << launch.output();
  EXPECT_TRUE(wait_until([&] { return fs::exists(home.app_folder() / "pairing_offered"); }));
  EXPECT_FALSE(find_request(service, is_pair_start)) << "the marker comes before the offer";
  auto request = wait_for_request(service, is_pair_start);
  ASSERT_TRUE(request) << launch.output();
  EXPECT_GE(request->received - started, 4s);
  EXPECT_TRUE(wait_until([&] {
    return count_of(log_events(home.log()), "pairing: The PC connection is not enabled for your Lumva yet.") == 1;
  })) << "the offer is silent";
  service.behave("/api/desktop/pair/start");

  Launch quit(home, host_argv({"--quit"}), home.environment(service.base_url(), ""));
  EXPECT_EQ(quit.process().wait_for_exit(WAIT), 0);
  EXPECT_EQ(launch.process().wait_for_exit(WAIT), 0) << launch.output();
}

TEST_F(AppLaunch, FirstLaunchWithPermissionsOpensThePermissionsWindow) {
  Home home;
  home.skip_first_start_jobs();
  Launch launch(home, host_argv({"--permissions"}),
                home.environment(service.base_url(), service.base_url() + "/launch"));
  ASSERT_TRUE(wait_until([&] { return count_of(log_events(home.log()), "tray built") == 1; })) << launch.output();
  EXPECT_TRUE(wait_until([] { return visible_permissions_windows().size() == 1; })) << launch.output();
  EXPECT_TRUE(wait_until([] { return visible_main_windows().size() == 1; }));

  Launch quit(home, host_argv({"--quit"}), home.environment(service.base_url(), ""));
  EXPECT_EQ(quit.process().wait_for_exit(WAIT), 0);
  EXPECT_EQ(launch.process().wait_for_exit(WAIT), 0) << launch.output();
}

TEST_F(AppLaunch, MainWindowThatCannotBeBuiltStopsBeforeTrayAndThreads) {
  Home home;
  // A paired PC on a fresh account: every start-up thread would leave a trace.
  fs::create_directories(home.app_folder());
  std::ofstream(home.app_folder() / "device.json")
      << "{\"server\": \"" << service.base_url() << "\", \"device_id\": \"d1\", \"device_token\": \"token-1\"}";
  service.set_tokens({"token-1"});
  auto env = home.environment(service.base_url(), service.base_url() + "/launch");
  // WebKit refuses the page call handler, so the window cannot be built.
  env["LD_PRELOAD"] = REFUSE_PAGE_CALLS;
  Launch launch(home, host_argv({}), env);
  EXPECT_EQ(launch.process().wait_for_exit(WAIT), 1) << launch.output();
  EXPECT_EQ(log_events(home.log()),
            (std::vector<std::string>{"start 1.0.3 packaged=false", "window: cannot register the page call handler"}));
  EXPECT_NE(launch.output().find("cannot register the page call handler"), std::string::npos) << launch.output();
  EXPECT_FALSE(fs::exists(home.app_folder() / "autostart_set"));
  EXPECT_FALSE(fs::exists(home.config() / "autostart"));
  EXPECT_TRUE(service.requests().empty()) << "a thread or a page reached the service";
}

TEST_F(AppLaunch, StartPageLoadsAndLearnsTheStoredDevice) {
  fake::FakeService other;
  struct Case {
    const char* name;
    std::optional<std::string> device_id;
    bool other_origin;
    std::optional<std::string> marker;
  };
  const std::vector<Case> cases = {
      {"paired", "ab-12.c_D", false, "ab12c_D"},
      {"not paired", std::nullopt, false, ""},
      {"start page of another origin", "ab-12.c_D", true, std::nullopt},
  };
  for (const auto& c : cases) {
    Home home;
    home.skip_first_start_jobs();
    if (c.device_id) {
      std::ofstream(home.app_folder() / "device.json")
          << "{\"server\": \"" << service.base_url() << "\", \"device_id\": \"" << *c.device_id
          << "\", \"device_token\": \"token-1\"}";
      service.set_tokens({"token-1"});
    }
    fake::FakeService& page = c.other_origin ? other : service;
    page.clear_log();
    Launch launch(home, host_argv({}), home.environment(service.base_url(), page.base_url() + "/launch?via=env"));
    auto loaded = wait_for_request(page, [](const fake::Request& r) { return r.target == "/launch?via=env"; });
    ASSERT_TRUE(loaded) << c.name << ": " << launch.output();
    EXPECT_TRUE(loaded->header("User-Agent").value_or("").ends_with(" LumvaDesktop/1.0.3")) << c.name;
    if (c.marker) {
      auto reported = wait_for_request(
          page, [&](const fake::Request& r) { return r.path == "/_page/marker" && r.body == *c.marker; });
      EXPECT_TRUE(reported) << c.name;
    }
    Launch quit(home, host_argv({"--quit"}), home.environment(service.base_url(), ""));
    EXPECT_EQ(quit.process().wait_for_exit(WAIT), 0) << c.name;
    EXPECT_EQ(launch.process().wait_for_exit(WAIT), 0) << c.name;
    if (!c.marker) {
      EXPECT_FALSE(find_request(page, [](const fake::Request& r) { return r.path == "/_page/marker"; }))
          << c.name << ": a page of another origin got the marker";
    }
  }
}

TEST_F(AppLaunch, LoadingPageComesFromTheProgramItself) {
  Home home;
  home.skip_first_start_jobs();
  // The program alone in a folder: nothing beside it to read pages from.
  fs::path alone = home.root / "bin" / "lumva-desktop-testhost";
  fs::create_directories(alone.parent_path());
  fs::copy_file(testhost(), alone);
  // The start page never answers, so the loading page stays.
  service.misbehave("/launch", fake::Misbehaviour::held());
  Launch launch(home, host_argv({}, alone), home.environment(service.base_url(), service.base_url() + "/launch"));
  ASSERT_TRUE(wait_for_request(service, [](const fake::Request& r) { return r.path == "/launch"; })) << launch.output();
  std::vector<std::string> windows;
  ASSERT_TRUE(wait_until([&] { return (windows = visible_main_windows()).size() == 1; }));

  fs::path shot = support::artifacts_dir() / "testhost_loading_page.png";
  auto background = [&] {
    if (!support::run_output({"/usr/bin/import", "-window", windows.front(), shot.string()})) return std::string();
    return support::run_output({"/usr/bin/convert", shot.string(), "-format", "%[hex:p{40,40}]", "info:"}).value_or("");
  };
  std::string seen;
  EXPECT_TRUE(wait_until([&] { return (seen = background()) == "030617"; })) << seen;
  service.release_holds();
  service.behave("/launch");

  Launch quit(home, host_argv({"--quit"}), home.environment(service.base_url(), ""));
  EXPECT_EQ(quit.process().wait_for_exit(WAIT), 0);
  EXPECT_EQ(launch.process().wait_for_exit(WAIT), 0);
}

TEST_F(AppLaunch, StartsWithoutAnyUsableHome) {
  Home home;
  if (!support::run_output({"/usr/bin/unshare", "-m", "/bin/true"})) GTEST_SKIP() << "no private mount namespace here";
  // The password database of the child names no home folder either.
  fs::path passwd = home.root / "passwd";
  std::ofstream(passwd) << "root:x:0:0:root::/bin/sh\n";
  auto env = home.environment(service.base_url(), service.base_url() + "/launch?home=none");
  env["HOME"] = std::nullopt;
  env["XDG_CONFIG_HOME"] = "relative/config";
  Launch launch(home,
                {"/usr/bin/unshare", "-m", "/bin/sh", "-c", "mount --bind \"$0\" /etc/passwd && exec \"$@\"",
                 passwd.string(), testhost().string()},
                env);
  auto loaded = wait_for_request(service, [](const fake::Request& r) { return r.target == "/launch?home=none"; });
  ASSERT_TRUE(loaded) << launch.output();
  EXPECT_TRUE(wait_until([] { return visible_main_windows().size() == 1; }));

  Launch quit(home, host_argv({"--quit"}), home.environment(service.base_url(), ""));
  EXPECT_EQ(quit.process().wait_for_exit(WAIT), 0);
  EXPECT_EQ(launch.process().wait_for_exit(WAIT), 0) << launch.output();
  EXPECT_TRUE(fs::is_empty(home.work())) << "a relative configuration folder was used";
  EXPECT_TRUE(fs::is_empty(home.config()));
  for (const auto& entry : fs::recursive_directory_iterator(home.root)) {
    EXPECT_NE(entry.path().filename(), "app.lumva.desktop") << entry.path();
  }
}

}  // namespace
