#include "actions/programs/open_url.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/env_override.hpp"
#include "support/fakes/fake_uri_handler.hpp"
#include "support/temp_folder.hpp"

using namespace lumva;
using namespace std::chrono_literals;
using support::Reply;
using support::ScriptedConsent;

namespace {

// A private browser for https, set up once before GIO reads the environment.
support::FakeUriHandler& browser() {
  static support::TempFolder root;
  static support::FakeUriHandler handler = [] {
    ::setenv("XDG_DATA_HOME", (root.path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root.path() / "config").c_str(), 1);
    return support::FakeUriHandler(root.path() / "data", root.path() / "config", "https");
  }();
  return handler;
}

class OpenUrlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { browser(); }
  void SetUp() override { ::setenv("LANGUAGE", "en", 1); }

  ActionResult open(const Json& args) {
    const ActionJob job = support::action_job(support::fresh_state(), "open_url", "u1", args, consent_);
    return action_open_url(job, args);
  }

  // Where the jobs ask; a test with a script points it at the script.
  std::shared_ptr<const ConsentHooks> consent_;
};

TEST_F(OpenUrlTest, RefusesAllButHttpAndHttpsWithAHostWithoutAsking) {
  for (const Json& url : {Json("file:///etc/passwd"), Json("ftp://example.com/file"), Json("mailto:me@example.com"),
                          Json("javascript:alert(1)"), Json("example.com"), Json("www.example.com/page"), Json(""),
                          Json("http://"), Json("https:"), Json("https://exa mple.com/"), Json(7), Json(nullptr)}) {
    ScriptedConsent script({}, Reply::button(0));
    consent_ = script.hooks();
    const ActionResult result = open(Json{{"url", url}});
    EXPECT_EQ(result.status, "failed") << url.dump();
    EXPECT_EQ(result.detail, "bad_url") << url.dump();
    EXPECT_EQ(script.dialog_calls(), 0u) << url.dump();
  }
}

TEST_F(OpenUrlTest, AsksWithTheNormalisedForm) {
  struct Case {
    const char* given;
    const char* shown;
  };
  for (const Case& c : {Case{"HTTPS://Example.COM", "https://example.com/"},
                        Case{"Http://example.com:80/a?b=C#D", "http://example.com/a?b=C#D"},
                        Case{"https://example.com:8443/x", "https://example.com:8443/x"},
                        Case{"https://bücher.example/straße?q=ä", "https://xn--bcher-kva.example/stra%C3%9Fe?q=%C3%A4"},
                        Case{"  https://example.com/a b\n", "https://example.com/a%20b"},
                        Case{"https://user@[::1]:8080/", "https://user@[::1]:8080/"}}) {
    EXPECT_TRUE(support::declined_after_question(
        [&](const ScriptedConsent& script) {
          consent_ = script.hooks();
          return open(Json{{"url", c.given}});
        },
        std::string("Lumva wants to open this web page in the browser:\n\n") + c.shown, 3))
        << c.given;
  }
  support::LanguageOverride german("de");
  ScriptedConsent script({Reply::closed()});
  consent_ = script.hooks();
  open(Json{{"url", "https://example.com"}});
  ASSERT_EQ(script.questions().size(), 1u);
  EXPECT_EQ(script.questions()[0].text, "Lumva möchte diese Webseite im Browser öffnen:\n\nhttps://example.com/");
}

TEST_F(OpenUrlTest, HandsTheNormalisedFormToTheBrowser) {
  ScriptedConsent script({Reply::button(0)});
  consent_ = script.hooks();
  const ActionResult result = open(Json{{"url", "HTTPS://Bücher.Example:443"}});
  ASSERT_EQ(result.status, "done") << result.detail;
  EXPECT_TRUE(result.data->is_null());
  EXPECT_TRUE(browser().wait_for("https://xn--bcher-kva.example/", 10s));
}

TEST_F(OpenUrlTest, WithoutABrowserOpeningFails) {
  ScriptedConsent script({Reply::button(0)});
  consent_ = script.hooks();
  EXPECT_EQ(open(Json{{"url", "http://example.com/"}}).detail, "open_failed");  // no handler for http
}

}  // namespace
