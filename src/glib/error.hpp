#pragma once

// A failure that keeps its cause: the operation that failed (with the path or name
// it worked on) and the system's own words for why, from errno or a GError.
// Layers above turn every failed system or GLib call into one of these at the call.

#include <glib.h>

#include <cstring>
#include <expected>
#include <string>
#include <utility>

namespace glib {

struct Error {
  std::string operation;
  std::string cause;

  // "operation: cause", as it goes into the log.
  std::string text() const { return cause.empty() ? operation : operation + ": " + cause; }

  static Error from_errno(std::string operation, int code) {
    return Error{std::move(operation), std::strerror(code)};
  }
  static Error from_gerror(std::string operation, const GError* error) {
    return Error{std::move(operation), error && error->message ? error->message : "unknown error"};
  }
};

template <typename T = void>
using Result = std::expected<T, Error>;

}  // namespace glib
