// The "did this without asking" notification of the poll loop, seen by a fake
// notification server on the private session bus.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/poll_loop.hpp"
#include "core/store.hpp"
#include "fake_service/fake_service.hpp"
#include "support/fake_link_clock.hpp"
#include "support/fakes/fake_notification_server.hpp"
#include "support/link_fixture.hpp"
#include "support/watchdog.hpp"

using namespace lumva;
using namespace std::chrono_literals;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(120));

TEST(PollLoopNotice, OnlyRiskyKindsThatRanUnaskedAndEndedDoneAreAnnounced) {
  auto server = support::FakeNotificationServer::start();
  ASSERT_TRUE(server);
  support::EnvOverride language("LANGUAGE", "en");
  fake::FakeService service;
  service.set_tokens({"tok"});
  service.set_next_hold(50ms);
  support::EnvOverride url("LUMVA_TEST_SERVICE_URL", service.base_url());
  support::TempConfigHome home;

  struct Case {
    std::string id, kind;
    bool unasked;
    std::string_view status;
    bool reported_unasked;
  } cases[] = {
      {"t-failed", "trash_file", true, STATUS_FAILED, false}, {"shot", "screenshot", true, STATUS_DONE, true},
      {"list", "list_folder", true, STATUS_DONE, true},       {"print-asked", "print_file", false, STATUS_DONE, false},
      {"t-done", "trash_file", true, STATUS_DONE, true},
  };
  for (const Case& c : cases) service.queue_action(fake::Action{c.id, c.kind});

  support::FakeLinkClock clock;
  PollLoopParts parts;
  parts.clock = &clock;
  parts.run_action = [&](ActionJob job) {
    for (const Case& c : cases) {
      if (c.id != job.id) continue;
      if (c.unasked) job.unasked->store(true);
      return ActionResult(c.status, "", Json());
    }
    return ActionResult(STATUS_FAILED, "unexpected", Json());
  };
  AppHandle app = support::make_app(Device{"unused", "dev", "tok"});
  support::PollLoopRunner loop(app, parts);

  for (const Case& c : cases) {
    auto result = service.wait_for_result(c.id, fake::in(10s));
    ASSERT_TRUE(result) << c.id;
    EXPECT_EQ(result->unasked, c.reported_unasked) << c.id;
  }
  // The notification is sent before the result of its action, so all are in by now.
  auto notes = server->notifications();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].body, "Lumva did this without asking: Move files to the recycle bin");
}

TEST(PollLoopNotice, GermanTextUsesTheGermanLabel) {
  auto server = support::FakeNotificationServer::start();
  ASSERT_TRUE(server);
  support::EnvOverride language("LANGUAGE", "de_DE");
  fake::FakeService service;
  service.set_tokens({"tok"});
  service.set_next_hold(50ms);
  support::EnvOverride url("LUMVA_TEST_SERVICE_URL", service.base_url());
  support::TempConfigHome home;
  service.queue_action(fake::Action{"p", "print_file"});

  support::FakeLinkClock clock;
  PollLoopParts parts;
  parts.clock = &clock;
  parts.run_action = [](ActionJob job) {
    job.unasked->store(true);
    return ActionResult();
  };
  AppHandle app = support::make_app(Device{"unused", "dev", "tok"});
  support::PollLoopRunner loop(app, parts);
  ASSERT_TRUE(service.wait_for_result("p", fake::in(10s)));
  auto note = server->wait_for(1, 5s);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->body, "Lumva hat ohne Rückfrage ausgeführt: Dateien drucken");
}

}  // namespace
