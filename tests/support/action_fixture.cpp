#include "support/action_fixture.hpp"

#include <stdlib.h>

#include "support/place_folders.hpp"

namespace support {

void ServiceActionTest::SetUp() {
  places_fixture::PlaceFolders::get().clear();
  ::setenv("LANGUAGE", "en", 1);
  ::setenv("LUMVA_TEST_SERVICE_URL", service_.base_url().c_str(), 1);
  service_.set_tokens({"tok"});
  state_ = std::make_shared<lumva::State>(std::nullopt, lumva::PermissionMap{}, 0);
}

void ServiceActionTest::TearDown() { ::unsetenv("LUMVA_TEST_SERVICE_URL"); }

lumva::ActionJob ServiceActionTest::job(const std::string& kind, const std::string& id,
                                        const lumva::Json& args) const {
  return lumva::ActionJob{lumva::AppHandle{state_, nullptr}, lumva::Device{"s", "dev", "tok"},
                          std::make_shared<std::atomic<bool>>(false), false, id, kind,
                          std::make_shared<const lumva::Json>(args), consent_};
}

}  // namespace support
