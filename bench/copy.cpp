// Times copy_dir_recursive against GNU cp -r copying the same 1 GiB tree of
// 2,000 files on the same file system, in the same run.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "actions/files/copy_tree.hpp"
#include "linux/command.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int FOLDERS = 20, FILES_PER_FOLDER = 100;
constexpr std::uint64_t TREE_BYTES = std::uint64_t{1} << 30;
constexpr std::size_t FILE_BYTES = TREE_BYTES / (FOLDERS * FILES_PER_FOLDER);
constexpr int ROUNDS = 7;

bool build_tree(const fs::path& root) {
  std::string content(FILE_BYTES, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 131 % 251);
  for (int folder = 0; folder < FOLDERS; ++folder) {
    const fs::path dir = root / ("folder " + std::to_string(folder));
    fs::create_directories(dir);
    for (int file = 0; file < FILES_PER_FOLDER; ++file) {
      content[0] = static_cast<char>(file);  // no two files alike
      const int fd = ::open((dir / ("file " + std::to_string(file) + ".bin")).c_str(), O_CREAT | O_WRONLY, 0644);
      if (fd < 0 || ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) return false;
      ::close(fd);
    }
  }
  return true;
}

double run_copy(const fs::path& source, const fs::path& target) {
  const auto start = Clock::now();
  const bool copied = lumva::copy_dir_recursive(source, target).has_value();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return copied ? seconds : -1;
}

double run_cp(const std::string& cp, const fs::path& source, const fs::path& target) {
  desktop::Command command(cp);
  command.args({"-r", "--", source.string(), target.string()}).stdout_to(desktop::Stream::Null);
  const auto start = Clock::now();
  const auto finished = command.run(std::chrono::minutes(5));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return finished && finished->succeeded() ? seconds : -1;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  const std::string cp = ::access("/usr/bin/cp", X_OK) == 0 ? "/usr/bin/cp" : "/bin/cp";
  std::string pattern = (fs::temp_directory_path() / "lumva-bench-copy-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path root = pattern;
  const fs::path source = root / "source";
  if (!build_tree(source)) {
    std::printf("could not build the tree\n");
    fs::remove_all(root);
    return 1;
  }

  std::error_code ignored;
  const auto clear = [&](const fs::path& copy) { fs::remove_all(copy, ignored); };
  // One unmeasured pass each warms the caches for both.
  run_copy(source, root / "warm-a");
  run_cp(cp, source, root / "warm-b");
  clear(root / "warm-a");
  clear(root / "warm-b");
  std::vector<double> copy_times, cp_times;
  for (int round = 0; round < ROUNDS; ++round) {
    // Taking turns, so neither always runs with the other's dirty pages pending.
    const bool copy_first = round % 2 == 0;
    for (int turn = 0; turn < 2; ++turn) {
      if ((turn == 0) == copy_first) {
        copy_times.push_back(run_copy(source, root / "copy"));
        clear(root / "copy");
      } else {
        cp_times.push_back(run_cp(cp, source, root / "cp"));
        clear(root / "cp");
      }
    }
  }
  fs::remove_all(root, ignored);

  const double copy = median(copy_times), reference = median(cp_times);
  std::printf("tree: %d files, %.2f GiB\n", FOLDERS * FILES_PER_FOLDER,
              static_cast<double>(FILE_BYTES) * FOLDERS * FILES_PER_FOLDER / static_cast<double>(TREE_BYTES));
  std::printf("copy_dir_recursive: %.0f ms (median of %d)\n", copy * 1000, ROUNDS);
  std::printf("cp -r: %.0f ms (median of %d)\n", reference * 1000, ROUNDS);
  if (copy <= 0 || reference <= 0) {
    std::printf("ratio: a copy failed\n");
    return 1;
  }
  std::printf("ratio copy_dir_recursive/cp: %.2f (goal: at most 1.00)\n", copy / reference);
  return 0;
}
