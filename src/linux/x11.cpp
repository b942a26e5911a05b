#include "linux/x11.hpp"

#include <cstring>

#include "linux/session.hpp"

namespace desktop {
namespace {

// GetProperty's length is in 32-bit units: 8192 of them are 32,768 bytes.
constexpr std::uint32_t PROPERTY_LONG_LENGTH = 8192;
constexpr std::uint32_t ALL_PLANES = 0xffffffff;

template <typename Reply>
using ReplyPtr = std::unique_ptr<Reply, FreeDeleter>;

}  // namespace

std::optional<X11Connection> x11_connect_display() {
  int screen_number = 0;
  X11Connection x11;
  x11.connection.reset(xcb_connect(nullptr, &screen_number));
  if (!x11.connection || xcb_connection_has_error(x11.get())) return std::nullopt;
  const xcb_setup_t* setup = xcb_get_setup(x11.get());
  if (!setup || screen_number < 0) return std::nullopt;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem <= 0) return std::nullopt;
  x11.screen = screens.data;
  x11.root = screens.data->root;
  return x11;
}

std::optional<X11Connection> x11_connect() {
  if (is_wayland()) return std::nullopt;
  return x11_connect_display();
}

xcb_atom_t intern_atom(const X11Connection& x11, std::string_view name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(x11.get(), 0, static_cast<std::uint16_t>(name.size()), name.data());
  const ReplyPtr<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(x11.get(), cookie, nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

PropertyReply get_property(const X11Connection& x11, xcb_window_t window, xcb_atom_t property) {
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(x11.get(), 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, PROPERTY_LONG_LENGTH);
  return PropertyReply(xcb_get_property_reply(x11.get(), cookie, nullptr));
}

std::string property_bytes(const X11Connection& x11, xcb_window_t window, xcb_atom_t property) {
  const PropertyReply reply = get_property(x11, window, property);
  if (!reply) return {};
  const int length = xcb_get_property_value_length(reply.get());
  if (length <= 0) return {};
  return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<std::size_t>(length));
}

std::vector<std::uint32_t> property_u32s(const X11Connection& x11, xcb_window_t window, xcb_atom_t property) {
  const PropertyReply reply = get_property(x11, window, property);
  if (!reply || reply->format != 32) return {};
  const int length = xcb_get_property_value_length(reply.get());
  if (length <= 0) return {};
  std::vector<std::uint32_t> values(static_cast<std::size_t>(length) / 4);
  std::memcpy(values.data(), xcb_get_property_value(reply.get()), values.size() * 4);
  return values;
}

bool send_client_message(const X11Connection& x11, xcb_window_t window, xcb_atom_t type,
                         const std::array<std::uint32_t, 5>& data) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  for (std::size_t i = 0; i < data.size(); ++i) event.data.data32[i] = data[i];
  const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
  xcb_send_event(x11.get(), 0, x11.root, mask, reinterpret_cast<const char*>(&event));
  if (xcb_flush(x11.get()) <= 0 || xcb_connection_has_error(x11.get())) return false;
  // A round trip, so the server has handled the event before the caller may close
  // the connection: requests still unread at a disconnect can be dropped.
  const ReplyPtr<xcb_get_input_focus_reply_t> answered(
      xcb_get_input_focus_reply(x11.get(), xcb_get_input_focus(x11.get()), nullptr));
  return true;
}

void convert_pixels_to_rgb(const std::uint8_t* source, std::size_t pixel_count, bool msb_first,
                           std::vector<std::uint8_t>& rgb) {
  rgb.resize(pixel_count * 3);
  std::uint8_t* out = rgb.data();
  // MSBFirst puts the unused byte first (xRGB), LSBFirst last (BGRx).
  const int r = msb_first ? 1 : 2, g = msb_first ? 2 : 1, b = msb_first ? 3 : 0;
  for (std::size_t i = 0; i < pixel_count; ++i, source += 4, out += 3) {
    out[0] = source[r];
    out[1] = source[g];
    out[2] = source[b];
  }
}

std::optional<RgbImage> capture_screen(const X11Connection& x11) {
  const std::uint16_t width = x11.screen->width_in_pixels;
  const std::uint16_t height = x11.screen->height_in_pixels;
  if (width == 0 || height == 0) return std::nullopt;
  const xcb_get_image_cookie_t cookie =
      xcb_get_image(x11.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, x11.root, 0, 0, width, height, ALL_PLANES);
  const ReplyPtr<xcb_get_image_reply_t> reply(xcb_get_image_reply(x11.get(), cookie, nullptr));
  if (!reply) return std::nullopt;

  const xcb_setup_t* setup = xcb_get_setup(x11.get());
  const xcb_format_t* format = xcb_setup_pixmap_formats(setup);
  const int format_count = xcb_setup_pixmap_formats_length(setup);
  const xcb_format_t* match = nullptr;
  for (int i = 0; i < format_count && !match; ++i)
    if (format[i].depth == reply->depth) match = &format[i];
  if (!match || match->bits_per_pixel != 32) return std::nullopt;

  const std::size_t pixel_count = static_cast<std::size_t>(width) * height;
  const int data_length = xcb_get_image_data_length(reply.get());
  if (data_length < 0 || static_cast<std::size_t>(data_length) < pixel_count * 4) return std::nullopt;

  RgbImage image{width, height, {}};
  image.pixels.reserve(pixel_count * 3);
  convert_pixels_to_rgb(xcb_get_image_data(reply.get()), pixel_count,
                        setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST, image.pixels);
  return image;
}

}  // namespace desktop
