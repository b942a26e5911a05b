#pragma once

#include <string>

#include "core/app_handle.hpp"

namespace lumva {

// Information dialog titled "Lumva"; blocks until closed. Worker threads only.
void message_box(const AppHandle& app, const std::string& text);

// Two-button question titled "Lumva"; true only for the confirm button. Worker
// threads only.
bool confirm_box(const AppHandle& app, const std::string& text, const std::string& confirm_label,
                 const std::string& cancel_label);

// Information dialog handed to the GUI thread; returns at once. Any thread.
void message_box_async(const AppHandle& app, const std::string& text);

}  // namespace lumva
