#include "support/action_fixture.hpp"

#include <stdlib.h>

#include "support/place_folders.hpp"

namespace support {

std::shared_ptr<lumva::State> fresh_state() {
  return std::make_shared<lumva::State>(std::nullopt, lumva::PermissionMap{}, 0);
}

lumva::ActionJob action_job(std::shared_ptr<lumva::State> state, const std::string& kind, const std::string& id,
                            const lumva::Json& args, std::shared_ptr<const lumva::ConsentHooks> consent,
                            lumva::Device device) {
  return lumva::ActionJob{lumva::AppHandle{std::move(state), nullptr}, std::move(device),
                          std::make_shared<std::atomic<bool>>(false), false, id, kind,
                          std::make_shared<const lumva::Json>(args), std::move(consent)};
}

void PlaceActionTest::SetUp() {
  places_fixture::PlaceFolders::get().clear();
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

}  // namespace support
