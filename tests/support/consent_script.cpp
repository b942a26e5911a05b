#include "support/consent_script.hpp"

namespace support {

ScriptedConsent::ScriptedConsent(std::vector<Reply> replies, Reply fallback, std::chrono::steady_clock::duration wait)
    : replies_(replies.begin(), replies.end()), fallback_(fallback) {
  hooks_ = std::make_shared<const lumva::ConsentHooks>(lumva::ConsentHooks{
      .post_dialog = [this](lumva::ConsentRequest request) { return post(std::move(request)); },
      .notify =
          [this](const std::string& body) {
            std::lock_guard lock(mutex_);
            notifications_.push_back(body);
          },
      .await_answer =
          [this, wait](shell::GuiAnswer<lumva::ConsentAnswer>& receiver,
                       std::chrono::steady_clock::duration requested) {
            {
              std::lock_guard lock(mutex_);
              requested_waits_.push_back(requested);
            }
            return receiver.wait_until(std::chrono::steady_clock::now() + wait);
          },
  });
}

bool ScriptedConsent::post(lumva::ConsentRequest request) {
  Reply reply;
  {
    std::lock_guard lock(mutex_);
    questions_.push_back({request.text, request.title, request.buttons, request.expiry});
    if (replies_.empty()) {
      reply = fallback_;
    } else {
      reply = replies_.front();
      replies_.pop_front();
    }
  }
  switch (reply.how) {
    case Reply::How::Answer:
      if (reply.meanwhile) reply.meanwhile();
      (void)request.reply.deliver(reply.answer);
      return true;
    case Reply::How::KeepOpen: {
      std::lock_guard lock(mutex_);
      kept_open_.push_back(std::move(request.reply));
      return true;
    }
    case Reply::How::DropSilently:
      return true;
    case Reply::How::FailToPost:
      return false;
  }
  return false;
}

std::vector<AskedQuestion> ScriptedConsent::questions() const {
  std::lock_guard lock(mutex_);
  return questions_;
}

std::size_t ScriptedConsent::dialog_calls() const {
  std::lock_guard lock(mutex_);
  return questions_.size();
}

std::vector<std::chrono::steady_clock::duration> ScriptedConsent::requested_waits() const {
  std::lock_guard lock(mutex_);
  return requested_waits_;
}

std::vector<std::string> ScriptedConsent::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

::testing::AssertionResult declined_after_question(
    const std::function<lumva::ActionResult(const ScriptedConsent&)>& action, std::string_view text,
    std::optional<std::size_t> buttons) {
  ScriptedConsent script({Reply::closed()});
  const lumva::ActionResult result = action(script);
  const std::vector<AskedQuestion> asked = script.questions();
  if (result.status != lumva::STATUS_DECLINED)
    return ::testing::AssertionFailure() << "ended " << result.status << " " << result.detail << ", not declined";
  if (asked.size() != 1) return ::testing::AssertionFailure() << asked.size() << " questions, not one";
  if (asked[0].text != text)
    return ::testing::AssertionFailure() << "asked\n  " << asked[0].text << "\ninstead of\n  " << text;
  if (buttons && asked[0].buttons.size() != *buttons)
    return ::testing::AssertionFailure() << asked[0].buttons.size() << " buttons, not " << *buttons;
  return ::testing::AssertionSuccess();
}

}  // namespace support
