// The fake Lumva service that the program's tests talk to: it must hold long
// polls, check tokens, misbehave exactly as asked, and give the same view
// through its control API as in process.
#include "fake_service/fake_service.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <nlohmann/json.hpp>

#include "fake_service/fake_service_client.hpp"
#include "fake_service/fake_service_process.hpp"

namespace {

using namespace std::chrono_literals;
using fake::FakeService;
using nlohmann::json;

httplib::Result post(int port, const std::string& path, const std::string& body, const std::string& token = "",
                     std::chrono::seconds timeout = 10s) {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(timeout);
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  return client.Post(path.c_str(), headers, body, "application/json");
}

// A request written by hand, for what httplib's client never sends.
std::string raw_exchange(int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return {};
  }
  (void)!write(fd, request.data(), request.size());
  std::string reply;
  auto deadline = fake::in(3s);
  char buf[4096];
  while (reply.find("\r\n\r\n") == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - fake::Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    reply.append(buf, static_cast<std::size_t>(n));
  }
  close(fd);
  return reply;
}

TEST(FakeService, LongPollAnswersAsSoonAsSomethingIsQueued) {
  FakeService fake;
  fake.set_tokens({"tok"});
  fake.set_next_hold(20s);
  auto started = fake::Clock::now();
  auto reply = std::async(std::launch::async, [&] { return post(fake.port(), "/api/desktop/next", "{}", "tok", 30s); });
  ASSERT_TRUE(fake.wait_for_requests("/api/desktop/next", 1, fake::in(5s)));
  fake.queue_action({"a-1", "read_file", R"({"place":"desktop","path":"x.txt"})", true});
  auto res = reply.get();
  ASSERT_TRUE(res);
  EXPECT_LT(fake::Clock::now() - started, 10s);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(
      json::parse(res->body),
      json::parse(
          R"({"action":{"id":"a-1","action":"read_file","args":{"place":"desktop","path":"x.txt"},"ask":true}})"));
  EXPECT_TRUE(fake.wait_for_queue_empty(fake::in(1s)));

  // Answers already queued go out at once and in order, one per request.
  fake.queue_next(fake::Action{"a-2", "lock", "null", false}, fake::Policy{{{"power", "always"}}, 7});
  fake.queue_raw_next("[null]");
  auto both = post(fake.port(), "/api/desktop/next", "{}", "tok");
  ASSERT_TRUE(both);
  EXPECT_EQ(json::parse(both->body), json::parse(R"({"action":{"id":"a-2","action":"lock","args":null,"ask":false},
                                                     "policy":{"modes":{"power":"always"},"rev":7}})"));
  auto raw = post(fake.port(), "/api/desktop/next", "{}", "tok");
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->body, "[null]");

  // Nothing queued: after the hold an empty Next.
  fake.set_next_hold(50ms);
  auto idle = post(fake.port(), "/api/desktop/next", "{}", "tok");
  ASSERT_TRUE(idle);
  EXPECT_EQ(idle->status, 200);
  EXPECT_EQ(idle->body, "{}");
}

TEST(FakeService, StopEndsHeldRequests) {
  // Declared before the fake: their destructors wait for the replies.
  std::future<httplib::Result> poll, held;
  auto started = fake::Clock::now();
  {
    FakeService fake;
    fake.set_tokens({"tok"});
    fake.set_next_hold(60s);
    fake.misbehave("/api/desktop/progress", fake::Misbehaviour::held());
    poll = std::async(std::launch::async,
                      [port = fake.port()] { return post(port, "/api/desktop/next", "{}", "tok", 90s); });
    held = std::async(std::launch::async,
                      [port = fake.port()] { return post(port, "/api/desktop/progress", "{}", "tok", 90s); });
    ASSERT_TRUE(fake.wait_for_requests("/api/desktop/next", 1, fake::in(5s)));
    ASSERT_TRUE(fake.wait_for_requests("/api/desktop/progress", 1, fake::in(5s)));
  }
  poll.wait();
  held.wait();
  EXPECT_LT(fake::Clock::now() - started, 20s);
}

TEST(FakeService, OnlyKnownBearerTokensGetThrough) {
  FakeService fake;
  fake.set_next_hold(10ms);
  fake.set_tokens({"good"});
  for (const char* path : {"/api/desktop/next", "/api/desktop/result", "/api/desktop/progress",
                           "/api/desktop/upload?id=a", "/api/desktop/file"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(post(fake.port(), path, "{}")->status, 401);
    EXPECT_EQ(post(fake.port(), path, "{}", "bad")->status, 401);
    httplib::Client client("127.0.0.1", fake.port());
    EXPECT_EQ(client.Post(path, {{"Authorization", "Basic good"}}, "{}", "application/json")->status, 401);
    EXPECT_NE(post(fake.port(), path, "{}", "good")->status, 401);
  }
  EXPECT_EQ(fake.results().size(), 1u) << "only the accepted result counts";

  // Pairing hands out a token that then works; unpairing revokes it.
  fake.set_pairing({"CODE1", "pt", 600, {{"paired", "dev-1", "new-token"}}, std::nullopt});
  EXPECT_EQ(post(fake.port(), "/api/desktop/next", "{}", "new-token")->status, 401);
  ASSERT_EQ(post(fake.port(), "/api/desktop/pair/poll", R"({"poll_token":"pt"})")->status, 200);
  EXPECT_EQ(post(fake.port(), "/api/desktop/next", "{}", "new-token")->status, 200);
  post(fake.port(), "/api/desktop/unpair", "", "new-token");
  EXPECT_EQ(post(fake.port(), "/api/desktop/next", "{}", "new-token")->status, 401);
  ASSERT_EQ(fake.unpairs().size(), 1u);
  EXPECT_EQ(fake.unpairs()[0].token, "new-token");
}

TEST(FakeService, PairingFollowsItsScript) {
  FakeService fake;
  fake.set_pairing({"AB 12",
                    "pt-9",
                    59,
                    {{"pending", std::nullopt, std::nullopt}, {"paired", "d1", std::nullopt}, {"expired", {}, {}}},
                    std::nullopt});
  auto start = post(fake.port(), "/api/desktop/pair/start", R"({"name":"host"})", "old");
  ASSERT_TRUE(start);
  EXPECT_EQ(json::parse(start->body), json::parse(R"({"code":"AB 12","poll_token":"pt-9","expires_in":59})"));
  EXPECT_EQ(fake.requests_to("/api/desktop/pair/start").at(0).bearer(), "old");

  auto poll = [&](const std::string& body) {
    return json::parse(post(fake.port(), "/api/desktop/pair/poll", body)->body);
  };
  EXPECT_EQ(poll(R"({"poll_token":"pt-9"})"), json::parse(R"({"status":"pending"})"));
  EXPECT_EQ(poll(R"({"poll_token":"pt-9"})"), json::parse(R"({"status":"paired","device_id":"d1"})"));
  EXPECT_EQ(poll(R"({"poll_token":"pt-9"})"), json::parse(R"({"status":"expired"})"));
  EXPECT_EQ(poll(R"({"poll_token":"pt-9"})"), json::parse(R"({"status":"expired"})")) << "the last answer repeats";
  EXPECT_EQ(poll(R"({"poll_token":"other"})"), json::parse(R"({"status":"invalid"})"));

  // The connect page, loaded with the poll token, confirms the PC.
  fake.set_pairing({"C", "pt", 600, {{"pending", {}, {}}}, fake::PollAnswer{"paired", "d2", "t2"}});
  post(fake.port(), "/api/desktop/pair/start", "{}");
  EXPECT_EQ(poll(R"({"poll_token":"pt"})").at("status"), "pending");
  httplib::Client page("127.0.0.1", fake.port());
  auto wrong = page.Get("/pc/connect?code=C", {{"X-Lumva-Pair", "nope"}});
  ASSERT_TRUE(wrong);
  EXPECT_EQ(poll(R"({"poll_token":"pt"})").at("status"), "pending");
  auto right = page.Get("/pc/connect?code=C", {{"X-Lumva-Pair", "pt"}});
  ASSERT_TRUE(right);
  EXPECT_EQ(right->status, 200);
  EXPECT_NE(right->body.find("<p id=\"code\">C</p>"), std::string::npos);
  EXPECT_EQ(poll(R"({"poll_token":"pt"})"), json::parse(R"({"status":"paired","device_id":"d2","device_token":"t2"})"));
  auto connects = fake.requests_to("/pc/connect");
  ASSERT_EQ(connects.size(), 2u);
  EXPECT_EQ(connects[1].header("x-lumva-pair"), "pt");
  EXPECT_EQ(connects[1].query_value("code"), "C");
  EXPECT_EQ(connects[1].method, "GET");
}

TEST(FakeService, MisbehavesAsAsked) {
  struct Case {
    const char* name;
    fake::Misbehaviour how;
    int status;
    std::string body;
  };
  std::vector<Case> cases = {
      {"status with body", fake::Misbehaviour::with_status(500, R"({"error":"quota"})"), 500, R"({"error":"quota"})"},
      {"401", fake::Misbehaviour::with_status(401), 401, ""},
      {"404", fake::Misbehaviour::with_status(404), 404, ""},
      {"413", fake::Misbehaviour::with_status(413), 413, ""},
      {"204", fake::Misbehaviour::with_status(204), 204, ""},
      {"garbage", fake::Misbehaviour::garbage("{{nope"), 200, "{{nope"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeService fake;
    fake.set_tokens({"tok"});
    fake.misbehave("/api/desktop/upload", c.how);
    auto res = post(fake.port(), "/api/desktop/upload?id=a", "bytes", "tok");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->body, c.body);
    EXPECT_TRUE(fake.uploads().empty());
  }

  FakeService fake;
  fake.set_tokens({"tok"});
  fake.set_next_hold(10ms);

  // Limited to a number of requests, then the normal answer comes back.
  fake.misbehave("/api/desktop/next", fake::Misbehaviour::with_status(500).for_requests(1));
  EXPECT_EQ(post(fake.port(), "/api/desktop/next", "{}", "tok")->status, 500);
  EXPECT_EQ(post(fake.port(), "/api/desktop/next", "{}", "tok")->status, 200);

  // Slow: nothing arrives before the delay, then the normal answer.
  fake.misbehave("/api/desktop/result", fake::Misbehaviour::slow(300ms));
  auto before = fake::Clock::now();
  auto slow = post(fake.port(), "/api/desktop/result", R"({"id":"r1","status":"done"})", "tok");
  EXPECT_GE(fake::Clock::now() - before, 300ms);
  ASSERT_TRUE(slow);
  EXPECT_EQ(slow->status, 200);
  fake.behave("/api/desktop/result");

  // Cut short: the client sees a broken body, not a short valid one.
  fake.queue_action({"a-cut", "lock", "null", false});
  fake.misbehave("/api/desktop/next", fake::Misbehaviour::cut());
  auto cut = post(fake.port(), "/api/desktop/next", "{}", "tok");
  EXPECT_FALSE(cut) << "body should have been cut";
  EXPECT_EQ(fake.pending_nexts(), 0u) << "the cut answer still took the action";
  fake.misbehave("/api/desktop/progress", [] {
    auto m = fake::Misbehaviour::cut();
    m.body = "";
    m.status = 200;
    return m;
  }());
  EXPECT_FALSE(post(fake.port(), "/api/desktop/progress", "{}", "tok")) << "empty body cut short";

  // Held: no answer until released.
  fake.misbehave("/api/desktop/file", fake::Misbehaviour::held());
  fake.set_file("f1", "content");
  auto held = std::async(std::launch::async,
                         [&] { return post(fake.port(), "/api/desktop/file", R"({"id":"f1"})", "tok", 30s); });
  ASSERT_TRUE(fake.wait_for_requests("/api/desktop/file", 1, fake::in(5s)));
  EXPECT_EQ(held.wait_for(100ms), std::future_status::timeout);
  fake.release_holds();
  auto released = held.get();
  ASSERT_TRUE(released);
  EXPECT_EQ(released->body, "content");
}

TEST(FakeService, RecordsResultsProgressUploadsAndServesFiles) {
  FakeService fake;
  fake.set_tokens({"tok"});
  post(fake.port(), "/api/desktop/result",
       R"({"data":{"saved_as":"Downloads/x"},"detail":"","id":"a1","status":"done","unasked":true})", "tok");
  auto result = fake.wait_for_result("a1", fake::in(1s));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, "done");
  EXPECT_EQ(result->data, R"({"saved_as":"Downloads/x"})");
  EXPECT_TRUE(result->unasked);
  EXPECT_FALSE(fake.wait_for_result("other", fake::in(50ms)));

  post(fake.port(), "/api/desktop/progress", R"({"id":"a1"})", "tok");
  ASSERT_TRUE(fake.wait_for_progress("a1", fake::in(1s)));

  std::string bytes("\x00\xff\x89PNG", 5);
  httplib::Client client("127.0.0.1", fake.port());
  auto up = client.Post("/api/desktop/upload?id=a%20b%2F%C3%BC",
                        {{"Authorization", "Bearer tok"}, {"X-File-Name", "Bericht%20M%C3%A4rz.pdf"}}, bytes,
                        "application/octet-stream");
  ASSERT_TRUE(up);
  EXPECT_EQ(json::parse(up->body), json::parse(R"({"ok":true,"name":"Bericht März.pdf"})"));
  auto upload = fake.wait_for_upload("a b/ü", fake::in(1s));
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->file_name, "Bericht März.pdf");
  EXPECT_EQ(upload->request.body, bytes);
  EXPECT_EQ(upload->request.target, "/api/desktop/upload?id=a%20b%2F%C3%BC");
  EXPECT_EQ(upload->request.header("Content-Type"), "application/octet-stream");

  fake.set_file("dl", bytes);
  auto file = post(fake.port(), "/api/desktop/file", R"({"id":"dl"})", "tok");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->status, 200);
  EXPECT_EQ(file->body, bytes);
  EXPECT_EQ(post(fake.port(), "/api/desktop/file", R"({"id":"missing"})", "tok")->status, 404);
}

TEST(FakeService, PostWithoutContentLengthHasAnEmptyBody) {
  FakeService fake;
  fake.add_token("tok");
  auto before = fake::Clock::now();
  std::string reply = raw_exchange(fake.port(),
                                   "POST /api/desktop/unpair HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Authorization: Bearer tok\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 200")) << reply;
  EXPECT_LT(fake::Clock::now() - before, 2s);
  ASSERT_EQ(fake.unpairs().size(), 1u);
}

TEST(FakeService, ServesThePagesWithTheScript) {
  FakeService fake;
  fake.set_page_script("window.probe = 1;");
  httplib::Client client("127.0.0.1", fake.port());
  auto launch = client.Get("/launch", {{"User-Agent", "X LumvaDesktop/1.0.3"}});
  ASSERT_TRUE(launch);
  EXPECT_EQ(launch->status, 200);
  EXPECT_NE(launch->get_header_value("Content-Type").find("text/html"), std::string::npos);
  EXPECT_NE(launch->body.find("window.probe = 1;"), std::string::npos);
  EXPECT_NE(launch->body.find("/pc/connect?start=1"), std::string::npos);
  EXPECT_EQ(client.Get("/elsewhere")->status, 404);
  EXPECT_EQ(fake.requests_to("/launch").at(0).header("User-Agent"), "X LumvaDesktop/1.0.3");
}

// The same checks through the in-process object and through the control API.
void round_trip(fake::FakeControl& control, int port) {
  control.set_tokens({"tok"});
  control.set_next_hold(5s);
  control.queue_action({"a1", "find_files", R"({"query":"x"})", false});
  control.queue_policy({{{"rename", "off"}}, 3});
  EXPECT_EQ(control.pending_nexts(), 2u);
  auto first = post(port, "/api/desktop/next", R"({"version":"1.0.3"})", "tok");
  ASSERT_TRUE(first);
  EXPECT_EQ(json::parse(first->body).at("action").at("id"), "a1");
  EXPECT_EQ(json::parse(post(port, "/api/desktop/next", "{}", "tok")->body),
            json::parse(R"({"policy":{"modes":{"rename":"off"},"rev":3}})"));
  EXPECT_TRUE(control.wait_for_queue_empty(fake::in(1s)));

  post(port, "/api/desktop/result", R"({"data":null,"detail":"not_found","id":"a1","status":"failed","unasked":false})",
       "tok");
  auto result = control.wait_for_result("a1", fake::in(2s));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->detail, "not_found");
  EXPECT_EQ(result->data, "null");
  EXPECT_EQ(result->token, "tok");
  EXPECT_FALSE(control.wait_for_result("a2", fake::in(100ms)));

  std::string bytes("\x00\x01\xfe\xff", 4);
  control.set_file("f", bytes);
  EXPECT_EQ(post(port, "/api/desktop/file", R"({"id":"f"})", "tok")->body, bytes);
  httplib::Client client("127.0.0.1", port);
  client.Post("/api/desktop/upload?id=u1", {{"Authorization", "Bearer tok"}, {"X-File-Name", "a.bin"}}, bytes,
              "application/octet-stream");
  auto upload = control.wait_for_upload("u1", fake::in(2s));
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->request.body, bytes);
  EXPECT_EQ(upload->request.query_value("id"), "u1");

  control.misbehave("/api/desktop/pair/start", fake::Misbehaviour::garbage("<<x>>").for_requests(1));
  EXPECT_EQ(post(port, "/api/desktop/pair/start", "{}")->body, "<<x>>");
  control.set_pairing({"Z9", "pz", 120, {{"paired", "d", "t"}}, std::nullopt});
  EXPECT_EQ(json::parse(post(port, "/api/desktop/pair/start", "{}")->body).at("code"), "Z9");
  control.add_token("extra");
  EXPECT_EQ(post(port, "/api/desktop/progress", R"({"id":"a1"})", "extra")->status, 200);
  ASSERT_TRUE(control.wait_for_progress("a1", fake::in(1s)));
  EXPECT_EQ(control.progress_calls().at(0).token, "extra");

  ASSERT_TRUE(control.wait_for_requests("/api/desktop/next", 2, fake::in(1s)));
  auto nexts = control.requests_to("/api/desktop/next");
  ASSERT_EQ(nexts.size(), 2u);
  EXPECT_EQ(nexts[0].body, R"({"version":"1.0.3"})");
  EXPECT_EQ(nexts[0].bearer(), "tok");
  EXPECT_LE(nexts[0].received, nexts[1].received);
  EXPECT_LE(nexts[1].received, fake::Clock::now());

  // A streamed answer read whole is a Next with one long unknown key; once only.
  control.misbehave("/api/desktop/next", fake::Misbehaviour::streamed(300000));
  auto streamed = post(port, "/api/desktop/next", "{}", "tok");
  ASSERT_TRUE(streamed);
  EXPECT_EQ(streamed->status, 200);
  EXPECT_EQ(streamed->body.size(), 300000u);
  EXPECT_EQ(json::parse(streamed->body).at("pad").get<std::string>().size(), 300000u - 10);
  ASSERT_TRUE(control.wait_for_streams(1, fake::in(2s)));
  EXPECT_EQ(control.streams().at(0).path, "/api/desktop/next");
  EXPECT_EQ(control.streams().at(0).sent, 300000u);
  EXPECT_TRUE(control.streams().at(0).whole);
  EXPECT_NE(post(port, "/api/desktop/next", "{}", "tok")->body.size(), 300000u);

  post(port, "/api/desktop/unpair", "", "tok");
  EXPECT_TRUE(control.wait_for_unpairs(1, fake::in(1s)));
  control.clear_log();
  EXPECT_TRUE(control.requests().empty());
  EXPECT_TRUE(control.results().empty());
}

TEST(FakeService, InProcessControls) {
  FakeService fake;
  round_trip(fake, fake.port());
}

TEST(FakeService, ControlApiRoundTrip) {
  FakeService fake;
  fake::FakeServiceClient client(fake.port());
  round_trip(client, fake.port());
  EXPECT_TRUE(fake.requests().empty()) << "control calls are not logged";
}

TEST(FakeService, StandaloneProgram) {
  pid_t pid;
  {
    fake::FakeServiceProcess process;
    pid = process.pid();
    round_trip(process.client(), process.port());
  }
  EXPECT_EQ(kill(pid, 0), -1) << "the fake should have exited";

  fake::FakeServiceProcess process;
  process.client().shutdown();
  EXPECT_TRUE(process.wait_for_exit(fake::in(5s)));
}

}  // namespace
