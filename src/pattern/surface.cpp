#include "surface.h"

#include <algorithm>
#include <limits>
#include <new>

namespace pattern {

Surface::Surface(std::int32_t width, std::int32_t height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  const std::size_t w = static_cast<std::size_t>(width_);
  const std::size_t h = static_cast<std::size_t>(height_);
  if (w != 0 && h > std::numeric_limits<std::size_t>::max() / sizeof(Pixel) / w) {
    throw std::bad_alloc();
  }
  const std::size_t count = w * h;
  // for_overwrite: the fill below writes each pixel once, at memory speed.
  pixels_ = std::make_unique_for_overwrite<Pixel[]>(count);
  std::fill_n(pixels_.get(), count, ToPixel(clBlack));
}

}  // namespace pattern
