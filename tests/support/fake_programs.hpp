// A folder of stand-ins for outside programs, made the only program folder (or the
// first one) through the test host's LUMVA_TEST_PROGRAM_DIRS. Each script records
// its arguments, one call a line, before it does what the test asked.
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
  explicit FakePrograms(SystemPrograms system = SystemPrograms::Hidden);
  FakePrograms(const FakePrograms&) = delete;
  FakePrograms& operator=(const FakePrograms&) = delete;

  // A /bin/sh script: records "$*" and then runs `body`.
  void script(const std::string& name, const std::string& body);
  // The real program under its own name, so that only chosen tools are found.
  void link(const std::string& name, const std::filesystem::path& target);
  // The recorded calls of `name`, each its arguments joined by blanks.
  std::vector<std::string> calls(const std::string& name) const;

  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  TempFolder folder_;
  EnvOverride dirs_;
};

}  // namespace support
