// Stands in for the consent dialog in tests without a display: records every
// question and answers it from a script, on the asking thread.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "actions/consent.hpp"

namespace consent_fixture {

struct AskedQuestion {
  std::string text;
  std::string title;
  std::vector<std::string> buttons;
  std::chrono::milliseconds expiry;
};

// What the stand-in does with one question.
struct Reply {
  enum class How { Answer, KeepOpen, DropSilently, FailToPost };
  How how = How::Answer;
  lumva::ConsentAnswer answer;
  std::function<void()> meanwhile;  // runs before the answer goes back

  static Reply button(unsigned index) { return {How::Answer, lumva::ConsentAnswer::pressed(index)}; }
  // What another program does while the user decides, then the button.
  static Reply button_after(std::function<void()> meanwhile, unsigned index = 0) {
    return {How::Answer, lumva::ConsentAnswer::pressed(index), std::move(meanwhile)};
  }
  static Reply closed() { return {How::Answer, lumva::ConsentAnswer::closed()}; }
  static Reply timeout() { return {How::Answer, lumva::ConsentAnswer::timeout()}; }
  // Never answers; the sender stays alive until the script ends.
  static Reply keep_open() { return {How::KeepOpen, {}}; }
  // Drops the request without answering.
  static Reply drop() { return {How::DropSilently, {}}; }
  // Reports that nothing could be posted.
  static Reply fail_to_post() { return {How::FailToPost, {}}; }
};

// Installs itself on construction and puts the previous hooks back when it ends.
class ScriptedConsent {
 public:
  // `wait` replaces the action thread's 65 s wait; `fallback` answers questions
  // beyond the script.
  explicit ScriptedConsent(std::vector<Reply> replies = {}, Reply fallback = Reply::closed(),
                           std::chrono::steady_clock::duration wait = lumva::CONSENT_WAIT);
  ~ScriptedConsent();
  ScriptedConsent(const ScriptedConsent&) = delete;
  ScriptedConsent& operator=(const ScriptedConsent&) = delete;

  std::vector<AskedQuestion> questions() const;
  std::size_t dialog_calls() const;
  std::vector<std::string> notifications() const;

 private:
  bool post(lumva::ConsentRequest request);

  mutable std::mutex mutex_;
  std::deque<Reply> replies_;
  Reply fallback_;
  std::vector<AskedQuestion> questions_;
  std::vector<std::string> notifications_;
  std::vector<lumva::ConsentSender> kept_open_;
  lumva::ConsentHooks previous_;
};

}  // namespace consent_fixture
