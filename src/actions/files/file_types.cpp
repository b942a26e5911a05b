#include "actions/files/file_types.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "actions/text_utf8.hpp"

namespace lumva {

const std::array<std::string_view, 46> BLOCKED_EXTENSIONS_UNIX = {
    "sh",  "bash", "zsh", "fish", "csh",  "ksh",     "desktop",    "appimage",    "run", "bin", "out",  "elf",
    "so",  "ko",   "deb", "rpm",  "snap", "flatpak", "flatpakref", "flatpakrepo", "pkg", "jar", "jnlp", "py",
    "pyw", "pyc",  "pl",  "rb",   "php",  "lua",     "js",         "mjs",         "exe", "msi", "bat",  "cmd",
    "com", "scr",  "ps1", "vbs",  "lnk",  "url",     "action",     "service",     "iso", "img",
};

const std::array<std::string_view, 53> BLOCKED_EXTENSIONS_WINDOWS = {
    "exe",     "com",  "bat",        "cmd",        "ps1",       "psm1",        "psd1",
    "ps1xml",  "vbs",  "vbe",        "js",         "jse",       "wsf",         "wsh",
    "msi",     "msp",  "mst",        "scr",        "pif",       "lnk",         "url",
    "hta",     "cpl",  "jar",        "reg",        "inf",       "scf",         "msc",
    "appx",    "msix", "appxbundle", "msixbundle", "appref-ms", "application", "gadget",
    "vb",      "sct",  "shb",        "ws",         "xll",       "library-ms",  "settingcontent-ms",
    "diagcab", "py",   "pyw",        "sys",        "dll",       "ocx",         "chm",
    "iso",     "img",  "vhd",        "vhdx",
};

namespace {

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view extension) {
  return std::find(list.begin(), list.end(), extension) != list.end();
}

// One read of the first four bytes: an ELF binary or a script with an interpreter
// line. Non-blocking, so a FIFO put in the file's place cannot hold the action thread.
bool starts_like_executable(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  unsigned char head[4];
  const ssize_t got = ::read(fd, head, sizeof head);
  ::close(fd);
  if (got == 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') return true;
  return got >= 2 && head[0] == '#' && head[1] == '!';
}

}  // namespace

std::string file_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return lower_full(std::string_view(name).substr(dot + 1));
}

bool is_blocked_extension(std::string_view extension) {
  return listed(BLOCKED_EXTENSIONS_UNIX, extension) || listed(BLOCKED_EXTENSIONS_WINDOWS, extension);
}

bool is_blocked_type(const std::filesystem::path& path) {
  const std::string extension = file_extension(path);
  if (listed(BLOCKED_EXTENSIONS_UNIX, extension)) return true;
  if (starts_like_executable(path)) return true;
  return listed(BLOCKED_EXTENSIONS_WINDOWS, extension);
}

}  // namespace lumva
