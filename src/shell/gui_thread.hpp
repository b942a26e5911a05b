#pragma once

// Running work on the GUI thread. Every GTK and WebKit call belongs there; other
// threads hand work over with `post_to_gui` and, when they need an answer, wait for it
// with `call_on_gui`. The GUI thread never waits for another thread.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "shell/unique_function.hpp"

namespace shell {

using GuiWork = UniqueFunction<void()>;

// Marks the calling thread as the GUI thread; the application does this when it is
// created, on the thread that will run the event loop.
void set_gui_thread();
bool is_gui_thread();

// Queues `work` on the default main context; it runs on the next iteration of the GUI
// loop, also when called from the GUI thread itself (never re-entrantly inside the
// caller). False once the GUI stopped taking work; `work` is then dropped unrun.
bool post_to_gui(GuiWork work);

// After the event loop ended: refuses new work and releases every thread that waits
// in `call_on_gui`, which then gets no result.
void stop_gui_work();
bool gui_accepts_work();

namespace detail {

// One waiting caller of `call_on_gui`. The GUI thread completes it; a stopping GUI or
// work that is dropped unrun abandons it, so the waiter never hangs on a dead loop.
class PendingCall {
 public:
  virtual ~PendingCall() = default;
  void abandon() {
    {
      std::lock_guard lock(mutex_);
      if (finished_) return;
      finished_ = true;
    }
    cv_.notify_all();
  }

 protected:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool finished_ = false;
};

template <typename T>
class ResultCall final : public PendingCall {
 public:
  // False when a value went already or the call was abandoned.
  bool deliver(T value) {
    {
      std::lock_guard lock(mutex_);
      if (finished_) return false;
      value_.emplace(std::move(value));
      finished_ = true;
    }
    cv_.notify_all();
    return true;
  }

  std::optional<T> wait(std::optional<std::chrono::milliseconds> timeout) {
    if (timeout) return wait_until(std::chrono::steady_clock::now() + *timeout);
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return finished_; });
    return std::move(value_);
  }

  std::optional<T> wait_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(mutex_);
    cv_.wait_until(lock, deadline, [&] { return finished_; });
    return std::move(value_);
  }

 private:
  std::optional<T> value_;
};

// Registers a waiter so that `stop_gui_work` can release it; false when the GUI has
// already stopped.
bool track_call(const std::shared_ptr<PendingCall>& call);
void untrack_call(const PendingCall* call);

}  // namespace detail

// The program's one one-shot channel, between a worker that waits and the GUI side
// that answers: the GUI side delivers one value. Dropping it without a value releases
// the waiter with none, so a dialog that is destroyed unanswered or work that never
// runs cannot leave a thread hanging.
template <typename T>
class GuiReply {
 public:
  explicit GuiReply(std::shared_ptr<detail::ResultCall<T>> call) : call_(std::move(call)) {}
  GuiReply(GuiReply&&) noexcept = default;
  GuiReply& operator=(GuiReply&&) noexcept = default;
  ~GuiReply() {
    if (call_) call_->abandon();
  }
  // False when this reply delivered already or the waiter gave up.
  bool deliver(T value) { return call_ && std::exchange(call_, nullptr)->deliver(std::move(value)); }

 private:
  std::shared_ptr<detail::ResultCall<T>> call_;
};

// The waiting side of a channel made by `reply_channel`.
template <typename T>
class GuiAnswer {
 public:
  explicit GuiAnswer(std::shared_ptr<detail::ResultCall<T>> call) : call_(std::move(call)) {}
  GuiAnswer(GuiAnswer&&) noexcept = default;
  GuiAnswer& operator=(GuiAnswer&&) noexcept = default;
  // A value delivered later goes nowhere.
  ~GuiAnswer() {
    if (call_) call_->abandon();
  }

  // The value, or none when the deadline passed or the reply was dropped unanswered.
  std::optional<T> wait_until(std::chrono::steady_clock::time_point deadline) {
    return call_ ? call_->wait_until(deadline) : std::nullopt;
  }

 private:
  std::shared_ptr<detail::ResultCall<T>> call_;
};

// A channel whose reply is handed to the GUI thread by the caller (see `await_on_gui`
// for posting and waiting in one step).
template <typename T>
std::pair<GuiReply<T>, GuiAnswer<T>> reply_channel() {
  auto call = std::make_shared<detail::ResultCall<T>>();
  return {GuiReply<T>(call), GuiAnswer<T>(call)};
}

// Posts `start` to the GUI thread and waits until it (or something it set up, such as a
// dialog's response handler) delivers a value through its reply. None when the time
// limit passed, the reply was dropped, or the GUI stopped. Not for the GUI thread,
// which must never wait: there it gives none at once.
template <typename T, typename Start>
std::optional<T> await_on_gui(Start start, std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
  if (is_gui_thread()) return std::nullopt;
  auto call = std::make_shared<detail::ResultCall<T>>();
  if (!detail::track_call(call)) return std::nullopt;
  post_to_gui([reply = GuiReply<T>(call), start = std::move(start)]() mutable { start(std::move(reply)); });
  auto result = call->wait(timeout);
  detail::untrack_call(call.get());
  return result;
}

// Runs `fn` on the GUI thread and returns its result; none when the time limit passed
// first or the GUI stopped. On the GUI thread itself `fn` runs at once. Without a
// time limit the caller waits until the GUI answers or stops.
template <typename Fn, typename T = std::invoke_result_t<Fn&>>
requires(!std::is_void_v<T>) std::optional<T> call_on_gui(
    Fn fn, std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
  if (is_gui_thread()) return fn();
  return await_on_gui<T>([fn = std::move(fn)](GuiReply<T> reply) mutable { reply.deliver(fn()); }, timeout);
}

// The same for work without a result: true when it ran within the time limit.
template <typename Fn>
requires std::is_void_v<std::invoke_result_t<Fn&>>
bool run_on_gui(Fn fn, std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
  return call_on_gui(
             [fn = std::move(fn)]() mutable {
               fn();
               return true;
             },
             timeout)
      .has_value();
}

}  // namespace shell
