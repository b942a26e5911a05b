#include "support/fakes/mpv_player.hpp"

#include <gio/gio.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>

#include "linux/dbus.hpp"
#include "support/files.hpp"

namespace support {
namespace {

using namespace std::chrono_literals;
constexpr auto READY_LIMIT = 10s;

bool wait_for(const std::function<bool()>& ready) { return wait_until(ready, READY_LIMIT); }

// The connection's unique name is owned by one process; mpv-mpris names itself
// "org.mpris.MediaPlayer2.mpv" or, when that is taken, ".mpv.instance<pid>".
std::optional<std::string> mpris_name_of(pid_t pid) {
  for (const std::string& name :
       {std::string("org.mpris.MediaPlayer2.mpv"), "org.mpris.MediaPlayer2.mpv.instance" + std::to_string(pid)}) {
    auto bus = desktop::bus_get(desktop::SESSION_BUS);
    auto reply =
        desktop::dbus_call(bus ? bus->get() : nullptr, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "GetConnectionUnixProcessID", g_variant_new("(s)", name.c_str()));
    guint32 owner = 0;
    if (reply) g_variant_get(reply->get(), "(u)", &owner);
    if (reply && owner == static_cast<guint32>(pid)) return name;
  }
  return std::nullopt;
}

// What the player reports over MPRIS, read by the test itself.
std::string mpris_status(const std::string& name) {
  auto bus = desktop::bus_get(desktop::SESSION_BUS);
  auto reply =
      desktop::dbus_call(bus ? bus->get() : nullptr, name, "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties",
                         "Get", g_variant_new("(ss)", "org.mpris.MediaPlayer2.Player", "PlaybackStatus"));
  if (!reply) return {};
  GVariant* value = nullptr;
  g_variant_get(reply->get(), "(v)", &value);
  auto owned = glib::adopt_gref(value);
  return g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ? g_variant_get_string(value, nullptr) : "";
}

}  // namespace

std::unique_ptr<MpvPlayer> MpvPlayer::start(StartAs how) {
  std::unique_ptr<MpvPlayer> player(new MpvPlayer);
  const auto socket = player->folder_.path() / "ipc";
  std::vector<std::string> argv = {
      "/usr/bin/mpv",  "--no-config",         "--script=/usr/lib/mpv-mpris/mpris.so", "--no-video", "--ao=null",
      "--no-terminal", "--loop-playlist=inf", "--input-ipc-server=" + socket.string()};
  if (how != StartAs::Playing) argv.push_back("--pause");
  if (how == StartAs::Idle) argv.push_back("--idle=yes");
  argv.push_back("av://lavfi:sine=frequency=440");
  argv.push_back("av://lavfi:sine=frequency=660");
  player->process_ = std::make_unique<ChildProcess>(argv, edited_environment({}), player->folder_.path(),
                                                    player->folder_.path() / "mpv.log");
  const pid_t pid = player->process_->pid();
  std::optional<std::string> name;
  if (!wait_for([&] { return (name = mpris_name_of(pid)).has_value(); })) return nullptr;
  player->bus_name_ = *name;
  // A command sent while the first entry still loads may get lost, so wait until
  // mpv holds a file (and, playing, is not still loading it).
  auto loaded = [&] {
    const auto path = player->property("path");
    return path && *path != "null" && (how != StartAs::Playing || player->property("core-idle") == "false");
  };
  if (!wait_for(loaded)) return nullptr;
  // An mpv started idle may keep reporting "Playing"; stopping a loaded file is
  // reported reliably.
  if (how == StartAs::Idle && !player->command(nlohmann::json::array({"stop"}))) return nullptr;
  // mpv-mpris reports "Playing" for a moment before it has looked at the player.
  const char* status = how == StartAs::Idle ? "Stopped" : how == StartAs::Paused ? "Paused" : "Playing";
  if (!wait_for([&] { return mpris_status(*name) == status; })) return nullptr;
  return player;
}

MpvPlayer::~MpvPlayer() = default;

std::optional<std::string> MpvPlayer::property(const std::string& name) const {
  return command(nlohmann::json::array({"get_property", name}));
}

std::optional<std::string> MpvPlayer::command(const nlohmann::json& words) const {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::nullopt;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = (folder_.path() / "ipc").string();
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  std::optional<std::string> value;
  timeval limit{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    const std::string request = nlohmann::json{{"command", words}}.dump() + "\n";
    if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
      std::string reply;
      char buffer[4096];
      // mpv may send event lines first; the answer is the line with "error".
      while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        bool done = false;
        while ((end = reply.find('\n')) != std::string::npos) {
          const auto line = nlohmann::json::parse(reply.substr(0, end), nullptr, false);
          reply.erase(0, end + 1);
          if (line.is_object() && line.contains("error")) {
            if (line["error"] == "success") value = line.value("data", nlohmann::json()).dump();
            done = true;
            break;
          }
        }
        if (done) break;
      }
    }
  }
  ::close(fd);
  return value;
}

bool MpvPlayer::wait_for_property(const std::string& name, const std::string& value) const {
  return wait_for([&] { return property(name) == value; });
}

}  // namespace support
