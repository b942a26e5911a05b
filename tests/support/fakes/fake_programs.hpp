// A folder of fake outside programs that the program under test finds instead of
// the real ones. Each fake records its arguments, one call a line, in its own log.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/env_override.hpp"
#include "support/temp_folder.hpp"

namespace support {

// Whether the system's own program folders are searched after the fakes.
enum class SystemPrograms { Hidden, After };

class FakePrograms {
 public:
  // Points the program folders at this folder (alone, or before the system's own)
  // for the life of the object.
  explicit FakePrograms(SystemPrograms system = SystemPrograms::Hidden);

  // A shell script named `name`; `body` runs after the call has been recorded.
  void add(const std::string& name, const std::string& body = "exit 0");
  // The real program under its own name, so that only chosen tools are found.
  void link(const std::string& name, const std::filesystem::path& target);
  // A file of that name the program finds but cannot start.
  void add_not_executable(const std::string& name);
  // The recorded calls of `name`, each its arguments joined by single blanks.
  std::vector<std::string> calls(const std::string& name) const;
  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  TempFolder folder_;
  EnvOverride dirs_;
};

}  // namespace support
