#include "support/consent_script.hpp"

namespace consent_fixture {

ScriptedConsent::ScriptedConsent(std::vector<Reply> replies, Reply fallback,
                                 std::chrono::steady_clock::duration wait)
    : replies_(replies.begin(), replies.end()), fallback_(fallback) {
  previous_ = lumva::replace_consent_hooks(lumva::ConsentHooks{
      .post_dialog = [this](lumva::ConsentRequest request) { return post(std::move(request)); },
      .notify =
          [this](const std::string& body) {
            std::lock_guard lock(mutex_);
            notifications_.push_back(body);
          },
      .wait = wait,
  });
}

ScriptedConsent::~ScriptedConsent() { lumva::replace_consent_hooks(std::move(previous_)); }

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
      request.sender.send(reply.answer);
      return true;
    case Reply::How::KeepOpen: {
      std::lock_guard lock(mutex_);
      kept_open_.push_back(request.sender);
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

std::vector<std::string> ScriptedConsent::notifications() const {
  std::lock_guard lock(mutex_);
  return notifications_;
}

}  // namespace consent_fixture
