#pragma once

#include "core/identity.hpp"

typedef struct _GdkPixbuf GdkPixbuf;

namespace lumva {

// The icon name of the program's own dialogs and of the autostart entry.
inline constexpr const char* ICON_NAME = PACKAGE_NAME;

// Makes ICON_NAME resolve in the default icon theme to `icon`, so dialogs find the
// program's icon without an installed theme file. GUI thread.
void register_icon_name(GdkPixbuf* icon);

}  // namespace lumva
