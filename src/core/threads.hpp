#pragma once

#include <functional>
#include <string>

namespace lumva {

// Every thread the program starts runs its body through here, so an exception that
// escapes a body ends in one place: the log line "thread <name> failed: <exception
// type>", then `on_failure` (may be empty) on the same thread, never std::terminate.

// Runs `body` on a new detached thread with the default stack. Throws
// std::system_error when no thread can be started.
void start_detached(std::string name, std::function<void()> body, std::function<void()> on_failure = {});

// The same for the start-up and tray jobs, where a thread that cannot be started
// stops the program.
void spawn_detached(std::string name, std::function<void()> body, std::function<void()> on_failure = {});

// Runs `body` on a new thread and waits for it to end. False when no thread could be
// started or the body failed.
bool run_on_joined_thread(std::string name, std::function<void()> body);

}  // namespace lumva
