#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace shell {

class Window;

// An embedded page served by the local scheme, named by its path ("index.html").
struct LocalPage {
  std::string path;
};

// Any address WebKit can load.
struct ExternalUrl {
  std::string url;
};

using WindowContent = std::variant<LocalPage, ExternalUrl>;

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

enum class NavigationAnswer { Allow, Deny };
enum class PageLoadEvent { Started, Finished };

// Asked before every navigation of the view (the first load of its content included).
using NavigationHook = std::function<NavigationAnswer(Window&, const std::string& url)>;
using PageLoadHook = std::function<void(Window&, const std::string& url, PageLoadEvent)>;
// Told about a page's request for a new window (a link with a target, window.open).
// The shell never opens one, whatever the hook does.
using NewWindowHook = std::function<void(Window&, const std::string& url)>;

struct WindowOptions {
  std::string label;
  WindowContent content;
  std::string title;
  Size inner_size{800, 600};           // logical pixels
  std::optional<Size> min_inner_size;  // logical pixels
  bool maximized = false;
  bool visible = true;
  // False leaves Back and Forward out of the view's context menu.
  bool history_in_context_menu = true;
  NavigationHook on_navigation;
  PageLoadHook on_page_load;
  NewWindowHook on_new_window;
};

}  // namespace shell
