// Every target that resolve_place_path accepts must stay inside its place after
// every link is resolved, and must not pass through a hidden or protected entry
// that exists. Input: one byte choosing the place, one byte whose lowest bit is
// must_exist, then the path text.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "actions/places.hpp"

namespace fs = std::filesystem;

namespace {

const char* const PLACE_KEYS[] = {"documents", "home", "desktop", "downloads", "music", "nowhere", ""};

fs::path fixture_root;
fs::path home_dir;

std::optional<fs::path> canonical_of(const fs::path& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return std::nullopt;
  return fs::path(resolved.get());
}

bool exists_here(const fs::path& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

bool within(const fs::path& inner, const fs::path& outer) {
  auto ii = inner.begin();
  for (auto oi = outer.begin(); oi != outer.end(); ++oi, ++ii)
    if (ii == inner.end() || *ii != *oi) return false;
  return true;
}

// The snap folder of the home folder, in both spellings, tested on its own here.
bool under_snap(const fs::path& path) {
  const fs::path snap = home_dir / "snap";
  if (within(path, snap)) return true;
  const auto canonical_snap = canonical_of(snap);
  return canonical_snap && within(path, *canonical_snap);
}

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

void build_fixture() {
  char pattern[] = "/tmp/lumva-fuzz-places-XXXXXX";
  if (!::mkdtemp(pattern)) std::abort();
  const fs::path root = pattern;
  fixture_root = root;
  std::atexit([] {
    std::error_code ignored;
    fs::remove_all(fixture_root, ignored);
  });
  home_dir = root / "home";
  const fs::path docs = home_dir / "Documents";
  fs::create_directories(docs / "a" / "b" / "c");
  fs::create_directories(docs / "Briefe" / "2024");
  fs::create_directories(docs / ".hidden" / "x");
  fs::create_directories(home_dir / "snap" / "app");
  fs::create_directories(home_dir / "snapshots" / "x");
  fs::create_directories(home_dir / ".config" / "app.lumva.desktop");
  fs::create_directories(home_dir / "Downloads" / "in");
  fs::create_directories(root / "outside" / "sub");
  fs::create_directories(root / "config");
  std::ofstream(docs / "file.txt") << "x";
  std::ofstream(docs / "...") << "x";
  fs::create_directory_symlink(root / "outside", docs / "out");
  fs::create_directory_symlink("..", docs / "up");
  fs::create_directory_symlink("../snap", docs / "tosnap");
  fs::create_directory_symlink("Briefe", docs / "inlink");
  fs::create_directory_symlink("/etc", docs / "abs");
  fs::create_symlink("loop", docs / "loop");
  fs::create_symlink("missing", docs / "broken");
  fs::create_directory_symlink("../../snap/app", docs / "a" / "deepsnap");
  // The desktop place is itself a link to the documents folder.
  fs::create_directory_symlink(docs, home_dir / "DesktopLink");
  std::ofstream(root / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
                                                    << "XDG_DESKTOP_DIR=\"$HOME/DesktopLink\"\n"
                                                    << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                                    << "XDG_MUSIC_DIR=\"$HOME/\"\n";
  ::setenv("HOME", home_dir.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("LANGUAGE", "en", 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  build_fixture();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view place = PLACE_KEYS[data[0] % std::size(PLACE_KEYS)];
  const bool must_exist = data[1] & 1;
  const auto must = must_exist ? lumva::MustExist::Yes : lumva::MustExist::No;
  const std::string_view path(reinterpret_cast<const char*>(data + 2), size - 2);

  const auto resolved = lumva::resolve_place_path(place, path, must);
  if (!resolved) {
    const std::string& code = resolved.error().detail;
    check(resolved.error().status == "failed", "a refusal has status failed");
    check(code == "unknown_place" || code == "outside" || code == "hidden" || code == "not_found",
          "a refusal carries one of the four path codes");
    return 0;
  }

  const auto dir = lumva::place_dir(place);
  check(dir.has_value() && resolved->place_dir == *dir, "place folder as place_dir gives it");
  check(within(resolved->target, resolved->place_dir), "target is built below the place folder");

  fs::path prefix = resolved->place_dir;
  std::string display = lumva::place_label(place);
  auto part = resolved->target.begin();
  for (auto skip = resolved->place_dir.begin(); skip != resolved->place_dir.end(); ++skip) ++part;
  for (; part != resolved->target.end(); ++part) {
    const std::string name = part->native();
    check(!name.empty() && name != "." && name != "..", "no empty, dot or dot-dot part");
    for (const char ch : name) check(static_cast<unsigned char>(ch) >= 32, "no control character");
    check(name.find('/') == std::string::npos && name.find('\\') == std::string::npos, "no separator in a part");
    prefix /= name;
    display += "/" + name;
    if (exists_here(prefix)) {
      check(name.front() != '.', "no existing hidden part");
      check(!under_snap(prefix), "no existing part inside the protected folder");
    }
  }
  check(display == resolved->display, "display is the label and the parts");

  if (!exists_here(resolved->target)) {
    check(!must_exist, "a missing target only when it need not exist");
    return 0;
  }
  const auto canonical_place = canonical_of(resolved->place_dir);
  const auto canonical_target = canonical_of(resolved->target);
  check(canonical_place && canonical_target, "an accepted existing target can be canonicalised");
  check(within(*canonical_target, *canonical_place), "canonical target lies inside the canonical place");
  check(!under_snap(*canonical_target), "canonical target is not protected");
  return 0;
}
