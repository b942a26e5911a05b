#include "support/fake_programs.hpp"

#include <fstream>

#include "linux/program_dirs.hpp"

namespace support {
namespace {

std::string dirs_for(const std::filesystem::path& folder, SystemPrograms system) {
  std::string dirs = folder.string();
  if (system == SystemPrograms::After)
    for (auto dir : desktop::PROGRAM_DIRS) dirs += ":" + std::string(dir);
  return dirs;
}

}  // namespace

FakePrograms::FakePrograms(SystemPrograms system)
    : dirs_("LUMVA_TEST_PROGRAM_DIRS", dirs_for(folder_.path(), system)) {}

void FakePrograms::script(const std::string& name, const std::string& body) {
  const auto path = folder() / name;
  const auto log = folder() / (name + ".calls");
  {
    std::ofstream out(path, std::ios::trunc);
    out << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << log.string() << "'\n" << body << "\n";
  }
  std::filesystem::permissions(path, std::filesystem::perms(0755));
}

void FakePrograms::link(const std::string& name, const std::filesystem::path& target) {
  std::filesystem::create_symlink(target, folder() / name);
}

std::vector<std::string> FakePrograms::calls(const std::string& name) const {
  std::vector<std::string> lines;
  std::ifstream in(folder() / (name + ".calls"));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace support
