#include "support/fakes/window_manager.hpp"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace support {
namespace {

struct XcbDisconnect {
  void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};

}  // namespace

bool window_manager_running() {
  std::unique_ptr<xcb_connection_t, XcbDisconnect> connection(xcb_connect(nullptr, nullptr));
  if (!connection || xcb_connection_has_error(connection.get())) return false;
  const char* name = "_NET_SUPPORTING_WM_CHECK";
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
      xcb_intern_atom_reply(connection.get(), xcb_intern_atom(connection.get(), 1, std::strlen(name), name), nullptr),
      &std::free);
  if (!atom || atom->atom == XCB_ATOM_NONE) return false;
  xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data->root;
  std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
      xcb_get_property_reply(connection.get(),
                             xcb_get_property(connection.get(), 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr),
      &std::free);
  return property && xcb_get_property_value_length(property.get()) == 4;
}

std::expected<std::unique_ptr<WindowManager>, std::string> WindowManager::start(std::chrono::milliseconds timeout) {
  std::unique_ptr<WindowManager> manager(new WindowManager());
  auto deadline = std::chrono::steady_clock::now() + timeout;
  const char* argv[] = {"/usr/bin/openbox", "--sm-disable", nullptr};
  // A busy X server now and then refuses openbox's first connection; it then ends at
  // once and is started again.
  while (!window_manager_running()) {
    if (!manager->process_ || g_subprocess_get_identifier(manager->process_.get()) == nullptr) {
      glib::GErrorOut error;
      manager->process_ = glib::adopt_gref(g_subprocess_newv(
          argv, GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE), error.out()));
      if (!manager->process_) return std::unexpected("cannot start openbox: " + std::string(error.message()));
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::unexpected(std::string("openbox did not start"));
    // openbox runs in another process; polling the display is the only way to see it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return manager;
}

WindowManager::~WindowManager() {
  if (!process_) return;
  g_subprocess_force_exit(process_.get());
  g_subprocess_wait(process_.get(), nullptr, nullptr);
}

}  // namespace support
