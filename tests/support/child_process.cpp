#include "support/child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace support {

using namespace std::chrono_literals;

std::vector<std::string> edited_environment(const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry; ++entry) {
    std::string text(*entry);
    std::string name = text.substr(0, text.find('='));
    if (!changes.contains(name)) env.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

namespace {

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           const std::filesystem::path& cwd, const std::filesystem::path& output) {
  std::vector<std::string> args = argv;
  std::vector<std::string> vars = env;
  auto arg_ptrs = pointers(args);
  auto env_ptrs = pointers(vars);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  pid_t pid = -1;
  if (posix_spawn(&pid, args.front().c_str(), &actions, nullptr, arg_ptrs.data(), env_ptrs.data()) == 0) pid_ = pid;
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() { terminate(); }

bool ChildProcess::reap(bool block) {
  if (status_) return true;
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  if (done != pid_) return false;
  status_ = status;
  return true;
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!reap(false)) {
    if (pid_ <= 0 || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
  if (!WIFEXITED(*status_)) return std::nullopt;
  return WEXITSTATUS(*status_);
}

bool ChildProcess::signalled() const { return status_ && WIFSIGNALED(*status_); }

void ChildProcess::terminate() {
  if (pid_ <= 0 || reap(false)) return;
  ::kill(pid_, SIGTERM);
  if (wait_for_exit(5s) || exited()) return;
  ::kill(pid_, SIGKILL);
  reap(true);
}

std::optional<std::string> run_output(const std::vector<std::string>& argv, std::chrono::milliseconds timeout) {
  char name[] = "/tmp/child-output-XXXXXX";
  int fd = ::mkstemp(name);
  if (fd < 0) return std::nullopt;
  ::close(fd);
  std::optional<int> code;
  {
    ChildProcess child(argv, edited_environment({}), std::filesystem::current_path(), name);
    if (!child.started()) {
      ::unlink(name);
      return std::nullopt;
    }
    code = child.wait_for_exit(timeout);
  }
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  ::unlink(name);
  if (code != 0) return std::nullopt;
  return text.str();
}

}  // namespace support
