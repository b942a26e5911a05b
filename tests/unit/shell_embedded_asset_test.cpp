#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/embedded_asset.hpp"
#include "shell/mime_type.hpp"
#include "support/brotli_asset.hpp"

namespace {

const std::string PAGE = "<!doctype html><meta charset=utf-8><p>Grüße – \xE2\x80\xA6</p>\n";

TEST(EmbeddedAsset, DecompressesToExactlyThePage) {
  auto asset = support::make_asset("/page.html", PAGE);
  auto bytes = shell::decompress_asset(asset);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), PAGE);
}

TEST(EmbeddedAsset, EmptyPageDecompresses) {
  auto asset = support::make_asset("/empty.html", "");
  auto bytes = shell::decompress_asset(asset);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_TRUE(bytes->empty());
}

TEST(EmbeddedAsset, DamagedStreamsAreErrorsNotHalfPages) {
  auto page = support::make_asset("/page.html", PAGE);
  struct Case {
    const char* name;
    shell::EmbeddedAsset asset;
  };
  const std::vector<Case> cases = {
      {"cut stream", support::truncated_asset("/cut.html", PAGE, 10)},
      {"no stream", shell::EmbeddedAsset{"/none.html", {}, PAGE.size()}},
      {"promises more", shell::EmbeddedAsset{"/more.html", page.compressed, PAGE.size() + 1}},
      {"promises less", shell::EmbeddedAsset{"/less.html", page.compressed, PAGE.size() - 1}},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(shell::decompress_asset(c.asset)) << c.name;
  }
}

TEST(EmbeddedAsset, FindsOnlyTheExactPath) {
  std::vector<shell::EmbeddedAsset> table = {support::make_asset("/permissions.html", "a"),
                                             support::make_asset("/index.html", "b")};
  ASSERT_NE(shell::find_asset(table, "/index.html"), nullptr);
  EXPECT_EQ(shell::find_asset(table, "/index.html")->path, "/index.html");
  for (const char* miss : {"index.html", "/INDEX.html", "/index.html/", "/index.htm", "", "/"}) {
    EXPECT_EQ(shell::find_asset(table, miss), nullptr) << miss;
  }
}

TEST(MimeType, ByExtension) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"/index.html", "text/html"},
      {"/A.HTML", "text/html"},
      {"/app.js", "text/javascript"},
      {"/style.css", "text/css"},
      {"/data.json", "application/json"},
      {"/icon.png", "image/png"},
      {"/logo.svg", "image/svg+xml"},
      {"/html", "application/octet-stream"},
      {"/file.bin", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(shell::mime_type_for_path(path), type) << path;
}

}  // namespace
