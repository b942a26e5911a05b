#pragma once

#include <chrono>
#include <string>

#include "core/app_handle.hpp"
#include "shell/gui_thread.hpp"

typedef struct _WebKitWebView WebKitWebView;

namespace lumva {

// How long pairing waits for the GUI thread to confirm the connect page.
inline constexpr std::chrono::milliseconds CONNECT_PAGE_WAIT{5000};

// GUI thread: loads `url` in `view` with the header X-Lumva-Pair carrying the poll
// token, and answers whether it did (only requests with HTTP headers can carry it).
void load_connect_page(WebKitWebView* view, const std::string& url, const std::string& poll_token,
                       shell::GuiReply<bool> answer);

// Worker threads: hands the connect page to the main window's view and waits for the
// answer at most CONNECT_PAGE_WAIT. True only when the page was loaded in time;
// false without a GUI, without a main window, or when the answer came late or never.
bool open_connect_page(const AppHandle& app, const std::string& url, const std::string& poll_token);

}  // namespace lumva
