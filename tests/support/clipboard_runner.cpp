#include "support/clipboard_runner.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "actions/clipboard/clipboard.hpp"
#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/gui_harness.hpp"

namespace support {

using namespace std::chrono_literals;

lumva::ActionResult run_clipboard_action(const std::string& kind, const lumva::Json& args,
                                         std::shared_ptr<const lumva::ConsentHooks> consent) {
  const lumva::ActionJob job = action_job(fresh_state(), kind, "c1", args, std::move(consent));
  auto result = std::async(std::launch::async, [job, kind, args] {
    return kind == "clipboard_get" ? lumva::action_clipboard_get(job) : lumva::action_clipboard_set(job, args);
  });
  EXPECT_TRUE(spin_until([&] { return result.wait_for(0s) == std::future_status::ready; }, 15s));
  return result.get();
}

void expect_no_clipboard() {
  // A script a question: each answers one.
  ScriptedConsent allow_set({Reply::button(0)});
  const lumva::ActionResult set =
      run_clipboard_action("clipboard_set", lumva::Json{{"text", "hello"}}, allow_set.hooks());
  EXPECT_EQ(set.status, "failed");
  EXPECT_EQ(set.detail, "clipboard_failed");
  ScriptedConsent allow_get({Reply::button(0)});
  const lumva::ActionResult get = run_clipboard_action("clipboard_get", nullptr, allow_get.hooks());
  EXPECT_EQ(get.status, "failed");
  EXPECT_EQ(get.detail, "clipboard_empty");
}

}  // namespace support
