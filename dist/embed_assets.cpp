// Build-time tool: writes the C++ source that holds the compressed pages and the
// default window icon as raw RGBA pixels.
//
//   embed_assets OUT.cpp ICON.png PATH PAGE PAGE.br [PATH PAGE PAGE.br]...

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int ICON_SIDE = 32;

std::optional<std::string> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// Everything that must outlive a libpng error is created before setjmp, so the
// longjmp back into this frame skips no destructor.
std::optional<std::vector<unsigned char>> decode_icon(const char* path) {
  std::vector<unsigned char> pixels(ICON_SIDE * ICON_SIDE * 4);
  std::vector<png_bytep> rows(ICON_SIDE);
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  volatile bool ok = false;
  if (info && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, color = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &color, &interlace, nullptr, nullptr);
    if (width == ICON_SIDE && height == ICON_SIDE) {
      // Whatever the stored format, read it as 8-bit RGBA with straight alpha.
      png_set_expand(png);
      png_set_strip_16(png);
      png_set_gray_to_rgb(png);
      png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
      if (interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
      png_read_update_info(png, info);
      if (png_get_rowbytes(png, info) == ICON_SIDE * 4) {
        for (int y = 0; y < ICON_SIDE; ++y) rows[y] = pixels.data() + y * ICON_SIDE * 4;
        png_read_image(png, rows.data());
        png_read_end(png, nullptr);
        ok = true;
      }
    }
  }
  png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
  std::fclose(file);
  if (!ok) return std::nullopt;
  return pixels;
}

void write_bytes(std::ostream& out, const unsigned char* data, std::size_t size) {
  static const char* const HEX = "0123456789abcdef";
  for (std::size_t i = 0; i < size; ++i) {
    out << (i % 16 == 0 ? "\n    " : " ") << "0x" << HEX[data[i] >> 4] << HEX[data[i] & 15] << ',';
  }
  out << '\n';
}

struct Page {
  std::string path;
  std::size_t size;
  std::string compressed;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6 || (argc - 3) % 3 != 0) {
    std::fprintf(stderr, "usage: %s OUT.cpp ICON.png PATH PAGE PAGE.br [PATH PAGE PAGE.br]...\n", argv[0]);
    return 2;
  }
  auto icon = decode_icon(argv[2]);
  if (!icon) {
    std::fprintf(stderr, "embed_assets: %s is not a readable %dx%d PNG\n", argv[2], ICON_SIDE, ICON_SIDE);
    return 1;
  }
  std::vector<Page> pages;
  for (int i = 3; i < argc; i += 3) {
    auto page = read_file(argv[i + 1]);
    auto compressed = read_file(argv[i + 2]);
    if (!page || !compressed || compressed->empty()) {
      std::fprintf(stderr, "embed_assets: cannot read %s or %s\n", argv[i + 1], argv[i + 2]);
      return 1;
    }
    pages.push_back({argv[i], page->size(), std::move(*compressed)});
  }

  std::ostringstream out;
  out << "// Generated at build time from dist/ and icons/32x32.png; do not edit.\n"
         "#include \"app/assets.hpp\"\n\n"
         "namespace lumva {\nnamespace {\n\n";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    out << "constexpr unsigned char PAGE_" << i << "[] = {";
    const auto& bytes = pages[i].compressed;
    write_bytes(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    out << "};\n\n";
  }
  out << "}  // namespace\n\n"
         "constinit const std::array<shell::EmbeddedAsset, "
      << pages.size() << "> EMBEDDED_ASSETS = {{\n";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    out << "    {\"" << pages[i].path << "\", PAGE_" << i << ", " << pages[i].size << "},\n";
  }
  out << "}};\n\nconstinit const std::array<unsigned char, " << icon->size() << "> DEFAULT_WINDOW_ICON_RGBA = {{";
  write_bytes(out, icon->data(), icon->size());
  out << "}};\n\n}  // namespace lumva\n";

  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << out.str();
  file.close();
  if (!file) {
    std::fprintf(stderr, "embed_assets: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
