#include "service/http_client.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "service/json_body.hpp"
#include "support/child_process.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
using namespace lumva;
using namespace std::chrono_literals;

namespace lumva {
void PrintTo(HttpError error, std::ostream* out) { *out << http_error_name(error); }
}  // namespace lumva

namespace {

// The time-out of the clients under test: short, so the time-out tests stay quick.
constexpr std::uint64_t WINDOW_SECS = 2;

// Keeps a stalling handler waiting until the test has its answer. The bound only
// keeps a broken test from hanging forever.
class Gate {
 public:
  void open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 60s, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

struct Fd {
  explicit Fd(int value) : fd(value) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int fd;
};

// What a handler saw, read by the test thread after the call.
struct Seen {
  int requests = 0;
  std::string method;
  std::string target;
  httplib::Headers headers;
  std::string body;
};

class LocalServer {
 public:
  explicit LocalServer(std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
      : server_(std::move(server)) {}
  ~LocalServer() {
    gate.open();
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }

  httplib::Server& http() { return *server_; }

  // Records every request to `path`, then lets `answer` fill the response.
  void record(const std::string& path, std::function<void(httplib::Response&)> answer) {
    server_->Post(path, [this, answer](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        ++seen_.requests;
        seen_.method = request.method;
        seen_.target = request.target;
        seen_.headers = request.headers;
        seen_.body = request.body;
      }
      answer(response);
    });
  }

  Seen seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

  // The socket listens once bound, so requests may go out right away.
  void start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only reaches a server that already runs its accept loop.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(server_->is_running());
  }

  std::string url(const std::string& path, const std::string& scheme = "http") const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }

  Gate gate;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  Seen seen_;
};

// A deliberately slow server: it answers late, but within the client's window.
void pause_server(std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }

HttpClient client() {
  auto made = http_client(WINDOW_SECS);
  if (!made) throw std::runtime_error("no client");
  return std::move(*made);
}

std::string header(const Seen& seen, const std::string& name) {
  auto it = seen.headers.find(name);
  return it == seen.headers.end() ? "<none>" : it->second;
}

TEST(HttpClient, RequestGoesOutAsBuilt) {
  LocalServer server;
  server.record("/api/desktop/next", [](httplib::Response& response) {
    response.status = 201;
    response.set_header("X-Reply-Token", "Abc");
    response.set_header("X-Twice", "one");
    response.set_header("X-Twice", "two");
    response.set_content("hello", "text/plain");
  });
  server.start();
  auto http = client();

  nlohmann::json body;
  body["version"] = "1.0.3";
  body["actions"] = {"b", "a"};
  body["modes"] = {{"zeta", "off"}, {"alpha", "always"}};
  body["\xc3\xa9"] = true;
  body["Z"] = nullptr;
  body["policy_rev"] = 18446744073709551615ull;
  body["name"] = "bad \xff byte";
  auto reply = http.post({server.url("/api/desktop/next?id=a%20b"), {bearer_header("tok-1")}, json_body(body)});

  ASSERT_TRUE(reply.has_value()) << http_error_name(reply.error());
  EXPECT_EQ(reply->status, 201);
  ASSERT_TRUE(reply->body.has_value());
  EXPECT_EQ(*reply->body, "hello");
  EXPECT_EQ(reply->headers["x-reply-token"], "Abc");
  EXPECT_EQ(reply->headers["x-twice"], "one, two");
  EXPECT_EQ(reply->headers["content-type"], "text/plain");

  const Seen seen = server.seen();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.target, "/api/desktop/next?id=a%20b");
  EXPECT_EQ(seen.headers.count("User-Agent"), 1u);
  EXPECT_EQ(header(seen, "User-Agent"), "LumvaDesktop/1.0.3");
  EXPECT_EQ(header(seen, "Accept"), "*/*");
  EXPECT_EQ(header(seen, "Authorization"), "Bearer tok-1");
  EXPECT_EQ(header(seen, "Content-Type"), "application/json");
  // Compact, every object's keys in ascending byte order, invalid UTF-8 replaced.
  EXPECT_EQ(seen.body, R"({"Z":null,"actions":["b","a"],"modes":{"alpha":"always","zeta":"off"},)"
                       R"("name":"bad )"
                       "\xef\xbf\xbd"
                       R"( byte","policy_rev":18446744073709551615,"version":"1.0.3",)"
                       "\"\xc3\xa9\":true}");
}

// Accepts one connection, keeps the raw request head and answers 204. For what the
// HTTP server library hides, such as a header with an empty value.
class RawServer {
 public:
  RawServer() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.fd, 1) != 0 ||
        ::getsockname(listener_.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("raw server");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawServer() {
    ::shutdown(listener_.fd, SHUT_RDWR);
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/api/desktop/unpair"; }
  // Valid once the client has its reply.
  std::string head() {
    std::lock_guard lock(mutex_);
    return head_;
  }

 private:
  void serve() {
    Fd connection(::accept4(listener_.fd, nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.fd < 0) return;
    std::string received;
    char buffer[4096];
    while (received.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
      if (got <= 0) return;
      received.append(buffer, static_cast<size_t>(got));
    }
    {
      std::lock_guard lock(mutex_);
      head_ = received.substr(0, received.find("\r\n\r\n") + 4);
    }
    const std::string reply = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
    ::send(connection.fd, reply.data(), reply.size(), MSG_NOSIGNAL);
  }

  Fd listener_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string head_;
};

TEST(HttpClient, BodilessRequestAndEmptyHeaderValue) {
  RawServer server;
  auto http = client();
  auto reply = http.post({server.url(), {bearer_header("t"), {"X-File-Name", ""}}, {}});
  ASSERT_TRUE(reply.has_value()) << http_error_name(reply.error());
  EXPECT_EQ(reply->status, 204);
  EXPECT_EQ(reply->body.value_or("<error>"), "");

  // Header names are case-insensitive; libcurl's own are compared as it writes them.
  const std::string head = server.head();
  EXPECT_EQ(head.rfind("POST /api/desktop/unpair HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("\r\nUser-Agent: LumvaDesktop/1.0.3\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nAuthorization: Bearer t\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nX-File-Name:\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nContent-Length: 0\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.find("Content-Type"), std::string::npos) << head;
}

TEST(HttpClient, StatusCodesAreRepliesAndOneClientServesMany) {
  LocalServer server;
  for (int status : {200, 204, 302, 401, 404, 413, 500}) {
    server.record("/status/" + std::to_string(status), [status](httplib::Response& response) {
      response.status = status;
      if (status == 302) response.set_header("Location", "/status/200");
      if (status != 204) response.set_content("s" + std::to_string(status), "text/plain");
    });
  }
  server.start();
  auto http = client();
  for (int status : {200, 204, 302, 401, 404, 413, 500}) {
    SCOPED_TRACE(status);
    auto reply = http.post({server.url("/status/" + std::to_string(status)), {}, {"text/plain", "x"}});
    ASSERT_TRUE(reply.has_value()) << http_error_name(reply.error());
    // Redirects are not followed: the 302 itself comes back.
    EXPECT_EQ(reply->status, status);
    EXPECT_EQ(reply->body.value_or("<error>"), status == 204 ? "" : "s" + std::to_string(status));
  }
  EXPECT_EQ(server.seen().requests, 7);
}

TEST(HttpClient, FileBodyIsStreamedFromTheDescriptor) {
  support::TempFolder dir;
  std::string content;
  for (std::uint64_t i = 0; content.size() < 3 * 1024 * 1024 + 17; ++i) content += std::to_string(i * 7919) + ",";
  const fs::path file = dir.path() / "upload.bin";
  std::ofstream(file, std::ios::binary) << content;
  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_GE(fd.fd, 0);
  // The descriptor's own position does not matter.
  ::lseek(fd.fd, 100, SEEK_SET);

  LocalServer server;
  server.record("/api/desktop/upload",
                [](httplib::Response& response) { response.set_content(R"({"ok":true})", "application/json"); });
  server.start();
  auto http = client();

  struct Case {
    std::uint64_t size;
    bool whole;
  };
  for (const Case c : {Case{content.size(), true}, Case{1000, true}, Case{0, true}, Case{content.size() + 1, false}}) {
    SCOPED_TRACE(c.size);
    const int before = server.seen().requests;
    auto reply = http.post({server.url("/api/desktop/upload?id=x"),
                            {{"X-File-Name", "upload.bin"}},
                            {"application/octet-stream", FileBody{fd.fd, c.size}}});
    if (c.whole) {
      ASSERT_TRUE(reply.has_value()) << http_error_name(reply.error());
      EXPECT_EQ(reply->status, 200);
      const Seen seen = server.seen();
      EXPECT_EQ(seen.requests, before + 1);
      EXPECT_EQ(header(seen, "Content-Type"), "application/octet-stream");
      EXPECT_EQ(header(seen, "Content-Length"), std::to_string(c.size));
      EXPECT_TRUE(seen.body == content.substr(0, c.size)) << seen.body.size() << " bytes arrived";
    } else {
      // Shorter than announced: the request breaks off and the server answers nothing.
      ASSERT_FALSE(reply.has_value());
      EXPECT_EQ(reply.error(), HttpError::transfer_failed);
      EXPECT_EQ(server.seen().requests, before);
    }
  }
}

TEST(HttpClient, SinkGetsHeadAndBodyAndCanStop) {
  const std::string big(1024 * 1024 + 3, 'q');
  LocalServer server;
  server.record("/api/desktop/file",
                [&](httplib::Response& response) { response.set_content(big, "application/octet-stream"); });
  server.record("/missing", [](httplib::Response& response) {
    response.status = 404;
    response.set_content("nope", "text/plain");
  });
  server.start();
  auto http = client();
  const HttpRequest file{server.url("/api/desktop/file"), {}, json_body({{"id", "a"}})};

  {
    std::string got;
    long head_status = 0;
    std::string length;
    BodySink sink{[&](long status, const HttpHeaders& headers) {
                    head_status = status;
                    length = headers.at("content-length");
                    return true;
                  },
                  [&](std::string_view piece) {
                    EXPECT_EQ(head_status, 200);
                    got += piece;
                    return true;
                  }};
    auto reply = http.post(file, sink);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body.value_or("<error>"), "");
    EXPECT_EQ(length, std::to_string(big.size()));
    EXPECT_TRUE(got == big) << got.size();
  }
  {
    // A size limit: the sink refuses once too much has come.
    std::size_t got = 0;
    BodySink sink{{}, [&](std::string_view piece) {
                    got += piece.size();
                    return got <= 64 * 1024;
                  }};
    auto reply = http.post(file, sink);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 200);
    ASSERT_FALSE(reply->body.has_value());
    EXPECT_EQ(reply->body.error(), HttpError::aborted);
    EXPECT_LT(got, big.size());
  }
  {
    bool data_called = false;
    BodySink sink{[](long status, const HttpHeaders&) { return status >= 200 && status < 300; },
                  [&](std::string_view) { return data_called = true; }};
    auto reply = http.post({server.url("/missing"), {}, {}}, sink);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->status, 404);
    ASSERT_FALSE(reply->body.has_value());
    EXPECT_EQ(reply->body.error(), HttpError::aborted);
    EXPECT_FALSE(data_called);
  }
  // The client still works after a stopped transfer.
  auto reply = http.post(file);
  ASSERT_TRUE(reply.has_value());
  EXPECT_TRUE(reply->body.value_or("") == big);
}

// Replies are kept or skipped only up to the limit; past it the transfer stops, so a
// chunked body without end is never read through.
TEST(HttpClient, BodiesBeyondTheLimitAreNotRead) {
  const std::string at_limit(REPLY_BODY_LIMIT, 'a');
  const std::string over_limit(REPLY_BODY_LIMIT + 1, 'b');
  std::atomic<std::uint64_t> streamed{0};
  LocalServer server;
  server.record("/at", [&](httplib::Response& response) { response.set_content(at_limit, "text/plain"); });
  server.record("/over", [&](httplib::Response& response) { response.set_content(over_limit, "text/plain"); });
  // Chunked, and ten times the limit if nobody stops it.
  server.record("/endless", [&](httplib::Response& response) {
    streamed = 0;
    response.set_chunked_content_provider("text/plain", [&](std::size_t, httplib::DataSink& sink) {
      if (streamed >= 10 * REPLY_BODY_LIMIT) {
        sink.done();
        return true;
      }
      const std::string chunk(64 * 1024, 'c');
      if (!sink.write(chunk.data(), chunk.size())) return false;
      streamed += chunk.size();
      return true;
    });
  });
  server.start();
  auto http = client();

  auto whole = http.post({server.url("/at"), {}, {}});
  ASSERT_TRUE(whole.has_value());
  EXPECT_TRUE(whole->body.value_or("") == at_limit);

  for (const char* path : {"/over", "/endless"}) {
    SCOPED_TRACE(path);
    auto kept = http.post({server.url(path), {}, {}});
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->status, 200);
    ASSERT_FALSE(kept->body.has_value());
    EXPECT_EQ(kept->body.error(), HttpError::too_long);

    auto dropped = http.post_dropping_reply({server.url(path), {}, {}});
    ASSERT_TRUE(dropped.has_value());
    EXPECT_EQ(dropped->status, 200);
    ASSERT_FALSE(dropped->body.has_value());
    EXPECT_EQ(dropped->body.error(), HttpError::too_long);
  }
  // The sockets' buffers take a few MiB more before the server notices.
  EXPECT_LT(streamed.load(), 4 * REPLY_BODY_LIMIT);

  auto small = http.post_dropping_reply({server.url("/at"), {}, {}});
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->status, 200);
  EXPECT_EQ(small->body.value_or("<error>"), "");
}

TEST(HttpClient, HeadThatComesTooLateIsATimeOut) {
  LocalServer server;
  server.record("/hold", [&](httplib::Response& response) {
    server.gate.wait();
    response.set_content("late", "text/plain");
  });
  server.record("/ok", [](httplib::Response& response) { response.set_content("ok", "text/plain"); });
  server.start();
  auto http = client();

  auto reply = http.post({server.url("/hold"), {}, json_body({{"id", "a"}})});
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), HttpError::timed_out);
  server.gate.open();

  // The same client goes on with the next request.
  auto next = http.post({server.url("/ok"), {}, {}});
  ASSERT_TRUE(next.has_value()) << http_error_name(next.error());
  EXPECT_EQ(next->body.value_or(""), "ok");
}

TEST(HttpClient, BodyThatStallsIsATimeOutAfterTheHead) {
  LocalServer server;
  server.record("/stall", [&](httplib::Response& response) {
    response.set_content_provider(10, "text/plain", [&](size_t, size_t, httplib::DataSink& sink) {
      sink.write("hello", 5);
      server.gate.wait();
      return false;
    });
  });
  server.start();
  auto http = client();

  auto reply = http.post({server.url("/stall"), {}, {}});
  ASSERT_TRUE(reply.has_value()) << http_error_name(reply.error());
  EXPECT_EQ(reply->status, 200);
  ASSERT_FALSE(reply->body.has_value());
  EXPECT_EQ(reply->body.error(), HttpError::timed_out);
}

TEST(HttpClient, HeadAndBodyEachGetTheirOwnWindow) {
  // Each half stays well inside one window; together they take longer than one.
  constexpr auto HALF = 1200ms;
  LocalServer server;
  server.record("/slow", [&](httplib::Response& response) {
    pause_server(HALF);
    response.set_content_provider(10, "text/plain", [&](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset == 0) {
        sink.write("hello", 5);
        pause_server(HALF);
      } else {
        sink.write("world", 5);
      }
      return true;
    });
  });
  server.start();
  auto http = client();

  const auto start = std::chrono::steady_clock::now();
  auto reply = http.post({server.url("/slow"), {}, {}});
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(reply.has_value()) << http_error_name(reply.error());
  EXPECT_EQ(reply->body.value_or("<error>"), "helloworld");
  // The premise of the test: the whole exchange outlasted a single window.
  EXPECT_GT(took, std::chrono::seconds(WINDOW_SECS));
}

TEST(HttpClient, RefusedConnectionAndUnsafeHeaders) {
  // A bound socket that never listens: connections to it are refused.
  Fd socket_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(socket_fd.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(socket_fd.fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  auto http = client();
  auto refused = http.post({"http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/x", {}, {}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), HttpError::connect_failed);

  LocalServer server;
  server.record("/x", [](httplib::Response& response) { response.set_content("x", "text/plain"); });
  server.start();
  const std::vector<HttpRequest> unsafe = {
      {server.url("/x"), {bearer_header("tok\r\nX-Evil: 1")}, {}},
      {server.url("/x"), {{"X-File-Name", "a\nb"}}, {}},
      {server.url("/x"), {{"X-Bad: 1", "v"}}, {}},
      {server.url("/x"), {}, {"text/plain\r\nX-Evil: 1", "x"}},
      {server.url("/x") + std::string("\0/other", 7), {}, {}},
  };
  for (const auto& request : unsafe) {
    auto reply = http.post(request);
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), HttpError::invalid_request);
  }
  EXPECT_EQ(server.seen().requests, 0);
}

TEST(HttpClient, SelfSignedCertificateIsRefused) {
  support::TempFolder dir;
  const std::string key = (dir.path() / "key.pem").string();
  const std::string cert = (dir.path() / "cert.pem").string();
  ASSERT_TRUE(support::run_output({"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                                   "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", cert, "-days", "2",
                                   "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"}));

  LocalServer server(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()));
  ASSERT_TRUE(server.http().is_valid());
  server.record("/x", [](httplib::Response& response) { response.set_content("secret", "text/plain"); });
  server.start();

  // The server does speak TLS to a client that skips the checks...
  httplib::SSLClient unchecked("127.0.0.1", server.port());
  unchecked.enable_server_certificate_verification(false);
  auto served = unchecked.Post("/x", "", "text/plain");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->body, "secret");

  // ...but ours refuses its certificate, under its IP address and its name.
  auto http = client();
  for (const std::string host : {"127.0.0.1", "localhost"}) {
    SCOPED_TRACE(host);
    auto reply = http.post({"https://" + host + ":" + std::to_string(server.port()) + "/x", {}, {}});
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error(), HttpError::tls_failed);
  }
  EXPECT_EQ(server.seen().requests, 1);
}

}  // namespace
