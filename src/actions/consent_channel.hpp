#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

namespace lumva {

// One answer of the consent dialog.
struct ConsentAnswer {
  enum class Kind { Button, Closed, Timeout };
  Kind kind = Kind::Closed;
  unsigned button = 0;  // index of the pressed button (0 first), for Button only

  static ConsentAnswer pressed(unsigned index) { return {Kind::Button, index}; }
  static ConsentAnswer closed() { return {Kind::Closed, 0}; }
  static ConsentAnswer timeout() { return {Kind::Timeout, 0}; }
  bool operator==(const ConsentAnswer&) const = default;
};

namespace detail {
struct ConsentChannelState;
}

class ConsentReceiver;

// The dialog side of the answer channel. Copies share the channel: the response
// handler and the timeout handler each hold one. Only the first answer counts.
class ConsentSender {
 public:
  ConsentSender(const ConsentSender&);
  ConsentSender& operator=(const ConsentSender&);
  ConsentSender(ConsentSender&&) noexcept;
  ConsentSender& operator=(ConsentSender&&) noexcept;
  ~ConsentSender();

  // False when an answer went already or the action thread stopped waiting.
  bool send(ConsentAnswer answer) const;

 private:
  friend std::pair<ConsentSender, ConsentReceiver> make_consent_channel();
  explicit ConsentSender(std::shared_ptr<detail::ConsentChannelState> state);
  void release();
  std::shared_ptr<detail::ConsentChannelState> state_;
};

// The action thread's side: waits once for the answer.
class ConsentReceiver {
 public:
  ConsentReceiver(ConsentReceiver&&) noexcept = default;
  ConsentReceiver& operator=(ConsentReceiver&&) noexcept = default;
  ConsentReceiver(const ConsentReceiver&) = delete;
  ConsentReceiver& operator=(const ConsentReceiver&) = delete;
  ~ConsentReceiver();

  // The answer, or none when the deadline passed or every sender was dropped
  // without answering. Later answers go nowhere.
  std::optional<ConsentAnswer> wait_until(std::chrono::steady_clock::time_point deadline);

 private:
  friend std::pair<ConsentSender, ConsentReceiver> make_consent_channel();
  explicit ConsentReceiver(std::shared_ptr<detail::ConsentChannelState> state);
  void close();
  std::shared_ptr<detail::ConsentChannelState> state_;
};

std::pair<ConsentSender, ConsentReceiver> make_consent_channel();

}  // namespace lumva
