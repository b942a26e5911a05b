#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "glib/gref.hpp"
#include "support/files.hpp"
#include "support/gui_harness.hpp"
#include "support/watchdog.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using glib::adopt_gref;
using glib::GRef;

const bool WATCHDOG = support::arm_watchdog(std::chrono::seconds(240));

constexpr const char* BUS_NAME = "org.example.shell-probe.SingleInstance";
constexpr const char* OBJECT_PATH = "/org/example/shell_probe/SingleInstance";
constexpr const char* INTERFACE = "org.SingleInstance.DBus";

fs::path scratch() {
  static fs::path dir = [] {
    auto d = fs::temp_directory_path() / ("shell-single-instance-" + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

std::string read(const fs::path& file) { return support::read_file(file).value_or(""); }

GDBusConnection* bus() {
  static glib::GRef<GDBusConnection> connection =
      glib::adopt_gref(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
  return connection.get();
}

bool name_owned() {
  glib::GRef<GVariant> reply = glib::adopt_gref(g_dbus_connection_call_sync(
      bus(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", BUS_NAME), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 4000, nullptr, nullptr));
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

// One launch of the probe program.
class Probe {
 public:
  Probe(std::vector<std::string> args, const fs::path& cwd) {
    glib::GRef<GSubprocessLauncher> launcher = glib::adopt_gref(g_subprocess_launcher_new(
        GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_PIPE)));
    g_subprocess_launcher_set_cwd(launcher.get(), cwd.c_str());
    std::vector<const char*> argv{SHELL_PROBE};
    for (const auto& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    glib::GErrorOut error;
    process_ = glib::adopt_gref(g_subprocess_launcher_spawnv(launcher.get(), argv.data(), error.out()));
    EXPECT_TRUE(process_) << error.message();
    if (!process_) return;
    g_subprocess_communicate_utf8_async(
        process_.get(), nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* self = static_cast<Probe*>(data);
          char* err = nullptr;
          g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, nullptr, &err, nullptr);
          self->stderr_ = err ? err : "";
          g_free(err);
          self->finished_ = true;
        },
        this);
  }
  ~Probe() {
    if (process_ && !finished_) {
      g_subprocess_force_exit(process_.get());
      support::spin_until([&] { return finished_; }, 10s);
    }
  }

  // The exit status once the probe ended within the deadline.
  std::optional<int> wait(std::chrono::milliseconds timeout = support::GUI_WAIT) {
    if (!process_ || !support::spin_until([&] { return finished_; }, timeout)) return std::nullopt;
    if (!g_subprocess_get_if_exited(process_.get())) return -1;
    return g_subprocess_get_exit_status(process_.get());
  }
  bool running() const { return !finished_; }
  const std::string& error_output() const { return stderr_; }

 private:
  glib::GRef<GSubprocess> process_;
  bool finished_ = false;
  std::string stderr_;
};

class SingleInstance : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus());
    ASSERT_TRUE(support::spin_until([] { return !name_owned(); })) << "an earlier probe still runs";
  }

  // Starts the first instance and waits until it runs its loop.
  std::unique_ptr<Probe> start_first(const fs::path& record) {
    auto first = std::make_unique<Probe>(std::vector<std::string>{record.string()}, scratch());
    EXPECT_TRUE(support::spin_until([&] { return read(record).find("setup ") != std::string::npos; }))
        << first->error_output();
    EXPECT_TRUE(name_owned());
    return first;
  }

  static std::vector<std::string> handovers(const fs::path& record) {
    std::vector<std::string> lines;
    std::istringstream text(read(record));
    for (std::string line; std::getline(text, line);) {
      if (line.rfind("handover ", 0) == 0) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(SingleInstance, ALaterLaunchHandsOverItsCommandLineAndEnds) {
  auto record = scratch() / "first.txt";
  auto first = start_first(record);
  ASSERT_TRUE(first->running());

  auto folder = scratch() / "Ordner mit Leerzeichen";
  fs::create_directories(folder);
  auto second_record = scratch() / "second.txt";
  struct Launch {
    std::vector<std::string> args;
    std::string expected;
  };
  const std::vector<Launch> launches = {
      {{second_record.string(), "--pair", "two words", ""},
       std::string("handover gui=0 cwd=") + folder.string() + " args=" + SHELL_PROBE + "|" + second_record.string() +
           "|--pair|two words|"},
      {{second_record.string()},
       std::string("handover gui=0 cwd=") + folder.string() + " args=" + SHELL_PROBE + "|" + second_record.string()},
  };
  for (std::size_t i = 0; i < launches.size(); ++i) {
    Probe second(launches[i].args, folder);
    EXPECT_EQ(second.wait(), 0) << second.error_output();
    ASSERT_TRUE(support::spin_until([&] { return handovers(record).size() == i + 1; }));
    EXPECT_EQ(handovers(record)[i], launches[i].expected);
  }
  // The later launches never ran a setup of their own.
  EXPECT_FALSE(fs::exists(second_record));
  EXPECT_TRUE(first->running());

  Probe stopper({(scratch() / "stopper.txt").string(), "--stop"}, scratch());
  EXPECT_EQ(stopper.wait(), 0);
  EXPECT_EQ(first->wait(), 0) << first->error_output();
}

TEST_F(SingleInstance, TheBusContractTakesExactlyArgvAndCwd) {
  auto record = scratch() / "contract.txt";
  auto first = start_first(record);

  const char* argv[] = {"/opt/other/program", "--permissions", nullptr};
  glib::GErrorOut error;
  glib::GRef<GVariant> reply = glib::adopt_gref(g_dbus_connection_call_sync(
      bus(), BUS_NAME, OBJECT_PATH, INTERFACE, "ExecuteCallback", g_variant_new("(^ass)", argv, "/srv/work"), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 4000, nullptr, error.out()));
  ASSERT_TRUE(reply) << error.message();
  ASSERT_TRUE(support::spin_until([&] { return handovers(record).size() == 1; }));
  EXPECT_EQ(handovers(record)[0], "handover gui=0 cwd=/srv/work args=/opt/other/program|--permissions");

  struct Bad {
    const char* name;
    const char* method;
    GVariant* params;
  };
  for (const Bad& bad : {Bad{"argv only", "ExecuteCallback", g_variant_new("(^as)", argv)},
                         Bad{"swapped", "ExecuteCallback", g_variant_new("(s^as)", "/srv", argv)},
                         Bad{"other method", "Execute", g_variant_new("(^ass)", argv, "/srv")}}) {
    glib::GRef<GVariant> refused = glib::adopt_gref(
        g_dbus_connection_call_sync(bus(), BUS_NAME, OBJECT_PATH, INTERFACE, bad.method, bad.params, nullptr,
                                    G_DBUS_CALL_FLAGS_NO_AUTO_START, 4000, nullptr, error.out()));
    EXPECT_FALSE(refused) << bad.name;
  }
  EXPECT_EQ(handovers(record).size(), 1u);
  EXPECT_TRUE(first->running());

  const char* stop[] = {"probe", "--stop", nullptr};
  reply = glib::adopt_gref(g_dbus_connection_call_sync(bus(), BUS_NAME, OBJECT_PATH, INTERFACE, "ExecuteCallback",
                                                       g_variant_new("(^ass)", stop, "/"), nullptr,
                                                       G_DBUS_CALL_FLAGS_NO_AUTO_START, 4000, nullptr, error.out()));
  ASSERT_TRUE(reply) << error.message();
  EXPECT_EQ(first->wait(), 0);
}

TEST_F(SingleInstance, SetupFailureAndExitCodesEndTheFirstInstance) {
  struct Case {
    const char* flag;
    int status;
    const char* message;  // in the error output
    bool ran_setup;
  };
  const std::vector<Case> cases = {
      {"--fail-setup", 3, "probe setup failed", false},
      {"--exit-from-thread=5", 5, "", true},
      {"--exit-from-thread=0", 0, "", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    auto record = scratch() / ("exit-" + std::to_string(n++) + ".txt");
    Probe probe({record.string(), c.flag}, scratch());
    EXPECT_EQ(probe.wait(), c.status) << c.flag << ": " << probe.error_output();
    EXPECT_NE(probe.error_output().find(c.message), std::string::npos) << probe.error_output();
    EXPECT_EQ(read(record).find("setup ") != std::string::npos, c.ran_setup) << c.flag;
    ASSERT_TRUE(support::spin_until([] { return !name_owned(); }));
  }
}

}  // namespace
