#include "support/test_host.hpp"

#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace support {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Passed on from the caller: the display, the session bus and the runtime folder.
constexpr const char* INHERITED[] = {"DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "PATH"};

bool wait_with_limit(pid_t pid, Clock::duration limit, int* status) {
  auto deadline = Clock::now() + limit;
  for (;;) {
    pid_t done = ::waitpid(pid, status, WNOHANG);
    if (done == pid || done < 0) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::vector<std::string> inherited_env() {
  std::vector<std::string> env;
  for (const char* name : INHERITED) {
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

// utime, stime and ppid of /proc/<pid>/stat.
struct StatFields {
  long long ticks = 0;
  pid_t parent = 0;
};

std::optional<StatFields> read_stat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold blanks and parentheses; the fields follow the last ')'.
  auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> values;
  for (std::string value; fields >> value;) values.push_back(value);
  // state(3) ppid(4) ... utime(14) stime(15), counted from 1 over the whole line.
  if (values.size() < 13) return std::nullopt;
  StatFields out;
  out.parent = static_cast<pid_t>(std::stol(values[1]));
  out.ticks = std::stoll(values[11]) + std::stoll(values[12]);
  return out;
}

}  // namespace

std::optional<pid_t> spawn_in_own_group(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<char*> args, vars;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) vars.push_back(const_cast<char*>(e.c_str()));
  vars.push_back(nullptr);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, args[0], nullptr, &attr, args.data(), vars.data());
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::nullopt;
  return pid;
}

fs::path TestHostProcess::executable() {
  if (const char* path = std::getenv("LUMVA_TESTHOST"); path && *path) return path;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "lumva-desktop-testhost";
}

TestHostProcess::TestHostProcess(const Options& options) {
  std::vector<std::string> argv{executable().string()};
  argv.insert(argv.end(), options.args.begin(), options.args.end());
  std::vector<std::string> env = inherited_env();
  env.push_back("HOME=" + options.home.string());
  env.push_back("XDG_CONFIG_HOME=" + options.config_home.string());
  env.push_back("LUMVA_TEST_SERVICE_URL=" + options.service_url);
  env.insert(env.end(), options.extra_env.begin(), options.extra_env.end());
  auto pid = spawn_in_own_group(argv, env);
  if (!pid) throw std::runtime_error("cannot start " + argv[0]);
  pid_ = *pid;
}

TestHostProcess::~TestHostProcess() {
  if (reaped_) return;
  ::kill(-pid_, SIGTERM);
  int status = 0;
  if (!wait_with_limit(pid_, std::chrono::seconds(5), &status)) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
  }
}

bool TestHostProcess::running() {
  if (reaped_) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

std::optional<std::chrono::duration<double>> process_cpu_time(pid_t pid) {
  auto stat = read_stat(pid);
  if (!stat) return std::nullopt;
  return std::chrono::duration<double>(static_cast<double>(stat->ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK)));
}

std::vector<pid_t> process_tree(pid_t pid) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    pid_t p = static_cast<pid_t>(std::stol(name));
    if (auto stat = read_stat(p)) children.emplace(stat->parent, p);
  }
  std::vector<pid_t> tree;
  std::vector<pid_t> pending{pid};
  while (!pending.empty()) {
    pid_t p = pending.back();
    pending.pop_back();
    tree.push_back(p);
    auto [first, last] = children.equal_range(p);
    for (auto it = first; it != last; ++it) pending.push_back(it->second);
  }
  return tree;
}

std::chrono::duration<double> process_tree_cpu_time(pid_t pid) {
  long long total = 0;
  for (pid_t p : process_tree(pid)) {
    if (auto stat = read_stat(p)) total += stat->ticks;
  }
  return std::chrono::duration<double>(static_cast<double>(total) / static_cast<double>(::sysconf(_SC_CLK_TCK)));
}

}  // namespace support
