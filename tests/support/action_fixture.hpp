// The common ground of executor tests that talk to the service: a private home
// (cleared), English, the fake service on loopback accepting the token "tok",
// and fresh state.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "actions/consent.hpp"
#include "fake_service/fake_service.hpp"
#include "core/state.hpp"
#include "core/action_job.hpp"

namespace support {

class ServiceActionTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The job an executor receives for action `id` of `kind` with these arguments.
  lumva::ActionJob job(const std::string& kind, const std::string& id, const lumva::Json& args) const;

  fake::FakeService service_;
  std::shared_ptr<lumva::State> state_;
  // Where the jobs ask; a test with a script points it at the script.
  std::shared_ptr<const lumva::ConsentHooks> consent_;
};

}  // namespace support
