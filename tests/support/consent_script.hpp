// Stands in for the consent dialog in tests without a display: records every
// question and answers it from a script, on the asking thread. Jobs reach it
// through its hooks: `script.hooks()` as a job's `consent`, or `script.ask(job)`.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/consent.hpp"

namespace support {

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
  // Never answers; the reply stays alive until the script ends.
  static Reply keep_open() { return {How::KeepOpen, {}}; }
  // Drops the request without answering.
  static Reply drop() { return {How::DropSilently, {}}; }
  // Reports that nothing could be posted.
  static Reply fail_to_post() { return {How::FailToPost, {}}; }
};

// Outlives every job that holds its hooks.
class ScriptedConsent {
 public:
  // `wait` is how long the action thread really waits for an answer (its own wait
  // is recorded); `fallback` answers questions beyond the script.
  explicit ScriptedConsent(std::vector<Reply> replies = {}, Reply fallback = Reply::closed(),
                           std::chrono::steady_clock::duration wait = lumva::CONSENT_WAIT);
  ScriptedConsent(const ScriptedConsent&) = delete;
  ScriptedConsent& operator=(const ScriptedConsent&) = delete;

  // The hooks to put into a job's `consent`.
  std::shared_ptr<const lumva::ConsentHooks> hooks() const { return hooks_; }
  // `job` with these hooks.
  lumva::ActionJob ask(lumva::ActionJob job) const {
    job.consent = hooks_;
    return job;
  }

  std::vector<AskedQuestion> questions() const;
  std::size_t dialog_calls() const;
  std::vector<std::string> notifications() const;
  // How long the program meant to wait for each answer.
  std::vector<std::chrono::steady_clock::duration> requested_waits() const;

 private:
  bool post(lumva::ConsentRequest request);

  mutable std::mutex mutex_;
  std::deque<Reply> replies_;
  Reply fallback_;
  std::vector<AskedQuestion> questions_;
  std::vector<std::string> notifications_;
  std::vector<std::chrono::steady_clock::duration> requested_waits_;
  std::vector<shell::GuiReply<lumva::ConsentAnswer>> kept_open_;
  std::shared_ptr<const lumva::ConsentHooks> hooks_;
};

// Runs `action` once with a stand-in that closes its question: passes when the action
// ended declined after exactly one question showing `text`, with `buttons` buttons
// when given. The check of one row of an executor's table of questions.
::testing::AssertionResult declined_after_question(
    const std::function<lumva::ActionResult(const ScriptedConsent&)>& action, std::string_view text,
    std::optional<std::size_t> buttons = std::nullopt);

}  // namespace support
