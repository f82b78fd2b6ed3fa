#include "surface.h"

#include <algorithm>
#include <limits>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pattern {
namespace {

// Surfaces of 2 MiB and more start on a 2 MiB boundary and are offered huge pages: a full pass over
// a screen-sized surface then takes a few hundred page walks instead of tens of thousands.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

}  // namespace

void Surface::Free::operator()(Pixel* p) const {
  if (align != 0) ::operator delete (p, std::align_val_t{align});
}

Surface Surface::Over(Pixel* pixels, std::int32_t width, std::int32_t height) {
  Surface s;
  s.width_ = std::max(width, 0);
  s.height_ = std::max(height, 0);
  s.pixels_ = {pixels, Free{0}};
  return s;
}

Surface::Surface(std::int32_t width, std::int32_t height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
  const std::size_t w = static_cast<std::size_t>(width_);
  const std::size_t h = static_cast<std::size_t>(height_);
  if (w != 0 && h > (std::numeric_limits<std::size_t>::max() - kHugePage) / sizeof(Pixel) / w) {
    throw std::bad_alloc();
  }
  const std::size_t count = w * h;
  if (count == 0) return;
  const std::size_t align = count * sizeof(Pixel) >= kHugePage ? kHugePage : 64;
  const std::size_t bytes = (count * sizeof(Pixel) + align - 1) / align * align;
  // The nothrow form: it fails by returning nullptr also where a throwing one would end the
  // program (AddressSanitizer).
  pixels_ = {static_cast<Pixel*>(::operator new (bytes, std::align_val_t{align}, std::nothrow)),
             Free{align}};
  if (!pixels_) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (align == kHugePage) madvise(pixels_.get(), bytes, MADV_HUGEPAGE);  // a hint; may be refused
#endif
  // The fill writes each pixel once, at memory speed.
  std::fill_n(pixels_.get(), count, ToPixel(clBlack));
}

}  // namespace pattern
