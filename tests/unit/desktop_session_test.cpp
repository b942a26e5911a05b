#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "linux/autostart_path.hpp"
#include "linux/dbus.hpp"
#include "linux/host_name.hpp"
#include "linux/notification.hpp"
#include "linux/session.hpp"

namespace {

// Sets or unsets variables for one case and puts the old values back afterwards.
class ScopedEnv {
 public:
  explicit ScopedEnv(const std::map<std::string, std::optional<std::string>>& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      apply(name, value);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) apply(name, value);
  }

 private:
  static void apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

using Env = std::map<std::string, std::optional<std::string>>;
constexpr std::nullopt_t UNSET = std::nullopt;

TEST(DesktopSession, WaylandFromSessionTypeOrDisplay) {
  struct Case {
    std::optional<std::string> session_type;
    std::optional<std::string> wayland_display;
    bool wayland;
  };
  const std::vector<Case> cases = {
      {"Wayland", UNSET, true},
      {"wayland", UNSET, true},
      {"WAYLAND", "", true},
      {"x11", "wayland-0", true},
      {"x11", UNSET, false},
      {"x11", "", false},
      {UNSET, "", false},
      {UNSET, UNSET, false},
      {UNSET, "wayland-1", true},
      {" wayland", UNSET, false},  // not trimmed
      {"tty", UNSET, false},
      {std::string("\xff\xfe"), UNSET, false},  // not valid Unicode counts as unset
      {std::string("\xff\xfe"), "w", true},
  };
  for (const auto& c : cases) {
    ScopedEnv env(Env{{"XDG_SESSION_TYPE", c.session_type}, {"WAYLAND_DISPLAY", c.wayland_display}});
    EXPECT_EQ(desktop::is_wayland(), c.wayland) << "XDG_SESSION_TYPE=" << c.session_type.value_or("<unset>")
                                                << " WAYLAND_DISPLAY=" << c.wayland_display.value_or("<unset>");
  }
}

TEST(DesktopSession, DesktopNamesAndKde) {
  struct Case {
    std::optional<std::string> value;
    std::vector<std::string> names;
    bool kde;
  };
  const std::vector<Case> cases = {
      {"ubuntu:GNOME", {"ubuntu", "gnome"}, false},
      {" :KDE: :", {"kde"}, true},
      {"KDE-Plasma", {"kde-plasma"}, false},
      {"KDE", {"kde"}, true},
      {"X-Cinnamon", {"x-cinnamon"}, false},
      {"GNOME:gnome", {"gnome", "gnome"}, false},  // repeats kept
      {"\xC2\xA0"
       "KDE\xE3\x80\x80",
       {"kde"},
       true},                                                       // Unicode blanks trimmed
      {"\xC3\x89L\xC3\x89MENT", {"\xC3\xA9l\xC3\xA9ment"}, false},  // full lower-casing
      {"", {}, false},
      {UNSET, {}, false},
      {std::string("KDE\xff"), {}, false},  // not valid Unicode reads as empty
  };
  for (const auto& c : cases) {
    ScopedEnv env(Env{{"XDG_CURRENT_DESKTOP", c.value}});
    EXPECT_EQ(desktop::desktop_names(), c.names) << c.value.value_or("<unset>");
    EXPECT_EQ(desktop::is_kde(), c.kde) << c.value.value_or("<unset>");
  }
}

TEST(DesktopSession, AppImageFromEitherVariable) {
  struct Case {
    std::optional<std::string> appdir;
    std::optional<std::string> appimage;
    bool appimage_run;
  };
  const std::vector<Case> cases = {
      {"", UNSET, true}, {"/tmp/.mount_x", UNSET, true}, {UNSET, "/home/u/Lumva.AppImage", true},
      {UNSET, "", true}, {UNSET, UNSET, false},
  };
  for (const auto& c : cases) {
    ScopedEnv env(Env{{"APPDIR", c.appdir}, {"APPIMAGE", c.appimage}});
    EXPECT_EQ(desktop::is_appimage(), c.appimage_run)
        << "APPDIR=" << c.appdir.value_or("<unset>") << " APPIMAGE=" << c.appimage.value_or("<unset>");
  }
}

TEST(DesktopSession, DetectionFollowsTheEnvironmentAtEachCall) {
  ScopedEnv env(Env{{"XDG_CURRENT_DESKTOP", "GNOME"}, {"XDG_SESSION_TYPE", "x11"}, {"WAYLAND_DISPLAY", UNSET}});
  EXPECT_FALSE(desktop::is_kde());
  EXPECT_FALSE(desktop::is_wayland());
  ScopedEnv changed(Env{{"XDG_CURRENT_DESKTOP", "KDE"}, {"XDG_SESSION_TYPE", "wayland"}});
  EXPECT_TRUE(desktop::is_kde());
  EXPECT_TRUE(desktop::is_wayland());
}

TEST(DesktopHostName, BlankNamesFallBackToPc) {
  struct Case {
    std::string raw;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", "PC"},
      {"   ", "PC"},
      {"\t\n", "PC"},
      {"\xE3\x80\x80", "PC"},  // ideographic space
      {"werkstatt", "werkstatt"},
      {" werkstatt ", " werkstatt "},  // a real name is kept as GLib gives it
  };
  for (const auto& c : cases) EXPECT_EQ(desktop::host_name_or_fallback(c.raw), c.expected) << "'" << c.raw << "'";
  EXPECT_FALSE(desktop::host_name().empty());
}

TEST(DesktopAutostart, EntryLivesInTheAutostartFolderOfTheConfigFolder) {
  struct Case {
    std::optional<std::string> config_home;
    std::string home;
    std::string path;
  };
  const std::vector<Case> cases = {
      {"/srv/cfg", "/home/u", "/srv/cfg/autostart/app.lumva.desktop.desktop"},
      {"", "/home/u", "/home/u/.config/autostart/app.lumva.desktop.desktop"},
      {UNSET, "/home/v", "/home/v/.config/autostart/app.lumva.desktop.desktop"},
  };
  for (const auto& c : cases) {
    ScopedEnv env(Env{{"XDG_CONFIG_HOME", c.config_home}, {"HOME", c.home}});
    EXPECT_EQ(desktop::autostart_file_path("app.lumva.desktop"), std::filesystem::path(c.path))
        << c.config_home.value_or("<unset>");
  }
}

}  // namespace

namespace {

TEST(DesktopWithoutBuses, EveryBusCallGivesNoneAndNotificationsAreDropped) {
  ScopedEnv env(Env{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/session"},
                    {"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system"}});
  EXPECT_FALSE(desktop::bus_get(desktop::SESSION_BUS));
  EXPECT_FALSE(desktop::bus_get(desktop::SYSTEM_BUS));
  EXPECT_FALSE(desktop::bus_get(2));
  EXPECT_FALSE(desktop::login1_call("PowerOff", g_variant_new("(b)", FALSE)));
  EXPECT_FALSE(desktop::dbus_call(nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "ListNames"));
  desktop::send_notification({"Lumva", "lumva-desktop"}, "no bus at all");
}

// A one-byte argument tuple whose buffer reports when GLib frees it.
GVariant* watched_tuple(bool& freed) {
  static const guint8 BYTE = 7;
  return g_variant_new_from_data(
      G_VARIANT_TYPE("(y)"), &BYTE, 1, TRUE, [](gpointer flag) { *static_cast<bool*>(flag) = true; }, &freed);
}

TEST(DesktopWithoutBuses, ARefusedCallConsumesAFloatingTupleOnly) {
  ScopedEnv env(Env{{"DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/system"}});
  const std::pair<const char*, bool (*)(GVariant*)> calls[] = {
      {"no connection",
       [](GVariant* p) {
         return static_cast<bool>(desktop::dbus_call(nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                     "org.freedesktop.DBus", "Ping", p));
       }},
      {"no system bus", [](GVariant* p) { return static_cast<bool>(desktop::login1_call("Ping", p)); }},
  };
  for (const auto& [name, call] : calls) {
    bool freed = false;
    desktop::VariantRef owned = glib::adopt_gref(watched_tuple(freed));
    EXPECT_FALSE(call(owned.get())) << name;
    EXPECT_FALSE(freed) << name << ": the caller's reference was dropped";
    owned.reset();
    EXPECT_TRUE(freed) << name;

    bool floating_freed = false;
    EXPECT_FALSE(call(watched_tuple(floating_freed))) << name;
    EXPECT_TRUE(floating_freed) << name << ": a floating tuple leaked";
  }
}

}  // namespace
