#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/invoke.hpp"

namespace {

using nlohmann::json;

// Echoes what the shell handed over; knows a few commands that fail on purpose.
std::optional<shell::InvokeResult> test_handler(const shell::InvokeCall& call) {
  if (call.command == "echo") {
    return json{{"command", call.command}, {"args", call.args}, {"label", call.window_label}, {"url", call.url}};
  }
  if (call.command == "fail") return std::unexpected(std::string("nope"));
  if (call.command == "throw") throw std::runtime_error("boom");
  if (call.command == "kind") {
    auto kind = shell::string_arg(call, "kind");
    if (!kind) return std::unexpected(kind.error());
    return json(*kind);
  }
  if (call.command == "bad_utf8")
    return json(
        std::string("a\xFF"
                    "b"));
  return std::nullopt;
}

TEST(Invoke, AnswersAndErrors) {
  struct Case {
    const char* message;
    bool ok;
    std::string expected;  // JSON reply, or the error text
  };
  const std::vector<Case> cases = {
      {R"({"cmd":"echo","args":{"a":1,"s":"ü"}})", true,
       R"({"args":{"a":1,"s":"ü"},"command":"echo","label":"win","url":"app://localhost/p.html"})"},
      {R"({"cmd":"echo"})", true, R"({"args":{},"command":"echo","label":"win","url":"app://localhost/p.html"})"},
      {R"({"cmd":"echo","args":null})", true,
       R"({"args":{},"command":"echo","label":"win","url":"app://localhost/p.html"})"},
      {R"({"cmd":"fail"})", false, "nope"},
      {R"({"cmd":"nosuch","args":{}})", false, "command nosuch not found"},
      {R"({"cmd":"throw"})", false, "command throw failed: boom"},
      {R"({"cmd":"echo","args":[1,2]})", false, "invalid args for command `echo`: expected an object"},
      {R"({"cmd":5})", false, "invalid invoke message: missing command name"},
      {R"({"args":{}})", false, "invalid invoke message: missing command name"},
      {R"("echo")", false, "invalid invoke message: expected an object"},
      {"", false, "invalid invoke message: expected an object"},
      {"{not json", false, "invalid invoke message: expected an object"},
      {R"({"cmd":"kind","args":{"kind":"power"}})", true, R"("power")"},
      {R"({"cmd":"kind","args":{}})", false,
       "invalid args `kind` for command `kind`: command kind missing required key kind"},
      {R"({"cmd":"kind","args":{"kind":null}})", false,
       "invalid args `kind` for command `kind`: command kind missing required key kind"},
      {R"({"cmd":"kind","args":{"kind":3}})", false, "invalid args `kind` for command `kind`: expected a string"},
      {R"({"cmd":"bad_utf8"})", true,
       "\"a\xEF\xBF\xBD"
       "b\""},
  };
  for (const auto& c : cases) {
    auto answer = shell::answer_invoke_message(c.message, "win", "app://localhost/p.html", test_handler);
    ASSERT_EQ(answer.has_value(), c.ok) << c.message << " -> " << (answer ? *answer : answer.error());
    if (c.ok) {
      EXPECT_EQ(json::parse(*answer), json::parse(c.expected)) << c.message;
    } else {
      EXPECT_EQ(answer.error(), c.expected) << c.message;
    }
  }
}

TEST(Invoke, WithoutHandlerEveryCommandIsNotFound) {
  auto answer = shell::answer_invoke_message(R"({"cmd":"permissions_get"})", "main", "", nullptr);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "command permissions_get not found");
}

}  // namespace
