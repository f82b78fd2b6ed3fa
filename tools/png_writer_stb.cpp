// The PNG encoder where libpng is not at hand (the Windows build): stb_image_write, Debian's
// header-only writer. It encodes the whole picture in memory and hands it to the sink at once, and
// chooses its own filters and compression: the settings are not used.
#include <cstdint>
#include <vector>

#include "png_writer.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

namespace png_writer {

const Settings kFlatImages = {};

bool Write(const pattern::Surface& surface, const Sink& sink, const Settings&, std::string* error) {
  // 0xFFRRGGBB words to R, G, B bytes.
  std::vector<std::uint8_t> rgb;
  rgb.reserve(surface.PixelCount() * 3);
  for (const pattern::Pixel p : surface.Pixels()) {
    rgb.push_back(static_cast<std::uint8_t>(p >> 16));
    rgb.push_back(static_cast<std::uint8_t>(p >> 8));
    rgb.push_back(static_cast<std::uint8_t>(p));
  }
  struct Context {
    const Sink* sink;
    bool refused = false;
  } context{&sink};
  const auto take = [](void* c, void* data, int size) {
    auto* ctx = static_cast<Context*>(c);
    if (!ctx->refused)
      ctx->refused =
          !(*ctx->sink)(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size));
  };
  if (!stbi_write_png_to_func(take, &context, surface.Width(), surface.Height(), 3, rgb.data(),
                              surface.Width() * 3)) {
    *error = "not enough memory";
    return false;
  }
  return !context.refused;
}

}  // namespace png_writer
