#pragma once

// A StatusNotifierWatcher on the session bus, as a tray host offers one: it owns
// org.kde.StatusNotifierWatcher on a connection of its own, served on a thread of its
// own, and records every RegisterStatusNotifierItem call.

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "glib/gref.hpp"

namespace support {

class FakeStatusNotifierWatcher {
 public:
  struct Registration {
    std::string sender;   // unique bus name of the caller
    std::string service;  // the argument: a bus name or an object path
  };

  // Returns once the name is owned.
  static std::expected<std::unique_ptr<FakeStatusNotifierWatcher>, std::string> start();
  // Gives the name up (the connection closes) and ends the thread.
  ~FakeStatusNotifierWatcher();

  std::vector<Registration> registrations() const;
  std::optional<Registration> wait_for_registration(std::chrono::milliseconds timeout) const;

 private:
  FakeStatusNotifierWatcher() = default;
  static void on_method_call(GDBusConnection*, const char* sender, const char*, const char*, const char* method,
                             GVariant* params, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* property,
                                   GError**, gpointer self);

  glib::GRef<GDBusConnection> bus_;
  glib::GRef<GMainContext> context_;
  glib::GRef<GMainLoop> loop_;
  glib::GRef<GDBusNodeInfo> node_;
  guint registration_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<Registration> registrations_;
};

}  // namespace support
