#include "linux/tied_child.hpp"

#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "linux/unique_fd.hpp"

namespace desktop {
namespace {

// The child below runs in a copy of one thread of a threaded program: until exec it
// may only make system calls, no allocation, no lock, no exception.

[[noreturn]] void report_and_exit(int report, int code) {
  while (::write(report, &code, sizeof code) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

// Puts `fd` at `target` without the close-on-exec flag.
bool place(int fd, int target) {
  if (fd == target) return ::fcntl(target, F_SETFD, 0) == 0;
  return ::dup2(fd, target) == target;
}

bool place_null(int target, int mode) {
  const int fd = ::open("/dev/null", mode | O_CLOEXEC);
  if (fd < 0) return false;
  const bool placed = place(fd, target);
  if (fd != target) ::close(fd);
  return placed;
}

bool place_stream(const ChildStream& stream, int target) {
  switch (stream.kind) {
    case ChildStream::Inherit:
      return true;
    case ChildStream::Null:
      return place_null(target, O_WRONLY);
    case ChildStream::Descriptor:
      return place(stream.fd, target);
  }
  return false;
}

[[noreturn]] void exec_child(const TiedChildSetup& setup, pid_t parent, int report) {
  // This program's handlers mean nothing in the child; ignored signals stay ignored,
  // except SIGPIPE, which tools expect at its default.
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction action {};
    if (::sigaction(sig, nullptr, &action) != 0 || action.sa_handler == SIG_DFL) continue;
    if (action.sa_handler == SIG_IGN && sig != SIGPIPE) continue;
    action = {};
    action.sa_handler = SIG_DFL;
    ::sigaction(sig, &action, nullptr);
  }
  // Its own group, so a kill at a time bound also reaches what it started.
  if (::setpgid(0, 0) != 0) report_and_exit(report, errno);
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) report_and_exit(report, errno);
  // The starting thread waits for the report below, so only the end of the whole
  // program can have come between the fork and the line above.
  if (::getppid() != parent) ::_exit(127);
  if (!place_null(STDIN_FILENO, O_RDONLY) || !place_stream(setup.out, STDOUT_FILENO) ||
      !place_stream(setup.err, STDERR_FILENO))
    report_and_exit(report, errno);
  // Nothing else of the program's reaches the child; the report closes itself at exec.
  if (report > 3) ::close_range(3, static_cast<unsigned>(report) - 1, 0);
  ::close_range(static_cast<unsigned>(report) + 1, ~0U, 0);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(setup.path, setup.argv, setup.envp);
  report_and_exit(report, errno);
}

}  // namespace

std::expected<pid_t, int> start_tied_child(const TiedChildSetup& setup) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(errno);
  UniqueFd report_read(ends[0]);
  UniqueFd report_write(ends[1]);
  const pid_t parent = ::getpid();

  // Blocked from fork to exec, so no handler of this program runs in the child.
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  // _Fork: no fork handlers, which could take locks another thread holds.
  const pid_t pid = ::_Fork();
  if (pid == 0) exec_child(setup, parent, report_write.get());
  const int fork_error = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (pid < 0) return std::unexpected(fork_error);

  // End of file: the exec went through. A number: why the child gave up.
  report_write.reset();
  int code = 0;
  ssize_t n;
  while ((n = ::read(report_read.get(), &code, sizeof code)) < 0 && errno == EINTR) {
  }
  if (n == 0) return pid;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return std::unexpected(n == static_cast<ssize_t>(sizeof code) ? code : ECHILD);
}

}  // namespace desktop
