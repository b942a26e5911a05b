// The common ground of executor tests: fixtures for tests on the place folders and
// on the fake service.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "actions/consent.hpp"
#include "core/action_job.hpp"
#include "core/state.hpp"
#include "fake_service/fake_service.hpp"
#include "support/env_override.hpp"
#include "support/service_job.hpp"

namespace support {

// Fresh state with no permissions stored.
std::shared_ptr<lumva::State> fresh_state();

// A private home (cleared), English and fresh state.
class PlaceActionTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // The job an executor receives for action `id` of `kind` with these arguments.
  lumva::ActionJob job(const std::string& kind, const std::string& id, const lumva::Json& args) const;

  LanguageOverride english_{"en"};
  std::shared_ptr<lumva::State> state_;
  // Where the jobs ask; a test with a script points it at the script.
  std::shared_ptr<const lumva::ConsentHooks> consent_;
  // Where the jobs come from.
  lumva::Device device_;
};

// As above, and the fake service on loopback accepting the token "tok".
class ServiceActionTest : public PlaceActionTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Runs `action` on a thread of its own while the service holds its progress call,
  // which comes after the answer and the executor's second look at its paths;
  // `meanwhile` runs once that call arrived, then the call is answered.
  lumva::ActionResult while_progress_held(const std::function<lumva::ActionResult()>& action,
                                          const std::function<void()>& meanwhile);

  // Allows `action`'s question and does `swap` either while the question is open or
  // after the answer, during the progress call.
  enum class Swap { WhileAsking, AfterTheAnswer };
  lumva::ActionResult allowed_with_swap(Swap when, const std::function<void()>& swap,
                                        const std::function<lumva::ActionResult()>& action);

  fake::FakeService service_;
};

}  // namespace support
