// Configuration of the test host and the test programs only; never linked into
// the shipped program.
#include <cstdlib>

#include "core/service_url.hpp"
#include "linux/program_dirs.hpp"
#include "linux/system_root.hpp"

namespace lumva {

std::string service_base_url() {
  const char* url = std::getenv("LUMVA_TEST_SERVICE_URL");
  return url ? url : "";
}

std::optional<std::string> configuration_problem() {
  if (!service_base_url().empty()) return std::nullopt;
  return "LUMVA_TEST_SERVICE_URL is not set: the test host talks only to a test service";
}

}  // namespace lumva

namespace desktop {

// LUMVA_TEST_PROGRAM_DIRS (colon separated) replaces the fixed folders, so tests
// can offer fake outside programs.
std::vector<std::string> program_dirs() {
  const char* dirs = std::getenv("LUMVA_TEST_PROGRAM_DIRS");
  if (!dirs || !*dirs) return {PROGRAM_DIRS.begin(), PROGRAM_DIRS.end()};
  std::vector<std::string> out;
  std::string current;
  for (const char* p = dirs;; ++p) {
    if (*p == ':' || *p == '\0') {
      if (!current.empty()) out.push_back(current);
      current.clear();
      if (*p == '\0') break;
    } else {
      current += *p;
    }
  }
  return out;
}

// LUMVA_TEST_SYSTEM_ROOT replaces "/" for the system's own files, so a test can hand
// the program a fixture tree.
std::filesystem::path system_root() {
  const char* root = std::getenv("LUMVA_TEST_SYSTEM_ROOT");
  return root && *root ? root : "/";
}

}  // namespace desktop
