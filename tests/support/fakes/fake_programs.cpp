#include "support/fakes/fake_programs.hpp"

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

void FakePrograms::add(const std::string& name, const std::string& body) {
  const std::filesystem::path path = folder_.path() / name;
  std::ofstream(path) << "#!/bin/sh\necho \"$*\" >> '" << (folder_.path() / (name + ".calls")).string() << "'\n"
                      << body << "\n";
  std::filesystem::permissions(path, std::filesystem::perms(0755));
}

void FakePrograms::link(const std::string& name, const std::filesystem::path& target) {
  std::filesystem::create_symlink(target, folder_.path() / name);
}

void FakePrograms::add_not_executable(const std::string& name) {
  const std::filesystem::path path = folder_.path() / name;
  std::ofstream(path) << "not a program\n";
  std::filesystem::permissions(path, std::filesystem::perms(0644));
}

std::vector<std::string> FakePrograms::calls(const std::string& name) const {
  std::vector<std::string> out;
  std::ifstream in(folder_.path() / (name + ".calls"));
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace support
