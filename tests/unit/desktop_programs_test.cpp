#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "linux/programs.hpp"
#include "linux/text_file.hpp"
#include "support/child_process.hpp"
#include "support/files.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_file(const fs::path& path) { return support::read_file(path).value_or(""); }

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
  return support::wait_until(condition, limit);
}

// Gone, or a zombie nobody we know of will reap.
bool process_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return true;
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool process_gone(pid_t pid) { return !fs::exists("/proc/" + std::to_string(pid)); }

std::optional<pid_t> pid_in(const fs::path& file) {
  std::istringstream in(read_file(file));
  pid_t pid = 0;
  if (in >> pid && pid > 0) return pid;
  return std::nullopt;
}

class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  std::string name_;
  std::optional<std::string> old_;
};

// Two program folders the layer searches and one it must never look in, with fake
// programs written as shell scripts.
class DesktopPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    fs::create_directories(first_ = root_ / "bin1");
    fs::create_directories(second_ = root_ / "bin2");
    fs::create_directories(outside_ = root_ / "outside");
    dirs_.emplace("LUMVA_TEST_PROGRAM_DIRS", first_.string() + ":" + second_.string());
  }
  void TearDown() override {
    for (pid_t pid : leftovers_) ::kill(pid, SIGKILL);
    dirs_.reset();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path program(const fs::path& dir, const std::string& name, const std::string& body,
                   fs::perms mode = fs::perms(0755)) {
    const fs::path path = dir / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, mode);
    return path;
  }
  fs::path file(const std::string& name) const { return root_ / name; }
  void leave_behind(pid_t pid) { leftovers_.push_back(pid); }

  support::TempFolder temp_;
  fs::path root_, first_, second_, outside_;
  std::optional<ScopedEnv> dirs_;
  std::vector<pid_t> leftovers_;
};

TEST_F(DesktopPrograms, FindsRegularFilesInTheProgramFoldersOnly) {
  program(first_, "both", "exit 0");
  program(second_, "both", "exit 0");
  program(second_, "second", "exit 0");
  program(outside_, "elsewhere", "echo found");
  program(first_, "plain", "echo never", fs::perms(0644));
  program(outside_, "target", "echo linked");
  fs::create_symlink(outside_ / "target", first_ / "linked");
  fs::create_symlink(outside_ / "missing", first_ / "dangling");
  fs::create_directory(first_ / "folder");
  program(second_, "folder", "exit 0");
  fs::create_directory(first_ / "sub");
  program(first_ / "sub", "tool", "exit 0");

  struct Case {
    std::string name;
    std::optional<fs::path> found;
  };
  const std::vector<Case> cases = {
      {"both", first_ / "both"},
      {"second", second_ / "second"},
      {"elsewhere", std::nullopt},
      {"plain", first_ / "plain"},    // the execute bit is not looked at
      {"linked", first_ / "linked"},  // links are followed to a regular file
      {"dangling", std::nullopt},
      {"folder", second_ / "folder"},  // a folder is not a program
      {"", std::nullopt},
      // A name holding "/" is no bare name, even where it leads to a regular file.
      {"sub/tool", std::nullopt},
      {"../outside/elsewhere", std::nullopt},
  };
  for (const auto& c : cases) {
    auto found = desktop::find_program(c.name);
    EXPECT_EQ(found ? std::optional<fs::path>(*found) : std::nullopt, c.found) << c.name;
  }
}

TEST_F(DesktopPrograms, SearchPathIsNeverUsed) {
  program(outside_, "elsewhere", "echo found");
  ScopedEnv path("PATH", outside_.string() + ":" + std::getenv("PATH"));
  EXPECT_FALSE(desktop::find_program("elsewhere"));
  EXPECT_FALSE(desktop::run_capture("elsewhere", {}));
  EXPECT_FALSE(desktop::run_capture("../outside/elsewhere", {}));
}

TEST_F(DesktopPrograms, NonExecutableProgramIsFoundButFailsToStart) {
  const auto path = program(first_, "plain", "echo never", fs::perms(0644));
  ASSERT_EQ(desktop::find_program("plain"), path.string());
  EXPECT_FALSE(desktop::run_capture("plain", {}));
  auto run = desktop::new_command(path.string()).run(5s);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), desktop::RunError::StartFailed);
  EXPECT_FALSE(desktop::new_command(path.string()).spawn());
}

TEST_F(DesktopPrograms, OutputCountsOnlyAfterExitCodeZero) {
  struct Case {
    std::string name;
    std::string body;
    std::vector<std::string> args;
    std::optional<std::string> output;
  };
  const std::vector<Case> cases = {
      {"text", "printf '  hello\\n world  \\n\\n'", {}, "  hello\n world  \n\n"},  // not trimmed
      {"empty", "exit 0", {}, ""},                                                 // empty, not none
      {"fails", "echo 'volume 0.40'; exit 1", {}, std::nullopt},
      {"killed", "echo partial; kill -9 $$", {}, std::nullopt},
      {"noisy", "echo oops >&2; printf ok", {}, "ok"},  // error output discarded
      {"lossy",
       "printf 'a\\377b\\342\\202'",
       {},
       "a\xEF\xBF\xBD"
       "b\xEF\xBF\xBD"},
      {"echo",
       "for a in \"$@\"; do printf '[%s]' \"$a\"; done",
       {"two words", "$HOME", ";ls", "", "*"},
       "[two words][$HOME][;ls][][*]"},  // no shell in between
  };
  for (const auto& c : cases) {
    program(first_, c.name, c.body);
    EXPECT_EQ(desktop::run_capture(c.name, c.args), c.output) << c.name;
  }
}

TEST_F(DesktopPrograms, ChildGetsNullInputAndTheCLocaleWhileTheParentKeepsItsOwn) {
  program(first_, "probe", "readlink /proc/self/fd/0; printf '%s|%s\\n' \"$LC_ALL\" \"$PROBE_MARK\"");
  ScopedEnv locale("LC_ALL", "de_DE.UTF-8");
  ScopedEnv mark("PROBE_MARK", "inherited");
  EXPECT_EQ(desktop::run_capture("probe", {}), "/dev/null\nC|inherited\n");
  EXPECT_STREQ(std::getenv("LC_ALL"), "de_DE.UTF-8");

  // A plain command keeps the caller's locale; the edit stays in the child.
  auto run = desktop::new_command((first_ / "probe").string())
                 .set_env("PROBE_MARK", "edited")
                 .stdout_to(desktop::Stream::Capture)
                 .run(10s);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->out, "/dev/null\nde_DE.UTF-8|edited\n");
  EXPECT_STREQ(std::getenv("PROBE_MARK"), "inherited");
}

std::map<std::string, std::string> env_lines(const std::string& text) {
  std::map<std::string, std::string> vars;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    const auto eq = line.find('=');
    if (eq != std::string::npos) vars[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return vars;
}

std::map<std::string, std::string> launch_environment() {
  auto context = desktop::app_launch_context();
  std::map<std::string, std::string> vars;
  char** env = g_app_launch_context_get_environment(context.get());
  for (char** e = env; e && *e; ++e) {
    std::string entry(*e);
    vars[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
  }
  g_strfreev(env);
  return vars;
}

TEST_F(DesktopPrograms, ApplicationImageVariablesStayAwayFromChildren) {
  program(first_, "showenv", "env");
  std::vector<std::unique_ptr<ScopedEnv>> loader;
  for (auto name : desktop::APPIMAGE_ENV_VARS) {
    // An empty LD_PRELOAD keeps the dynamic loader quiet in the runs that keep it.
    const std::string value = name == "LD_PRELOAD" ? "" : "/nonexistent/" + std::string(name);
    loader.push_back(std::make_unique<ScopedEnv>(std::string(name), value));
  }
  const std::string path = std::getenv("PATH");

  struct Case {
    std::optional<std::string> appdir;
    std::optional<std::string> appimage;
    bool removed;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt, true},  // an empty APPDIR still means an image
      {std::nullopt, "/home/u/Lumva.AppImage", true},
      {std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    ScopedEnv appdir("APPDIR", c.appdir);
    ScopedEnv appimage("APPIMAGE", c.appimage);
    auto output = desktop::run_capture("showenv", {});
    ASSERT_TRUE(output);
    for (const auto& vars : {env_lines(*output), launch_environment()}) {
      for (auto name : desktop::APPIMAGE_ENV_VARS) {
        EXPECT_EQ(vars.count(std::string(name)), c.removed ? 0u : 1u) << name << " removed=" << c.removed;
      }
      ASSERT_TRUE(vars.count("PATH"));
      EXPECT_EQ(vars.at("PATH"), path);
    }
  }
}

TEST_F(DesktopPrograms, HungProgramIsKilledAtTheBound) {
  program(first_, "hangs", "sleep 600 & echo $! > '" + file("hung.pid").string() + "'; printf partial; wait");
  EXPECT_FALSE(desktop::run_capture("hangs", {}, 300ms));
  auto sleeper = pid_in(file("hung.pid"));
  ASSERT_TRUE(sleeper);
  leave_behind(*sleeper);
  // What it started in its process group goes with it.
  EXPECT_TRUE(wait_until([&] { return process_ended(*sleeper); }));

  auto run = desktop::new_command((first_ / "hangs").string()).stdout_to(desktop::Stream::Capture).run(300ms);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error(), desktop::RunError::TimedOut);
  if (auto again = pid_in(file("hung.pid"))) leave_behind(*again);
}

TEST_F(DesktopPrograms, ExitedProgramIsNotWaitedForThroughWhatItLeftRunning) {
  // The background sleep keeps the output pipe open long after the script is gone.
  program(first_, "forks", "sleep 600 & echo $! > '" + file("left.pid").string() + "'; echo done");
  EXPECT_EQ(desktop::run_capture("forks", {}, 60s), "done\n");
  if (auto pid = pid_in(file("left.pid"))) leave_behind(*pid);
}

TEST_F(DesktopPrograms, LargeOutputOnBothStreamsArrivesWhole) {
  program(first_, "large", "head -c 300000 /dev/zero | tr '\\0' e >&2 & head -c 1000000 /dev/zero | tr '\\0' o; wait");
  auto captured = desktop::run_capture("large", {});
  ASSERT_TRUE(captured);
  EXPECT_EQ(*captured, std::string(1000000, 'o'));

  auto run = desktop::new_command((first_ / "large").string())
                 .stdout_to(desktop::Stream::Capture)
                 .stderr_to(desktop::Stream::Capture)
                 .run(60s);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->out.size(), 1000000u);
  EXPECT_EQ(run->err, std::string(300000, 'e'));
}

TEST_F(DesktopPrograms, RunReportsExitStatusAndCapturedErrorOutput) {
  struct Case {
    std::string body;
    std::optional<int> exit_code;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"echo ignored; echo '12;3' >&2; exit 4", 4, "12;3\n"},
      {"echo '0;0' >&2", 0, "0;0\n"},
      {"echo gone >&2; kill -TERM $$", std::nullopt, "gone\n"},
  };
  for (const auto& c : cases) {
    const auto path = program(first_, "tool", c.body);
    auto run = desktop::new_command(path.string())
                   .set_env("LC_ALL", "C")
                   .stdout_to(desktop::Stream::Null)
                   .stderr_to(desktop::Stream::Capture)
                   .run(10s);
    ASSERT_TRUE(run) << c.body;
    EXPECT_EQ(run->exit_code, c.exit_code) << c.body;
    EXPECT_EQ(run->err, c.err) << c.body;
    EXPECT_EQ(run->out, "") << c.body;
  }
}

TEST_F(DesktopPrograms, SpawnedProgramIsLeftRunningAndReapedWhenItEnds) {
  const auto pidfile = file("spawned.pid");
  const auto release = file("release");
  const auto path =
      program(first_, "settings",
              "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); echo \"$fds\" > '" + file("fds").string() +
                  "'\n"
                  "echo $$ > '" +
                  pidfile.string() + ".tmp'; mv '" + pidfile.string() + ".tmp' '" + pidfile.string() +
                  "'\n"
                  "while [ ! -e '" +
                  release.string() + "' ]; do sleep 0.02; done");
  ASSERT_TRUE(desktop::new_command(path.string())
                  .arg("--page")
                  .stdout_to(desktop::Stream::Null)
                  .stderr_to(desktop::Stream::Null)
                  .spawn());
  ASSERT_TRUE(wait_until([&] { return fs::exists(pidfile); }));
  auto pid = pid_in(pidfile);
  ASSERT_TRUE(pid);
  leave_behind(*pid);
  EXPECT_FALSE(process_ended(*pid));
  EXPECT_EQ(read_file(file("fds")), "/dev/null\n/dev/null\n/dev/null\n");

  std::ofstream(release) << "go";
  EXPECT_TRUE(wait_until([&] { return process_gone(*pid); })) << "left as a zombie";
}

TEST_F(DesktopPrograms, HelpersEndWithTheProgramWhileProgramsForTheUserStay) {
  struct Case {
    std::string how;  // what command_probe does with the program
    bool outlives_the_program;
  };
  const std::vector<Case> cases = {{"run", false}, {"spawn", true}};
  for (const Case& c : cases) {
    const fs::path pidfile = file(c.how + ".pid");
    program(first_, "helper-" + c.how,
            "echo $$ > '" + pidfile.string() + ".tmp'; mv '" + pidfile.string() + ".tmp' '" + pidfile.string() +
                "'\nexec sleep 600");
    support::ChildProcess probe({COMMAND_PROBE, c.how, "helper-" + c.how}, support::edited_environment({}), root_,
                                file(c.how + ".out"));
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(wait_until([&] { return fs::exists(pidfile); })) << c.how;
    const auto helper = pid_in(pidfile);
    ASSERT_TRUE(helper) << c.how;
    leave_behind(*helper);
    EXPECT_FALSE(process_ended(*helper)) << c.how;

    ::kill(probe.pid(), SIGKILL);
    probe.wait_for_exit(10s);
    ASSERT_TRUE(probe.exited()) << c.how;
    if (c.outlives_the_program) {
      EXPECT_FALSE(process_ended(*helper)) << c.how;
    } else {
      EXPECT_TRUE(wait_until([&] { return process_ended(*helper); })) << c.how << ": helper outlived the program";
    }
  }
}

TEST_F(DesktopPrograms, ReadTextTrimmed) {
  struct Case {
    std::string name;
    std::optional<std::string> content;  // none: nothing written
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {"newline", "\n", ""},
      {"empty", "", ""},
      {"padded", "  ID=debian \r\n", "ID=debian"},
      {"inner", "\ta\n b\n", "a\n b"},
      {"unicode_blanks", "\xC2\xA0x\xE2\x80\xA8\xC2\x85", "x"},
      {"only_blanks", "\xE3\x80\x80 \xC2\x85\v", ""},
      {"latin1", "K\xF6ln\n", std::nullopt},
      {"missing", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.content) std::ofstream(file(c.name), std::ios::binary) << *c.content;
    EXPECT_EQ(desktop::read_text_trimmed(file(c.name)), c.text) << c.name;
  }
  EXPECT_EQ(desktop::read_text_trimmed(first_), std::nullopt);  // a folder
}

}  // namespace
