#include "shell/gui_thread.hpp"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "glib/gref.hpp"
#include "glib/owned_callback.hpp"
#include "shell/no_throw.hpp"

namespace shell {
namespace {

// The GUI thread and the default main context are process-wide, and so is this.
struct GuiThreadState {
  std::atomic<bool> has_gui_thread{false};
  std::thread::id gui_thread;
  std::atomic<bool> accepting{true};
  std::mutex calls_mutex;
  std::vector<std::weak_ptr<detail::PendingCall>> calls;
};

GuiThreadState& gui_state() {
  static GuiThreadState state;
  return state;
}

gboolean run_posted(gpointer data) {
  auto* work = static_cast<GuiWork*>(data);
  // A waiter of work that failed gets no value.
  no_throw([work] { (*work)(); });
  return G_SOURCE_REMOVE;
}

}  // namespace

void set_gui_thread() {
  auto& state = gui_state();
  state.gui_thread = std::this_thread::get_id();
  state.has_gui_thread.store(true, std::memory_order_release);
}

bool is_gui_thread() {
  auto& state = gui_state();
  return state.has_gui_thread.load(std::memory_order_acquire) && state.gui_thread == std::this_thread::get_id();
}

bool post_to_gui(GuiWork work) {
  if (!gui_accepts_work()) return false;
  // An idle source rather than g_main_context_invoke: invoke runs the work at once
  // when the caller owns the context, and posted work must run after the caller.
  auto source = glib::adopt_gref(g_idle_source_new());
  g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
  glib::set_owned_callback(source.get(), run_posted, std::make_unique<GuiWork>(std::move(work)));
  g_source_attach(source.get(), g_main_context_default());
  return true;
}

bool gui_accepts_work() { return gui_state().accepting.load(std::memory_order_acquire); }

void stop_gui_work() {
  auto& state = gui_state();
  std::vector<std::weak_ptr<detail::PendingCall>> calls;
  {
    std::lock_guard lock(state.calls_mutex);
    state.accepting.store(false, std::memory_order_release);
    calls.swap(state.calls);
  }
  for (auto& weak : calls) {
    if (auto call = weak.lock()) call->abandon();
  }
}

namespace detail {

bool track_call(const std::shared_ptr<PendingCall>& call) {
  auto& state = gui_state();
  std::lock_guard lock(state.calls_mutex);
  if (!state.accepting.load(std::memory_order_acquire)) return false;
  std::erase_if(state.calls, [](const auto& weak) { return weak.expired(); });
  state.calls.push_back(call);
  return true;
}

void untrack_call(const PendingCall* call) {
  auto& state = gui_state();
  std::lock_guard lock(state.calls_mutex);
  std::erase_if(state.calls, [call](const auto& weak) {
    auto held = weak.lock();
    return !held || held.get() == call;
  });
}

}  // namespace detail
}  // namespace shell
