#pragma once

// The application-indicator library, opened at run time so the program starts on
// systems without it. Only the few entry points the tray needs are looked up.

#include <gtk/gtk.h>

#include <span>
#include <string>

namespace shell {

struct IndicatorApi {
  std::string library;
  GObject* (*create)(const char* id, const char* icon_name, int category) = nullptr;
  void (*set_status)(GObject* indicator, int status) = nullptr;
  void (*set_menu)(GObject* indicator, GtkMenu* menu) = nullptr;
  void (*set_icon_theme_path)(GObject* indicator, const char* path) = nullptr;
  void (*set_icon_full)(GObject* indicator, const char* icon_name, const char* description) = nullptr;
  void (*set_title)(GObject* indicator, const char* title) = nullptr;
};

inline constexpr int INDICATOR_CATEGORY_APPLICATION_STATUS = 0;
inline constexpr int INDICATOR_STATUS_ACTIVE = 1;

// The first of `libraries` that opens and has every entry point; null when none does.
// A library once opened stays loaded: it registers GObject types that cannot go away.
const IndicatorApi* load_indicator_api(std::span<const std::string> libraries);

}  // namespace shell
