// The real poll loop against the fake service in a process of its own, so the test
// process holds only the loop: a 1 GiB answer to the next-action call is read up to
// the reply limit, one to a result report is not kept at all, and the next action
// is answered each time.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <optional>

#include "app/poll_loop.hpp"
#include "core/store.hpp"
#include "fake_service/fake_service_process.hpp"
#include "service/http_client.hpp"
#include "support/fake_link_clock.hpp"
#include "support/link_fixture.hpp"
#include "support/process_memory.hpp"
#include "support/watchdog.hpp"

using namespace lumva;
using namespace std::chrono_literals;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(120));

constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t HUGE_BODY = 1024 * MiB;
// The loop's own allocations beside the reply.
constexpr std::uint64_t SLACK = 2 * MiB;
// The sanitizers' allocator adds shadow memory and red zones to every block it keeps.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::uint64_t KEPT_FACTOR = 2;
#else
constexpr std::uint64_t KEPT_FACTOR = 1;
#endif

TEST(PollLoopMemory, OneGibibyteReplyStaysWithinTheLimit) {
  fake::FakeServiceProcess fake;
  fake::FakeControl& service = fake.client();
  service.set_tokens({"tok"});
  service.set_next_hold(50ms);
  support::EnvOverride url("LUMVA_TEST_SERVICE_URL", fake.base_url());
  support::TempConfigHome home;
  support::FakeLinkClock clock;
  AppHandle app = support::make_app(Device{"unused", "dev-1", "tok"});
  PollLoopParts parts;
  parts.clock = &clock;
  parts.run_action = [](ActionJob job) { return ActionResult(STATUS_DONE, job.id, Json()); };
  support::PollLoopRunner loop(app, parts);

  service.queue_action(fake::Action{"warm", "list_folder"});
  ASSERT_TRUE(service.wait_for_result("warm", fake::in(10s)));

  struct Case {
    const char* path;
    std::optional<fake::Action> trigger;  // the action whose report meets the huge reply
    std::uint64_t allowed_growth;
  } cases[] = {
      {"/api/desktop/next", std::nullopt, KEPT_FACTOR * REPLY_BODY_LIMIT + SLACK},
      {"/api/desktop/result", fake::Action{"report-1", "list_folder"}, SLACK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    service.clear_log();
    ASSERT_TRUE(support::reset_peak_resident(::getpid()));
    const std::uint64_t idle = support::resident_bytes(::getpid());
    service.misbehave(c.path, fake::Misbehaviour::streamed(HUGE_BODY));
    if (c.trigger) service.queue_action(*c.trigger);
    ASSERT_TRUE(service.wait_for_streams(1, fake::in(60s)));
    auto streams = service.streams();
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_FALSE(streams[0].whole);
    const std::uint64_t peak = support::peak_resident_bytes(::getpid());
    EXPECT_LT(peak, idle + c.allowed_growth) << "grew by " << (peak - idle) / 1024 << " KiB";

    service.queue_action(fake::Action{std::string("after ") + c.path, "list_folder"});
    auto result = service.wait_for_result(std::string("after ") + c.path, fake::in(10s));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, "done");
  }
}

}  // namespace
