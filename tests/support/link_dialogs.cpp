#include "support/link_dialogs.hpp"

namespace support {

std::optional<DialogInfo> wait_for_dialog_with(std::string_view fragment, std::chrono::milliseconds timeout) {
  std::optional<DialogInfo> seen;
  spin_until(
      [&] {
        for (auto& info : message_dialogs()) {
          if (info.visible && info.text.find(fragment) != std::string::npos) {
            seen = std::move(info);
            return true;
          }
        }
        return false;
      },
      timeout);
  return seen;
}

bool wait_for_no_dialog(std::chrono::milliseconds timeout) {
  return spin_until([] { return message_dialogs().empty(); }, timeout);
}

void press_ok(GtkMessageDialog* dialog) { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK); }

std::vector<std::string> dialog_texts() {
  std::vector<std::string> texts;
  for (const auto& info : message_dialogs()) texts.push_back(info.text);
  return texts;
}

}  // namespace support
