#include "shell/invoke.hpp"

#include <exception>
#include <nlohmann/json.hpp>

namespace shell {

std::expected<std::string, std::string> string_arg(const InvokeCall& call, std::string_view key) {
  auto it = call.args.find(key);
  std::string prefix = "invalid args `" + std::string(key) + "` for command `" + std::string(call.command) + "`: ";
  if (it == call.args.end() || it->is_null()) {
    return std::unexpected(prefix + "command " + std::string(call.command) + " missing required key " +
                           std::string(key));
  }
  if (!it->is_string()) return std::unexpected(prefix + "expected a string");
  return it->get<std::string>();
}

std::string command_not_found_error(std::string_view command) {
  return "command " + std::string(command) + " not found";
}

std::expected<std::string, std::string> answer_invoke_message(std::string_view message_json,
                                                              std::string_view window_label, std::string_view url,
                                                              const CommandHandler& handler) {
  nlohmann::json message = nlohmann::json::parse(message_json, nullptr, false);
  if (message.is_discarded() || !message.is_object()) {
    return std::unexpected(std::string("invalid invoke message: expected an object"));
  }
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) {
    return std::unexpected(std::string("invalid invoke message: missing command name"));
  }
  std::string command = cmd->get<std::string>();
  nlohmann::json args = nlohmann::json::object();
  if (auto it = message.find("args"); it != message.end() && !it->is_null()) {
    if (!it->is_object()) {
      return std::unexpected("invalid args for command `" + command + "`: expected an object");
    }
    args = std::move(*it);
  }
  if (!handler) return std::unexpected(command_not_found_error(command));

  InvokeCall call{command, args, window_label, url};
  // A C signal handler is underneath; nothing may escape into it.
  try {
    std::optional<InvokeResult> result = handler(call);
    if (!result) return std::unexpected(command_not_found_error(command));
    if (!*result) return std::unexpected(std::move(result->error()));
    return (*result)->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return std::unexpected("command " + command + " failed: " + e.what());
  } catch (...) {
    return std::unexpected("command " + command + " failed");
  }
}

}  // namespace shell
