// Downloads a 1 GiB cloud file from the in-process fake service and prints the
// program's peak memory above its idle level against the file's size.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "actions/cloud/cloud_download.hpp"
#include "core/state.hpp"
#include "fake_service/fake_service.hpp"
#include "support/action_fixture.hpp"
#include "support/place_folders.hpp"
#include "support/process_memory.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t FILE_BYTES = std::uint64_t{1} << 30;

}  // namespace

int main() {
  auto& folders = support::PlaceFolders::get();  // a private home with a Downloads folder
  fake::FakeService service(0, fake::TcpDelay::NoDelay);
  service.set_tokens({"tok"});
  service.set_file_pattern("bench-1", FILE_BYTES);
  ::setenv("LUMVA_TEST_SERVICE_URL", service.base_url().c_str(), 1);

  using namespace lumva;
  // "always" lets the action run without a question.
  auto state = std::make_shared<State>(std::nullopt, PermissionMap{{"download_from_cloud", "always"}}, 0);
  const Json args{{"name", "big.bin"}, {"size", FILE_BYTES}};
  const ActionJob job =
      support::action_job(state, "download_from_cloud", "bench-1", args, nullptr, Device{"s", "dev", "tok"});

  // A small download first, so libraries and threads are in place before idle is taken.
  service.set_file("warm-1", "warm");
  ActionJob warm = job;
  warm.id = "warm-1";
  action_download_from_cloud(warm, "warm-1", Json{{"name", "warm.bin"}});

  const pid_t self = ::getpid();
  const std::uint64_t idle = support::resident_bytes(self);
  const bool peak_reset = support::reset_peak_resident(self);
  const ActionResult result = action_download_from_cloud(job, "bench-1", args);
  const std::uint64_t peak = support::peak_resident_bytes(self);

  const fs::path saved = folders.dir("DOWNLOAD") / "big.bin";
  std::error_code ignored;
  const auto size = fs::file_size(saved, ignored);
  fs::remove(saved, ignored);
  if (result.status != "done" || size != FILE_BYTES) {
    std::printf("download failed: %s %s\n", std::string(result.status).c_str(), result.detail.c_str());
    return 1;
  }
  if (!peak_reset) std::printf("note: the peak could not be reset; it includes start-up\n");
  constexpr double MIB = 1024.0 * 1024.0;
  const double above_idle_mib = static_cast<double>(peak > idle ? peak - idle : 0) / MIB;
  std::printf("downloaded: %.2f GiB\n", static_cast<double>(size) / static_cast<double>(std::uint64_t{1} << 30));
  std::printf("idle: %.1f MiB, peak: %.1f MiB\n", static_cast<double>(idle) / MIB, static_cast<double>(peak) / MIB);
  std::printf("peak above idle: %.2f MiB (goal: a few MiB)\n", above_idle_mib);
  std::printf("ratio peak above idle/file size: %.5f\n", above_idle_mib * MIB / static_cast<double>(size));
  return 0;
}
