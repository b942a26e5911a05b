#pragma once

// A failure that keeps its cause: the operation that failed (with the path or name
// it worked on), the system's own words for why, and the code behind them (an errno,
// or a GError's domain and code), so a caller can still decide by the cause.
// Layers above turn every failed system or GLib call into one of these at the call.
// A failure without a system cause may carry its whole text as the operation.

#include <glib.h>

#include <cstring>
#include <expected>
#include <ostream>
#include <string>
#include <utility>

namespace glib {

struct [[nodiscard]] Error {
  std::string operation;
  std::string message;
  // The errno behind the failure; 0 when it came from elsewhere.
  int errno_code = 0;
  // The GError's domain and code; a domain of 0 when it came from elsewhere.
  GQuark domain = 0;
  int code = 0;

  // "operation: message", as it goes into the log.
  std::string text() const { return message.empty() ? operation : operation + ": " + message; }

  bool has_errno(int value) const { return errno_code != 0 && errno_code == value; }
  bool matches(GQuark error_domain, int error_code) const {
    return domain != 0 && domain == error_domain && code == error_code;
  }

  static Error from_errno(std::string operation, int errno_value) {
    return Error{std::move(operation), std::strerror(errno_value), errno_value};
  }
  static Error from_gerror(std::string operation, const GError* error) {
    if (!error) return Error{std::move(operation), "unknown error"};
    return Error{std::move(operation), error->message ? error->message : "unknown error", 0, error->domain,
                 error->code};
  }
};

inline std::ostream& operator<<(std::ostream& out, const Error& error) { return out << error.text(); }

template <typename T = void>
using Result = std::expected<T, Error>;

}  // namespace glib
