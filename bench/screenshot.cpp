// Captures and encodes the whole screen as the screenshot action does, against scrot
// and maim writing the same screen, and prints the time and size ratios against the
// faster of the two. Run it on a 1920x1080 display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_screenshot
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "linux/png.hpp"
#include "linux/x11.hpp"

namespace {

constexpr int ROUNDS = 7;

// A busy picture: gradients, many coloured boxes and text-like stripes, some noise.
void paint_busy_screen(const desktop::X11Connection& x11, xcb_window_t* window_out) {
  xcb_connection_t* c = x11.get();
  const std::uint16_t width = x11.screen->width_in_pixels, height = x11.screen->height_in_pixels;
  const xcb_window_t window = xcb_generate_id(c);
  const std::uint32_t values[] = {1};
  xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x11.root, 0, 0, width, height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    x11.screen->root_visual, XCB_CW_OVERRIDE_REDIRECT, values);
  xcb_map_window(c, window);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  xcb_create_gc(c, gc, window, 0, nullptr);

  std::mt19937 random(42);
  std::vector<std::uint32_t> row_pixels(width);
  const std::uint16_t band = 16;  // rows per PutImage, well below the request size limit
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * band);
  for (std::uint16_t y0 = 0; y0 < height; y0 += band) {
    const std::uint16_t rows = std::min<std::uint16_t>(band, height - y0);
    for (std::uint16_t dy = 0; dy < rows; ++dy) {
      const unsigned y = y0 + dy;
      for (unsigned x = 0; x < width; ++x) {
        std::uint32_t r = x * 255 / width, g = y * 255 / height, b = (x + y) % 256;
        if ((x / 40 + y / 30) % 7 == 0) r = g = b = 250;                           // window-like boxes
        if (y % 18 < 9 && (x / 6) % 5 != 0 && (x / 300) % 2 == 0) r = g = b = 20;  // text-like stripes
        if (x > width / 2 && y > height / 2) {                                     // a photo-like noisy corner
          const std::uint32_t n = random() & 0x3f;
          r = (r + n) & 0xff, g = (g + n) & 0xff, b = (b + n) & 0xff;
        }
        pixels[static_cast<std::size_t>(dy) * width + x] = (r << 16) | (g << 8) | b;
      }
    }
    xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, width, rows, 0, static_cast<std::int16_t>(y0), 0,
                  x11.screen->root_depth, rows * width * 4, reinterpret_cast<const std::uint8_t*>(pixels.data()));
  }
  free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  *window_out = window;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Measure {
  double seconds = 0;
  std::uintmax_t bytes = 0;
};

Measure ours() {
  std::vector<double> times;
  std::size_t bytes = 0;
  for (int i = 0; i < ROUNDS; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto x11 = desktop::x11_connect_display();
    const auto image = x11 ? desktop::capture_screen(*x11) : std::nullopt;
    const auto png = image ? desktop::encode_png(image->pixels, image->width, image->height) : std::nullopt;
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!png) return {};
    bytes = png->size();
  }
  return {median(times), bytes};
}

Measure tool(const std::vector<std::string>& argv, const std::filesystem::path& out) {
  std::vector<double> times;
  for (int i = 0; i < ROUNDS; ++i) {
    std::filesystem::remove(out);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !std::filesystem::exists(out)) return {};
  }
  return {median(times), std::filesystem::file_size(out)};
}

}  // namespace

int main() {
  const auto x11 = desktop::x11_connect_display();
  if (!x11) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  xcb_window_t busy = 0;
  paint_busy_screen(*x11, &busy);
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  const Measure mine = ours();
  const Measure scrot =
      tool({"/usr/bin/scrot", "-o", (folder / "bench-scrot.png").string()}, folder / "bench-scrot.png");
  const Measure maim = tool({"/usr/bin/maim", (folder / "bench-maim.png").string()}, folder / "bench-maim.png");
  std::filesystem::remove(folder / "bench-scrot.png");
  std::filesystem::remove(folder / "bench-maim.png");
  std::printf("screen %ux%u\n", x11->screen->width_in_pixels, x11->screen->height_in_pixels);
  std::printf("lumva  %.1f ms  %ju bytes\n", mine.seconds * 1000, mine.bytes);
  std::printf("scrot  %.1f ms  %ju bytes\n", scrot.seconds * 1000, scrot.bytes);
  std::printf("maim   %.1f ms  %ju bytes\n", maim.seconds * 1000, maim.bytes);
  const Measure* faster = nullptr;
  for (const Measure* m : {&scrot, &maim})
    if (m->bytes && (!faster || m->seconds < faster->seconds)) faster = m;
  if (!mine.bytes || !faster) {
    std::fprintf(stderr, "a capture failed\n");
    return 1;
  }
  std::printf("time ratio vs the faster tool: %.2f (goal <= 1.0)\n", mine.seconds / faster->seconds);
  std::printf("size ratio vs the faster tool: %.2f (goal <= 1.2)\n",
              static_cast<double>(mine.bytes) / static_cast<double>(faster->bytes));
  return 0;
}
