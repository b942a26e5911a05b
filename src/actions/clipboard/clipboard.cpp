#include "actions/clipboard/clipboard.hpp"

#include <future>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "actions/consent.hpp"
#include "actions/text_utf8.hpp"
#include "core/language.hpp"
#include "core/results.hpp"
#include "core/threads.hpp"
#include "linux/utf8.hpp"
#include "shell/clipboard.hpp"

namespace lumva {
namespace {

// One clipboard handle for the process, used by one worker at a time. It stays after
// its worker ends; a failure discards it and the next worker makes a new one.
struct SharedClipboard {
  std::mutex mutex;
  std::optional<shell::Clipboard> handle;
};

SharedClipboard& shared_clipboard() {
  static SharedClipboard shared;
  return shared;
}

template <typename Answer>
using AnswerChannel = std::shared_ptr<std::promise<Answer>>;

// Runs `operation` on the shared handle under its lock and sends what it gives. An
// operation counts as failed when it gives none or false.
template <typename Answer, typename Operation>
void run_on_shared_clipboard(const AnswerChannel<Answer>& answer, Operation operation) {
  Answer result{};
  {
    SharedClipboard& shared = shared_clipboard();
    std::lock_guard lock(shared.mutex);
    // The worker's own waits are bounded too, so a GUI that never answers cannot hold
    // the lock for ever.
    if (!shared.handle) shared.handle = shell::Clipboard::open(CLIPBOARD_WAIT);
    if (shared.handle) result = operation(*shared.handle);
    if (!result) shared.handle.reset();
  }
  // The action thread may have stopped waiting; the answer then goes nowhere.
  answer->set_value(std::move(result));
}

void clipboard_read_worker(const AnswerChannel<std::optional<std::string>>& answer) {
  run_on_shared_clipboard(answer,
                          [](const shell::Clipboard& clipboard) { return clipboard.read_text(CLIPBOARD_WAIT); });
}

void clipboard_write_worker(std::string text, const AnswerChannel<bool>& answer) {
  run_on_shared_clipboard(answer, [&text](const shell::Clipboard& clipboard) {
    return clipboard.write_text(std::move(text), CLIPBOARD_WAIT);
  });
}

// Starts `worker` on a thread of its own and waits CLIPBOARD_WAIT for its answer; the
// default answer when none came, or when the worker ended without one.
template <typename Answer, typename Worker>
Answer ask_worker(Worker worker) {
  auto answer = std::make_shared<std::promise<Answer>>();
  std::future<Answer> reply = answer->get_future();
  const auto deadline = std::chrono::steady_clock::now() + CLIPBOARD_WAIT;
  try {
    start_detached("clipboard", [worker = std::move(worker), answer]() mutable { worker(answer); });
  } catch (const std::system_error&) {  // no thread to ask: the same as no answer
    return Answer{};
  }
  if (reply.wait_until(deadline) != std::future_status::ready) return Answer{};
  try {
    return reply.get();
  } catch (const std::future_error&) {  // the worker ended without answering
    return Answer{};
  }
}

}  // namespace

std::string clipboard_preview(std::string_view text) {
  const std::string_view shown = first_chars(text, CLIPBOARD_PREVIEW_CHARS);
  return shown.size() < text.size() ? std::string(shown) + "…" : std::string(shown);
}

ActionResult action_clipboard_get(const ActionJob& job) {
  if (auto refused = ask_consent(job,
                                 tr("Lumva möchte den Text in deiner Zwischenablage lesen.",
                                    "Lumva wants to read the text on your clipboard."),
                                 OfferAlways::No))
    return std::move(*refused);

  auto text = ask_worker<std::optional<std::string>>(
      [](const AnswerChannel<std::optional<std::string>>& answer) { clipboard_read_worker(answer); });
  if (!text) return fail_result(CODE_CLIPBOARD_EMPTY);
  // Another program's bytes must not break the JSON of the result.
  if (!desktop::is_valid_utf8(*text)) text = desktop::decode_utf8_lossy(*text);

  const std::string_view sent = first_chars(*text, CLIPBOARD_MAX_CHARS);
  return done_result(Json{{"text", std::string(sent)}, {"truncated", sent.size() < text->size()}});
}

ActionResult action_clipboard_set(const ActionJob& job, const Json& args) {
  const std::string_view text = arg_str(args, "text");
  if (desktop::trim_white_space(text).empty()) return fail_result(CODE_EMPTY);

  const std::string preview = clipboard_preview(text);
  if (auto refused = ask_consent(job,
                                 tr("Lumva möchte diesen Text in deine Zwischenablage legen:\n\n" + preview,
                                    "Lumva wants to put this text on your clipboard:\n\n" + preview),
                                 OfferAlways::Yes))
    return std::move(*refused);

  const bool written = ask_worker<bool>([whole = std::string(text)](const AnswerChannel<bool>& answer) mutable {
    clipboard_write_worker(std::move(whole), answer);
  });
  if (!written) return fail_result(CODE_CLIPBOARD_FAILED);
  return done_result(nullptr);
}

}  // namespace lumva
