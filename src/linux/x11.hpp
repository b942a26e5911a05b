// The few X11 requests the program makes, over xcb: atoms, properties, client
// messages to the window manager, and one GetImage of the root window.
#pragma once

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace desktop {

struct XcbDisconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// A connection to the display named by DISPLAY and the screen that name selects.
struct X11Connection {
  std::unique_ptr<xcb_connection_t, XcbDisconnect> connection;
  const xcb_screen_t* screen = nullptr;  // owned by the connection's setup
  xcb_window_t root = 0;
  xcb_connection_t* get() const { return connection.get(); }
};

// None under Wayland, when the display cannot be reached, or when its screen is not listed.
std::optional<X11Connection> x11_connect();
// The same without the Wayland test, for the screenshot's own X11 route.
std::optional<X11Connection> x11_connect_display();

// 0 when the request fails.
xcb_atom_t intern_atom(const X11Connection& x11, std::string_view name);

struct FreeDeleter {
  void operator()(void* ptr) const { std::free(ptr); }
};
using PropertyReply = std::unique_ptr<xcb_get_property_reply_t, FreeDeleter>;

// One GetProperty of at most 32,768 bytes, any type; null on error.
PropertyReply get_property(const X11Connection& x11, xcb_window_t window, xcb_atom_t property);
// The value bytes of any format; empty on error.
std::string property_bytes(const X11Connection& x11, xcb_window_t window, xcb_atom_t property);
// The value as 32-bit numbers; empty on error or for another format.
std::vector<std::uint32_t> property_u32s(const X11Connection& x11, xcb_window_t window, xcb_atom_t property);

// A format-32 ClientMessage for `window`, sent to the root window as window managers
// expect (SubstructureNotify | SubstructureRedirect), then flushed. No answer of the
// window manager is awaited; the server has handled the event when this returns.
bool send_client_message(const X11Connection& x11, xcb_window_t window, xcb_atom_t type,
                         const std::array<std::uint32_t, 5>& data);

// The whole screen as RGB, three bytes a pixel, rows top to bottom.
struct RgbImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// One GetImage of the root window; none unless its pixmap format has 32 bits a pixel.
std::optional<RgbImage> capture_screen(const X11Connection& x11);

// Four-byte pixels in the server's image byte order to RGB.
void convert_pixels_to_rgb(const std::uint8_t* source, std::size_t pixel_count, bool msb_first,
                           std::vector<std::uint8_t>& rgb);

}  // namespace desktop
