#include "app/page_permissions.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <filesystem>
#include <string>

#include "app/handle.hpp"
#include "app/main_window.hpp"
#include "core/app_folder.hpp"
#include "core/icon_name.hpp"
#include "core/identity.hpp"
#include "core/language.hpp"
#include "core/log.hpp"
#include "glib/gref.hpp"
#include "glib/signal_connection.hpp"
#include "shell/dialogs.hpp"

namespace lumva {
namespace {

constexpr std::array<PagePermissionInfo, 2> PAGE_PERMISSIONS = {{
    {PagePermission::Microphone, "page_microphone",
     "Lumva möchte das Mikrofon dieses PCs verwenden (Diktat und Sprachmodus).",
     "Lumva wants to use this PC's microphone (dictation and voice mode)."},
    {PagePermission::Location, "page_location", "Lumva möchte den Standort dieses PCs verwenden (Wetter, Karte, Wege).",
     "Lumva wants to use this PC's location (weather, map, routes)."},
}};

// What the dialog's answer needs; lives exactly as long as the dialog's response handler.
struct AnswerData {
  std::filesystem::path marker;
  glib::GRef<WebKitPermissionRequest> request;
};

bool page_is_trusted(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  return uri && is_service_origin(uri);
}

void on_permission_answer(GtkDialog* dialog, int response, gpointer user_data) {
  auto* data = static_cast<AnswerData*>(user_data);
  if (response == 0) {
    // A marker that cannot be written still allows this request; the next one asks again.
    log_if_failed(write_marker(data->marker));
    webkit_permission_request_allow(data->request.get());
  } else {
    webkit_permission_request_deny(data->request.get());
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void ask(WebKitPermissionRequest* request, const PagePermissionInfo& info, std::filesystem::path marker) {
  std::string text = tr(info.text_de, info.text_en);
  // The allow button comes first.
  GtkWidget* dialog = shell::new_message_dialog({PRODUCT_NAME, text, shell::DialogKind::Question, ICON_NAME},
                                                {tr("Erlauben", "Allow"), tr("Nicht erlauben", "Don't allow")});
  glib::SignalConnection::connect_owned(
      dialog, "response", G_CALLBACK(on_permission_answer),
      std::make_unique<AnswerData>(AnswerData{std::move(marker), glib::GRef<WebKitPermissionRequest>(request)}))
      .end_with_instance();
  shell::present_dialog(dialog);
}

gboolean on_permission_signal(WebKitWebView* view, WebKitPermissionRequest* request, gpointer user_data) {
  AppHandle app = static_cast<WeakAppHandle*>(user_data)->lock();
  return on_permission_request(view, request, app);
}

}  // namespace

const PagePermissionInfo& page_permission_info(PagePermission permission) {
  return PAGE_PERMISSIONS[permission == PagePermission::Microphone ? 0 : 1];
}

std::optional<PagePermission> page_permission_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    gboolean audio = FALSE;
    gboolean video = FALSE;
    g_object_get(request, "is-for-audio-device", &audio, "is-for-video-device", &video, nullptr);
    if (!audio || video) return std::nullopt;
    return PagePermission::Microphone;
  }
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PagePermission::Location;
  return std::nullopt;
}

void connect_permission_requests(const AppHandle& app, WebKitWebView* view) {
  glib::SignalConnection::connect_owned(view, "permission-request", G_CALLBACK(on_permission_signal),
                                        std::make_unique<WeakAppHandle>(app))
      .end_with_instance();
}

bool on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, const AppHandle& app) {
  bool trusted = page_is_trusted(view);
  auto permission = page_permission_of(request);
  if (!permission || !trusted) {
    webkit_permission_request_deny(request);
    return true;
  }
  const PagePermissionInfo& info = page_permission_info(*permission);
  auto marker = app_file_path(app, info.marker);
  if (!marker) {
    webkit_permission_request_deny(request);
    return true;
  }
  if (marker_present(*marker)) {
    webkit_permission_request_allow(request);
    return true;
  }
  ask(request, info, std::move(*marker));
  return true;
}

}  // namespace lumva
