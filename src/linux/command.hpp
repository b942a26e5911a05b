// One outside program to start: full path, explicit argument vector and its own copy
// of the environment. Never goes through a shell; standard input is always the null
// device. Editing the environment here changes the child's only.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glib/error.hpp"

namespace desktop {

// Where the child's standard output or standard error goes.
enum class Stream { Inherit, Null, Capture };

struct Finished {
  std::optional<int> exit_code;  // none when a signal ended the program
  std::string out;               // raw bytes, when captured
  std::string err;
  bool succeeded() const { return exit_code == 0; }
};

// Why a run gave no exit status; compares equal to its kind.
struct RunError {
  enum Kind { StartFailed, TimedOut };
  Kind kind;
  glib::Error cause;
  bool operator==(Kind other) const { return kind == other; }
};

class Command {
 public:
  // Copies the process environment as it is now; see new_command for the usual start.
  explicit Command(std::string program);

  const std::string& program() const { return program_; }
  const std::vector<std::string>& arguments() const { return arguments_; }

  Command& arg(std::string value);
  Command& args(const std::vector<std::string>& values);

  Command& set_env(std::string_view name, std::string_view value);
  Command& unset_env(std::string_view name);
  // The value the child will see, none when unset.
  std::optional<std::string> env(std::string_view name) const;

  Command& stdout_to(Stream stream);
  Command& stderr_to(Stream stream);

  // Starts the program and leaves it running, also after this program ends: for
  // programs the user asked for. It is reaped in the background when it ends.
  // Captured streams count as the null device here. The error says why it could not
  // start.
  [[nodiscard]] glib::Result<> spawn() const;

  // Starts the program and waits for it to exit, reading the captured streams. Past
  // `bound` the program and what it started in its process group are killed; should
  // this program end first, the kernel kills the program.
  [[nodiscard]] std::expected<Finished, RunError> run(std::chrono::milliseconds bound) const;

 private:
  std::string program_;
  std::vector<std::string> arguments_;
  std::vector<std::string> environment_;  // NAME=VALUE
  Stream stdout_ = Stream::Inherit;
  Stream stderr_ = Stream::Inherit;
};

}  // namespace desktop
