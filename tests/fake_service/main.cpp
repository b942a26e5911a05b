// fake-lumva-service: the fake Lumva service as a program of its own, for
// end-to-end tests and benchmarks that run the real program as a separate
// process. Prints its port as the first line of standard output, and steers
// through the control API under "/_control/".
//
//   fake-lumva-service [--port N] [--port-file PATH] [--watch-stdin]
//
// --watch-stdin: exit when standard input reaches its end (the parent died).
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "fake_service/fake_service.hpp"

namespace {

bool write_port_file(const std::string& path, int port) {
  // Written whole, then renamed, so a reader never sees a partial number.
  std::string temp = path + ".tmp";
  {
    std::ofstream out(temp, std::ios::trunc);
    out << port << '\n';
    if (!out.flush()) return false;
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

int usage() {
  std::cerr << "usage: fake-lumva-service [--port N] [--port-file PATH] [--watch-stdin]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string port_file;
  bool watch_stdin = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      port = std::atoi(argv[++i]);
    } else if (arg == "--port-file" && i + 1 < argc) {
      port_file = argv[++i];
    } else if (arg == "--watch-stdin") {
      watch_stdin = true;
    } else {
      return usage();
    }
  }

  // Blocked before any thread starts, so only sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  std::optional<fake::FakeService> service;
  try {
    service.emplace(port);
  } catch (const std::exception& e) {
    std::cerr << "fake-lumva-service: " << e.what() << '\n';
    return 1;
  }
  if (!port_file.empty() && !write_port_file(port_file, service->port())) {
    std::cerr << "fake-lumva-service: cannot write " << port_file << '\n';
    return 1;
  }
  std::cout << service->port() << std::endl;

  // Returns false once the service stops, so it can be joined afterwards.
  std::thread shutdown_waiter([&service] {
    while (true) {
      if (service->wait_for_shutdown_request(fake::in(std::chrono::hours(1)))) {
        kill(getpid(), SIGTERM);
        return;
      }
      if (service->stopped()) return;
    }
  });
  if (watch_stdin) {
    std::thread([] {
      char buf[256];
      while (read(STDIN_FILENO, buf, sizeof buf) > 0) {
      }
      kill(getpid(), SIGTERM);
    }).detach();
  }

  int signal = 0;
  sigwait(&stop_signals, &signal);
  service->stop();
  shutdown_waiter.join();
  return 0;
}
