// Feeds arbitrary bytes to the store's start-up loaders as each of their files
// and checks what they hand to the rest of the program.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "actions/action_kinds.hpp"
#include "core/app_folder.hpp"
#include "core/service_url.hpp"
#include "core/store.hpp"

namespace fs = std::filesystem;
using namespace lumva;

namespace {

fs::path folder;

void check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

void put(std::string_view name, std::string_view bytes, bool present) {
  const fs::path path = folder / name;
  if (!present) {
    ::unlink(path.c_str());
    return;
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<long>(bytes.size()));
}

// What the revision text must reduce to: trimmed, one optional "+", digits
// without their leading zeros.
bool revision_appears_in(std::uint64_t rev, std::string_view text) {
  const std::string digits = std::to_string(rev);
  auto at = text.find(digits);
  if (at == std::string_view::npos) return false;
  for (std::size_t i = 0; i < at; ++i) {
    if (text[i] >= '1' && text[i] <= '9') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Fast memory-backed folder where there is one: every save syncs.
  fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / "store-fuzz-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  ::setenv("XDG_CONFIG_HOME", pattern.c_str(), 1);
  folder = *app_folder();
  fs::create_directories(folder);
  static const fs::path root = pattern;
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses which files exist, so the legacy fallback is reached too.
  const std::uint8_t flags = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  put("device.json", text, flags & 1);
  put("permissions.json", text, flags & 2);
  put("allowed.json", text, flags & 4);
  put("policy_rev.txt", text, flags & 8);

  const auto device = load_device();
  const PermissionMap map = load_permissions(ACTION_KINDS);
  const std::uint64_t rev = read_policy_rev();

  if (device) check(device->server == service_base_url(), "device of another service accepted");
  for (const auto& [kind, mode] : map) {
    check(is_action_kind(kind), "unknown kind loaded");
    check(mode == MODE_ALWAYS || mode == MODE_OFF, "mode other than always/off loaded");
  }
  if (rev != 0) check(revision_appears_in(rev, text), "revision not taken from the text");
  if (!(flags & 8)) check(rev == 0, "revision without a file");
  if (!(flags & 3) && (flags & 4)) {
    for (const auto& entry : map) check(entry.second == MODE_ALWAYS, "legacy list gave a mode other than always");
  }

  // What was loaded must survive its own save unchanged.
  AppHandle app{std::make_shared<State>(device, map, rev), nullptr};
  if (flags & 16) {
    save_permissions(app, map);
    check(load_permissions(ACTION_KINDS) == map, "saved permissions read back differently");
    check(!fs::exists(folder / "allowed.json"), "allowed.json survived a save");
  }
  if (device && (flags & 32)) {
    set_device(app, device);
    check(load_device() == device, "saved device read back differently");
    struct stat info {};
    check(::stat((folder / "device.json").c_str(), &info) == 0 && (info.st_mode & 077) == 0,
          "device.json readable by others");
    check(read_policy_rev() == 0, "policy revision survived a device change");
  }
  return 0;
}
