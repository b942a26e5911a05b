#pragma once

// The compiled-in configuration of the window shell: identity, the embedded pages, the
// icons and the default window icon.

#include <array>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "shell/app_config.hpp"

namespace lumva {

// The scheme under which the window shell serves the embedded pages.
inline constexpr const char* LOCAL_SCHEME = "lumva";

inline constexpr std::array<std::string_view, 4> ICON_FILES = {"icons/32x32.png", "icons/128x128.png",
                                                               "icons/128x128@2x.png", "icons/icon.png"};

inline constexpr std::size_t CONTEXT_THREAD_STACK = 8u * 1024u * 1024u;

struct PackageInfo {
  std::string product_name;
  std::string version;
  std::string package_name;
  std::string authors;
  std::string description;
};

struct GeneratedContext {
  PackageInfo package;
  // Identifier, program name, local scheme, embedded pages and the default window
  // icon; the hooks and plugins are added by the program's entry.
  shell::AppConfig config;
};

GeneratedContext generated_context();

// `generated_context` built on a thread of its own with an 8 MiB stack; the error
// says why that failed.
glib::Result<GeneratedContext> generated_context_on_own_thread();

}  // namespace lumva
