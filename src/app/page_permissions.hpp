#pragma once

// Microphone and location requests of the page in the main window: only the service's
// own page may have them, each once granted by the user and remembered by a marker file.

#include <optional>
#include <string_view>

#include "core/app_handle.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPermissionRequest WebKitPermissionRequest;

namespace lumva {

enum class PagePermission { Microphone, Location };

struct PagePermissionInfo {
  PagePermission permission;
  std::string_view marker;  // file in the app folder
  std::string_view text_de;
  std::string_view text_en;
};

const PagePermissionInfo& page_permission_info(PagePermission permission);

// Which of the two a WebKit request is; none for every other request (camera,
// microphone together with camera, notifications, ...).
std::optional<PagePermission> page_permission_of(WebKitPermissionRequest* request);

// Connects the view's "permission-request" signal to `on_permission_request`; the
// handle is released with the view. GUI thread.
void connect_permission_requests(const AppHandle& app, WebKitWebView* view);

// Allows, denies or asks; always takes the request (true). GUI thread.
bool on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, const AppHandle& app);

}  // namespace lumva
