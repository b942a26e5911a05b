// The whole test host as a child process, for end-to-end tests and benchmarks: a
// fresh home and configuration folder, the service URL of a fake, and the display
// and session bus of the caller. Short helper programs go through child_process.hpp.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace support {

class TestHostProcess {
 public:
  struct Options {
    std::vector<std::string> args;  // after the program name
    std::filesystem::path home;
    std::filesystem::path config_home;
    std::string service_url;
    std::vector<std::string> extra_env;  // "NAME=value"
  };

  // $LUMVA_TESTHOST, else lumva-desktop-testhost in the build folder above this program.
  static std::filesystem::path executable();

  // Starts the program in a process group of its own; throws when it cannot.
  explicit TestHostProcess(const Options& options);
  // SIGTERM to the group, SIGKILL after 5 s.
  ~TestHostProcess();
  TestHostProcess(const TestHostProcess&) = delete;
  TestHostProcess& operator=(const TestHostProcess&) = delete;

  pid_t pid() const { return pid_; }
  // False once the program has exited.
  bool running();

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
};

// Starts argv[0] (a full path) with exactly `env`, in a process group of its own so
// that its helpers can be ended with it; none when it cannot start.
std::optional<pid_t> spawn_in_own_group(const std::vector<std::string>& argv, const std::vector<std::string>& env);

// User and system CPU time of one process so far; none when it is gone.
std::optional<std::chrono::duration<double>> process_cpu_time(pid_t pid);
// The process and all its descendants (WebKit's helpers), the process first.
std::vector<pid_t> process_tree(pid_t pid);
// The same summed over the process and all its descendants (WebKit's helpers).
std::chrono::duration<double> process_tree_cpu_time(pid_t pid);

}  // namespace support
