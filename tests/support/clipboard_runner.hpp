// Clipboard actions as the action thread runs them, for tests that own the GUI loop.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "actions/consent.hpp"
#include "core/action_job.hpp"

namespace support {

// Runs "clipboard_get" or "clipboard_set" off the GUI thread and keeps the GUI loop
// going until it has answered.
lumva::ActionResult run_clipboard_action(const std::string& kind, const lumva::Json& args,
                                         std::shared_ptr<const lumva::ConsentHooks> consent);

// Where the program cannot know the text was taken: a write, allowed, answers
// "clipboard_failed" and a read "clipboard_empty".
void expect_no_clipboard();

}  // namespace support
