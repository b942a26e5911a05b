#include "actions/consent_channel.hpp"

#include <condition_variable>
#include <mutex>

namespace lumva {
namespace detail {

struct ConsentChannelState {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<ConsentAnswer> answer;
  std::size_t senders = 0;
  bool receiving = true;
};

}  // namespace detail

ConsentSender::ConsentSender(std::shared_ptr<detail::ConsentChannelState> state)
    : state_(std::move(state)) {
  std::lock_guard lock(state_->mutex);
  ++state_->senders;
}

ConsentSender::ConsentSender(const ConsentSender& other) : state_(other.state_) {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  ++state_->senders;
}

ConsentSender& ConsentSender::operator=(const ConsentSender& other) {
  if (this == &other) return *this;
  ConsentSender copy(other);
  *this = std::move(copy);
  return *this;
}

ConsentSender::ConsentSender(ConsentSender&& other) noexcept : state_(std::move(other.state_)) {}

ConsentSender& ConsentSender::operator=(ConsentSender&& other) noexcept {
  if (this == &other) return *this;
  release();
  state_ = std::move(other.state_);
  return *this;
}

ConsentSender::~ConsentSender() { release(); }

// The last sender gone without an answer wakes the receiver at once, so a dialog
// that never came up does not hold the action for the whole wait.
void ConsentSender::release() {
  if (!state_) return;
  {
    std::lock_guard lock(state_->mutex);
    --state_->senders;
  }
  state_->changed.notify_all();
  state_.reset();
}

bool ConsentSender::send(ConsentAnswer answer) const {
  if (!state_) return false;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiving || state_->answer) return false;
    state_->answer = answer;
  }
  state_->changed.notify_all();
  return true;
}

ConsentReceiver::ConsentReceiver(std::shared_ptr<detail::ConsentChannelState> state)
    : state_(std::move(state)) {}

ConsentReceiver::~ConsentReceiver() { close(); }

void ConsentReceiver::close() {
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  state_->receiving = false;
}

std::optional<ConsentAnswer> ConsentReceiver::wait_until(std::chrono::steady_clock::time_point deadline) {
  if (!state_) return std::nullopt;
  std::unique_lock lock(state_->mutex);
  state_->changed.wait_until(lock, deadline,
                             [&] { return state_->answer.has_value() || state_->senders == 0; });
  state_->receiving = false;
  return state_->answer;
}

std::pair<ConsentSender, ConsentReceiver> make_consent_channel() {
  auto state = std::make_shared<detail::ConsentChannelState>();
  ConsentSender sender(state);
  return {std::move(sender), ConsentReceiver(std::move(state))};
}

}  // namespace lumva
