#include "support/action_fixture.hpp"

#include <stdlib.h>

#include <future>

#include "support/consent_script.hpp"
#include "support/place_folders.hpp"

namespace support {

std::shared_ptr<lumva::State> fresh_state() {
  return std::make_shared<lumva::State>(std::nullopt, lumva::PermissionMap{}, 0);
}

void PlaceActionTest::SetUp() {
  support::PlaceFolders::get().clear();
  state_ = fresh_state();
}

lumva::ActionJob PlaceActionTest::job(const std::string& kind, const std::string& id, const lumva::Json& args) const {
  return action_job(state_, kind, id, args, consent_, device_);
}

void ServiceActionTest::SetUp() {
  PlaceActionTest::SetUp();
  ::setenv("LUMVA_TEST_SERVICE_URL", service_.base_url().c_str(), 1);
  service_.set_tokens({"tok"});
  device_ = lumva::Device{"s", "dev", "tok"};
}

void ServiceActionTest::TearDown() { ::unsetenv("LUMVA_TEST_SERVICE_URL"); }

lumva::ActionResult ServiceActionTest::while_progress_held(const std::function<lumva::ActionResult()>& action,
                                                           const std::function<void()>& meanwhile) {
  const std::size_t before = service_.requests_to("/api/desktop/progress").size();
  service_.misbehave("/api/desktop/progress", fake::Misbehaviour::held().for_requests(1));
  auto running = std::async(std::launch::async, action);
  const bool arrived = service_.wait_for_requests("/api/desktop/progress", before + 1,
                                                  std::chrono::steady_clock::now() + std::chrono::seconds(20));
  if (arrived) meanwhile();
  service_.release_holds();
  service_.behave("/api/desktop/progress");
  const lumva::ActionResult result = running.get();
  EXPECT_TRUE(arrived) << "no progress call: " << result.status << " " << result.detail;
  return result;
}

lumva::ActionResult ServiceActionTest::allowed_with_swap(Swap when, const std::function<void()>& swap,
                                                         const std::function<lumva::ActionResult()>& action) {
  using support::Reply;
  if (when == Swap::WhileAsking) {
    support::ScriptedConsent script({Reply::button_after(swap)});
    consent_ = script.hooks();
    return action();
  }
  support::ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();
  return while_progress_held(action, swap);
}

}  // namespace support
