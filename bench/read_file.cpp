// Measures how much memory "read_file" takes on top of the program's idle level while
// it sends a 40 MiB file, against the file's size. The fake service runs in a process
// of its own, so only the program's memory is counted.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "actions/files/files_read.hpp"
#include "fake_service/fake_service_process.hpp"
#include "support/action_fixture.hpp"
#include "support/place_folders.hpp"
#include "support/process_memory.hpp"

namespace fs = std::filesystem;

namespace {

constexpr int ROUNDS = 5;
constexpr double GOAL = 1.1;

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "bench_read_file: %s\n", why.c_str());
  std::exit(1);
}

void write_random_file(const fs::path& path, std::uint64_t size) {
  std::mt19937_64 random(42);
  std::vector<std::uint64_t> block(1 << 17);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::uint64_t written = 0; written < size; written += block.size() * sizeof(std::uint64_t)) {
    for (auto& word : block) word = random();
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(std::min<std::uint64_t>(size - written, block.size() * 8)));
  }
  if (!out) fail("cannot write " + path.string());
}

}  // namespace

int main() {
  auto& places = support::PlaceFolders::get();
  const fs::path file = places.dir("DOCUMENTS") / "forty.bin.txt";
  write_random_file(file, lumva::READ_MAX_BYTES);

  fake::FakeServiceProcess service;
  service.client().set_tokens({"bench-token"});
  ::setenv("LUMVA_TEST_SERVICE_URL", service.base_url().c_str(), 1);

  auto state = std::make_shared<lumva::State>(std::nullopt, lumva::PermissionMap{{"read_file", "always"}}, 0);
  const lumva::Json args{{"place", "documents"}, {"path", "forty.bin.txt"}};
  const auto read_once = [&] {
    const lumva::ActionJob job = support::action_job(state, "read_file", "bench-read", args, nullptr,
                                                     lumva::Device{service.base_url(), "bench", "bench-token"});
    const lumva::ActionResult result = lumva::action_read_file(job, "bench-read", args);
    if (result.status != "done") fail("read_file answered " + std::string(result.status) + " " + result.detail);
  };

  read_once();  // loads what the first request needs, so idle includes it
  std::vector<double> ratios;
  for (int round = 0; round < ROUNDS; ++round) {
    const pid_t self = ::getpid();
    const long idle = static_cast<long>(support::resident_bytes(self) / 1024);
    if (!support::reset_peak_resident(self)) fail("cannot reset the peak (clear_refs)");
    read_once();
    const long peak = static_cast<long>(support::peak_resident_bytes(self) / 1024);
    ratios.push_back(static_cast<double>(peak - idle) * 1024.0 / static_cast<double>(lumva::READ_MAX_BYTES));
    std::printf("round %d: idle %ld KiB, peak %ld KiB, above idle %.1f MiB\n", round + 1, idle, peak,
                static_cast<double>(peak - idle) / 1024.0);
  }
  std::sort(ratios.begin(), ratios.end());
  const double worst = ratios.back();
  std::printf("read_file of a %.0f MiB file: peak memory above idle / file size = %.3f (median %.3f, goal <= %.1f)\n",
              static_cast<double>(lumva::READ_MAX_BYTES) / (1024.0 * 1024.0), worst, ratios[ratios.size() / 2], GOAL);
  return 0;
}
