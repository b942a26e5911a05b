#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/application.hpp"
#include "support/brotli_asset.hpp"
#include "support/gui_harness.hpp"
#include "support/watchdog.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(180));

struct SeenCall {
  std::string command;
  json args;
  std::string label;
  std::string url;
  bool on_gui_thread;
};
std::vector<SeenCall> seen;

std::optional<shell::InvokeResult> handle(const shell::InvokeCall& call) {
  seen.push_back({std::string(call.command), call.args, std::string(call.window_label), std::string(call.url),
                  shell::is_gui_thread()});
  if (call.command == "echo") return json{{"args", call.args}, {"label", call.window_label}, {"url", call.url}};
  if (call.command == "fail") return std::unexpected(std::string("nicht erlaubt / not allowed"));
  if (call.command == "throw") throw std::runtime_error("boom");
  if (call.command == "need_kind") {
    auto kind = shell::string_arg(call, "kind");
    if (!kind) return std::unexpected(kind.error());
    return json{{"kind", *kind}};
  }
  return std::nullopt;
}

shell::Application& app() {
  static std::vector<shell::EmbeddedAsset> assets = {
      support::make_asset("/ipc.html", "<!doctype html><meta charset=utf-8><title>ipc</title><p>ipc</p>")};
  static std::shared_ptr<shell::Application> instance = [] {
    shell::AppConfig config;
    config.application_id = "org.example.ShellIpcTest";
    config.program_name = "shell-ipc-test";
    config.local_scheme = "ipctest";
    config.assets = assets;
    config.command_handler = handle;
    return support::create_app(std::move(config));
  }();
  return *instance;
}

shell::Window* open_window(const std::string& label, shell::WindowContent content) {
  if (shell::Window* existing = app().window(label)) return existing;
  shell::WindowOptions options;
  options.label = label;
  options.content = std::move(content);
  options.visible = false;
  auto window = app().create_window(std::move(options));
  EXPECT_TRUE(window) << (window ? "" : window.error().text());
  return window ? *window : nullptr;
}

// What the page sees: {"ok": reply} or {"err": text, "isError": bool}.
json invoke_from_page(shell::Window* window, const std::string& message) {
  auto value = support::call_js_async(
      window->web_view(), "try { return {ok: await window.webkit.messageHandlers.invoke.postMessage(" + message +
                              ")}; } catch (e) { return {err: String(e && e.message !== undefined ? e.message : e),"
                              " isError: e instanceof Error}; }");
  EXPECT_TRUE(value) << message << ": " << (value ? "" : value.error());
  return value ? json::parse(*value) : json();
}

shell::Window* local_window() {
  shell::Window* window = open_window("ipc-local", shell::LocalPage{"ipc.html"});
  EXPECT_TRUE(support::wait_for_load(window->web_view(), app().local_url("ipc.html")));
  return window;
}

TEST(Ipc, RoundTripsRepliesAndErrorsWithTheCaller) {
  shell::Window* window = local_window();
  ASSERT_NE(window, nullptr);
  const std::string url = app().local_url("ipc.html");
  struct Case {
    std::string message;
    json expected;
  };
  const std::vector<Case> cases = {
      {R"({cmd: "echo", args: {kind: "power", n: 3, nested: {a: [1, "ü"]}}})",
       {{"ok",
         {{"args", {{"kind", "power"}, {"n", 3}, {"nested", {{"a", {1, "ü"}}}}}},
          {"label", "ipc-local"},
          {"url", url}}}}},
      {R"({cmd: "echo"})", {{"ok", {{"args", json::object()}, {"label", "ipc-local"}, {"url", url}}}}},
      {R"({cmd: "fail", args: {}})", {{"err", "nicht erlaubt / not allowed"}, {"isError", true}}},
      {R"({cmd: "no_such_command", args: {}})", {{"err", "command no_such_command not found"}, {"isError", true}}},
      {R"({cmd: "throw"})", {{"err", "command throw failed: boom"}, {"isError", true}}},
      {R"({cmd: "need_kind", args: {mode: "ask"}})",
       {{"err", "invalid args `kind` for command `need_kind`: command need_kind missing required key kind"},
        {"isError", true}}},
      {R"({cmd: "need_kind", args: {kind: 7}})",
       {{"err", "invalid args `kind` for command `need_kind`: expected a string"}, {"isError", true}}},
      {R"({cmd: "need_kind", args: {kind: "power"}})", {{"ok", {{"kind", "power"}}}}},
      {R"({cmd: "echo", args: "text"})",
       {{"err", "invalid args for command `echo`: expected an object"}, {"isError", true}}},
      {R"("echo")", {{"err", "invalid invoke message: expected an object"}, {"isError", true}}},
      {R"(undefined)", {{"err", "invalid invoke message: expected an object"}, {"isError", true}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(invoke_from_page(window, c.message), c.expected) << c.message;
  }
}

TEST(Ipc, EveryWindowCanCallAndTheHandlerSeesWhichOne) {
  // A page of another origin, in a second window: its call must still reach the
  // handler, which decides by label and URL.
  shell::Window* foreign = open_window("ipc-foreign", shell::ExternalUrl{"about:blank"});
  ASSERT_NE(foreign, nullptr);
  ASSERT_TRUE(support::wait_for_load(foreign->web_view(), "about:blank"));
  webkit_web_view_load_html(foreign->web_view(), "<p>foreign</p>", "https://example.test/page?q=1");
  ASSERT_TRUE(support::wait_for_load(foreign->web_view(), "https://example.test/page?q=1"));
  shell::Window* local = local_window();

  seen.clear();
  EXPECT_EQ(invoke_from_page(foreign, R"({cmd: "echo", args: {}})")["ok"]["label"], "ipc-foreign");
  EXPECT_EQ(invoke_from_page(local, R"({cmd: "echo", args: {}})")["ok"]["label"], "ipc-local");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].label, "ipc-foreign");
  EXPECT_EQ(seen[0].url, "https://example.test/page?q=1");
  EXPECT_EQ(seen[1].label, "ipc-local");
  EXPECT_EQ(seen[1].url, app().local_url("ipc.html"));
  for (const auto& call : seen) EXPECT_TRUE(call.on_gui_thread);
}

TEST(Ipc, ConcurrentCallsEachGetTheirOwnAnswer) {
  shell::Window* window = local_window();
  ASSERT_NE(window, nullptr);
  auto value = support::call_js_async(window->web_view(), R"(
    const calls = [];
    for (let i = 0; i < 20; i++) {
      const cmd = i % 3 == 0 ? "fail" : "echo";
      calls.push(window.webkit.messageHandlers.invoke.postMessage({cmd, args: {i}})
        .then(r => "ok" + r.args.i, e => "err" + i));
    }
    return await Promise.all(calls);)");
  ASSERT_TRUE(value) << value.error();
  json answers = json::parse(*value);
  ASSERT_EQ(answers.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(answers[i], (i % 3 == 0 ? "err" : "ok") + std::to_string(i));
  }
}

}  // namespace
