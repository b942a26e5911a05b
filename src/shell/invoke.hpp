#pragma once

// Calls from pages to the program's named commands. A page calls
//   window.webkit.messageHandlers.invoke.postMessage({cmd: "name", args: {...}})
// and gets a promise that resolves with the command's JSON reply or rejects with its
// error text. Every window's view can call; the program checks the caller itself.

#include <expected>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

struct InvokeCall {
  std::string_view command;
  const nlohmann::json& args;     // always a JSON object (empty when the page sent none)
  std::string_view window_label;  // the window whose view made the call
  std::string_view url;           // that view's current URL; empty when it has none
};

using InvokeResult = std::expected<nlohmann::json, std::string>;

// Runs on the GUI thread. Returns none for a command it does not know, and the page
// then gets the not-found error; otherwise the reply or the error text.
using CommandHandler = std::function<std::optional<InvokeResult>(const InvokeCall&)>;

// The string argument `key` of the call, or the standard argument error that names the
// argument and the command.
std::expected<std::string, std::string> string_arg(const InvokeCall& call, std::string_view key);

// The error text a page gets for a command that no handler knows.
std::string command_not_found_error(std::string_view command);

// Turns the JSON text of a posted message into the call's parts and answers it through
// `handler`; returns the reply as JSON text or the error text. Pure, so it can be
// checked without a web view.
std::expected<std::string, std::string> answer_invoke_message(std::string_view message_json,
                                                              std::string_view window_label, std::string_view url,
                                                              const CommandHandler& handler);

}  // namespace shell
