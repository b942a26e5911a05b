#pragma once

// src/glib/ is the bottom layer: the one ownership kit for GLib, GObject and GTK
// (owned references here, owned callback payloads, errors that keep their cause).
// It uses nothing of this program.

// Small owners for GLib resources. `GRef<T>` holds one reference of a GObject (or of
// another reference-counted GLib type with a `GRefTraits` entry); `GUnique<T>` is a
// unique_ptr whose deleter comes from a table (GError, char, GVariant, ...).
// `adopt_gref` takes over a reference the caller already owns; `GRef(ptr)` adds one.

#include <gio/gio.h>
#include <glib-object.h>

#include <memory>
#include <utility>

namespace glib {

// A type whose references can float also has `sink`, which `adopt_gref` applies.
template <typename T>
struct GRefTraits {
  static T* ref(T* p) { return static_cast<T*>(g_object_ref(p)); }
  static void unref(T* p) { g_object_unref(p); }
  static void sink(T* p) {
    if (g_object_is_floating(p)) g_object_ref_sink(p);
  }
};

template <>
struct GRefTraits<GMainContext> {
  static GMainContext* ref(GMainContext* p) { return g_main_context_ref(p); }
  static void unref(GMainContext* p) { g_main_context_unref(p); }
};

template <>
struct GRefTraits<GMainLoop> {
  static GMainLoop* ref(GMainLoop* p) { return g_main_loop_ref(p); }
  static void unref(GMainLoop* p) { g_main_loop_unref(p); }
};

template <>
struct GRefTraits<GVariant> {
  static GVariant* ref(GVariant* p) { return g_variant_ref_sink(p); }
  static void unref(GVariant* p) { g_variant_unref(p); }
  static void sink(GVariant* p) {
    if (g_variant_is_floating(p)) g_variant_ref_sink(p);
  }
};

template <>
struct GRefTraits<GBytes> {
  static GBytes* ref(GBytes* p) { return g_bytes_ref(p); }
  static void unref(GBytes* p) { g_bytes_unref(p); }
};

template <>
struct GRefTraits<GSource> {
  static GSource* ref(GSource* p) { return g_source_ref(p); }
  static void unref(GSource* p) { g_source_unref(p); }
};

template <>
struct GRefTraits<GDBusNodeInfo> {
  static GDBusNodeInfo* ref(GDBusNodeInfo* p) { return g_dbus_node_info_ref(p); }
  static void unref(GDBusNodeInfo* p) { g_dbus_node_info_unref(p); }
};

struct AdoptTag {};

template <typename T>
class GRef {
 public:
  GRef() = default;
  GRef(std::nullptr_t) {}
  // Adds a reference.
  explicit GRef(T* p) : ptr_(p ? GRefTraits<T>::ref(p) : nullptr) {}
  GRef(T* p, AdoptTag) : ptr_(p) {}
  GRef(const GRef& other) : GRef(other.ptr_) {}
  GRef(GRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GRef& operator=(GRef other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~GRef() { reset(); }

  void reset() {
    if (T* p = std::exchange(ptr_, nullptr)) GRefTraits<T>::unref(p);
  }
  // Gives up the reference without dropping it.
  [[nodiscard]] T* leak() { return std::exchange(ptr_, nullptr); }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  bool operator==(const GRef& other) const { return ptr_ == other.ptr_; }
  bool operator==(std::nullptr_t) const { return ptr_ == nullptr; }

 private:
  T* ptr_ = nullptr;
};

// Takes over a reference the caller already owns (a "transfer full" result). A
// floating reference is sunk first, so the owner never holds a floating object.
template <typename T>
GRef<T> adopt_gref(T* p) {
  if constexpr (requires { GRefTraits<T>::sink(p); }) {
    if (p) GRefTraits<T>::sink(p);
  }
  return GRef<T>(p, AdoptTag{});
}

template <typename T>
struct GDeleter;

#define GLIB_GUNIQUE_DELETER(Type, free_fn)        \
  template <>                                      \
  struct GDeleter<Type> {                          \
    void operator()(Type* p) const { free_fn(p); } \
  }

GLIB_GUNIQUE_DELETER(char, g_free);
GLIB_GUNIQUE_DELETER(gchar*, g_strfreev);
GLIB_GUNIQUE_DELETER(GUri, g_uri_unref);
GLIB_GUNIQUE_DELETER(GList, g_list_free);
GLIB_GUNIQUE_DELETER(GKeyFile, g_key_file_free);

#undef GLIB_GUNIQUE_DELETER

template <typename T>
using GUnique = std::unique_ptr<T, GDeleter<T>>;

// For `GError**` parameters: `GErrorOut err; f(..., err.out()); if (err) ...`.
class GErrorOut {
 public:
  GErrorOut() = default;
  GErrorOut(const GErrorOut&) = delete;
  GErrorOut& operator=(const GErrorOut&) = delete;
  ~GErrorOut() { clear(); }

  GError** out() {
    clear();
    return &raw_;
  }
  explicit operator bool() const { return raw_ != nullptr; }
  const char* message() const { return raw_ ? raw_->message : ""; }
  GError* get() const { return raw_; }
  bool matches(GQuark domain, int code) const { return g_error_matches(raw_, domain, code); }

 private:
  void clear() {
    if (raw_) g_error_free(std::exchange(raw_, nullptr));
  }
  GError* raw_ = nullptr;
};

}  // namespace glib
