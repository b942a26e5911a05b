// The shared URL cases of the browsers: every case that open_url has to answer on
// its own (no base URL in play) goes through the action, and the parser is held to
// every case whose result does not depend on a base.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "actions/programs/open_url.hpp"
#include "core/url.hpp"
#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/fakes/fake_uri_handler.hpp"
#include "support/temp_folder.hpp"

using namespace lumva;
using namespace std::chrono_literals;
using support::Reply;
using support::ScriptedConsent;

namespace {

struct UrlCase {
  std::string input;
  std::string scheme;  // of the input as written, lower-case; empty without one
  bool failure = false;
  std::string href;      // expected when not a failure
  std::string protocol;  // expected scheme with its ":"
};

// The data writes lone surrogates as "\uD800"; browsers read those as U+FFFD, and the
// JSON reader refuses them.
std::string lone_surrogates_replaced(const std::string& text) {
  auto surrogate_at = [&](std::size_t i, char first_low, char first_high) {
    if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u' || (text[i + 2] != 'd' && text[i + 2] != 'D'))
      return false;
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 3])));
    return c >= first_low && c <= first_high;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '\\') {
      out += "\\\\";
      ++i;
    } else if (surrogate_at(i, '8', 'b') && surrogate_at(i + 6, 'c', 'f')) {
      out += text.substr(i, 12);
      i += 11;
    } else if (surrogate_at(i, '8', 'f')) {
      out += "\\ufffd";
      i += 5;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string cleaned(std::string text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.erase(0, 1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.pop_back();
  std::erase_if(text, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  return text;
}

std::string scheme_of(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) ||
                             (i > 0 && (text[i] == '+' || text[i] == '-' || text[i] == '.'))))
    ++i;
  if (i == 0 || i >= text.size() || text[i] != ':' || !std::isalpha(static_cast<unsigned char>(text[0]))) return "";
  std::string scheme = text.substr(0, i);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

// A base matters only to an input without a scheme (and to a bare fragment), or to one
// of the base's special scheme that does not name its own host ("http:foo" read
// against "http://a/").
bool base_free(const std::string& input, const nlohmann::json& base) {
  const std::string text = cleaned(input);
  // "#x" against "about:blank" is "about:blank#x".
  if (base == "about:blank") return !text.starts_with("#");
  if (!base.is_string()) return true;
  const std::string scheme = scheme_of(text);
  if (scheme.empty()) return false;
  if (scheme != scheme_of(base.get<std::string>())) return true;
  if (scheme == "file") return false;
  if (!default_port(scheme)) return true;
  const std::string rest = text.substr(scheme.size() + 1);
  auto slash = [](char c) { return c == '/' || c == '\\'; };
  return rest.size() >= 2 && slash(rest[0]) && slash(rest[1]);
}

std::vector<UrlCase> base_free_cases() {
  const char* source = std::getenv("LUMVA_SOURCE_DIR");
  std::ifstream in(std::string(source ? source : ".") + "/tests/data/url/urltestdata.json");
  std::stringstream text;
  text << in.rdbuf();
  const auto data = nlohmann::json::parse(lone_surrogates_replaced(text.str()));
  std::vector<UrlCase> cases;
  for (const auto& entry : data) {
    if (!entry.is_object() || !base_free(entry["input"], entry.value("base", nlohmann::json()))) continue;
    UrlCase c;
    c.input = entry["input"];
    c.scheme = scheme_of(cleaned(c.input));
    c.failure = entry.value("failure", false);
    if (!c.failure) {
      c.href = entry["href"];
      c.protocol = entry["protocol"];
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

// The cases open_url answers by itself: an http(s) result, or a failure that is no
// other scheme's.
bool for_open_url(const UrlCase& c) {
  if (!c.failure) return c.protocol == "http:" || c.protocol == "https:";
  return c.scheme.empty() || c.scheme == "http" || c.scheme == "https";
}

class UrlConformance : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static support::TempFolder root;
    ::setenv("XDG_DATA_HOME", (root.path() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root.path() / "config").c_str(), 1);
    ::setenv("LANGUAGE", "en", 1);
    static support::FakeUriHandler http(root.path() / "data", root.path() / "config", "http");
    static support::FakeUriHandler https(root.path() / "data", root.path() / "config", "https");
    browsers_ = {&http, &https};
  }
  static inline std::vector<support::FakeUriHandler*> browsers_;
};

TEST_F(UrlConformance, OpenUrlAnswersEveryCaseLikeABrowser) {
  const std::string prefix = "Lumva wants to open this web page in the browser:\n\n";
  std::multiset<std::string> expected_opened;
  std::size_t selected = 0, passed = 0;
  for (const UrlCase& c : base_free_cases()) {
    if (!for_open_url(c)) continue;
    ++selected;
    ScriptedConsent script({}, Reply::button(0));
    const Json args{{"url", c.input}};
    const ActionResult result =
        action_open_url(support::action_job(support::fresh_state(), "open_url", "u1", args, script.hooks()), args);
    const auto questions = script.questions();
    bool ok = false;
    if (c.failure) {
      ok = result.status == "failed" && result.detail == "bad_url" && questions.empty();
      EXPECT_TRUE(ok) << "expected bad_url for " << testing::PrintToString(c.input) << ", got " << result.status << " "
                      << result.detail << (questions.empty() ? "" : " asking " + questions[0].text);
    } else {
      ok = result.status == "done" && questions.size() == 1 && questions[0].text == prefix + c.href;
      EXPECT_TRUE(ok) << "expected " << c.href << " for " << testing::PrintToString(c.input) << ", got "
                      << result.status << " " << result.detail
                      << (questions.empty() ? "" : " asking " + questions[0].text.substr(prefix.size()));
      expected_opened.insert(c.href);
    }
    passed += ok;
  }
  std::cout << "open_url: " << passed << " of " << selected << " browser URL cases pass\n";
  EXPECT_GT(selected, 350u);

  // The browsers run on their own: wait until each has been handed its URLs.
  auto opened = [] {
    std::multiset<std::string> all;
    for (const auto* browser : browsers_) {
      for (const auto& uri : browser->opened()) all.insert(uri);
    }
    return all;
  };
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (opened().size() < expected_opened.size() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_EQ(opened(), expected_opened);
}

TEST(UrlParser, WritesEveryBaseFreeCaseOutLikeABrowser) {
  std::size_t selected = 0, passed = 0;
  for (const UrlCase& c : base_free_cases()) {
    ++selected;
    const auto url = parse_url(c.input);
    const bool ok = c.failure ? !url : url && serialize_url(*url) == c.href;
    EXPECT_TRUE(ok) << testing::PrintToString(c.input) << ": expected " << (c.failure ? "failure" : c.href) << ", got "
                    << (url ? serialize_url(*url) : "failure");
    passed += ok;
  }
  std::cout << "parser: " << passed << " of " << selected << " base-free cases pass\n";
}

}  // namespace
