// The drawing surface: W × H pixels, rows top to bottom, each row W pixels left to right.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "types.h"

namespace pattern {

class Surface {
 public:
  // An empty 0 × 0 surface.
  Surface() = default;
  // A W × H surface, every pixel black. Negative sizes count as 0. Throws std::bad_alloc when the
  // pixels cannot be had (also when W × H × 4 bytes does not fit the address space).
  Surface(std::int32_t width, std::int32_t height);
  // A surface over width × height pixels that belong to someone else (rows packed, as here): it
  // draws on them and never frees them, and they must outlive it.
  static Surface Over(Pixel* pixels, std::int32_t width, std::int32_t height);

  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  // Bytes from one row to the next: always Width() × 4, rows are packed.
  std::size_t Stride() const { return static_cast<std::size_t>(width_) * sizeof(Pixel); }

  Pixel* Row(std::int32_t y) { return pixels_.get() + static_cast<std::size_t>(y) * width_; }
  const Pixel* Row(std::int32_t y) const {
    return pixels_.get() + static_cast<std::size_t>(y) * width_;
  }
  std::span<Pixel> Pixels() { return {pixels_.get(), PixelCount()}; }
  std::span<const Pixel> Pixels() const { return {pixels_.get(), PixelCount()}; }
  Pixel At(std::int32_t x, std::int32_t y) const { return Row(y)[x]; }

  std::size_t PixelCount() const {
    return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  }

 private:
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  struct Free {
    std::size_t align;  // 0: the pixels are not ours
    void operator()(Pixel* p) const;
  };
  std::unique_ptr<Pixel[], Free> pixels_;
};

}  // namespace pattern
