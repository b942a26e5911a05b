#include "core/icon_name.hpp"

#include <gtk/gtk.h>

namespace lumva {

void register_icon_name(GdkPixbuf* icon) {
  if (!icon) return;
  // Built-in icons are the one way to give a theme an image from memory without a
  // resource bundle; GTK 3 still honours them for every lookup of the name.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_icon_theme_add_builtin_icon(ICON_NAME, gdk_pixbuf_get_width(icon), icon);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace lumva
