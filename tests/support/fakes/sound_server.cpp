#include "support/fakes/sound_server.hpp"

#include <cmath>
#include <fstream>
#include <functional>

#include "support/files.hpp"

namespace support {
namespace {

using namespace std::chrono_literals;
constexpr auto READY_LIMIT = 10s;

// A sink that plays into nothing, so tests need no sound hardware.
constexpr const char* PIPEWIRE_NULL_SINK = R"(context.objects = [
  { factory = adapter
    args = {
      factory.name = support.null-audio-sink
      node.name = "lumva-null"
      media.class = Audio/Sink
      audio.position = [ FL FR ]
      object.linger = true
    }
  }
]
)";

bool wait_for(const std::function<bool()>& ready) { return wait_until(ready, READY_LIMIT); }

}  // namespace

std::unique_ptr<SoundServer> SoundServer::start_pipewire() {
  std::unique_ptr<SoundServer> server(new SoundServer);
  const auto config = server->folder_.path() / "config";
  std::filesystem::create_directories(config / "pipewire/pipewire.conf.d");
  std::ofstream(config / "pipewire/pipewire.conf.d/null-sink.conf") << PIPEWIRE_NULL_SINK;
  const auto env = edited_environment({{"XDG_CONFIG_HOME", config.string()}});
  const auto log = server->folder_.path() / "server.log";
  server->processes_.push_back(
      std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/pipewire"}, env, server->folder_.path(), log));
  server->processes_.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/bin/wireplumber"}, env,
                                                              server->folder_.path(), log));
  // wpctl answers before WirePlumber has picked the default sink; only a volume line
  // shows that it has.
  if (!wait_for([] { return wpctl_sink_state().has_value(); })) return nullptr;
  return server;
}

std::unique_ptr<SoundServer> SoundServer::start_pulseaudio() {
  std::unique_ptr<SoundServer> server(new SoundServer);
  const auto log = server->folder_.path() / "server.log";
  server->processes_.push_back(std::make_unique<ChildProcess>(
      std::vector<std::string>{"/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                               "--disable-shm=yes", "--use-pid-file=no", "--log-target=stderr", "-L",
                               "module-native-protocol-unix", "-L", "module-null-sink sink_name=lumva-null"},
      edited_environment({}), server->folder_.path(), log));
  if (!wait_for([] { return pactl_sink_state().has_value(); })) return nullptr;
  return server;
}

SoundServer::~SoundServer() {
  while (!processes_.empty()) processes_.pop_back();
}

std::optional<SinkState> wpctl_sink_state() {
  const auto out = run_output({"/usr/bin/wpctl", "get-volume", "@DEFAULT_AUDIO_SINK@"}, 5s);
  if (!out || !out->starts_with("Volume: ")) return std::nullopt;
  const double fraction = std::stod(out->substr(8));
  return SinkState{static_cast<unsigned>(std::lround(fraction * 100)), out->find("[MUTED]") != std::string::npos};
}

std::optional<SinkState> pactl_sink_state() {
  const auto volume = run_output({"/usr/bin/pactl", "get-sink-volume", "@DEFAULT_SINK@"}, 5s);
  const auto mute = run_output({"/usr/bin/pactl", "get-sink-mute", "@DEFAULT_SINK@"}, 5s);
  if (!volume || !mute) return std::nullopt;
  // "Volume: front-left: 26214 /  40% / …"
  const auto slash = volume->find('/');
  if (slash == std::string::npos) return std::nullopt;
  return SinkState{static_cast<unsigned>(std::stoul(volume->substr(slash + 1))),
                   mute->find("yes") != std::string::npos};
}

}  // namespace support
