#include "actions/files/file_types.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>

#include "support/place_folders.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
using namespace lumva;
using support::touch;

namespace {

TEST(FileExtension, LastDotOfTheNameLowerCased) {
  const struct {
    const char* path;
    const char* extension;
  } cases[] = {
      {"/a/report.PDF", "pdf"},
      {"/a/archive.tar.GZ", "gz"},
      {"/a/.bashrc", ""},
      {"/a/..sh", "sh"},
      {"/a/notes", ""},
      {"/a/ends.", ""},
      {"/a.d/plain", ""},
      {"/a/\xc3\x84RGER.\xc3\x96L", "\xc3\xb6l"},  // ÄRGER.ÖL
      {"/a/bad.\xff"
       "X",
       "\xef\xbf\xbdx"},  // U+FFFD, then x
  };
  for (const auto& c : cases) EXPECT_EQ(file_extension(c.path), c.extension) << c.path;
}

TEST(BlockedExtensions, BothTablesAsTheyStand) {
  EXPECT_EQ(BLOCKED_EXTENSIONS_UNIX.size(), 46u);
  EXPECT_EQ(BLOCKED_EXTENSIONS_WINDOWS.size(), 53u);
  EXPECT_EQ(std::set<std::string_view>(BLOCKED_EXTENSIONS_UNIX.begin(), BLOCKED_EXTENSIONS_UNIX.end()).size(), 46u);
  EXPECT_EQ(std::set<std::string_view>(BLOCKED_EXTENSIONS_WINDOWS.begin(), BLOCKED_EXTENSIONS_WINDOWS.end()).size(),
            53u);
  EXPECT_EQ(BLOCKED_EXTENSIONS_UNIX.front(), "sh");
  EXPECT_EQ(BLOCKED_EXTENSIONS_UNIX.back(), "img");
  EXPECT_EQ(BLOCKED_EXTENSIONS_WINDOWS.front(), "exe");
  EXPECT_EQ(BLOCKED_EXTENSIONS_WINDOWS.back(), "vhdx");
  for (const char* extension : {"desktop", "appimage", "flatpakref", "deb", "service", "ps1xml", "appref-ms",
                                "settingcontent-ms", "library-ms", "vhd", "dll", "reg", "chm"})
    EXPECT_TRUE(is_blocked_extension(extension)) << extension;
  for (const char* extension : {"", "txt", "pdf", "odt", "png", "SH", "tar", "gz", "shx", "ex"})
    EXPECT_FALSE(is_blocked_extension(extension)) << extension;
}

class BlockedType : public ::testing::Test {
 protected:
  fs::path file(const std::string& name, const std::string& content) {
    const fs::path path = folder_.path() / name;
    touch(path, content);
    return path;
  }
  support::TempFolder folder_;
};

TEST_F(BlockedType, ExtensionsAndFirstBytes) {
  const std::string elf(
      "\x7f"
      "ELF\x02\x01\x01",
      7);
  const struct {
    const char* name;
    std::string content;
    bool blocked;
  } cases[] = {
      {"run.sh", "echo hi\n", true},
      {"archive.ISO", "plain", true},  // lower-cased first
      {"setup.exe", "MZ", true},       // Windows list, content harmless
      {"macro.vbe", "text", true},     // Windows list only
      {"tool", elf, true},             // ELF without extension
      {"script", "#!/bin/sh\necho hi\n", true},
      {"notes.txt", "#!not really text", true},
      {"two", "#!", true},  // two bytes are enough for "#!"
      {"short-elf",
       std::string("\x7f"
                   "EL",
                   3),
       false},
      {"notes", "", false},
      {"report.pdf", "%PDF-1.4", false},
      {"one", "#", false},
      {"ELF.txt", "ELF and more", false},
      {".hidden", "#", false},  // the leading dot is no extension
  };
  for (const auto& c : cases) EXPECT_EQ(is_blocked_type(file(c.name, c.content)), c.blocked) << c.name;
}

TEST_F(BlockedType, WhatCannotBeReadIsJudgedByItsName) {
  EXPECT_FALSE(is_blocked_type(folder_.path() / "missing"));
  EXPECT_TRUE(is_blocked_type(folder_.path() / "missing.sh"));
  EXPECT_TRUE(is_blocked_type(folder_.path() / "missing.msc"));
  fs::create_directories(folder_.path() / "folder.py");
  EXPECT_TRUE(is_blocked_type(folder_.path() / "folder.py"));
  fs::create_directories(folder_.path() / "folder");
  EXPECT_FALSE(is_blocked_type(folder_.path() / "folder"));
  // A FIFO without a writer must not hold the caller.
  ASSERT_EQ(::mkfifo((folder_.path() / "pipe").c_str(), 0600), 0);
  EXPECT_FALSE(is_blocked_type(folder_.path() / "pipe"));
}

}  // namespace
