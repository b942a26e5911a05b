#include "core/dialogs.hpp"

#include "core/identity.hpp"
#include "shell/dialogs.hpp"

namespace lumva {
namespace {

shell::DialogText info_text(const std::string& text) { return {PRODUCT_NAME, text, shell::DialogKind::Info}; }

}  // namespace

void message_box(const AppHandle&, const std::string& text) { shell::show_message(info_text(text)); }

bool confirm_box(const AppHandle&, const std::string& text, const std::string& confirm_label,
                 const std::string& cancel_label) {
  return shell::ask_confirm(info_text(text), confirm_label, cancel_label);
}

void message_box_async(const AppHandle&, const std::string& text) { shell::show_message_async(info_text(text)); }

}  // namespace lumva
