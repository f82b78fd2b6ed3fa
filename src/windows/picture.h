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

// Shows pixels (width × height, 0xFFRRGGBB, top-down) 1:1 at (x, y) of dc.
void ShowPixels(HDC dc, int x, int y, int width, int height, const std::uint32_t* pixels);

}  // namespace windows
