#include "core/service_url.hpp"
#include "linux/program_dirs.hpp"
#include "linux/system_root.hpp"

namespace lumva {

std::string service_base_url() { return LUMVA_SERVICE_URL; }

std::optional<std::string> configuration_problem() { return std::nullopt; }

}  // namespace lumva

namespace desktop {

std::vector<std::string> program_dirs() { return {PROGRAM_DIRS.begin(), PROGRAM_DIRS.end()}; }

std::filesystem::path system_root() { return "/"; }

}  // namespace desktop
