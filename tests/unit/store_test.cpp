#include "core/store.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "actions/action_kinds.hpp"
#include "core/app_folder.hpp"
#include "support/env_override.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;
using namespace lumva;

namespace {

constexpr const char* SERVICE = "https://service.test";

using support::EnvOverride;

template <typename T>
void poison(Guarded<T>& guarded) {
  EXPECT_THROW(guarded.with([](T&) { throw std::runtime_error("failed while holding the lock"); }), std::runtime_error);
  ASSERT_TRUE(guarded.poisoned());
}

std::string describe(const std::optional<Device>& device) {
  if (!device) return "none";
  return "{" + device->server + ", " + device->device_id + ", " + device->device_token + "}";
}

std::string describe(const PermissionMap& map) {
  std::set<std::pair<std::string, std::string>> sorted(map.begin(), map.end());
  std::string out;
  for (const auto& [kind, mode] : sorted) out += kind + "=" + mode + " ";
  return out.empty() ? "(empty)" : out;
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    xdg_.emplace("XDG_CONFIG_HOME", root_.string());
    url_.emplace("LUMVA_TEST_SERVICE_URL", SERVICE);
    folder_ = root_ / "app.lumva.desktop";
  }
  void TearDown() override {
    xdg_.reset();
    url_.reset();
    fs::remove_all(root_);
  }

  fs::path file(std::string_view name) const { return folder_ / name; }
  void write(std::string_view name, std::string_view bytes) const {
    fs::create_directories(folder_);
    std::ofstream(file(name), std::ios::binary | std::ios::trunc) << bytes;
  }
  void remove(std::string_view name) const { fs::remove_all(file(name)); }
  std::optional<std::string> read(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool exists(std::string_view name) const { return fs::exists(fs::symlink_status(file(name))); }
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.insert(entry.path().filename().string());
    return names;
  }
  mode_t mode_of(std::string_view name) const {
    struct stat info {};
    EXPECT_EQ(::stat(file(name).c_str(), &info), 0);
    return info.st_mode & 07777;
  }

  static AppHandle make_app(std::optional<Device> device = std::nullopt, PermissionMap map = {},
                            std::uint64_t rev = 0) {
    return AppHandle{std::make_shared<State>(std::move(device), std::move(map), rev), nullptr};
  }

  support::TempFolder temp_;
  fs::path root_;
  fs::path folder_;
  std::optional<EnvOverride> xdg_;
  std::optional<EnvOverride> url_;
};

TEST(AppFolder, ConfigFolderRule) {
  const struct passwd* entry = ::getpwuid(::getuid());
  ASSERT_NE(entry, nullptr);
  const fs::path account_home = entry->pw_dir;
  struct Case {
    std::optional<std::string> xdg, home;
    fs::path expected;
  } cases[] = {
      {"/x/cfg", "/h", "/x/cfg/app.lumva.desktop"},
      {"/", "/h", "/app.lumva.desktop"},
      {"relative/cfg", "/h", "/h/.config/app.lumva.desktop"},
      {"", "/h", "/h/.config/app.lumva.desktop"},
      {std::nullopt, "/h", "/h/.config/app.lumva.desktop"},
      {std::nullopt, std::nullopt, account_home / ".config/app.lumva.desktop"},
      {"~/cfg", "", account_home / ".config/app.lumva.desktop"},
  };
  for (const auto& c : cases) {
    EnvOverride xdg("XDG_CONFIG_HOME", c.xdg);
    EnvOverride home("HOME", c.home);
    SCOPED_TRACE(c.xdg.value_or("(unset)") + " / " + c.home.value_or("(unset)"));
    EXPECT_EQ(app_folder(), c.expected);
    EXPECT_EQ(app_file_path("lumva.log"), c.expected / "lumva.log");
    EXPECT_EQ(device_file_path(), c.expected / "device.json");
  }
}

TEST_F(StoreTest, AppFilePathCreatesNothing) {
  EXPECT_EQ(app_file_path(make_app(), "policy_rev.txt"), folder_ / "policy_rev.txt");
  EXPECT_FALSE(fs::exists(folder_));
}

TEST_F(StoreTest, LoadDeviceAcceptsOnlyTheTwoFormsForThisService) {
  const Device paired{SERVICE, "pc-1", "tok-1"};
  struct Case {
    std::string name;
    std::string text;
    std::optional<Device> expected;
  } cases[] = {
      {"object", R"({"server":"https://service.test","device_id":"pc-1","device_token":"tok-1"})", paired},
      {"object in another order with extras",
       R"({"x":[1,{"y":null}],"device_token":"tok-1","device_id":"pc-1","server":"https://service.test","n":2})",
       paired},
      {"array", R"(["https://service.test","pc-1","tok-1"])", paired},
      {"white space around",
       " \n\t{\"server\":\"https://service.test\",\"device_id\":\"pc-1\",\"device_token\":\"tok-1\"}\r\n ", paired},
      {"repeated unknown member",
       R"({"a":1,"a":2,"server":"https://service.test","device_id":"pc-1","device_token":"tok-1"})", paired},
      {"repeat nested in an unknown member",
       R"({"a":{"server":1,"server":2},"server":"https://service.test","device_id":"pc-1","device_token":"tok-1"})",
       paired},
      {"escapes decoded", R"({"server":"https:\/\/service.test","device_id":"pc-\u00e9","device_token":"t\"k"})",
       Device{SERVICE, "pc-\xc3\xa9", "t\"k"}},
      {"server with trailing slash", R"({"server":"https://service.test/","device_id":"pc-1","device_token":"tok-1"})",
       std::nullopt},
      {"other service", R"(["https://lumva.app","pc-1","tok-1"])", std::nullopt},
      {"missing token", R"({"server":"https://service.test","device_id":"pc-1"})", std::nullopt},
      {"repeated server",
       R"({"server":"https://service.test","server":"https://service.test","device_id":"pc-1","device_token":"tok-1"})",
       std::nullopt},
      {"repeated token",
       R"({"server":"https://service.test","device_id":"pc-1","device_token":"a","device_token":"tok-1"})",
       std::nullopt},
      {"number id", R"({"server":"https://service.test","device_id":1,"device_token":"tok-1"})", std::nullopt},
      {"null token", R"({"server":"https://service.test","device_id":"pc-1","device_token":null})", std::nullopt},
      {"array of two", R"(["https://service.test","pc-1"])", std::nullopt},
      {"array of four", R"(["https://service.test","pc-1","tok-1","x"])", std::nullopt},
      {"array with a number", R"(["https://service.test","pc-1",3])", std::nullopt},
      {"trailing text", R"(["https://service.test","pc-1","tok-1"] x)", std::nullopt},
      {"two values", R"(["https://service.test","pc-1","tok-1"][])", std::nullopt},
      {"truncated", R"({"server":"https://service.test","device_id":"pc-1","device_tok)", std::nullopt},
      {"byte order mark", "\xEF\xBB\xBF[\"https://service.test\",\"pc-1\",\"tok-1\"]", std::nullopt},
      {"not UTF-8", "[\"https://service.test\",\"pc-\xff\",\"tok-1\"]", std::nullopt},
      {"string", R"("https://service.test")", std::nullopt},
      {"null", "null", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    write("device.json", c.text);
    EXPECT_EQ(describe(load_device()), describe(c.expected)) << c.name;
    EXPECT_EQ(read("device.json"), c.text) << c.name << ": the loader changed the file";
  }
  remove("device.json");
  EXPECT_EQ(load_device(), std::nullopt);
  fs::create_directories(file("device.json"));
  EXPECT_EQ(load_device(), std::nullopt);
  remove("device.json");
  ASSERT_EQ(::mkfifo(file("device.json").c_str(), 0600), 0);
  EXPECT_EQ(load_device(), std::nullopt) << "a FIFO must not block the loader";
}

TEST_F(StoreTest, LoadPermissionsWithItsLegacyFallback) {
  using Map = PermissionMap;
  struct Case {
    std::string name;
    std::optional<std::string> permissions, allowed;
    Map expected;
  } cases[] = {
      {"filtered to known kinds and stored modes",
       R"({"open_app":"always","power":"ask","teleport":"off","rename":"never"})", std::nullopt,
       Map{{"open_app", "always"}}},
      {"both stored modes", R"({"power":"off","screenshot":"always"})", std::nullopt,
       Map{{"power", "off"}, {"screenshot", "always"}}},
      {"later repeat wins", R"({"power":"always","power":"off"})", std::nullopt, Map{{"power", "off"}}},
      {"mode is case sensitive", R"({"power":"Always","rename":"OFF"})", std::nullopt, Map{}},
      {"invalid JSON ignores allowed.json", R"({"open_app":"always")", R"(["power"])", Map{}},
      {"non-string value empties the map", R"({"open_app":"always","power":1})", R"(["power"])", Map{}},
      {"array instead of object", R"(["open_app"])", R"(["power"])", Map{}},
      {"trailing text", R"({"open_app":"always"} {})", std::nullopt, Map{}},
      {"empty file", "", R"(["power"])", Map{}},
      {"byte order mark", "\xEF\xBB\xBF{\"open_app\":\"always\"}", std::nullopt, Map{}},
      {"legacy list, repeats collapse", std::nullopt, R"(["open_app","open_app","teleport"])",
       Map{{"open_app", "always"}}},
      {"legacy list with a non-string", std::nullopt, R"(["open_app",1])", Map{}},
      {"legacy object", std::nullopt, R"({"open_app":"always"})", Map{}},
      {"legacy garbage", std::nullopt, "open_app", Map{}},
      {"non-UTF-8 permissions falls back", "{\"open_app\":\"always\xff\"}", R"(["power"])", Map{{"power", "always"}}},
      {"neither file", std::nullopt, std::nullopt, Map{}},
  };
  for (const auto& c : cases) {
    remove("permissions.json");
    remove("allowed.json");
    if (c.permissions) write("permissions.json", *c.permissions);
    if (c.allowed) write("allowed.json", *c.allowed);
    EXPECT_EQ(describe(load_permissions(ACTION_KINDS)), describe(c.expected)) << c.name;
    EXPECT_EQ(exists("allowed.json"), c.allowed.has_value()) << c.name << ": loading removed allowed.json";
  }

  remove("permissions.json");
  fs::create_directories(file("permissions.json"));
  write("allowed.json", R"(["clipboard_get"])");
  EXPECT_EQ(describe(load_permissions(ACTION_KINDS)), describe(Map{{"clipboard_get", "always"}}))
      << "an unreadable permissions.json counts as missing";
}

TEST_F(StoreTest, ReadPolicyRev) {
  struct Case {
    std::optional<std::string> text;
    std::uint64_t expected;
  } cases[] = {
      {" +42\n", 42},
      {"42", 42},
      {"0", 0},
      {"007", 7},
      {"\t\r\n 9 \n", 9},
      {"\xC2\xA0"
       "5\xE2\x80\x83",
       5},  // Unicode white space is trimmed as well
      {"18446744073709551615", 18446744073709551615ull},
      {"18446744073709551616", 0},
      {"123456789012345678901", 0},
      {"-42", 0},
      {"4 2", 0},
      {"+", 0},
      {"++1", 0},
      {"+ 1", 0},
      {"42x", 0},
      {"0x10", 0},
      {"4.2", 0},
      {"\xD9\xA3", 0},  // a non-ASCII digit
      {"4\xff", 0},
      {"", 0},
      {"   ", 0},
      {std::nullopt, 0},
  };
  for (const auto& c : cases) {
    remove("policy_rev.txt");
    if (c.text) write("policy_rev.txt", *c.text);
    EXPECT_EQ(read_policy_rev(), c.expected) << (c.text ? "'" + *c.text + "'" : "missing");
  }
}

TEST_F(StoreTest, SetDeviceWritesThePrivateFileAndRestartsThePolicyHistory) {
  const AppHandle app = make_app(std::nullopt, {}, 7);
  write("device.json", "old");
  ::chmod(file("device.json").c_str(), 0644);
  write("policy_rev.txt", "7");

  const Device device{SERVICE, "pc-\"1\"", "tok\\en\n\x01\x1f\x7f/\xc3\xa9"};
  set_device(app, device);

  EXPECT_EQ(read("device.json"),
            "{\n"
            "  \"server\": \"https://service.test\",\n"
            "  \"device_id\": \"pc-\\\"1\\\"\",\n"
            "  \"device_token\": \"tok\\\\en\\n\\u0001\\u001f\x7f/\xc3\xa9\"\n"
            "}");
  EXPECT_EQ(mode_of("device.json"), 0600u);
  EXPECT_EQ(app.state->policy_rev.load(), 0u);
  EXPECT_EQ(app.state->policy_done.load(), 0u);
  EXPECT_FALSE(exists("policy_rev.txt"));
  EXPECT_EQ(current_device(app), device);
  EXPECT_EQ(load_device(), device);
  EXPECT_EQ(entries(), std::set<std::string>{"device.json"}) << "no temporary file may stay behind";

  set_device(app, std::nullopt);
  EXPECT_FALSE(exists("device.json"));
  EXPECT_EQ(current_device(app), std::nullopt);
}

TEST_F(StoreTest, SetDeviceCreatesTheAppFolder) {
  set_device(make_app(), Device{SERVICE, "pc", "tok"});
  EXPECT_EQ(mode_of("device.json"), 0600u);
  EXPECT_TRUE(load_device().has_value());
}

TEST_F(StoreTest, ClearingAnUnpairedDeviceStillResetsThePolicyHistory) {
  const AppHandle app = make_app(std::nullopt, {}, 12);
  write("policy_rev.txt", "12");
  set_device(app, std::nullopt);
  EXPECT_EQ(app.state->policy_rev.load(), 0u);
  EXPECT_EQ(app.state->policy_done.load(), 0u);
  EXPECT_FALSE(exists("policy_rev.txt"));
  EXPECT_FALSE(exists("device.json"));
}

TEST_F(StoreTest, ForgettingByTokenKeepsADevicePairedMeanwhile) {
  const Device paired_again{SERVICE, "pc", "new-token"};
  const AppHandle app = make_app(paired_again, {}, 5);
  set_device(app, paired_again);
  app.state->policy_rev = 5;

  EXPECT_FALSE(forget_device_with_token(app, "old-token"));
  EXPECT_EQ(current_device(app), paired_again);
  EXPECT_TRUE(exists("device.json"));
  EXPECT_EQ(app.state->policy_rev.load(), 5u);

  EXPECT_TRUE(forget_device_with_token(app, "new-token"));
  EXPECT_EQ(current_device(app), std::nullopt);
  EXPECT_FALSE(exists("device.json"));
  EXPECT_EQ(app.state->policy_rev.load(), 0u);
  EXPECT_FALSE(forget_device_with_token(app, "new-token"));
}

TEST_F(StoreTest, SavePermissionsWritesSortedPrettyJsonAndDropsTheLegacyFile) {
  const AppHandle app = make_app();
  struct Case {
    PermissionMap map;
    std::string bytes;
  } cases[] = {
      {{}, "{}"},
      {{{"power", "off"}}, "{\n  \"power\": \"off\"\n}"},
      {{{"screenshot", "always"}, {"open_app", "always"}, {"power", "off"}},
       "{\n  \"open_app\": \"always\",\n  \"power\": \"off\",\n  \"screenshot\": \"always\"\n}"},
  };
  for (const auto& c : cases) {
    write("allowed.json", R"(["open_app"])");
    save_permissions(app, c.map);
    EXPECT_EQ(read("permissions.json"), c.bytes);
    EXPECT_FALSE(exists("allowed.json"));
    EXPECT_EQ(describe(permissions_snapshot(app)), describe(c.map));
    EXPECT_EQ(describe(load_permissions(ACTION_KINDS)), describe(c.map));
  }
}

TEST_F(StoreTest, SetPermissionModeRewritesTheFileEvenWithoutChange) {
  const AppHandle app = make_app();
  write("permissions.json", "not what is in memory");
  set_permission_mode(app, "rename", "ask");
  EXPECT_EQ(read("permissions.json"), "{}");

  set_permission_mode(app, "rename", "off");
  set_permission_mode(app, "open_app", "always");
  set_permission_mode(app, "open_app", "off");
  EXPECT_EQ(permission_mode(app, "rename"), "off");
  EXPECT_EQ(permission_mode(app, "open_app"), "off");
  EXPECT_EQ(permission_mode(app, "power"), "ask");
  set_permission_mode(app, "rename", "ask");
  EXPECT_EQ(permission_mode(app, "rename"), "ask");
  EXPECT_EQ(read("permissions.json"), "{\n  \"open_app\": \"off\"\n}");
}

TEST_F(StoreTest, PoisonedLocksReadAsEmptyAndKeepTheirValue) {
  const Device device{SERVICE, "pc", "tok"};
  const AppHandle app = make_app(device, {{"open_app", "always"}, {"power", "off"}}, 5);
  poison(app.state->device);
  poison(app.state->permissions);

  EXPECT_EQ(current_device(app), std::nullopt);
  EXPECT_TRUE(permissions_snapshot(app).empty());
  EXPECT_EQ(permission_mode(app, "open_app"), "ask");

  // Writers still write the files; memory stays as it was.
  const Device other{SERVICE, "pc-2", "tok-2"};
  set_device(app, other);
  EXPECT_EQ(load_device(), other);
  EXPECT_EQ(app.state->policy_rev.load(), 0u);
  EXPECT_EQ(current_device(app), std::nullopt);

  // The change starts from the empty map a poisoned reader sees.
  set_permission_mode(app, "rename", "off");
  EXPECT_EQ(read("permissions.json"), "{\n  \"rename\": \"off\"\n}");
  save_permissions(app, {{"power", "always"}});
  EXPECT_EQ(read("permissions.json"), "{\n  \"power\": \"always\"\n}");
  EXPECT_EQ(permission_mode(app, "power"), "ask");
}

TEST_F(StoreTest, ConcurrentWritersLoseNoChange) {
  PermissionMap all_off;
  for (auto kind : ACTION_KINDS) all_off.emplace(kind, "off");
  const AppHandle app = make_app();
  save_permissions(app, all_off);

  // Each thread owns some kinds and flips them several times; the last value per
  // kind is known, so any lost update shows in the result.
  constexpr std::size_t THREADS = 8;
  constexpr int ROUNDS = 4;
  auto final_mode = [](std::size_t index) { return index % 2 ? "always" : "ask"; };
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < THREADS; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < ROUNDS; ++round) {
        for (std::size_t i = t; i < ACTION_KINDS.size(); i += THREADS) {
          set_permission_mode(app, ACTION_KINDS[i],
                              round + 1 < ROUNDS ? (round % 2 ? "off" : "always") : final_mode(i));
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();

  PermissionMap expected;
  for (std::size_t i = 0; i < ACTION_KINDS.size(); ++i) {
    if (std::string_view(final_mode(i)) != "ask") expected.emplace(ACTION_KINDS[i], final_mode(i));
  }
  EXPECT_EQ(describe(permissions_snapshot(app)), describe(expected));
  EXPECT_EQ(describe(load_permissions(ACTION_KINDS)), describe(expected));
  EXPECT_EQ(entries(), std::set<std::string>{"permissions.json"});
}

TEST_F(StoreTest, PermissionWritersRunWhileThePolicyLockIsHeld) {
  const AppHandle app = make_app();
  EXPECT_TRUE(app.state->policy_lock.with([&](std::monostate&) {
    set_permission_mode(app, "power", "off");
    save_permissions(app, {{"rename", "always"}});
  }));
  EXPECT_EQ(permission_mode(app, "rename"), "always");
}

}  // namespace
