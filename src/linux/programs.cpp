#include "linux/programs.hpp"

#include <sys/stat.h>

#include "linux/program_dirs.hpp"
#include "linux/session.hpp"
#include "linux/utf8.hpp"

namespace desktop {

std::optional<std::string> find_program(std::string_view name) {
  // A name with a folder in it would leave the program folders.
  if (name.find('/') != std::string_view::npos) return std::nullopt;
  for (const auto& dir : program_dirs()) {
    std::string path = dir + "/" + std::string(name);
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return path;
  }
  return std::nullopt;
}

Command new_command(std::string program_path) {
  Command command(std::move(program_path));
  if (is_appimage()) {
    for (auto name : APPIMAGE_ENV_VARS) command.unset_env(name);
  }
  return command;
}

std::optional<std::string> run_capture(std::string_view name, const std::vector<std::string>& arguments,
                                       std::chrono::milliseconds bound) {
  auto path = find_program(name);
  if (!path) return std::nullopt;
  Command command = new_command(std::move(*path));
  command.args(arguments).set_env("LC_ALL", "C").stderr_to(Stream::Null).stdout_to(Stream::Capture);
  auto finished = command.run(bound);
  if (!finished || !finished->succeeded()) return std::nullopt;
  return decode_utf8_lossy(finished->out);
}

LaunchContextRef app_launch_context() {
  auto context = glib::adopt_gref(g_app_launch_context_new());
  if (context && is_appimage()) {
    for (auto name : APPIMAGE_ENV_VARS) g_app_launch_context_unsetenv(context.get(), std::string(name).c_str());
  }
  return context;
}

}  // namespace desktop
