// What a user sees of the start against a bare GTK + WebKitGTK window showing the same
// loading page, measured in the same run: the time from start until the loading page
// is on the screen, and the memory of the whole process tree (the program and WebKit's
// web and network processes, proportional set size summed) a few seconds later. Run
// under a display without a window manager and a session bus, e.g.
//   tests/support/run-session.sh build/bench/bench_startup
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fake_service/fake_service.hpp"
#include "support/test_host.hpp"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int RUNS = 5;
// The loading page's background, and a point of it in a window at the origin.
constexpr std::uint32_t LOADING_PAGE_RGB = 0x030617;
constexpr int PROBE_X = 40, PROBE_Y = 40;
// When the memory is read: the page is up and WebKit's helpers have settled.
constexpr auto SETTLE = 3s;
constexpr auto PAINT_LIMIT = 10s;

struct Sample {
  bool painted = true;  // false: the loading page did not show within PAINT_LIMIT
  double paint_ms = 0;
  long pss_kib = 0;
  std::size_t processes = 0;
};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "bench_startup: %s\n", what.c_str());
  std::exit(1);
}

// One pixel of the screen, as the X server composes it.
class ScreenProbe {
 public:
  ScreenProbe() : connection_(xcb_connect(nullptr, nullptr), &xcb_disconnect) {
    if (xcb_connection_has_error(connection_.get())) fail("no X display");
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_.get())).data->root;
  }

  std::optional<std::uint32_t> rgb(int x, int y) const {
    auto cookie = xcb_get_image(connection_.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, root_, static_cast<int16_t>(x),
                                static_cast<int16_t>(y), 1, 1, ~0u);
    std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
        xcb_get_image_reply(connection_.get(), cookie, nullptr), &std::free);
    if (!reply || xcb_get_image_data_length(reply.get()) < 3) return std::nullopt;
    const std::uint8_t* bgr = xcb_get_image_data(reply.get());
    return (std::uint32_t(bgr[2]) << 16) | (std::uint32_t(bgr[1]) << 8) | bgr[0];
  }

 private:
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection_;
  xcb_window_t root_ = 0;
};

bool shows_loading_page(const ScreenProbe& screen) { return screen.rgb(PROBE_X, PROBE_Y) == LOADING_PAGE_RGB; }

long pss_kib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
  }
  return 0;
}

// Our values replace inherited ones of the same name; getenv takes the first match.
std::vector<std::string> environment_with(const std::vector<std::string>& env) {
  std::vector<std::string> vars;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry(*e);
    bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& ours) {
      return entry.starts_with(ours.substr(0, ours.find('=') + 1));
    });
    if (!replaced) vars.emplace_back(entry);
  }
  vars.insert(vars.end(), env.begin(), env.end());
  return vars;
}

// Starts `argv` in a process group of its own, waits until the loading page is on the
// screen, reads the tree's memory a little later, then ends the group.
Sample measure(const ScreenProbe& screen, const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  const auto cleared = Clock::now() + 10s;
  while (shows_loading_page(screen)) {
    if (Clock::now() > cleared) fail("the screen still shows a loading page");
    std::this_thread::sleep_for(10ms);
  }
  const std::vector<std::string> vars = environment_with(env);
  const auto start = Clock::now();
  const auto spawned = support::spawn_in_own_group(argv, vars);
  if (!spawned) fail("cannot start " + argv[0]);
  const pid_t pid = *spawned;
  Sample sample;
  while (!shows_loading_page(screen)) {
    if (Clock::now() - start > PAINT_LIMIT) {
      sample.painted = false;
      break;
    }
    std::this_thread::sleep_for(1ms);
  }
  sample.paint_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  std::this_thread::sleep_for(SETTLE);
  for (pid_t p : support::process_tree(pid)) {
    sample.pss_kib += pss_kib(p);
    ++sample.processes;
  }
  kill(-pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return sample;
}

template <typename T>
T median_of(std::vector<Sample> samples, T Sample::*field) {
  std::sort(samples.begin(), samples.end(), [&](const Sample& a, const Sample& b) { return a.*field < b.*field; });
  return samples[samples.size() / 2].*field;
}

// The paint time counts the runs that painted the loading page; the memory counts all.
struct Summary {
  double paint_ms = 0;
  long pss_kib = 0;
  std::size_t processes = 0;
  std::size_t unpainted = 0;
};

Summary summary_of(const std::vector<Sample>& samples) {
  std::vector<Sample> painted;
  std::copy_if(samples.begin(), samples.end(), std::back_inserter(painted), [](const Sample& s) { return s.painted; });
  if (painted.empty()) fail("the loading page was never painted");
  return Summary{median_of(painted, &Sample::paint_ms), median_of(samples, &Sample::pss_kib),
                 median_of(samples, &Sample::processes), samples.size() - painted.size()};
}

void print_row(const char* name, const Summary& summary) {
  std::printf("  %-10s %8.1f ms  %8ld KiB  (%zu processes)", name, summary.paint_ms, summary.pss_kib,
              summary.processes);
  if (summary.unpainted) std::printf("  loading page not painted in %zu run(s)", summary.unpainted);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path self_dir = fs::canonical("/proc/self/exe").parent_path();
  const fs::path program = argc > 1 ? fs::path(argv[1]) : self_dir.parent_path() / "lumva-desktop-testhost";
  const fs::path reference = self_dir / "bench_startup_reference";
  const ScreenProbe screen;

  // The start page never answers, so the program keeps its loading page as the
  // reference does.
  fake::FakeService service(0, fake::TcpDelay::NoDelay);
  service.misbehave("/launch", fake::Misbehaviour::held());

  std::vector<Sample> ours, theirs;
  for (int i = 0; i < RUNS; ++i) {
    auto scratch = fs::temp_directory_path() / ("lumva-startup-" + std::to_string(getpid()) + "-" + std::to_string(i));
    fs::create_directories(scratch / "app.lumva.desktop");
    // No pairing offer: it would replace the loading page.
    std::ofstream(scratch / "app.lumva.desktop" / "pairing_offered") << "1";
    ours.push_back(measure(screen, {program.string()},
                           {"XDG_CONFIG_HOME=" + scratch.string(), "LUMVA_TEST_SERVICE_URL=" + service.base_url(),
                            "LUMVA_DESKTOP_URL=" + service.base_url() + "/launch"}));
    service.release_holds();
    theirs.push_back(measure(screen, {reference.string()}, {}));
    fs::remove_all(scratch);
  }
  const Summary a = summary_of(ours), b = summary_of(theirs);
  std::printf(
      "start-up until the loading page is painted, and the process tree's memory (PSS) %lld s later,\n"
      "median of %d runs\n",
      static_cast<long long>(SETTLE.count()), RUNS);
  print_row("program:", a);
  print_row("reference:", b);
  std::printf("  ratio:     paint time %.2f  memory %.2f\n", a.paint_ms / b.paint_ms,
              static_cast<double>(a.pss_kib) / static_cast<double>(b.pss_kib));
  return 0;
}
