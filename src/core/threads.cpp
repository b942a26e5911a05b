#include "core/threads.hpp"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>
#include <typeinfo>

#include "core/log.hpp"

namespace lumva {
namespace {

// Only the exception's type goes to the log: a message may quote a reply or a file.
std::string current_exception_type() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (!type) return "unknown";
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && name ? name.get() : type->name();
}

// Called inside a catch block.
void log_failure(const std::string& name) noexcept {
  try {
    log_line("thread " + name + " failed: " + current_exception_type());
  } catch (...) {
    // Out of memory even for the line: the failure path still runs.
  }
}

// True when the body returned.
bool run_guarded(const std::string& name, const std::function<void()>& body,
                 const std::function<void()>& on_failure) noexcept {
  try {
    body();
    return true;
  } catch (...) {
    log_failure(name);
  }
  if (on_failure) {
    try {
      on_failure();
    } catch (...) {
      log_failure(name);
    }
  }
  return false;
}

}  // namespace

void start_detached(std::string name, std::function<void()> body, std::function<void()> on_failure) {
  std::thread([name = std::move(name), body = std::move(body), on_failure = std::move(on_failure)] {
    (void)run_guarded(name, body, on_failure);
  }).detach();
}

void spawn_detached(std::string name, std::function<void()> body, std::function<void()> on_failure) {
  try {
    start_detached(std::move(name), std::move(body), std::move(on_failure));
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "Lumva: cannot start a thread: %s\n", error.what());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
  }
}

bool run_on_joined_thread(std::string name, std::function<void()> body) {
  bool returned = false;
  try {
    std::thread worker([&] { returned = run_guarded(name, body, {}); });
    worker.join();
  } catch (const std::system_error&) {
    return false;
  }
  return returned;
}

}  // namespace lumva
