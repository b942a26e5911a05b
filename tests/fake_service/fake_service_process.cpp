#include "fake_service/fake_service_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

extern char** environ;

namespace fake {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for the child to exit until the deadline; true when it was reaped.
// A pidfd turns the exit into an event to poll for.
bool reap_until(pid_t pid, Clock::time_point deadline) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  while (true) {
    int status = 0;
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid || done < 0) {
      if (pidfd >= 0) close(pidfd);
      return true;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      if (pidfd >= 0) close(pidfd);
      return false;
    }
    if (pidfd >= 0) {
      pollfd p{pidfd, POLLIN, 0};
      poll(&p, 1, static_cast<int>(left));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

void stop_child(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  if (!reap_until(pid, Clock::now() + std::chrono::seconds(5))) {
    kill(pid, SIGKILL);
    reap_until(pid, Clock::now() + std::chrono::seconds(5));
  }
}

}  // namespace

std::string FakeServiceProcess::default_executable() { return FAKE_LUMVA_SERVICE_PATH; }

FakeServiceProcess::FakeServiceProcess(const std::string& executable, std::chrono::milliseconds startup)
    : client_(start(executable, startup, pid_, life_fd_)) {}

bool FakeServiceProcess::wait_for_exit(Clock::time_point deadline) {
  if (pid_ <= 0) return true;
  if (!reap_until(pid_, deadline)) return false;
  pid_ = -1;
  return true;
}

FakeServiceProcess::~FakeServiceProcess() {
  stop_child(pid_);
  if (life_fd_ >= 0) close(life_fd_);
}

int FakeServiceProcess::start(const std::string& executable, std::chrono::milliseconds startup, pid_t& pid,
                              int& life_fd) {
  int fds[2];
  int life[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("fake service: pipe failed");
  if (pipe2(life, O_CLOEXEC) != 0) {
    close(fds[0]);
    close(fds[1]);
    throw std::runtime_error("fake service: pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, life[0], STDIN_FILENO);
  // The child watches its standard input: when this process dies, the write
  // end closes and the fake exits instead of lingering.
  std::string watch = "--watch-stdin";
  std::vector<char*> argv = {const_cast<char*>(executable.c_str()), watch.data(), nullptr};
  int rc = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  close(life[0]);
  if (rc != 0) {
    close(life[1]);
    close(fds[0]);
    pid = -1;
    throw std::runtime_error("fake service: cannot start " + executable);
  }

  // The program's first line is its port.
  std::string line;
  auto deadline = Clock::now() + startup;
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fds[0], POLLIN, 0};
    char buf[64];
    ssize_t n = 0;
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0 || (n = read(fds[0], buf, sizeof buf)) <= 0) {
      close(fds[0]);
      close(life[1]);
      stop_child(pid);
      pid = -1;
      throw std::runtime_error("fake service: no port from " + executable);
    }
    line.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  life_fd = life[1];
  return std::stoi(line);
}

}  // namespace fake
