#pragma once

#include <functional>

namespace shell {

class Window;

enum class WindowEventKind {
  CloseRequested,  // the user (or `Window::close`) asks to close; can be prevented
  Focused,
  Unfocused,
  Destroyed,  // the window is gone; its label is free again
};

class WindowEvent {
 public:
  explicit WindowEvent(WindowEventKind kind) : kind_(kind) {}
  WindowEventKind kind() const { return kind_; }
  // Only meaningful for CloseRequested: the window stays open.
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

 private:
  WindowEventKind kind_;
  bool close_prevented_ = false;
};

// The application-wide handler of every window's events; GUI thread.
using WindowEventHandler = std::function<void(Window&, WindowEvent&)>;

}  // namespace shell
