// A tiny program on the window shell, launched by the single-instance test as the
// first and as later instances.
//
//   shell_probe <record file> [flags...]
//
// The setup step appends "setup <pid>" to the record file. The instance that runs
// appends one line per hand-over: "handover gui=<0|1> cwd=<folder> args=<a>|<b>|...".
// Flags: --fail-setup (setup fails), --exit-from-thread=<code> (a worker thread asks
// the loop to end with <code>); a hand-over whose arguments hold --stop ends the
// running instance with code 0.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/application.hpp"

namespace {

constexpr const char* PROBE_APP_ID = "org.example.shell-probe";

void append_line(const std::string& file, const std::string& line) {
  std::ofstream out(file, std::ios::app);
  out << line << "\n";
}

bool has(const std::vector<std::string>& args, const std::string& flag) {
  for (const auto& arg : args) {
    if (arg == flag) return true;
  }
  return false;
}

std::optional<int> exit_code_flag(const std::vector<std::string>& args) {
  const std::string prefix = "--exit-from-thread=";
  for (const auto& arg : args) {
    if (arg.rfind(prefix, 0) == 0) return std::atoi(arg.c_str() + prefix.size());
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: shell_probe <record file> [flags...]\n");
    return 64;
  }
  std::string record = argv[1];
  std::vector<std::string> own_args(argv, argv + argc);

  shell::AppConfig config;
  config.application_id = PROBE_APP_ID;
  config.program_name = "shell-probe";
  config.local_scheme = "probe";
  config.single_instance =
      shell::SingleInstanceOptions{[record](shell::Application& app, std::vector<std::string> args, std::string cwd) {
        std::string joined;
        for (std::size_t i = 0; i < args.size(); ++i) joined += (i ? "|" : "") + args[i];
        append_line(record, "handover gui=" + std::string(shell::is_gui_thread() ? "1" : "0") + " cwd=" + cwd +
                                " args=" + joined);
        if (has(args, "--stop")) app.exit(0);
      }};
  config.setup = [record, own_args](shell::Application& app) -> glib::Result<> {
    if (has(own_args, "--fail-setup")) return std::unexpected(glib::Error{"probe setup failed"});
    append_line(record, "setup " + std::to_string(getpid()));
    if (auto code = exit_code_flag(own_args)) {
      std::thread([handle = app.handle(), code = *code] { handle->exit(code); }).detach();
    }
    return {};
  };

  auto app = shell::Application::create(std::move(config));
  if (!app) {
    if (app.error().handed_over()) return 0;
    std::fprintf(stderr, "probe: %s\n", app.error().cause.text().c_str());
    return 2;
  }
  auto ran = (*app)->run();
  if (!ran) {
    std::fprintf(stderr, "probe: setup: %s\n", ran.error().text().c_str());
    return 3;
  }
  return *ran;
}
