#include "support/fakes/wayland_compositor.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "support/gui_harness.hpp"
#include "support/temp_folder.hpp"

namespace fs = std::filesystem;

namespace support {
namespace {

// Sway refuses to run as root; as root it runs as this user, which may still be
// reached by root's clients.
constexpr uid_t SWAY_USER = 65534;
constexpr const char* SOCKET_NAME = "wayland-test";

// The compositor's socket once it listens; sway names its own (wayland-1, …).
std::optional<fs::path> find_socket(const fs::path& runtime) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(runtime, error)) {
    if (entry.path().filename().string().starts_with("wayland-") && entry.is_socket(error)) return entry.path();
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::unique_ptr<WaylandCompositor>, std::string> WaylandCompositor::start(Kind kind) {
  std::unique_ptr<WaylandCompositor> compositor(new WaylandCompositor);
  // Under /tmp itself, so the sway user can reach its runtime folder.
  std::string pattern = (fs::temp_directory_path() / "lumva-wayland-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return std::unexpected(std::string("cannot create a runtime folder"));
  compositor->folder_ = pattern;
  const fs::path runtime = compositor->folder_;
  const bool as_sway_user = kind == Kind::Sway && ::getuid() == 0;

  // The compositor ends with this process even when a test crashes.
  std::vector<std::string> argv = {"/usr/bin/setpriv", "--pdeathsig", "TERM"};
  std::map<std::string, std::optional<std::string>> env = {
      {"XDG_RUNTIME_DIR", runtime.string()}, {"WAYLAND_DISPLAY", std::nullopt}, {"DISPLAY", std::nullopt}};
  if (kind == Kind::Sway) {
    const fs::path config = runtime / "config";
    std::ofstream(config) << "xwayland disable\n";
    env["HOME"] = runtime.string();
    env["WLR_BACKENDS"] = "headless";
    env["WLR_LIBINPUT_NO_DEVICES"] = "1";
    env["WLR_RENDERER"] = "pixman";
    if (as_sway_user) {
      if (::chown(runtime.c_str(), SWAY_USER, SWAY_USER) != 0 || ::chown(config.c_str(), SWAY_USER, SWAY_USER) != 0)
        return std::unexpected(std::string("cannot hand the runtime folder to the sway user"));
      const std::string id = std::to_string(SWAY_USER);
      argv.insert(argv.end(), {"--reuid=" + id, "--regid=" + id, "--clear-groups"});
    }
    argv.insert(argv.end(), {"/usr/bin/sway", "-c", config.string()});
  } else if (kind == Kind::WestonDesktop) {
    // --debug lets weston-screenshooter take the screen; --no-config keeps a weston.ini
    // of the machine out.
    argv.insert(argv.end(),
                {"/usr/bin/weston", "--backend=headless-backend.so", std::string("--socket=") + SOCKET_NAME,
                 "--use-pixman", "--width=1024", "--height=768", "--debug", "--idle-time=0", "--no-config"});
  } else {
    const bool nested = kind == Kind::WestonNested;
    if (nested) env.erase("DISPLAY");  // its window opens on the test's X display
    argv.insert(argv.end(), {"/usr/bin/weston", nested ? "--backend=x11-backend.so" : "--backend=headless-backend.so",
                             std::string("--socket=") + SOCKET_NAME, "--idle-time=0", "--shell=kiosk-shell.so"});
    if (nested) argv.push_back("--use-pixman");
  }
  compositor->process_ = std::make_unique<ChildProcess>(argv, edited_environment(env), runtime, runtime / "log");
  if (!compositor->process_->started()) return std::unexpected(std::string("cannot start the compositor"));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  ChildProcess& process = *compositor->process_;
  while (std::chrono::steady_clock::now() < deadline && !process.wait_for_exit(std::chrono::milliseconds(0)) &&
         !process.exited()) {
    if (auto socket = find_socket(runtime)) {
      compositor->display_ = socket->string();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (compositor->display_.empty())
    return std::unexpected("the compositor did not open its socket: " + runtime.string());
  return compositor;
}

WaylandCompositor::~WaylandCompositor() {
  process_.reset();
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

std::vector<std::string> WaylandCompositor::client_environment() const {
  return edited_environment({{"WAYLAND_DISPLAY", display_}, {"DISPLAY", std::nullopt}});
}

std::expected<glib::GRef<GdkPixbuf>, std::string> WaylandCompositor::screenshot(const std::string& name) const {
  // The screenshooter names its file after the time, in its working folder.
  TempFolder folder;
  ChildProcess shooter({"/usr/bin/weston-screenshooter"}, client_environment(), folder.path(), folder.path() / "log");
  if (!shooter.started()) return std::unexpected(std::string("cannot start weston-screenshooter"));
  if (!spin_until([&] { return shooter.wait_for_exit(std::chrono::milliseconds(0)) || shooter.exited(); },
                  std::chrono::seconds(20))) {
    return std::unexpected(std::string("weston-screenshooter did not finish"));
  }
  for (const auto& entry : fs::directory_iterator(folder.path())) {
    if (entry.path().extension() != ".png") continue;
    fs::path saved = artifacts_dir() / (name + ".png");
    std::error_code copy_error;
    fs::copy_file(entry.path(), saved, fs::copy_options::overwrite_existing, copy_error);
    glib::GErrorOut load_error;
    glib::GRef<GdkPixbuf> picture = glib::adopt_gref(gdk_pixbuf_new_from_file(entry.path().c_str(), load_error.out()));
    if (!picture) return std::unexpected(std::string(load_error.message()));
    return picture;
  }
  return std::unexpected(std::string("weston-screenshooter wrote no picture"));
}

std::optional<unsigned> pixel_at(GdkPixbuf* picture, int x, int y) {
  if (!picture || x < 0 || y < 0 || x >= gdk_pixbuf_get_width(picture) || y >= gdk_pixbuf_get_height(picture)) {
    return std::nullopt;
  }
  const guchar* p =
      gdk_pixbuf_read_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) + x * gdk_pixbuf_get_n_channels(picture);
  return (unsigned(p[0]) << 16) | (unsigned(p[1]) << 8) | unsigned(p[2]);
}

}  // namespace support
