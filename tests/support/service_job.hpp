// The job an executor or a service call receives, built in one place, and a fixture
// for tests of the service calls against the fake service on loopback.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/action_job.hpp"
#include "core/state.hpp"
#include "fake_service/fake_service.hpp"
#include "support/env_override.hpp"

namespace support {

// The job for action `id` of `kind` with these arguments, not yet asked and not
// from the internet.
lumva::ActionJob action_job(std::shared_ptr<lumva::State> state, const std::string& kind, const std::string& id,
                            const lumva::Json& args, std::shared_ptr<const lumva::ConsentHooks> consent = nullptr,
                            lumva::Device device = {});

// The fake service accepting the token "tok", where the program looks for its service.
class FakeServiceTest : public ::testing::Test {
 protected:
  FakeServiceTest();

  // A job without state or arguments from a device holding "tok".
  lumva::ActionJob job(const std::string& kind, const std::string& id) const;

  fake::FakeService service_;
  EnvOverride url_;
};

}  // namespace support
