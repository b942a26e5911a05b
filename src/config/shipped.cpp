#include "linux/program_dirs.hpp"
#include "core/service_url.hpp"

#ifndef LUMVA_SERVICE_URL
#define LUMVA_SERVICE_URL "https://lumva.app"
#endif

namespace lumva {

std::string service_base_url() { return LUMVA_SERVICE_URL; }

}  // namespace lumva

namespace desktop {

std::vector<std::string> program_dirs() {
  return {PROGRAM_DIRS.begin(), PROGRAM_DIRS.end()};
}

}  // namespace desktop
