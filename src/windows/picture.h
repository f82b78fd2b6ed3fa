// A button picture from the executable's resources: a PNG stored as RCDATA under the picture's
// name, decoded into 0xFFRRGGBB pixels, rows top to bottom, ready to be shown as a 32-bit DIB.
#pragma once

#include "windows/win32.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace windows {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// Throws windows::Exception when the resource is missing or no picture.
Picture LoadPicture(HINSTANCE instance, std::string_view name);

// The picture with every pixel of its lower-left pixel's colour (the transparent colour) made
// `face`: the button face that shows through it.
Picture Masked(const Picture& p, std::uint32_t face);

// The picture at width × height: each pixel repeated when both are whole multiples of its size
// (so 2× stays as sharp as the original), else resampled smoothly (a triangle filter, the
// picture's edges clamped). Mask before scaling, so that the smoothing blends with the face.
Picture Scaled(const Picture& p, int width, int height);

// Shows pixels (width × height, 0xFFRRGGBB, top-down) 1:1 at (x, y) of dc.
void ShowPixels(HDC dc, int x, int y, int width, int height, const std::uint32_t* pixels);

}  // namespace windows
