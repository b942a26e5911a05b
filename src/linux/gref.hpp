// Small owners for GLib objects: a reference-counting GRef<T> for GObjects and
// GVariants, unique pointers for g_free'd memory, and a sink for GError out-parameters.
#pragma once

#include <gio/gio.h>
#include <glib-object.h>

#include <memory>
#include <utility>

namespace desktop {

inline void gref_ref(GVariant* value) { g_variant_ref(value); }
inline void gref_unref(GVariant* value) { g_variant_unref(value); }
template <typename T>
void gref_ref(T* object) {
  g_object_ref(object);
}
template <typename T>
void gref_unref(T* object) {
  g_object_unref(object);
}

// Holds one reference. Empty stands for "none".
template <typename T>
class GRef {
 public:
  GRef() = default;
  GRef(std::nullptr_t) {}

  // Takes over a reference the caller already owns.
  static GRef adopt(T* ptr) {
    GRef ref;
    ref.ptr_ = ptr;
    return ref;
  }
  // Adds a reference of its own.
  static GRef retain(T* ptr) {
    if (ptr) gref_ref(ptr);
    return adopt(ptr);
  }

  GRef(const GRef& other) : ptr_(other.ptr_) {
    if (ptr_) gref_ref(ptr_);
  }
  GRef(GRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  GRef& operator=(GRef other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  ~GRef() { reset(); }

  T* get() const { return ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // Hands the reference to the caller.
  [[nodiscard]] T* release() { return std::exchange(ptr_, nullptr); }
  void reset() {
    if (T* old = std::exchange(ptr_, nullptr)) gref_unref(old);
  }

 private:
  T* ptr_ = nullptr;
};

using VariantRef = GRef<GVariant>;
using ConnectionRef = GRef<GDBusConnection>;
using LaunchContextRef = GRef<GAppLaunchContext>;

// Takes ownership of a possibly floating variant.
inline VariantRef sink_variant(GVariant* value) {
  return VariantRef::adopt(value ? g_variant_ref_sink(value) : nullptr);
}

struct GFreeDeleter {
  void operator()(void* ptr) const { g_free(ptr); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

// Pass out() where GLib wants a GError**; the error is freed when the sink ends.
class ErrorSink {
 public:
  ErrorSink() = default;
  ErrorSink(const ErrorSink&) = delete;
  ErrorSink& operator=(const ErrorSink&) = delete;
  ~ErrorSink() { g_clear_error(&error_); }
  GError** out() { return &error_; }
  explicit operator bool() const { return error_ != nullptr; }
  const GError* get() const { return error_; }

 private:
  GError* error_ = nullptr;
};

}  // namespace desktop
