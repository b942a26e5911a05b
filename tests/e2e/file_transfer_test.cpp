// The whole test host against the fake service, with file actions allowed
// without a question: a cloud file comes down into Downloads, is copied into
// Documents and goes up again; a download cut short leaves nothing behind.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "fake_service/fake_service.hpp"
#include "support/files.hpp"
#include "support/test_host.hpp"
#include "support/watchdog.hpp"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(180));

void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(FileTransfer, DownloadCopyAndUploadThroughTheProgram) {
  fake::FakeService service;
  service.set_tokens({"e2e-token"});
  const std::string bytes("%PDF-1.7\0\x01\xfe binary", 18);
  service.set_file("down-1", bytes);
  service.set_file("down-2", std::string(2 * 1024 * 1024, 'c'));

  support::TempFolder root;
  const fs::path home = root.path() / "home";
  const fs::path config = root.path() / "config";
  write_file(config / "user-dirs.dirs",
             "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
  fs::create_directories(home / "Documents");
  write_file(home / "Downloads" / "Bericht.pdf", "older");
  write_file(config / "app.lumva.desktop" / "device.json",
             nlohmann::json{{"device_id", "e2e-device"}, {"device_token", "e2e-token"}, {"server", service.base_url()}}
                 .dump());
  write_file(config / "app.lumva.desktop" / "permissions.json",
             R"({"copy_file": "always", "download_from_cloud": "always", "upload_to_cloud": "always"})");

  support::TestHostProcess host({{}, home, config, service.base_url(), {"LANGUAGE=en", "LC_ALL=C.UTF-8"}});

  service.queue_action(fake::Action{"down-1", "download_from_cloud", R"({"name":"Bericht.pdf","size":18})"});
  const auto downloaded = service.wait_for_result("down-1", fake::in(60s));
  ASSERT_TRUE(downloaded);
  EXPECT_EQ(downloaded->status, "done") << downloaded->detail;
  EXPECT_EQ(nlohmann::json::parse(downloaded->data), (nlohmann::json{{"saved_as", "Downloads/Bericht (2).pdf"}}));
  EXPECT_EQ(support::read_file(home / "Downloads" / "Bericht (2).pdf"), bytes);

  service.queue_action(
      fake::Action{"copy-1", "copy_file",
                   R"({"place":"downloads","path":"Bericht (2).pdf","target_place":"documents","target_path":""})"});
  const auto copied = service.wait_for_result("copy-1", fake::in(30s));
  ASSERT_TRUE(copied);
  EXPECT_EQ(copied->status, "done") << copied->detail;
  EXPECT_EQ(nlohmann::json::parse(copied->data), (nlohmann::json{{"saved_as", "Documents/Bericht (2).pdf"}}));
  EXPECT_EQ(support::read_file(home / "Documents" / "Bericht (2).pdf"), bytes);

  service.queue_action(fake::Action{"up-1", "upload_to_cloud", R"({"place":"documents","path":"Bericht (2).pdf"})"});
  const auto uploaded = service.wait_for_result("up-1", fake::in(30s));
  ASSERT_TRUE(uploaded);
  EXPECT_EQ(uploaded->status, "done") << uploaded->detail;
  EXPECT_EQ(nlohmann::json::parse(uploaded->data), (nlohmann::json{{"stored", "Bericht (2).pdf"}}));
  const auto upload = service.wait_for_upload("up-1", fake::in(5s));
  ASSERT_TRUE(upload);
  EXPECT_EQ(upload->request.body, bytes);
  EXPECT_EQ(upload->token, "e2e-token");
  for (const char* id : {"down-1", "copy-1", "up-1"}) EXPECT_TRUE(service.wait_for_progress(id, fake::in(5s))) << id;

  service.misbehave("/api/desktop/file", fake::Misbehaviour::cut().for_requests(1));
  service.queue_action(fake::Action{"down-2", "download_from_cloud", R"({"name":"cut.bin"})"});
  const auto cut = service.wait_for_result("down-2", fake::in(30s));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->status, "failed");
  EXPECT_EQ(cut->detail, "download_failed");
  EXPECT_EQ(support::entry_names(home / "Downloads"), (std::vector<std::string>{"Bericht (2).pdf", "Bericht.pdf"}));
  EXPECT_TRUE(host.running());
}

}  // namespace
