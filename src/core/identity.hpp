#pragma once

namespace lumva {

inline constexpr const char* PRODUCT_NAME = "Lumva";
// The project version from the build (CMake's PROJECT_VERSION).
inline constexpr const char* APP_VERSION = LUMVA_VERSION;
inline constexpr const char* APP_IDENTIFIER = "app.lumva.desktop";
inline constexpr const char* PACKAGE_NAME = "lumva-desktop";
inline constexpr const char* USER_AGENT = "LumvaDesktop/" LUMVA_VERSION;
// Fixed at build time; this build is never a distribution package.
inline constexpr bool PACKAGED = false;

}  // namespace lumva
