#include "support/weston_session.hpp"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "support/gui_harness.hpp"
#include "support/temp_folder.hpp"

namespace support {

namespace fs = std::filesystem;

std::expected<std::unique_ptr<WestonSession>, std::string> WestonSession::start(std::chrono::milliseconds timeout) {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::unexpected(std::string("weston needs XDG_RUNTIME_DIR"));
  std::unique_ptr<WestonSession> session(new WestonSession());
  session->socket_ = "lumva-weston-" + std::to_string(::getpid());
  fs::path socket = fs::path(runtime) / session->socket_;
  std::string socket_arg = "--socket=" + session->socket_;
  // --debug lets weston-screenshooter take the screen; --idle-time=0 keeps the screen
  // from locking; --no-config keeps a weston.ini of the machine out.
  const char* argv[] = {"/usr/bin/weston",  "--backend=headless-backend.so",
                        socket_arg.c_str(), "--use-pixman",
                        "--width=1024",     "--height=768",
                        "--debug",          "--idle-time=0",
                        "--no-config",      nullptr};
  glib::GRef<GSubprocessLauncher> launcher = glib::adopt_gref(g_subprocess_launcher_new(
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE)));
  // Tests leave their world for the process exit to clear; weston ends with them.
  g_subprocess_launcher_set_child_setup(
      launcher.get(), [](gpointer) { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
  glib::GErrorOut error;
  session->process_ = glib::adopt_gref(g_subprocess_launcher_spawnv(launcher.get(), argv, error.out()));
  if (!session->process_) return std::unexpected("cannot start weston: " + std::string(error.message()));
  auto deadline = std::chrono::steady_clock::now() + timeout;
  std::error_code ignored;
  while (!fs::exists(socket, ignored)) {
    if (g_subprocess_get_identifier(session->process_.get()) == nullptr) {
      return std::unexpected(std::string("weston ended before it listened"));
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::unexpected(std::string("weston did not listen"));
    // weston runs in another process; its socket appearing is the only sign.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return session;
}

WestonSession::~WestonSession() {
  if (!process_) return;
  g_subprocess_force_exit(process_.get());
  g_subprocess_wait(process_.get(), nullptr, nullptr);
}

std::expected<glib::GRef<GdkPixbuf>, std::string> WestonSession::screenshot(const std::string& name) {
  // The screenshooter names its file after the time, in its working folder.
  TempFolder folder;
  glib::GRef<GSubprocessLauncher> launcher =
      glib::adopt_gref(g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE));
  g_subprocess_launcher_set_cwd(launcher.get(), folder.path().c_str());
  g_subprocess_launcher_setenv(launcher.get(), "WAYLAND_DISPLAY", socket_.c_str(), TRUE);
  const char* argv[] = {"/usr/bin/weston-screenshooter", nullptr};
  glib::GErrorOut error;
  glib::GRef<GSubprocess> process = glib::adopt_gref(g_subprocess_launcher_spawnv(launcher.get(), argv, error.out()));
  if (!process) return std::unexpected(std::string(error.message()));
  bool done = false;
  g_subprocess_wait_async(
      process.get(), nullptr, [](GObject*, GAsyncResult*, gpointer flag) { *static_cast<bool*>(flag) = true; }, &done);
  if (!spin_until([&] { return done; }, std::chrono::seconds(20))) {
    g_subprocess_force_exit(process.get());
    spin_until([&] { return done; }, std::chrono::seconds(5));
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
