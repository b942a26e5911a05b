#include "support/service_job.hpp"

namespace support {

lumva::ActionJob action_job(std::shared_ptr<lumva::State> state, const std::string& kind, const std::string& id,
                            const lumva::Json& args, std::shared_ptr<const lumva::ConsentHooks> consent,
                            lumva::Device device) {
  return lumva::ActionJob{lumva::AppHandle{std::move(state), nullptr},
                          std::move(device),
                          std::make_shared<std::atomic<bool>>(false),
                          false,
                          id,
                          kind,
                          std::make_shared<const lumva::Json>(args),
                          std::move(consent)};
}

FakeServiceTest::FakeServiceTest() : url_("LUMVA_TEST_SERVICE_URL", service_.base_url()) {
  service_.set_tokens({"tok"});
}

lumva::ActionJob FakeServiceTest::job(const std::string& kind, const std::string& id) const {
  return action_job(nullptr, kind, id, lumva::Json(), nullptr, lumva::Device{service_.base_url(), "dev", "tok"});
}

}  // namespace support
