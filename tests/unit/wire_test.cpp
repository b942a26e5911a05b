#include "service/wire.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace lumva;

namespace {

// Unreadable replies show up as this text, readable ones as a short summary.
constexpr const char* UNREADABLE = "unreadable";

std::string describe(const Action& action) {
  return "A(" + action.id + "," + action.action + "," + action.args->dump() + "," + (action.ask ? "true" : "false") +
         ")";
}

std::string describe(const Policy& policy) {
  std::string text = "P(" + std::to_string(policy.rev) + ";";
  for (const auto& [kind, mode] : policy.modes) text += kind + "=" + mode + ",";
  return text + ")";
}

std::string describe(const Next& next) {
  return (next.action ? describe(*next.action) : "-") + " " + (next.policy ? describe(*next.policy) : "-");
}

std::string describe(const PairStart& start) {
  return start.code + "," + start.poll_token + "," + std::to_string(start.expires_in);
}

std::string describe(const PairPoll& poll) {
  return poll.status + "," + poll.device_id.value_or("-") + "," + poll.device_token.value_or("-");
}

template <typename Record>
std::string summary(const std::optional<Record>& record) {
  return record ? describe(*record) : UNREADABLE;
}

struct Case {
  std::string body;
  std::string expected;
};

std::string nested_args(int depth) {
  return R"({"action":{"id":"a","action":"k","args":)" + std::string(depth, '[') + std::string(depth, ']') + "}}";
}

TEST(WireReaders, Next) {
  const std::vector<Case> cases = {
      // Nothing to do.
      {"{}", "- -"},
      {R"({"action":null,"policy":null})", "- -"},
      {" \r\n\t{}\n ", "- -"},
      {R"({"Action":{"id":"a","action":"k"}})", "- -"},
      {"[null]", "- -"},
      {"[null,null]", "- -"},
      // Full answers in both forms, also mixed.
      {R"({"action":{"id":"a1","action":"open_app","args":{"name":"x"},"ask":true},"policy":{"modes":{"power":"off"},"rev":3}})",
       R"(A(a1,open_app,{"name":"x"},true) P(3;power=off,))"},
      {R"([["a1","open_app",{"name":"x"},true],[{"power":"off"},3]])",
       R"(A(a1,open_app,{"name":"x"},true) P(3;power=off,))"},
      {R"({"action":["a","k"],"policy":[{},0]})", "A(a,k,null,false) P(0;)"},
      {R"([{"id":"a","action":"k"}])", "A(a,k,null,false) -"},
      // Extra keys at every level are skipped, whatever their value.
      {R"({"x":1,"action":{"id":"a","action":"k","extra":[1,{"y":null}]},"policy":{"modes":{},"rev":1,"z":"q"},"more":{"deep":[true]}})",
       "A(a,k,null,false) P(1;)"},
      // args and ask.
      {R"({"action":{"id":"a","action":"k","args":null}})", "A(a,k,null,false) -"},
      {R"({"action":{"id":"a","action":"k","args":[1,"two"],"ask":false}})", R"(A(a,k,[1,"two"],false) -)"},
      {R"({"action":["a","k",5]})", "A(a,k,5,false) -"},
      {R"({"action":{"id":"a","action":"k","ask":null}})", UNREADABLE},
      {R"({"action":{"id":"a","action":"k","ask":"true"}})", UNREADABLE},
      {R"({"action":{"id":"a","action":"k","ask":1}})", UNREADABLE},
      {R"({"action":["a","k",null,null]})", UNREADABLE},
      // Required text fields.
      {R"({"action":{"id":7,"action":"k"}})", UNREADABLE},
      {R"({"action":{"id":"a","action":null}})", UNREADABLE},
      {R"({"action":{"action":"k"}})", UNREADABLE},
      {R"({"action":{"ID":"a","action":"k"}})", UNREADABLE},
      // Revisions: only an unsigned 64-bit integer.
      {R"({"policy":{"modes":{},"rev":0}})", "- P(0;)"},
      {R"({"policy":{"modes":{},"rev":18446744073709551615}})", "- P(18446744073709551615;)"},
      {R"({"policy":{"modes":{},"rev":18446744073709551616}})", UNREADABLE},
      {R"({"policy":{"modes":{},"rev":-1}})", UNREADABLE},
      {R"({"policy":{"modes":{},"rev":-0}})", UNREADABLE},
      {R"({"policy":{"modes":{},"rev":1.5}})", UNREADABLE},
      {R"({"policy":{"modes":{},"rev":1e2}})", UNREADABLE},
      {R"({"policy":{"modes":{},"rev":"3"}})", UNREADABLE},
      {R"({"policy":{"modes":{}}})", UNREADABLE},
      // Modes: an object of text; a repeated kind keeps its last value.
      {R"({"policy":{"modes":{"power":"off","power":"always"},"rev":2}})", "- P(2;power=always,)"},
      {R"({"policy":[{"power":"off","power":"ask"},2]})", "- P(2;power=ask,)"},
      {R"([null,{"modes":{"power":"off","power":"ask"},"rev":2}])", "- P(2;power=ask,)"},
      {R"({"policy":{"modes":{"power":1},"rev":2}})", UNREADABLE},
      {R"({"policy":{"modes":{"power":null},"rev":2}})", UNREADABLE},
      {R"({"policy":{"modes":{"power":1,"power":"off"},"rev":2}})", UNREADABLE},
      {R"({"policy":{"modes":{"power":"off","power":1},"rev":2}})", UNREADABLE},
      {R"({"policy":{"modes":["power"],"rev":2}})", UNREADABLE},
      {R"({"policy":{"rev":2}})", UNREADABLE},
      {R"({"policy":[{"power":"off"}]})", UNREADABLE},
      {R"({"policy":[{"power":"off"},1,2]})", UNREADABLE},
      // A key twice anywhere else makes the whole reply unreadable.
      {R"({"action":null,"action":null})", UNREADABLE},
      {R"({"action":null,"\u0061ction":null})", UNREADABLE},
      {R"({"policy":null,"policy":{"modes":{},"rev":1}})", UNREADABLE},
      {R"({"action":{"id":"a","action":"k","args":{"p":1,"p":1}}})", UNREADABLE},
      {R"({"action":{"id":"a","id":"a","action":"k"}})", UNREADABLE},
      {R"({"policy":{"modes":{},"rev":1,"rev":1}})", UNREADABLE},
      {R"({"unknown":{"x":1,"x":2}})", UNREADABLE},
      {R"({"modes":{"x":"a","x":"b"}})", UNREADABLE},
      {R"({"action":{"id":"a","action":"k","args":{"modes":{"x":"a","x":"b"}}}})", UNREADABLE},
      // Same key path as a policy's modes in array form, but these are args.
      {R"([["a","k",{"x":"a","x":"b"}]])", UNREADABLE},
      {R"({"policy":{"modes":{"power":{"x":"a","x":"b"}},"rev":1}})", UNREADABLE},
      // Arrays of the wrong length, nested values of the wrong kind.
      {"[]", UNREADABLE},
      {"[null,null,null]", UNREADABLE},
      {R"([["a"]])", UNREADABLE},
      {R"([["a","k",null,true,1]])", UNREADABLE},
      {R"({"action":[]})", UNREADABLE},
      {R"({"action":"a"})", UNREADABLE},
      {R"({"policy":5})", UNREADABLE},
      // Not a record, not JSON, or more than one value.
      {"", UNREADABLE},
      {"  ", UNREADABLE},
      {"null", UNREADABLE},
      {"\"{}\"", UNREADABLE},
      {"{} x", UNREADABLE},
      {"{}{}", UNREADABLE},
      {"{},", UNREADABLE},
      {"[null]]", UNREADABLE},
      {R"({"action":})", UNREADABLE},
      {"{\"action\":{\"id\":\"\xff\",\"action\":\"k\"}}", UNREADABLE},
      {R"({"action":{"id":"\ud800","action":"k"}})", UNREADABLE},
      // Deep nesting is refused before any code walks it.
      {nested_args(100), "A(a,k," + std::string(100, '[') + std::string(100, ']') + ",false) -"},
      {nested_args(600), UNREADABLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 120));
    EXPECT_EQ(summary(read_next(c.body)), c.expected);
  }
}

TEST(WireReaders, ActionAndPolicyAlone) {
  EXPECT_EQ(summary(read_action(R"({"id":"a","action":"k","args":{"x":1}})")), R"(A(a,k,{"x":1},false))");
  EXPECT_EQ(summary(read_action(R"(["a","k",null,true])")), "A(a,k,null,true)");
  EXPECT_EQ(summary(read_action("null")), UNREADABLE);
  EXPECT_EQ(summary(read_action(R"({"id":"a","action":"k","args":{"modes":{"x":"1","x":"2"}}})")), UNREADABLE);
  EXPECT_EQ(summary(read_policy(R"({"modes":{"a":"x","a":"y"},"rev":1})")), "P(1;a=y,)");
  EXPECT_EQ(summary(read_policy(R"([{"a":"x","a":"y"},1])")), "P(1;a=y,)");
  EXPECT_EQ(summary(read_policy(R"({"modes":{},"rev":1,"rev":2})")), UNREADABLE);
  EXPECT_EQ(summary(read_policy("null")), UNREADABLE);
}

TEST(WireReaders, PairStart) {
  const std::vector<Case> cases = {
      {R"({"code":"AB12","poll_token":"t","expires_in":600})", "AB12,t,600"},
      {R"({"expires_in":0,"poll_token":"","code":"","other":[1]})", ",,0"},
      {R"(["AB12","t",18446744073709551615])", "AB12,t,18446744073709551615"},
      {R"(["AB12","t"])", UNREADABLE},
      {R"(["AB12","t",600,1])", UNREADABLE},
      {R"({"code":"AB12","poll_token":"t","expires_in":-5})", UNREADABLE},
      {R"({"code":"AB12","poll_token":"t","expires_in":600.0})", UNREADABLE},
      {R"({"code":"AB12","poll_token":"t","expires_in":"600"})", UNREADABLE},
      {R"({"code":"AB12","expires_in":600})", UNREADABLE},
      {R"({"code":null,"poll_token":"t","expires_in":600})", UNREADABLE},
      {R"({"code":"A","code":"B","poll_token":"t","expires_in":600})", UNREADABLE},
      {R"({"code":"AB12","poll_token":"t","expires_in":600} 1)", UNREADABLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(summary(read_pair_start(c.body)), c.expected);
  }
}

TEST(WireReaders, PairPoll) {
  const std::vector<Case> cases = {
      {R"({"status":"pending"})", "pending,-,-"},
      {R"({"status":"paired","device_id":"d1","device_token":"t1"})", "paired,d1,t1"},
      {R"({"status":"paired","device_id":null,"device_token":null})", "paired,-,-"},
      {R"(["paired","d1","t1"])", "paired,d1,t1"},
      {R"(["paired",null,null])", "paired,-,-"},
      {R"(["paired"])", UNREADABLE},
      {R"(["paired","d1"])", UNREADABLE},
      {R"({"status":"paired","device_id":5})", UNREADABLE},
      {R"({"status":null})", UNREADABLE},
      {R"({"device_id":"d1"})", UNREADABLE},
      {R"({"status":"paired","device_token":"a","device_token":"a"})", UNREADABLE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(summary(read_pair_poll(c.body)), c.expected);
  }
}

TEST(ActionResultTest, DefaultsCopiesAndMoves) {
  const ActionResult fresh;
  EXPECT_EQ(fresh.status, STATUS_DONE);
  EXPECT_EQ(fresh.detail, "");
  ASSERT_TRUE(fresh.data);
  EXPECT_TRUE(fresh.data->is_null());

  ActionResult failed(STATUS_FAILED, "not_found", Json{{"path", "x"}});
  ActionResult copy = failed;
  (*failed.data)["path"] = "changed";
  EXPECT_EQ(copy.status, STATUS_FAILED);
  EXPECT_EQ(copy.detail, "not_found");
  EXPECT_EQ(copy.data->dump(), R"({"path":"x"})");

  ActionResult moved = std::move(copy);
  EXPECT_EQ(moved.data->dump(), R"({"path":"x"})");
  // A moved-from result still copies into a valid one.
  ActionResult again = copy;  // NOLINT(bugprone-use-after-move)
  ASSERT_TRUE(again.data);
  EXPECT_TRUE(again.data->is_null());
}

}  // namespace
