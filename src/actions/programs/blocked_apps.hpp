#pragma once

#include <gio/gio.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumva {

// Shells, terminals and interpreters by the lower-cased base name of their executable:
// starting one would hand the assistant a command line.
// One line a group reads better than one a name.
// clang-format off
inline constexpr std::array<std::string_view, 38> BLOCKED_APP_NAMES = {
    "sh", "bash", "zsh", "fish", "dash", "ksh", "csh", "tcsh", "xterm", "uxterm", "konsole",
    "gnome-terminal", "kgx", "ptyxis", "alacritty", "kitty", "foot", "footclient", "wezterm",
    "tilix", "terminator", "yakuake", "guake", "xfce4-terminal", "mate-terminal", "lxterminal",
    "qterminal", "terminology", "urxvt", "st", "tmux", "screen", "python", "python3", "perl",
    "ruby", "node", "dconf-editor"};
// clang-format on

// True when the base name, lower-cased, is one of BLOCKED_APP_NAMES, alone or followed by
// a version of digits and dots: "python3.11" and "perl5.36" are interpreters too.
bool is_blocked_program_name(std::string_view base_name);

// What the field codes of an Exec value stand for when a program starts without files;
// a missing key leaves its code empty.
struct ExecFields {
  std::optional<std::string> name;  // %c
  std::optional<std::string> icon;  // %i
  std::optional<std::string> file;  // %k
};

// The words an Exec value starts, its field codes filled in as GIO fills them; none when
// the filled line does not split into words, so GIO cannot start it either.
std::optional<std::vector<std::string>> exec_words(std::string_view exec, const ExecFields& fields);

// True when the words start a blocked program, looking through env (its options and
// NAME=value words) to the program it runs. Words env would not run as this test reads
// them (an option it does not know, a quoted split string) count as blocked.
bool starts_blocked_program(std::vector<std::string> words);

// True when the program is blocked: its desktop entry (the file GIO read it from) calls it
// a terminal ("Terminal" true or a "TerminalEmulator" category), or its executable or the
// program its Exec line starts has a blocked name.
bool is_blocked_app(GAppInfo* info);

}  // namespace lumva
