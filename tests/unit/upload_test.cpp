#include "service/upload.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "service/progress.hpp"
#include "support/raw_http_capture.hpp"
#include "support/service_job.hpp"

using namespace lumva;

namespace {

class UploadTest : public support::FakeServiceTest {
 protected:
  ActionJob job() const { return FakeServiceTest::job("upload_to_cloud", "a1"); }
  static std::vector<unsigned char> bytes(std::string_view text) { return {text.begin(), text.end()}; }
};

TEST_F(UploadTest, SendsTheBytesWithEncodedIdAndNameAndReturnsTheWholeReply) {
  std::string binary("\0\x01\xffpng", 6);
  auto reply = upload_file(job(), "id with/slash ü", "Bericht März 1.pdf", bytes(binary));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ((*reply)["ok"], true);
  EXPECT_EQ((*reply)["name"], "Bericht März 1.pdf");

  auto uploads = service_.uploads();
  ASSERT_EQ(uploads.size(), 1u);
  const auto& request = uploads[0].request;
  EXPECT_EQ(request.target, "/api/desktop/upload?id=id%20with%2Fslash%20%C3%BC");
  // The server library decodes header values, so the name is compared decoded.
  EXPECT_EQ(uploads[0].file_name, "Bericht März 1.pdf");
  EXPECT_EQ(request.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(request.bearer(), "tok");
  EXPECT_EQ(request.body, binary);
}

// The fake's server library decodes what it reads; these are the bytes as they left.
TEST_F(UploadTest, IdAndFileNameAreEncodedOnTheWire) {
  const std::string body = R"({"ok":true})";
  support::RawHttpCapture capture("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                                  std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
  ::setenv("LUMVA_TEST_SERVICE_URL", capture.base_url().c_str(), 1);
  auto reply = upload_file(job(), "id with/slash ü?&=%\t", "Bericht März 1.pdf\r\nX-Evil: 1", bytes("x"));
  ASSERT_TRUE(reply.has_value()) << reply.error();
  auto request = capture.wait_for_request(fake::in(std::chrono::seconds(10)));
  ASSERT_TRUE(request);
  EXPECT_TRUE(
      request->starts_with("POST /api/desktop/upload?id=id%20with%2Fslash%20%C3%BC%3F%26%3D%25%09 HTTP/1.1\r\n"))
      << *request;
  EXPECT_NE(request->find("\r\nX-File-Name: Bericht%20M%C3%A4rz%201.pdf%0D%0AX-Evil%3A%201\r\n"), std::string::npos)
      << *request;
  EXPECT_EQ(request->find("\r\nX-Evil"), std::string::npos);
}

TEST_F(UploadTest, RefusalsBecomeCodes) {
  struct Case {
    int status;
    std::string body;
    std::string code;
  } cases[] = {
      {413, R"({"ok":true,"error":"other"})", "too_large"},
      {500, R"({"error":"quota_exceeded"})", "quota_exceeded"},
      {200, R"({"ok":false,"error":""})", ""},
      {200, R"({"ok":false})", "upload_failed"},
      {200, R"({"ok":"true"})", "upload_failed"},
      {200, "<html>not json", "upload_failed"},
      {500, "[\"error\"]", "upload_failed"},
  };
  for (const auto& c : cases) {
    service_.misbehave("/api/desktop/upload", fake::Misbehaviour::with_status(c.status, c.body));
    auto reply = upload_file(job(), "a1", "f.txt", bytes("x"));
    ASSERT_FALSE(reply.has_value()) << c.body;
    EXPECT_EQ(reply.error(), c.code) << c.status << " " << c.body;
  }
}

TEST_F(UploadTest, NoServiceGivesUploadFailed) {
  ::setenv("LUMVA_TEST_SERVICE_URL", "http://127.0.0.1:1", 1);
  auto reply = upload_file(job(), "a1", "f.txt", bytes("x"));
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "upload_failed");
}

TEST_F(UploadTest, ProgressSendsTheIdWithTheJobsToken) {
  report_progress(job(), "a 1");
  auto calls = service_.progress_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].id, "a 1");
  EXPECT_EQ(calls[0].token, "tok");
}

}  // namespace
