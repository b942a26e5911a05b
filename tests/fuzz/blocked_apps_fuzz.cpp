// Feeds arbitrary bytes to the blocked-program test, as an Exec value or as a whole
// desktop file read through GIO, and checks that wrapping a command in env never
// changes the verdict and that a terminal entry or a blocked executable stays blocked.
// Input: one byte whose lowest bit chooses the form, then the bytes.
#include <gio/gdesktopappinfo.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "actions/programs/blocked_apps.hpp"
#include "glib/gref.hpp"

namespace fs = std::filesystem;
using namespace lumva;

namespace {

fs::path folder;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

std::vector<std::string> prefixed(std::vector<std::string> prefix, const std::vector<std::string>& words) {
  prefix.insert(prefix.end(), words.begin(), words.end());
  return prefix;
}

void fuzz_exec_value(std::string_view exec) {
  const ExecFields fields{"Fuzz Name", "fuzz.png", (folder / "fuzz.desktop").string()};
  const auto words = exec_words(exec, fields);
  if (!words || words->empty()) return;
  const bool blocked = starts_blocked_program(*words);
  const std::string& program = words->front();
  if (is_blocked_program_name(fs::path(program).filename().native())) check(blocked, "a blocked name is blocked");
  // env runs a first word that is neither an option nor an assignment as it is.
  if (program.starts_with('-') || program.find('=') != std::string::npos) return;
  check(starts_blocked_program(prefixed({"env", "--"}, *words)) == blocked, "env -- changes nothing");
  check(starts_blocked_program(prefixed({"/usr/bin/env", "-i", "-u", "X", "FOO=1"}, *words)) == blocked,
        "env with options and assignments changes nothing");
}

void fuzz_desktop_file(std::string_view bytes) {
  const fs::path path = folder / "fuzz.desktop";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<long>(bytes.size()));
  const glib::GRef<GDesktopAppInfo> info = glib::adopt_gref(g_desktop_app_info_new_from_filename(path.c_str()));
  if (!info) return;
  const bool blocked = is_blocked_app(G_APP_INFO(info.get()));

  const glib::GUnique<GKeyFile> entry(g_key_file_new());
  check(g_key_file_load_from_data(entry.get(), bytes.data(), bytes.size(), G_KEY_FILE_NONE, nullptr),
        "an entry GIO read loads as a key file");
  if (g_key_file_get_boolean(entry.get(), G_KEY_FILE_DESKTOP_GROUP, "Terminal", nullptr))
    check(blocked, "a terminal entry is blocked");
  const char* executable = g_app_info_get_executable(G_APP_INFO(info.get()));
  if (executable && is_blocked_program_name(fs::path(executable).filename().native()))
    check(blocked, "a blocked executable is blocked");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/lumva-fuzz-apps-XXXXXX";
  if (!::mkdtemp(pattern)) std::abort();
  folder = pattern;
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (data[0] & 1)
    fuzz_desktop_file(bytes);
  else
    fuzz_exec_value(bytes);
  return 0;
}
