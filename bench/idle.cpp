// What the paired program costs while the service has nothing for it, and how long one
// allowed action takes from the service's queue to its result. Run under a display
// and a session bus:
//   tests/support/run-session.sh build/bench/bench_idle [seconds]
//
// Idle: the test host, paired with the fake service, runs for the given time (60 s by
// default) without actions; its CPU time and requests per minute are printed against
// `sleep` of the same length, measured side by side. Round trip: 100 "list_folder"
// actions in mode "always", one after the other, from queueing to the result at the
// fake; the median against a bare result POST of this process to the same fake.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "fake_service/fake_service.hpp"
#include "service/http_client.hpp"
#include "service/json_body.hpp"
#include "support/test_host.hpp"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// A real service holds an empty long poll for less than the client's 40 s.
constexpr auto NEXT_HOLD = 25s;
constexpr int ROUND_TRIPS = 100;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "bench_idle: %s\n", what);
  std::exit(1);
}

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

// Runs /bin/sleep for `seconds` and returns its CPU time.
struct SleepReference {
  pid_t pid = -1;
  explicit SleepReference(int seconds) {
    std::string count = std::to_string(seconds);
    char* argv[] = {const_cast<char*>("/bin/sleep"), count.data(), nullptr};
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) fail("cannot start /bin/sleep");
  }
  double finish_cpu_ms() {
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) fail("lost /bin/sleep");
    auto ms = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
  }
};

double cpu_ms(std::chrono::duration<double> d) { return d.count() * 1000.0; }

}  // namespace

int main(int argc, char** argv) {
  int idle_seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  if (idle_seconds <= 0) fail("the idle time must be a positive number of seconds");

  fake::FakeService service(0, fake::TcpDelay::NoDelay);
  service.set_tokens({"bench-token"});
  service.set_next_hold(NEXT_HOLD);

  support::TempFolder root;
  fs::path home = root.path() / "home";
  fs::path config = root.path() / "config";
  fs::create_directories(home);
  nlohmann::json device = {{"server", service.base_url()}, {"device_id", "bench"}, {"device_token", "bench-token"}};
  write_file(config / "app.lumva.desktop" / "device.json", device.dump(2));
  write_file(config / "app.lumva.desktop" / "permissions.json", R"({"list_folder": "always"})");

  support::TestHostProcess host({{}, home, config, service.base_url(), {"LANGUAGE=en"}});
  if (!service.wait_for_requests("/api/desktop/next", 1, fake::in(60s))) fail("the test host never asked for work");
  if (!service.wait_for_requests("/launch", 1, fake::in(60s))) fail("the start page never loaded");
  // Let start-up work (page load, first layout) settle before the idle window opens.
  std::this_thread::sleep_for(3s);

  auto host_before = support::process_cpu_time(host.pid());
  auto tree_before = support::process_tree_cpu_time(host.pid());
  std::size_t nexts_before = service.requests_to("/api/desktop/next").size();
  auto idle_start = Clock::now();
  SleepReference reference(idle_seconds);
  double sleep_cpu = reference.finish_cpu_ms();
  auto idle_time = Clock::now() - idle_start;
  auto host_after = support::process_cpu_time(host.pid());
  auto tree_after = support::process_tree_cpu_time(host.pid());
  std::size_t nexts_after = service.requests_to("/api/desktop/next").size();
  if (!host_before || !host_after) fail("the test host ended during the idle window");

  double host_cpu = cpu_ms(*host_after - *host_before);
  double tree_cpu = cpu_ms(tree_after - tree_before);
  double minutes = std::chrono::duration<double>(idle_time).count() / 60.0;
  double per_minute = static_cast<double>(nexts_after - nexts_before) / minutes;
  // The host's CPU time comes in clock ticks (10 ms), the reference's finer; a
  // reference of 0 counts as one microsecond so the ratio stays finite.
  double floor_cpu = std::max(sleep_cpu, 0.001);

  std::printf("idle for %.1f s, the fake holding each empty poll %lld s\n",
              std::chrono::duration<double>(idle_time).count(), static_cast<long long>(NEXT_HOLD.count()));
  std::printf("  test host process:      %8.1f ms CPU (in clock ticks of %.0f ms)\n", host_cpu,
              1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK)));
  std::printf("  with WebKit's helpers:  %8.1f ms CPU (the fake's page polls its own marker every 50 ms)\n", tree_cpu);
  std::printf("  sleep %d (reference):  %8.1f ms CPU\n", idle_seconds, sleep_cpu);
  std::printf("  ratio host / sleep:     %8.1f\n", host_cpu / floor_cpu);
  std::printf("  next requests:          %8.2f per minute (one per hold: %.2f)\n", per_minute,
              60.0 / static_cast<double>(NEXT_HOLD.count()));

  std::vector<double> trips;
  for (int i = 0; i < ROUND_TRIPS; ++i) {
    std::string id = "trip-" + std::to_string(i);
    auto queued = Clock::now();
    service.queue_action(fake::Action{id, "list_folder", R"({"place":"home","path":""})"});
    auto result = service.wait_for_result(id, fake::in(30s));
    if (!result) fail("an action got no result");
    if (result->status != "done") fail("an action did not end done");
    trips.push_back(millis(result->received - queued));
  }

  auto client = lumva::http_client(40);
  if (!client) fail("no HTTP client");
  std::vector<double> bare;
  for (int i = 0; i < ROUND_TRIPS; ++i) {
    nlohmann::json body = {
        {"data", nullptr}, {"detail", ""}, {"id", "ref-" + std::to_string(i)}, {"status", "done"}, {"unasked", false}};
    lumva::HttpRequest request{
        service.base_url() + "/api/desktop/result", {lumva::bearer_header("bench-token")}, lumva::json_body(body)};
    auto start = Clock::now();
    auto reply = client->post(request);
    if (!reply) fail("the reference request failed");
    bare.push_back(millis(Clock::now() - start));
  }

  double trip_median = median(trips);
  double bare_median = median(bare);
  std::printf("round trip of %d list_folder actions (queue to result at the fake)\n", ROUND_TRIPS);
  std::printf("  median %.2f ms, 90th percentile %.2f ms\n", trip_median, percentile(trips, 0.9));
  std::printf("  bare result POST (reference): median %.2f ms\n", bare_median);
  std::printf("  ratio action / bare POST: %.1f\n", trip_median / bare_median);
  return 0;
}
