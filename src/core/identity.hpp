#pragma once

namespace lumva {

inline constexpr const char* PRODUCT_NAME = "Lumva";
inline constexpr const char* APP_VERSION = "1.0.3";
inline constexpr const char* APP_IDENTIFIER = "app.lumva.desktop";
inline constexpr const char* PACKAGE_NAME = "lumva-desktop";
inline constexpr const char* USER_AGENT = "LumvaDesktop/1.0.3";
// Fixed at build time; this build is never a distribution package.
inline constexpr bool PACKAGED = false;

}  // namespace lumva
