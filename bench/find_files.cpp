// Times the find_files walk against GNU find doing the same case-insensitive
// name match over the same 60,000-entry tree, in the same run.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "actions/files/files_find.hpp"
#include "actions/text_utf8.hpp"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int TOP = 20, MIDDLE = 10, LOW = 10, FILES_PER_LOW = 28;
constexpr int ENTRIES = 60000;
constexpr int ROUNDS = 7;

void make_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
  if (fd >= 0) ::close(fd);
}

// A tree of exactly ENTRIES entries below `root`, four levels deep, with a few
// dozen names holding the needle in mixed case.
int build_tree(const fs::path& root) {
  int entries = 0, counter = 0;
  const auto name = [&](const char* prefix) {
    ++entries;
    ++counter;
    return std::string(prefix) + std::to_string(counter) + (counter % 1999 == 0 ? "-NeedLe" : "") + ".dat";
  };
  for (int a = 0; a < TOP; ++a) {
    const fs::path top = root / ("top" + std::to_string(a));
    fs::create_directory(top);
    ++entries;
    for (int b = 0; b < MIDDLE; ++b) {
      const fs::path middle = top / ("middle" + std::to_string(b));
      fs::create_directory(middle);
      ++entries;
      for (int c = 0; c < LOW; ++c) {
        const fs::path low = middle / ("low" + std::to_string(c));
        fs::create_directory(low);
        ++entries;
        for (int f = 0; f < FILES_PER_LOW; ++f) make_file(low / name("file"));
      }
    }
  }
  while (entries < ENTRIES) make_file(root / name("loose"));
  return entries;
}

double run_walk(const fs::path& root, std::size_t& matches, bool& complete) {
  const auto start = Clock::now();
  const auto outcome = lumva::search_roots({{"bench", root}}, lumva::lower_full("needle"), [] { return Clock::now(); });
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  matches = outcome.matches.size();
  complete = outcome.complete;
  return seconds;
}

double run_find(const std::string& find, const fs::path& root) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> args = {find, root.string(), "-iname", "*needle*"};
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, find.c_str(), &actions, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  std::string find = "/usr/bin/find";
  if (::access(find.c_str(), X_OK) != 0) find = "/bin/find";
  std::string pattern = (fs::temp_directory_path() / "lumva-bench-find-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const fs::path root = pattern;
  const int entries = build_tree(root);

  std::size_t matches = 0;
  bool complete = false;
  run_walk(root, matches, complete);  // warms the caches for both
  run_find(find, root);
  std::vector<double> walk_times, find_times;
  for (int round = 0; round < ROUNDS; ++round) {
    walk_times.push_back(run_walk(root, matches, complete));
    find_times.push_back(run_find(find, root));
  }
  fs::remove_all(root);

  const double walk = median(walk_times), reference = median(find_times);
  std::printf("tree: %d entries, %zu matches, complete %s\n", entries, matches, complete ? "true" : "false");
  std::printf("find_files walk: %.2f ms (median of %d)\n", walk * 1000, ROUNDS);
  std::printf("GNU find -iname: %.2f ms (median of %d)\n", reference * 1000, ROUNDS);
  if (reference <= 0) {
    std::printf("ratio: find failed\n");
    return 1;
  }
  std::printf("ratio walk/find: %.2f (goal: at most 1.00)\n", walk / reference);
  return 0;
}
