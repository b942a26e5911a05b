#include "linux/command.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <thread>
#include <utility>

#include "linux/tied_child.hpp"
#include "linux/unique_fd.hpp"

extern char** environ;

namespace desktop {
namespace {

struct Pipe {
  UniqueFd read;
  UniqueFd write;
  static std::optional<Pipe> open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
  }
};

class SpawnSetup {
 public:
  SpawnSetup() {
    check(posix_spawn_file_actions_init(&actions_));
    check(posix_spawnattr_init(&attr_));
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions_);
    posix_spawnattr_destroy(&attr_);
  }

  void open_null(int target, int mode) {
    check(posix_spawn_file_actions_addopen(&actions_, target, "/dev/null", mode, 0));
  }
  void close_from(int lowest) { check(posix_spawn_file_actions_addclosefrom_np(&actions_, lowest)); }
  void attributes() {
    // Signals blocked or ignored in this process must not carry over to the child.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    check(posix_spawnattr_setsigmask(&attr_, &none));
    check(posix_spawnattr_setsigdefault(&attr_, &defaults));
    check(posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
  }
  bool ok() const { return error_ == 0; }
  // The first step's error number.
  int error() const { return error_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  void check(int result) {
    if (error_ == 0) error_ = result;
  }
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
  int error_ = 0;
};

// argv and envp for posix_spawn; they point into the command's strings.
struct Vectors {
  std::vector<char*> argv;
  std::vector<char*> envp;
};

Vectors vectors_of(const std::string& program, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment) {
  Vectors v;
  v.argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : arguments) v.argv.push_back(const_cast<char*>(a.c_str()));
  v.argv.push_back(nullptr);
  for (const auto& e : environment) v.envp.push_back(const_cast<char*>(e.c_str()));
  v.envp.push_back(nullptr);
  return v;
}

void stream_to(SpawnSetup& setup, Stream stream, int target) {
  if (stream == Stream::Null) setup.open_null(target, O_WRONLY);
}

ChildStream child_stream(Stream stream, const std::optional<Pipe>& pipe) {
  if (stream == Stream::Null) return {ChildStream::Null};
  if (stream == Stream::Capture && pipe) return {ChildStream::Descriptor, pipe->write.get()};
  return {ChildStream::Inherit};
}

UniqueFd open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
#else
  (void)pid;
  return UniqueFd();
#endif
}

// Reads what is there; closes the descriptor at end of file or on an error.
void read_some(UniqueFd& fd, std::string& into) {
  std::array<char, 65536> buffer;
  const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
  if (n > 0) {
    into.append(buffer.data(), static_cast<std::size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    fd.reset();
  }
}

// After the child has exited, everything it wrote sits in the pipe; programs it left
// behind may keep the pipe open, so take only what is already there.
void drain(UniqueFd& fd, std::string& into) {
  if (!fd.valid()) return;
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
  std::array<char, 65536> buffer;
  while (true) {
    const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
    if (n > 0) {
      into.append(buffer.data(), static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  fd.reset();
}

Finished finished_from(int status) {
  Finished done;
  if (WIFEXITED(status)) done.exit_code = WEXITSTATUS(status);
  return done;
}

bool reap_if_exited(pid_t pid, int& status) {
  while (true) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return true;
    if (r < 0 && errno == EINTR) continue;
    return false;
  }
}

void reap(pid_t pid, int& status) {
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

std::string name_of(std::string_view entry) { return std::string(entry.substr(0, entry.find('='))); }

}  // namespace

Command::Command(std::string program) : program_(std::move(program)) {
  for (char** e = environ; e && *e; ++e) environment_.emplace_back(*e);
}

Command& Command::arg(std::string value) {
  arguments_.push_back(std::move(value));
  return *this;
}

Command& Command::args(const std::vector<std::string>& values) {
  arguments_.insert(arguments_.end(), values.begin(), values.end());
  return *this;
}

Command& Command::set_env(std::string_view name, std::string_view value) {
  unset_env(name);
  environment_.push_back(std::string(name) + "=" + std::string(value));
  return *this;
}

Command& Command::unset_env(std::string_view name) {
  std::erase_if(environment_, [&](const std::string& entry) { return name_of(entry) == name; });
  return *this;
}

std::optional<std::string> Command::env(std::string_view name) const {
  for (const auto& entry : environment_) {
    if (name_of(entry) == name) return entry.substr(name.size() + 1);
  }
  return std::nullopt;
}

Command& Command::stdout_to(Stream stream) {
  stdout_ = stream;
  return *this;
}

Command& Command::stderr_to(Stream stream) {
  stderr_ = stream;
  return *this;
}

namespace {

glib::Error start_error(const std::string& program, int code) {
  return glib::Error::from_errno("start " + program, code);
}

RunError start_failed(const std::string& program, int code) {
  return RunError{RunError::StartFailed, start_error(program, code)};
}

}  // namespace

glib::Result<> Command::spawn() const {
  auto capture_as_null = [](Stream s) { return s == Stream::Capture ? Stream::Null : s; };
  SpawnSetup setup;
  setup.open_null(STDIN_FILENO, O_RDONLY);
  stream_to(setup, capture_as_null(stdout_), STDOUT_FILENO);
  stream_to(setup, capture_as_null(stderr_), STDERR_FILENO);
  setup.close_from(3);
  setup.attributes();
  if (!setup.ok()) return std::unexpected(start_error(program_, setup.error()));
  auto v = vectors_of(program_, arguments_, environment_);
  pid_t pid = -1;
  if (int code = posix_spawn(&pid, program_.c_str(), setup.actions(), setup.attr(), v.argv.data(), v.envp.data())) {
    return std::unexpected(start_error(program_, code));
  }
  try {
    std::thread([pid] {
      int status = 0;
      reap(pid, status);
    }).detach();
  } catch (const std::system_error&) {
    // No thread for the reaper: the program still runs, it stays a zombie once it ends.
  }
  return {};
}

std::expected<Finished, RunError> Command::run(std::chrono::milliseconds bound) const {
  std::optional<Pipe> out_pipe, err_pipe;
  if (stdout_ == Stream::Capture && !(out_pipe = Pipe::open())) return std::unexpected(start_failed(program_, errno));
  if (stderr_ == Stream::Capture && !(err_pipe = Pipe::open())) return std::unexpected(start_failed(program_, errno));

  // Tied to this thread, which waits below until the child is reaped: a helper run
  // for an action never outlives the program.
  auto v = vectors_of(program_, arguments_, environment_);
  const TiedChildSetup setup{program_.c_str(), v.argv.data(), v.envp.data(), child_stream(stdout_, out_pipe),
                             child_stream(stderr_, err_pipe)};
  const auto started = start_tied_child(setup);
  if (!started) return std::unexpected(start_failed(program_, started.error()));
  const pid_t pid = *started;
  UniqueFd out_fd, err_fd;
  if (out_pipe) {
    out_fd = std::move(out_pipe->read);
    out_pipe->write.reset();
  }
  if (err_pipe) {
    err_fd = std::move(err_pipe->read);
    err_pipe->write.reset();
  }
  UniqueFd pidfd = open_pidfd(pid);

  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::string out, err;
  int status = 0;
  bool exited = false;
  while (!exited) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    std::array<pollfd, 3> fds{};
    nfds_t count = 0;
    auto watch = [&](const UniqueFd& fd) -> pollfd* {
      if (!fd.valid()) return nullptr;
      fds[count] = pollfd{fd.get(), POLLIN, 0};
      return &fds[count++];
    };
    pollfd* out_poll = watch(out_fd);
    pollfd* err_poll = watch(err_fd);
    pollfd* pid_poll = watch(pidfd);
    // Without a pidfd (old kernels) look at the child now and then.
    const long wait_ms = pidfd.valid() ? left.count() : std::min<long>(left.count(), 20);
    const int ready = ::poll(fds.data(), count, static_cast<int>(std::min<long>(wait_ms, 1 << 30)));
    if (ready < 0 && errno != EINTR) break;
    if (out_poll && out_poll->revents) read_some(out_fd, out);
    if (err_poll && err_poll->revents) read_some(err_fd, err);
    if (pid_poll ? pid_poll->revents != 0 : true) exited = reap_if_exited(pid, status);
  }
  if (!exited) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    reap(pid, status);
    return std::unexpected(RunError{
        RunError::TimedOut, glib::Error{"run " + program_, "killed after " + std::to_string(bound.count()) + " ms"}});
  }
  drain(out_fd, out);
  drain(err_fd, err);
  Finished done = finished_from(status);
  done.out = std::move(out);
  done.err = std::move(err);
  return done;
}

}  // namespace desktop
