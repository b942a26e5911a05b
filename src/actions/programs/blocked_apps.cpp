#include "actions/programs/blocked_apps.hpp"

#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "actions/text_utf8.hpp"
#include "glib/gref.hpp"
#include "linux/utf8.hpp"

namespace lumva {
namespace {

constexpr std::string_view ENV_NAME = "env";
// Quotes, escapes, variables and comments mean something to env inside a split string; a
// string holding one is not read.
constexpr std::string_view SPLIT_STRING_SPECIALS = "\\'\"$#";
constexpr std::string_view SPLIT_STRING_BLANKS = " \t\n\v\f\r";
// A line that keeps wrapping env in env, or splitting strings into more, ends here.
constexpr int MAX_ENV_STEPS = 64;

enum class OptionValue { None, Required, Optional };

struct EnvOption {
  std::string_view name;
  OptionValue value;
};

// GNU env's long options. --help and --version are left out: env runs nothing with them,
// and like any option not listed here they make the line count as blocked.
constexpr EnvOption ENV_LONG_OPTIONS[] = {{"ignore-environment", OptionValue::None},
                                          {"null", OptionValue::None},
                                          {"unset", OptionValue::Required},
                                          {"chdir", OptionValue::Required},
                                          {"split-string", OptionValue::Required},
                                          {"block-signal", OptionValue::Optional},
                                          {"default-signal", OptionValue::Optional},
                                          {"ignore-signal", OptionValue::Optional},
                                          {"list-signal-handling", OptionValue::None},
                                          {"debug", OptionValue::None}};
constexpr std::string_view ENV_SHORT_FLAGS = "i0v";
constexpr std::string_view ENV_SHORT_WITH_VALUE = "uCS";

std::string base_name(std::string_view word) { return std::filesystem::path(std::string(word)).filename().native(); }

bool is_version(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char ch) { return (ch >= '0' && ch <= '9') || ch == '.'; });
}

// As getopt_long matches: the exact name, or the one option the text abbreviates.
const EnvOption* find_long_option(std::string_view name) {
  for (const EnvOption& option : ENV_LONG_OPTIONS)
    if (option.name == name) return &option;
  const EnvOption* found = nullptr;
  for (const EnvOption& option : ENV_LONG_OPTIONS) {
    if (!option.name.starts_with(name)) continue;
    if (found) return nullptr;
    found = &option;
  }
  return found;
}

// The words of a split string that holds nothing env would unquote or expand.
std::optional<std::vector<std::string>> split_plainly(std::string_view text) {
  if (text.find_first_of(SPLIT_STRING_SPECIALS) != std::string_view::npos) return std::nullopt;
  std::vector<std::string> words;
  while (true) {
    const auto start = text.find_first_not_of(SPLIT_STRING_BLANKS);
    if (start == std::string_view::npos) return words;
    text.remove_prefix(start);
    const auto end = std::min(text.find_first_of(SPLIT_STRING_BLANKS), text.size());
    words.emplace_back(text.substr(0, end));
    text.remove_prefix(end);
  }
}

// Where the program env runs stands in `words` (words.size() when it runs none); none
// when env's words cannot be read. Options come first (a split string's words take the
// place of the option), then an optional "-", then the NAME=value words.
std::optional<std::size_t> env_command(std::vector<std::string>& words) {
  std::size_t next = 1;
  int splits = 0;
  while (next < words.size()) {
    const std::string word = words[next];
    if (word == "--") {
      ++next;
      break;
    }
    if (word.size() < 2 || word[0] != '-') break;
    ++next;
    std::optional<std::string> split;
    if (word[1] == '-') {
      const auto equals = word.find('=');
      const EnvOption* option = find_long_option(std::string_view(word).substr(2, equals - 2));
      if (!option) return std::nullopt;
      std::optional<std::string> value;
      if (equals != std::string::npos) {
        if (option->value == OptionValue::None) return std::nullopt;
        value = word.substr(equals + 1);
      } else if (option->value == OptionValue::Required) {
        if (next == words.size()) return std::nullopt;
        value = words[next++];
      }
      if (option->name == "split-string") split = std::move(value);
    } else {
      for (std::size_t at = 1; at < word.size(); ++at) {
        const char flag = word[at];
        if (ENV_SHORT_FLAGS.find(flag) != std::string_view::npos) continue;
        if (ENV_SHORT_WITH_VALUE.find(flag) == std::string_view::npos) return std::nullopt;
        std::string value;
        if (at + 1 < word.size()) {
          value = word.substr(at + 1);
        } else {
          if (next == words.size()) return std::nullopt;
          value = words[next++];
        }
        if (flag == 'S') split = std::move(value);
        break;
      }
    }
    if (split) {
      auto parts = split_plainly(*split);
      if (!parts || ++splits > MAX_ENV_STEPS) return std::nullopt;
      words.insert(words.begin() + static_cast<std::ptrdiff_t>(next), parts->begin(), parts->end());
    }
  }
  if (next < words.size() && words[next] == "-") ++next;
  while (next < words.size() && words[next].find('=') != std::string::npos) ++next;
  return next;
}

// GIO keeps a themed icon's name without an image suffix.
std::string icon_as_gio_keeps(std::string icon) {
  if (!g_path_is_absolute(icon.c_str())) {
    const auto dot = icon.rfind('.');
    if (dot != std::string::npos) {
      const std::string_view suffix = std::string_view(icon).substr(dot);
      if (suffix == ".png" || suffix == ".xpm" || suffix == ".svg") icon.resize(dot);
    }
  }
  return icon;
}

std::string shell_quoted(const std::string& text) {
  const glib::GUnique<char> quoted(g_shell_quote(text.c_str()));
  return quoted.get();
}

// For a program GIO read from no file: the first data folder that holds a file of its id.
std::optional<std::filesystem::path> desktop_entry_path(GAppInfo* info) {
  const char* id = g_app_info_get_id(info);
  if (!id) return std::nullopt;
  std::vector<std::filesystem::path> folders{g_get_user_data_dir()};
  for (const char* const* dir = g_get_system_data_dirs(); *dir; ++dir) folders.emplace_back(*dir);
  for (const auto& folder : folders) {
    std::filesystem::path candidate = folder / "applications" / id;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

bool has_terminal_category(const char* categories) {
  if (!categories) return false;
  std::string_view rest(categories);
  while (true) {
    const auto semicolon = rest.find(';');
    if (desktop::trim_white_space(rest.substr(0, semicolon)) == "TerminalEmulator") return true;
    if (semicolon == std::string_view::npos) return false;
    rest.remove_prefix(semicolon + 1);
  }
}

// A terminal by a desktop entry file; a file that cannot be read says nothing.
bool file_says_terminal(const std::filesystem::path& path) {
  const glib::GUnique<GKeyFile> entry(g_key_file_new());
  if (!g_key_file_load_from_file(entry.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) return false;
  // A missing key reads as false.
  if (g_key_file_get_boolean(entry.get(), G_KEY_FILE_DESKTOP_GROUP, "Terminal", nullptr)) return true;
  const glib::GUnique<char> categories(
      g_key_file_get_string(entry.get(), G_KEY_FILE_DESKTOP_GROUP, "Categories", nullptr));
  return has_terminal_category(categories.get());
}

// A terminal by its desktop entry: the one GIO read the program from, as GIO keeps it,
// or else the file of its id in the data folders.
bool entry_says_terminal(GAppInfo* info) {
  if (G_IS_DESKTOP_APP_INFO(info) && g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info))) {
    GDesktopAppInfo* desktop_info = G_DESKTOP_APP_INFO(info);
    return g_desktop_app_info_get_boolean(desktop_info, "Terminal") ||
           has_terminal_category(g_desktop_app_info_get_categories(desktop_info));
  }
  const auto path = desktop_entry_path(info);
  return path && file_says_terminal(*path);
}

bool executable_is_blocked(GAppInfo* info) {
  const char* executable = g_app_info_get_executable(info);
  return executable && *executable && is_blocked_program_name(base_name(executable));
}

std::optional<std::string> desktop_key(GDesktopAppInfo* info, const char* key) {
  const glib::GUnique<char> value(g_desktop_app_info_get_locale_string(info, key));
  if (!value) return std::nullopt;
  return std::string(value.get());
}

ExecFields exec_fields(GAppInfo* info) {
  if (!G_IS_DESKTOP_APP_INFO(info)) return {};
  GDesktopAppInfo* desktop_info = G_DESKTOP_APP_INFO(info);
  ExecFields fields{desktop_key(desktop_info, "Name"), desktop_key(desktop_info, "Icon"), std::nullopt};
  if (const char* file = g_desktop_app_info_get_filename(desktop_info)) fields.file = file;
  return fields;
}

// GIO reports the first blank-separated part of the Exec line as the executable, quotes and
// all; what it starts is the whole line split into words, which is tested here.
bool command_is_blocked(GAppInfo* info) {
  const char* command_line = g_app_info_get_commandline(info);
  if (!command_line) return false;
  auto words = exec_words(command_line, exec_fields(info));
  return words && starts_blocked_program(std::move(*words));
}

}  // namespace

bool is_blocked_program_name(std::string_view base_name) {
  const std::string lower = lower_full(base_name);
  const std::string_view name(lower);
  return std::ranges::any_of(BLOCKED_APP_NAMES, [&](std::string_view blocked) {
    return name == blocked || (name.starts_with(blocked) && is_version(name.substr(blocked.size())));
  });
}

std::optional<std::vector<std::string>> exec_words(std::string_view exec, const ExecFields& fields) {
  // GIO reads the value as a C string.
  exec = exec.substr(0, exec.find('\0'));
  std::string line;
  for (std::size_t at = 0; at < exec.size(); ++at) {
    if (exec[at] != '%' || at + 1 == exec.size()) {
      line += exec[at];
      continue;
    }
    switch (exec[++at]) {
      case 'i':
        if (fields.icon) line += "--icon " + shell_quoted(icon_as_gio_keeps(*fields.icon));
        break;
      case 'c':
        if (fields.name) line += shell_quoted(*fields.name);
        break;
      case 'k':
        if (fields.file) line += shell_quoted(*fields.file);
        break;
      case '%':
        line += '%';
        break;
      default:
        // File codes stand for no files here; unknown codes stand for nothing.
        break;
    }
  }
  gint count = 0;
  gchar** argv = nullptr;
  if (!g_shell_parse_argv(line.c_str(), &count, &argv, nullptr)) return std::nullopt;
  const glib::GUnique<gchar*> owned(argv);
  return std::vector<std::string>(argv, argv + count);
}

bool starts_blocked_program(std::vector<std::string> words) {
  for (int step = 0; step < MAX_ENV_STEPS; ++step) {
    if (words.empty()) return false;
    const std::string program = base_name(words.front());
    if (is_blocked_program_name(program)) return true;
    if (lower_full(program) != ENV_NAME) return false;
    const auto command = env_command(words);
    if (!command) return true;
    if (*command == words.size()) return false;
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(*command));
  }
  return true;
}

bool is_blocked_app(GAppInfo* info) {
  return entry_says_terminal(info) || executable_is_blocked(info) || command_is_blocked(info);
}

}  // namespace lumva
