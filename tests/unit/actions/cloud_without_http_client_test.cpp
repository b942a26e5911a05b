// Service calls of actions in a process where no HTTP client can be built: this
// test links with libcurl's handle constructor replaced by one that always fails.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "actions/cloud/cloud_download.hpp"
#include "actions/cloud/cloud_upload.hpp"
#include "service/cloud_file.hpp"
#include "service/http_client.hpp"
#include "service/progress.hpp"
#include "service/upload.hpp"
#include "support/action_fixture.hpp"
#include "support/consent_script.hpp"
#include "support/files.hpp"
#include "support/place_folders.hpp"

extern "C" CURL* __wrap_curl_easy_init() { return nullptr; }

namespace fs = std::filesystem;
using namespace lumva;
using support::PlaceFolders;
using support::Reply;
using support::ScriptedConsent;
using support::touch;

namespace {

class WithoutHttpClientTest : public support::ServiceActionTest {};

TEST_F(WithoutHttpClientTest, EveryCallFailsAsAValue) {
  const auto client = http_client(40);
  ASSERT_FALSE(client.has_value());
  EXPECT_EQ(client.error(), HttpError::client_unavailable);

  const ActionJob any = job("upload_to_cloud", "a1", Json());
  const auto progress = report_progress(any, "a1");
  ASSERT_FALSE(progress.has_value());
  EXPECT_EQ(progress.error(), HttpError::client_unavailable);

  const auto uploaded = upload_file(any, "a1", "a.txt", {'x'});
  ASSERT_FALSE(uploaded.has_value());
  EXPECT_EQ(uploaded.error(), "upload_failed");

  const auto fetched = fetch_cloud_file(any, "a1", CloudFileReceiver{[] { return true; }, [](auto) { return true; }});
  ASSERT_FALSE(fetched.has_value());
  EXPECT_EQ(fetched.error(), CloudFileError::failed);
  EXPECT_TRUE(service_.requests().empty());
}

TEST_F(WithoutHttpClientTest, TransfersAnswerTheirFailureNotACrash) {
  const fs::path downloads = PlaceFolders::get().dir("DOWNLOAD");
  const fs::path docs = PlaceFolders::get().dir("DOCUMENTS");
  touch(docs / "a.txt", "keep");
  service_.set_file("d1", "bytes");
  ScriptedConsent script({}, Reply::button(0));
  consent_ = script.hooks();

  const Json download{{"name", "a.txt"}};
  const ActionResult fetched = action_download_from_cloud(job("download_from_cloud", "d1", download), "d1", download);
  EXPECT_EQ(fetched.status, "failed");
  EXPECT_EQ(fetched.detail, "download_failed");
  EXPECT_TRUE(support::entry_names(downloads).empty());

  const Json upload{{"place", "documents"}, {"path", "a.txt"}, {"move", true}};
  const ActionResult sent = action_upload_to_cloud(job("upload_to_cloud", "u1", upload), "u1", upload);
  EXPECT_EQ(sent.status, "failed");
  EXPECT_EQ(sent.detail, "upload_failed");
  EXPECT_EQ(support::read_file(docs / "a.txt"), "keep");
  EXPECT_TRUE(service_.requests().empty());
}

}  // namespace
