#pragma once

// One instance per application id on the session bus. The first process owns the
// name "<id>.SingleInstance" and exports ExecuteCallback(as argv, s cwd); a later
// process calls it with its own command line and working folder and ends.

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "glib/error.hpp"
#include "glib/gref.hpp"

namespace shell {

inline constexpr const char* SINGLE_INSTANCE_INTERFACE = "org.SingleInstance.DBus";
inline constexpr const char* SINGLE_INSTANCE_METHOD = "ExecuteCallback";

struct SingleInstanceNames {
  std::string bus_name;     // "<id>.SingleInstance"
  std::string object_path;  // "/" + bus name, "." -> "/", "-" -> "_"
};
SingleInstanceNames single_instance_names(std::string_view application_id);

// Exports the hand-over object and serves it on a thread of its own, with its own
// main context, so the callback never runs on the GUI thread.
class SingleInstanceService {
 public:
  using Callback = std::function<void(std::vector<std::string> args, std::string cwd)>;

  enum class Outcome {
    Primary,     // this process owns the name (or there is no bus to share one)
    HandedOver,  // a running instance took `args` and `cwd`
  };
  struct Claim {
    Outcome outcome;
    std::unique_ptr<SingleInstanceService> service;  // set for Primary when a bus exists
  };

  // Becomes the one instance or hands `args` and `cwd` to it. An error only when a
  // running instance exists but did not take the hand-over.
  static glib::Result<Claim> claim(std::string_view application_id, const std::vector<std::string>& args,
                                   const std::string& cwd, Callback callback);
  ~SingleInstanceService();
  SingleInstanceService(const SingleInstanceService&) = delete;
  SingleInstanceService& operator=(const SingleInstanceService&) = delete;

 private:
  SingleInstanceService(glib::GRef<GDBusConnection> bus, SingleInstanceNames names, Callback callback);
  glib::Result<> start();
  void serve();
  static void on_method_call(GDBusConnection*, const char* sender, const char* path, const char* iface,
                             const char* method, GVariant* params, GDBusMethodInvocation* invocation, gpointer self);
  bool sender_is_our_user(const char* sender) const;

  glib::GRef<GDBusConnection> bus_;
  SingleInstanceNames names_;
  Callback callback_;
  glib::GRef<GMainContext> context_;
  glib::GRef<GMainLoop> loop_;
  glib::GRef<GDBusNodeInfo> node_;
  guint registration_ = 0;
  std::thread thread_;
};

}  // namespace shell
