// Finding and answering the service link's message dialogs on the GUI thread.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/gui_harness.hpp"

namespace support {

// The first visible message dialog whose text holds `fragment`.
std::optional<DialogInfo> wait_for_dialog_with(std::string_view fragment, std::chrono::milliseconds timeout = GUI_WAIT);
// Until no message dialog is left.
bool wait_for_no_dialog(std::chrono::milliseconds timeout = GUI_WAIT);
// Answers an information dialog with its OK button.
void press_ok(GtkMessageDialog* dialog);
// Texts of the message dialogs open now.
std::vector<std::string> dialog_texts();

}  // namespace support
