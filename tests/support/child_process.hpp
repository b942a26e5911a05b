#pragma once

// A program started by a test: explicit argument list, environment and working
// folder, standard output and error into one file. Ended (SIGTERM, then SIGKILL) when
// the object goes, unless it has already exited.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace support {

// This process's environment with `changes` applied: a value sets, none removes.
std::vector<std::string> edited_environment(const std::map<std::string, std::optional<std::string>>& changes);

class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::filesystem::path& cwd, const std::filesystem::path& output);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The exit code once the program has exited within `timeout`; none when it is still
  // running then or was ended by a signal (see `signalled`).
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
  bool exited() const { return status_.has_value(); }
  bool signalled() const;
  void terminate();

 private:
  bool reap(bool block);
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Runs a short program to its end (at most `timeout`, then it is killed) and returns
// its standard output; none when it could not start, was killed or failed.
std::optional<std::string> run_output(const std::vector<std::string>& argv,
                                      std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace support
