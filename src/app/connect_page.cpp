#include "app/connect_page.hpp"

#include <webkit2/webkit2.h>

#include "app/main_window.hpp"
#include "glib/gref.hpp"
#include "shell/application.hpp"

namespace lumva {

void load_connect_page(WebKitWebView* view, const std::string& url, const std::string& poll_token,
                       shell::GuiReply<bool> answer) {
  glib::GRef<WebKitURIRequest> request = glib::adopt_gref(webkit_uri_request_new(url.c_str()));
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request.get());
  if (headers) {
    soup_message_headers_append(headers, "X-Lumva-Pair", poll_token.c_str());
    webkit_web_view_load_request(view, request.get());
  }
  answer.deliver(headers != nullptr);
}

bool open_connect_page(const AppHandle& app, const std::string& url, const std::string& poll_token) {
  if (!app.shell) return false;
  // The window list belongs to the GUI thread, so whether "main" exists is asked there.
  auto loaded = shell::await_on_gui<bool>(
      [weak = std::weak_ptr<shell::Application>(app.shell), url, poll_token](shell::GuiReply<bool> answer) mutable {
        auto application = weak.lock();
        shell::Window* window = application ? application->window(MAIN_WINDOW_LABEL) : nullptr;
        if (!window || window->is_destroyed()) {
          (void)answer.deliver(false);
          return;
        }
        load_connect_page(window->web_view(), url, poll_token, std::move(answer));
      },
      CONNECT_PAGE_WAIT);
  return loaded.value_or(false);
}

}  // namespace lumva
