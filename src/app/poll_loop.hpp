#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "actions/consent.hpp"
#include "app/link_clock.hpp"
#include "core/app_handle.hpp"
#include "service/wire.hpp"

namespace lumva {

// What the loop uses besides the app. Every member may stay empty: the program
// runs with the defaults, tests replace single parts to observe the loop's decisions.
struct PollLoopParts {
  // The 2 s, 5 s and 30 s waits; null: the system clock.
  LinkClock* clock = nullptr;
  // Asked before every cycle and after every wait; empty: run for ever.
  std::function<bool()> keep_running;
  // The body of each action's thread; empty: run_action_thread.
  std::function<ActionResult(ActionJob)> run_action;
  // Starts the take-over of a new policy without waiting for it, false when it
  // cannot; empty: start_take_over.
  std::function<bool(const AppHandle&, PolicyTakeOver)> start_take_over;
  // How actions ask their user; null: the consent dialog above the main window.
  std::shared_ptr<const ConsentHooks> consent;
};

// Asks the service for the next action again and again, runs each action on a
// thread of its own and reports its result. Returns only when `keep_running` says so.
void poll_loop(const AppHandle& app, const PollLoopParts& parts);

// The poll thread's loop with the real clock and parts; never returns.
[[noreturn]] void run_poll_loop(const AppHandle& app);

}  // namespace lumva
