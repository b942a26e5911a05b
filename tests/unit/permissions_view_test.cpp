#include "app/permissions_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "actions/action_kinds.hpp"
#include "app/permissions_page.hpp"
#include "core/state.hpp"
#include "core/store.hpp"
#include "support/env_override.hpp"
#include "support/kind_labels.hpp"
#include "support/temp_folder.hpp"

namespace {

using nlohmann::json;
using namespace lumva;

using support::EnvOverride;

// A scratch configuration folder, so nothing the store writes leaks out.
class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = temp_.path();
    config_.emplace("XDG_CONFIG_HOME", folder_.string());
  }
  void TearDown() override {
    config_.reset();
    std::filesystem::remove_all(folder_);
  }
  AppHandle app(PermissionMap map = {}, std::optional<Device> device = std::nullopt) {
    return {std::make_shared<State>(std::move(device), std::move(map), 0), nullptr};
  }

  support::TempFolder temp_;
  std::filesystem::path folder_;
  std::optional<EnvOverride> config_;
};

struct GroupRow {
  std::string title_de;
  std::string title_en;
  std::vector<std::string> kinds;
};

// The page's sections as the user sees them, independent of the table's layout.
const std::vector<GroupRow> EXPECTED_GROUPS = {
    {"Programme und Webseiten", "Programs and web pages", {"open_app", "list_apps", "open_url"}},
    {"Fenster", "Windows", {"list_windows", "window"}},
    {"System", "System", {"system", "open_settings", "system_info", "security_check"}},
    {"Strom", "Power", {"power"}},
    {"Zwischenablage", "Clipboard", {"clipboard_set", "clipboard_get"}},
    {"Dateien ansehen und öffnen",
     "View and open files",
     {"list_folder", "find_files", "open_folder", "open_file", "read_file", "print_file"}},
    {"Dateien ändern", "Change files", {"create_folder", "copy_file", "rename", "move_file", "trash_file"}},
    {"Lumva Cloud", "Lumva Cloud", {"upload_to_cloud", "download_from_cloud"}},
    {"Bildschirm", "Screen", {"screenshot"}},
};

const std::set<std::string> RISKY = {"power",  "clipboard_get", "open_file",  "read_file",       "print_file",
                                     "rename", "move_file",     "trash_file", "upload_to_cloud", "screenshot"};

TEST_F(ViewTest, ShowsEveryKindOnceInItsGroupInTheChosenLanguage) {
  struct Case {
    std::string language;
    bool german;
  };
  for (const Case& c : std::vector<Case>{{"de_DE.UTF-8", true}, {"en_US", false}, {"DE", true}, {"fr", false}}) {
    SCOPED_TRACE(c.language);
    EnvOverride language("LANGUAGE", c.language);
    json view = permissions_view(app());

    EXPECT_EQ(view["german"], c.german);
    ASSERT_EQ(view["groups"].size(), EXPECTED_GROUPS.size());
    std::set<std::string> seen;
    for (std::size_t g = 0; g < EXPECTED_GROUPS.size(); ++g) {
      const json& group = view["groups"][g];
      EXPECT_EQ(group["title"], c.german ? EXPECTED_GROUPS[g].title_de : EXPECTED_GROUPS[g].title_en);
      ASSERT_EQ(group["items"].size(), EXPECTED_GROUPS[g].kinds.size()) << group.dump();
      for (std::size_t i = 0; i < group["items"].size(); ++i) {
        const json& item = group["items"][i];
        const std::string kind = item["kind"];
        EXPECT_EQ(kind, EXPECTED_GROUPS[g].kinds[i]);
        const ActionInfo* info = action_info(kind);
        ASSERT_NE(info, nullptr) << kind;
        const auto label = std::ranges::find(support::KIND_LABELS, kind, &support::KindLabel::kind);
        ASSERT_NE(label, support::KIND_LABELS.end()) << kind;
        EXPECT_EQ(item["label"], std::string(c.german ? label->de : label->en)) << kind;
        EXPECT_EQ(item["risky"], RISKY.contains(kind)) << kind;
        EXPECT_EQ(item["mode"], "ask");
        seen.insert(kind);
      }
    }
    EXPECT_EQ(seen.size(), 26u);
  }
}

TEST_F(ViewTest, ModesAndConnectionFollowTheState) {
  EnvOverride language("LANGUAGE", "en");
  AppHandle handle =
      app({{"power", "always"}, {"read_file", "off"}}, Device{"https://service.test", "dev-1", "token-1"});
  json view = permissions_view(handle);
  EXPECT_EQ(view["connected"], true);
  std::map<std::string, std::string> modes;
  for (const json& group : view["groups"]) {
    for (const json& item : group["items"]) modes[item["kind"]] = item["mode"];
  }
  EXPECT_EQ(modes["power"], "always");
  EXPECT_EQ(modes["read_file"], "off");
  EXPECT_EQ(modes["screenshot"], "ask");

  set_device(handle, std::nullopt);
  set_permission_mode(handle, "power", "ask");
  view = permissions_view(handle);
  EXPECT_EQ(view["connected"], false);
  EXPECT_EQ(view["groups"][3]["items"][0],
            (json{{"kind", "power"}, {"label", "Shut down, restart, sleep"}, {"mode", "ask"}, {"risky", true}}));
}

TEST_F(ViewTest, KeysGoOutInAscendingOrder) {
  EnvOverride language("LANGUAGE", "en");
  const std::string text = permissions_view(app()).dump();
  EXPECT_TRUE(text.starts_with(R"({"connected":false,"german":false,"groups":[{"items":[{"kind":"open_app",)"
                               R"("label":"Start programs","mode":"ask","risky":false},)"))
      << text;
  EXPECT_NE(text.find(R"(}],"title":"Programs and web pages"},{"items":)"), std::string::npos) << text;
}

TEST_F(ViewTest, APoisonedMapReadsAsAskEverywhere) {
  EnvOverride language("LANGUAGE", "en");
  AppHandle handle = app({{"power", "always"}});
  EXPECT_THROW(handle.state->permissions.with([](PermissionMap&) -> int { throw std::runtime_error("held"); }),
               std::runtime_error);
  const json view = permissions_view(handle);
  for (const json& group : view["groups"]) {
    for (const json& item : group["items"]) EXPECT_EQ(item["mode"], "ask") << item.dump();
  }
}

TEST_F(ViewTest, PermissionItemWalksTheTableAndThenStops) {
  EnvOverride language("LANGUAGE", "en");
  AppHandle handle = app();
  std::size_t next_row = 0;
  std::vector<std::string> kinds;
  while (auto item = permission_item(handle, "files_change", next_row, false)) kinds.push_back((*item)["kind"]);
  EXPECT_EQ(kinds, (std::vector<std::string>{"create_folder", "copy_file", "rename", "move_file", "trash_file"}));
  EXPECT_EQ(next_row, ACTION_TABLE.size());
  EXPECT_FALSE(permission_item(handle, "files_change", next_row, false));
  next_row = 0;
  EXPECT_FALSE(permission_item(handle, "no_such_group", next_row, false));
}

TEST(CallerCheck, OnlyThePermissionsWindowOnAnEmbeddedPage) {
  struct Case {
    std::string label;
    std::string url;
    std::string scheme;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"permissions", "lumva://localhost/permissions.html", "lumva", true},
      {"permissions", "LUMVA://localhost/permissions.html", "lumva", true},
      {"permissions", "lumva://localhost/index.html", "lumva", true},
      {"main", "lumva://localhost/index.html", "lumva", false},
      {"main", "https://lumva.app/launch", "lumva", false},
      {"Permissions", "lumva://localhost/permissions.html", "lumva", false},
      {"permissions ", "lumva://localhost/permissions.html", "lumva", false},
      {"permissions", "https://lumva.app/permissions.html", "lumva", false},
      {"permissions", "http://localhost/permissions.html", "lumva", false},
      {"permissions", "lumvax://localhost/permissions.html", "lumva", false},
      {"permissions", "about:blank", "lumva", false},
      {"permissions", "", "lumva", false},
      {"permissions", "not a url", "lumva", false},
      {"permissions", "lumva://localhost/permissions.html", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_permissions_page(c.label, c.url, c.scheme), c.allowed) << c.label << " " << c.url;
  }
}

TEST_F(ViewTest, ArgumentsAreCheckedBeforeTheCallerAndUnknownCommandsAreNotHandled) {
  AppHandle handle = app({{"power", "always"}});
  struct Case {
    std::string command;
    json args;
    std::optional<std::string> error;  // none: not handled at all
  };
  const std::vector<Case> cases = {
      {"permissions_get", json::object(), "not allowed"},
      {"permissions_reset", json::object(), "not allowed"},
      {"permissions_set", {{"kind", "power"}, {"mode", "ask"}}, "not allowed"},
      {"permissions_set",
       {{"mode", "ask"}},
       "invalid args `kind` for command `permissions_set`: command permissions_set missing required key kind"},
      {"permissions_set",
       {{"kind", "power"}, {"mode", 1}},
       "invalid args `mode` for command `permissions_set`: expected a string"},
      {"permissions_set",
       {{"kind", "nope"}},
       "invalid args `mode` for command `permissions_set`: command "
       "permissions_set missing required key mode"},
      {"permissions_list", json::object(), std::nullopt},
      {"Permissions_get", json::object(), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    // The main window, and no window shell at all: never served.
    shell::InvokeCall call{c.command, c.args, "main", "lumva://localhost/index.html"};
    auto answer = handle_invoke(handle, call);
    if (!c.error) {
      EXPECT_FALSE(answer.has_value());
      continue;
    }
    ASSERT_TRUE(answer.has_value());
    ASSERT_FALSE(answer->has_value());
    EXPECT_EQ(answer->error(), *c.error);
  }
  EXPECT_EQ(permission_mode(handle, "power"), "always");
  EXPECT_FALSE(std::filesystem::exists(folder_ / "app.lumva.desktop" / "permissions.json"));
}

}  // namespace
