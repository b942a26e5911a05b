// Runs on two private buses of its own: a session bus that can start one test service
// on demand (and no notification server), and a stand-in system bus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "linux/dbus.hpp"
#include "linux/notification.hpp"
#include "linux/open_uri.hpp"
#include "support/fakes/fake_bus_service.hpp"
#include "support/fakes/fake_notification_server.hpp"
#include "support/files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using support::Answer;
using support::BusCall;
using support::FakeBusService;
using support::FakeNotificationServer;

constexpr const char* ACTIVATABLE = "app.lumva.test.Activatable";

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
  return support::wait_until(condition, limit);
}

std::string read_file(const fs::path& path) { return support::read_file(path).value_or(""); }

void write_executable(const fs::path& path, const std::string& script) {
  std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
  fs::permissions(path, fs::perms(0755));
}

fs::path scratch() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "desktop-dbus-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return dir;
}

fs::path activation_marker() { return scratch() / "activated"; }

class PrivateBuses : public ::testing::Environment {
 public:
  void SetUp() override {
    const fs::path services = scratch() / "services";
    fs::create_directories(services);
    write_executable(scratch() / "activate.sh", "touch '" + activation_marker().string() + "'");
    std::ofstream(services / "activatable.service")
        << "[D-BUS Service]\nName=" << ACTIVATABLE << "\nExec=" << (scratch() / "activate.sh").string() << "\n";

    system_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_up(system_);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", g_test_dbus_get_bus_address(system_), 1);
    session_ = g_test_dbus_new(G_TEST_DBUS_NONE);
    g_test_dbus_add_service_dir(session_, services.c_str());
    g_test_dbus_up(session_);  // sets DBUS_SESSION_BUS_ADDRESS
  }
  void TearDown() override {
    // Stopping, not taking down: GLib's shared connections may outlive the tests.
    g_test_dbus_stop(session_);
    g_test_dbus_stop(system_);
    std::error_code ignored;
    fs::remove_all(scratch(), ignored);
  }

 private:
  GTestDBus* system_ = nullptr;
  GTestDBus* session_ = nullptr;
};

const auto* const buses = ::testing::AddGlobalTestEnvironment(new PrivateBuses);

const desktop::NotificationSource FROM_LUMVA{"Lumva", "lumva-desktop"};

bool name_has_owner(const char* name) {
  auto bus = desktop::bus_get(desktop::SESSION_BUS);
  auto reply = desktop::dbus_call(bus->get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", name));
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply->get(), "(b)", &owned);
  return owned;
}

TEST(DesktopNotification, NotifyCarriesTheFixedArguments) {
  auto server = FakeNotificationServer::start();
  ASSERT_TRUE(server);
  const std::string body = "Lumva hat \"Datei öffnen\" ohne Rückfrage ausgeführt.\nZweite Zeile ✓";
  desktop::send_notification(FROM_LUMVA, body);
  auto first = server->wait_for(1, 10s);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->signature, "(susssasa{sv}i)");
  EXPECT_EQ(first->path, "/org/freedesktop/Notifications");
  EXPECT_EQ(first->app_name, "Lumva");
  EXPECT_EQ(first->replaces_id, 0u);
  EXPECT_EQ(first->app_icon, "lumva-desktop");
  EXPECT_EQ(first->summary, "Lumva");
  EXPECT_EQ(first->body, body);
  EXPECT_TRUE(first->actions.empty());
  EXPECT_TRUE(first->hint_keys.empty());
  EXPECT_EQ(first->expire_timeout, -1);
  EXPECT_FALSE(first->no_auto_start);  // the server may be started on demand

  // Nothing is replaced or closed: a second one arrives as its own notification.
  desktop::send_notification(FROM_LUMVA, "  second  ");
  auto second = server->wait_for(2, 10s);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->body, "  second  ");
  EXPECT_EQ(second->replaces_id, 0u);
  EXPECT_EQ(server->count(), 2u);
}

TEST(DesktopNotification, WithoutAnyServerTheCallerGoesOn) {
  ASSERT_FALSE(name_has_owner("org.freedesktop.Notifications"));
  desktop::send_notification(FROM_LUMVA, "nobody listens");
  EXPECT_FALSE(name_has_owner("org.freedesktop.Notifications"));
}

TEST(DesktopNotification, SilentServerIsGivenUpAtTheTimeOut) {
  auto server = FakeNotificationServer::start(FakeNotificationServer::Mode::Silent);
  ASSERT_TRUE(server);
  const auto start = std::chrono::steady_clock::now();
  desktop::send_notification(FROM_LUMVA, "into the void");
  // GDBus would wait 25 s by default; the notification gives up after 3.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_TRUE(server->wait_for(1, 1s));
}

TEST(DesktopDbus, CallsNeverStartAServiceOnDemand) {
  auto bus = desktop::bus_get(desktop::SESSION_BUS);
  ASSERT_TRUE(bus);
  EXPECT_FALSE(
      desktop::dbus_call(bus->get(), "app.lumva.test.Nobody", "/app/lumva/Test", "app.lumva.test.Nobody", "Ping"));
  EXPECT_FALSE(desktop::dbus_call(bus->get(), ACTIVATABLE, "/app/lumva/Test", "app.lumva.Test", "Ping"));
  EXPECT_FALSE(fs::exists(activation_marker()));

  // The same call with auto-start allowed does reach the activation, so the check above
  // can see one.
  g_dbus_connection_call(bus->get(), ACTIVATABLE, "/app/lumva/Test", "app.lumva.Test", "Ping", nullptr, nullptr,
                         G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, nullptr, nullptr);
  EXPECT_TRUE(wait_until([] { return fs::exists(activation_marker()); }));
}

TEST(DesktopDbus, CallReturnsTheReplyAsItComes) {
  auto echo = FakeBusService::start(G_BUS_TYPE_SESSION, "app.lumva.test.Echo", [](const BusCall& call) {
    if (call.member == "Fail") return Answer::error("app.lumva.test.Error.Refused");
    if (call.member == "Hang") return Answer::silent();
    if (call.member == "Empty") return Answer::reply();
    return Answer::reply(g_variant_new("(sv)", call.signature.c_str(), g_variant_new_uint32(7)));
  });
  ASSERT_TRUE(echo);
  auto bus = desktop::bus_get(desktop::SESSION_BUS);
  ASSERT_TRUE(bus);

  auto pair = desktop::string_pair_variant("org.freedesktop.appearance", "color-scheme");
  auto reply = desktop::dbus_call(bus->get(), "app.lumva.test.Echo", "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "Read", pair.get());
  ASSERT_TRUE(reply);
  EXPECT_STREQ(g_variant_get_type_string(reply->get()), "(sv)");  // no reply type is imposed
  auto call = echo->wait_for_call(1, 5s);
  ASSERT_TRUE(call);
  EXPECT_EQ(call->path, "/org/freedesktop/portal/desktop");
  EXPECT_EQ(call->interface, "org.freedesktop.portal.Settings");
  EXPECT_EQ(call->member, "Read");
  EXPECT_EQ(call->body_text(), "('org.freedesktop.appearance', 'color-scheme')");
  EXPECT_TRUE(call->no_auto_start);
  // The caller still owns its arguments after the call.
  EXPECT_STREQ(g_variant_get_type_string(pair.get()), "(ss)");

  auto bare = desktop::dbus_call(bus->get(), "app.lumva.test.Echo", "/", "app.lumva.Test", "ListNames");
  ASSERT_TRUE(bare);
  EXPECT_EQ(echo->wait_for_call(2, 5s)->signature, "");

  auto empty = desktop::dbus_call(bus->get(), "app.lumva.test.Echo", "/", "app.lumva.Test", "Empty");
  ASSERT_TRUE(empty);  // any reply is a reply
  EXPECT_EQ(g_variant_n_children(empty->get()), 0u);

  EXPECT_FALSE(desktop::dbus_call(bus->get(), "app.lumva.test.Echo", "/", "app.lumva.Test", "Fail"));
  EXPECT_FALSE(desktop::dbus_call(nullptr, "app.lumva.test.Echo", "/", "app.lumva.Test", "Ping",
                                  g_variant_new("(s)", "dropped")));
  EXPECT_FALSE(desktop::dbus_call(bus->get(), "not a name", "/", "app.lumva.Test", "Ping"));

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(desktop::dbus_call(bus->get(), "app.lumva.test.Echo", "/", "app.lumva.Test", "Hang"));
  // GDBus would wait 25 s by default; these calls give up after 4.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(DesktopDbus, Login1CallGoesToTheManagerOnTheSystemBus) {
  auto logind = FakeBusService::start(G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", [](const BusCall& call) {
    if (call.member == "CanPowerOff") return Answer::reply(g_variant_new("(s)", "yes"));
    return Answer::reply();
  });
  ASSERT_TRUE(logind);
  auto can = desktop::login1_call("CanPowerOff");
  ASSERT_TRUE(can);
  EXPECT_EQ(glib::GUnique<char>(g_variant_print(can->get(), FALSE)).get(), std::string("('yes',)"));
  EXPECT_TRUE(desktop::login1_call("PowerOff", g_variant_new("(b)", FALSE)));

  auto calls = logind->calls();
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) {
    EXPECT_EQ(call.destination, "org.freedesktop.login1");
    EXPECT_EQ(call.path, "/org/freedesktop/login1");
    EXPECT_EQ(call.interface, "org.freedesktop.login1.Manager");
    EXPECT_TRUE(call.no_auto_start);
  }
  EXPECT_EQ(calls[1].member, "PowerOff");
  EXPECT_EQ(calls[1].body_text(), "(false,)");
}

TEST(DesktopDbus, StringPairIsAnOwnedTupleOfTwoStrings) {
  auto pair = desktop::string_pair_variant("org.mpris.MediaPlayer2.Player", "PlaybackStatus");
  ASSERT_TRUE(pair);
  EXPECT_STREQ(g_variant_get_type_string(pair.get()), "(ss)");
  EXPECT_FALSE(g_variant_is_floating(pair.get()));
  const gchar *first = nullptr, *second = nullptr;
  g_variant_get(pair.get(), "(&s&s)", &first, &second);
  EXPECT_STREQ(first, "org.mpris.MediaPlayer2.Player");
  EXPECT_STREQ(second, "PlaybackStatus");
  auto empty = desktop::string_pair_variant("", "");
  EXPECT_STREQ(g_variant_get_type_string(empty.get()), "(ss)");
}

TEST(DesktopDbus, UnboxVariantOpensOnlyVariants) {
  // The portal wraps its value in one or more variants.
  auto nested = glib::adopt_gref(g_variant_new_variant(g_variant_new_variant(g_variant_new_uint32(1))));
  desktop::VariantRef value = nested;
  int unwrapped = 0;
  while (auto inner = desktop::unbox_variant(value.get())) {
    value = inner;
    ++unwrapped;
  }
  EXPECT_EQ(unwrapped, 2);
  EXPECT_STREQ(g_variant_get_type_string(value.get()), "u");
  EXPECT_EQ(g_variant_get_uint32(value.get()), 1u);

  auto text = glib::adopt_gref(g_variant_new_string("Playing"));
  EXPECT_FALSE(desktop::unbox_variant(text.get()));
  auto tuple = glib::adopt_gref(g_variant_new("(v)", g_variant_new_string("Playing")));
  EXPECT_FALSE(desktop::unbox_variant(tuple.get()));
  EXPECT_FALSE(desktop::unbox_variant(nullptr));
}

// A handler for a scheme of our own, installed in the fresh home of the session.
class DesktopOpenUri : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path apps = fs::path(g_get_user_data_dir()) / "applications";
    fs::create_directories(apps);
    fs::create_directories(g_get_user_config_dir());
    write_executable(scratch() / "handler.sh", "env > '" + (scratch() / "handler.env.tmp").string() +
                                                   "'\n"
                                                   "printf '%s' \"$1\" > '" +
                                                   (scratch() / "handler.uri").string() +
                                                   "'\n"
                                                   "mv '" +
                                                   (scratch() / "handler.env.tmp").string() + "' '" +
                                                   (scratch() / "handler.env").string() + "'");
    std::ofstream(apps / "lumva-test-handler.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test handler\nNoDisplay=true\nExec="
        << (scratch() / "handler.sh").string() << " %u\nMimeType=x-scheme-handler/x-lumva-test;\n";
    std::ofstream(fs::path(g_get_user_config_dir()) / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/x-lumva-test=lumva-test-handler.desktop\n";
  }
  void SetUp() override {
    fs::remove(scratch() / "handler.env");
    fs::remove(scratch() / "handler.uri");
  }

  static std::map<std::string, std::string> handler_env() {
    std::map<std::string, std::string> vars;
    std::istringstream lines(read_file(scratch() / "handler.env"));
    for (std::string line; std::getline(lines, line);) {
      const auto eq = line.find('=');
      if (eq != std::string::npos) vars[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return vars;
  }
  static bool handler_ran() {
    return wait_until([] { return fs::exists(scratch() / "handler.env"); });
  }
};

TEST_F(DesktopOpenUri, HandsTheUriUnchangedToTheDefaultHandler) {
  const std::string uri = "x-lumva-test:path/with%20space?q=1&r=%C3%A4#frag";
  ASSERT_TRUE(desktop::open_uri(uri));
  ASSERT_TRUE(handler_ran());
  EXPECT_EQ(read_file(scratch() / "handler.uri"), uri);
  EXPECT_FALSE(desktop::open_uri("x-lumva-unhandled:anything"));
}

TEST_F(DesktopOpenUri, ApplicationImageVariablesStayAwayFromTheLaunchedProgram) {
  struct Case {
    bool appimage;
  };
  for (const Case c : {Case{true}, Case{false}}) {
    SetUp();
    ::setenv("LD_LIBRARY_PATH", "/nonexistent/lib", 1);
    ::setenv("GTK_PATH", "/nonexistent/gtk", 1);
    if (c.appimage) ::setenv("APPDIR", "", 1);
    const bool opened = desktop::open_uri("x-lumva-test:env").has_value();
    ::unsetenv("APPDIR");
    ::unsetenv("LD_LIBRARY_PATH");
    ::unsetenv("GTK_PATH");
    ASSERT_TRUE(opened);
    ASSERT_TRUE(handler_ran());
    auto vars = handler_env();
    EXPECT_EQ(vars.count("LD_LIBRARY_PATH"), c.appimage ? 0u : 1u);
    EXPECT_EQ(vars.count("GTK_PATH"), c.appimage ? 0u : 1u);
    EXPECT_EQ(vars["PATH"], std::getenv("PATH"));
  }
}

}  // namespace
