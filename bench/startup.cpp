// Start-up cost of the program against a minimal GTK + WebKitGTK window, measured in
// the same run: the time from start until the log line "window built", and the peak
// memory of the process at that moment. Run under a display and a session bus, e.g.
//   tests/support/run-session.sh build/bench/bench_startup
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Sample {
  double millis = 0;
  long peak_kib = 0;
};

bool file_holds(const fs::path& file, const std::string& text) {
  std::ifstream in(file);
  std::stringstream content;
  content << in.rdbuf();
  return content.str().find(text) != std::string::npos;
}

long peak_kib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return 0;
}

// Starts `argv` with `env`, waits until `marker` holds "window built", then ends it.
Sample measure(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& marker) {
  std::vector<char*> args, vars;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Our values replace inherited ones of the same name; getenv takes the first match.
  auto overridden = [&](const char* entry) {
    return std::any_of(env.begin(), env.end(), [&](const std::string& e) {
      auto name = e.substr(0, e.find('=') + 1);
      return std::string_view(entry).starts_with(name);
    });
  };
  for (char** e = environ; *e; ++e) {
    if (!overridden(*e)) vars.push_back(*e);
  }
  for (auto& e : env) vars.push_back(const_cast<char*>(e.c_str()));
  vars.push_back(nullptr);

  Sample sample;
  auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), vars.data()) != 0) {
    std::fprintf(stderr, "cannot start %s\n", args[0]);
    std::exit(1);
  }
  auto deadline = start + std::chrono::seconds(60);
  while (!file_holds(marker, "window built")) {
    if (Clock::now() > deadline) {
      std::fprintf(stderr, "%s never built its window\n", args[0]);
      kill(pid, SIGKILL);
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  sample.millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  sample.peak_kib = peak_kib(pid);
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return sample;
}

Sample median(std::vector<Sample> samples) {
  auto mid = samples.size() / 2;
  std::nth_element(samples.begin(), samples.begin() + mid, samples.end(),
                   [](auto& a, auto& b) { return a.millis < b.millis; });
  Sample result{samples[mid].millis, 0};
  std::nth_element(samples.begin(), samples.begin() + mid, samples.end(),
                   [](auto& a, auto& b) { return a.peak_kib < b.peak_kib; });
  result.peak_kib = samples[mid].peak_kib;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path self_dir = fs::canonical("/proc/self/exe").parent_path();
  const fs::path program = argc > 1 ? fs::path(argv[1]) : self_dir.parent_path() / "lumva-desktop-testhost";
  const fs::path reference = self_dir / "bench_startup_reference";
  const int runs = 7;

  std::vector<Sample> ours, theirs;
  for (int i = 0; i < runs; ++i) {
    auto scratch = fs::temp_directory_path() / ("lumva-startup-" + std::to_string(getpid()) + "-" + std::to_string(i));
    fs::create_directories(scratch);
    auto log = scratch / "app.lumva.desktop" / "lumva.log";
    // 127.0.0.1:9 refuses at once, so the program never waits on a network.
    ours.push_back(measure({program.string()},
                           {"XDG_CONFIG_HOME=" + scratch.string(), "LUMVA_TEST_SERVICE_URL=http://127.0.0.1:9",
                            "LUMVA_DESKTOP_URL=about:blank"},
                           log));
    theirs.push_back(measure({reference.string(), (scratch / "reference.marker").string()}, {},
                             scratch / "reference.marker"));
    fs::remove_all(scratch);
  }
  auto a = median(ours), b = median(theirs);
  std::printf("start-up to \"window built\", median of %d runs\n", runs);
  std::printf("  program:   %8.1f ms  peak %7ld KiB\n", a.millis, a.peak_kib);
  std::printf("  reference: %8.1f ms  peak %7ld KiB\n", b.millis, b.peak_kib);
  std::printf("  ratio:     time %.2f  memory %.2f\n", a.millis / b.millis,
              static_cast<double>(a.peak_kib) / static_cast<double>(b.peak_kib));
  return 0;
}
