// A fake D-Bus service for tests: its own connection to the session or system bus,
// owning one well-known name and answering every method call sent to it, at any
// object path, from a handler. Calls are handled on GDBus's worker thread, so no main
// loop has to run; each call is recorded before it is answered.
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "glib/gref.hpp"

namespace support {

struct BusCall {
  std::string sender;
  std::string destination;
  std::string path;
  std::string interface;
  std::string member;
  std::string signature;  // of the body, "" without one
  glib::GRef<GVariant> body;
  bool no_auto_start = false;  // the caller forbade starting the service

  std::string body_text() const;  // GVariant text form, "" without a body
};

struct Answer {
  enum class How { Reply, Error, Silent };
  How how = How::Reply;
  glib::GRef<GVariant> body;
  std::string error_name;

  // A reply with that tuple (a floating reference is taken over), or an empty reply.
  static Answer reply(GVariant* body = nullptr);
  static Answer error(std::string name);
  // Never answers; the caller runs into its time-out.
  static Answer silent();
};

using Handler = std::function<Answer(const BusCall&)>;

class FakeBusService {
 public:
  // Null when the bus cannot be reached or the name is already owned.
  static std::unique_ptr<FakeBusService> start(GBusType bus, std::string name, Handler handler);
  ~FakeBusService();
  FakeBusService(const FakeBusService&) = delete;
  FakeBusService& operator=(const FakeBusService&) = delete;

  const std::string& name() const { return name_; }
  std::vector<BusCall> calls() const;
  // The n-th call (1-based), waiting for it until `limit` has passed.
  std::optional<BusCall> wait_for_call(std::size_t n, std::chrono::milliseconds limit) const;
  // True once `ready` holds for the calls so far; false when `limit` passed first.
  bool wait_until(const std::function<bool(const std::vector<BusCall>&)>& ready, std::chrono::milliseconds limit) const;
  // Emits a signal from the service's own connection (a floating `body` is taken
  // over); `destination` empty broadcasts it. False when it could not be sent.
  bool emit_signal(const std::string& destination, const std::string& path, const std::string& interface,
                   const std::string& member, GVariant* body) const;

  struct Shared;

 private:
  FakeBusService() = default;
  std::string name_;
  glib::GRef<GDBusConnection> connection_;
  guint filter_ = 0;
  std::shared_ptr<Shared> shared_;
};

}  // namespace support
