// Screen pictures for the end-to-end tests: what the real screen shows, what the pattern engine
// draws, and how far apart they are.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "pattern/types.h"

namespace e2e {

// A screen picture: width × height pixels 0xFFRRGGBB, rows top to bottom.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  friend bool operator==(const Image&, const Image&) = default;
};

// A rectangle of the screen, in pixels.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};
std::ostream& operator<<(std::ostream& out, const Rect& r);

// The part r of the picture, which holds all of r.
Image Crop(const Image& image, const Rect& r);
// The picture with r (clipped to it) blanked out: for what a comparison is to leave aside.
Image Blanked(Image image, const Rect& r);

// The pixels of a launcher button's picture that the client area (as the screen shows it) does
// not show: the committed picture res_dir/<name>.png at (x + 2, y + 2), its lower-left pixel's
// colour showing the window's face, read at (8, 90).
long long PictureMismatches(const Image& client, const std::string& res_dir, const char* name,
                            int x, int y);

// What the pattern engine draws for variant v (1, 7 … 10, 12, 13) on a width × height surface.
Image Rendered(pattern::TPatternType v, int width, int height);
// A width × height picture of one packed colour (0x00BBGGRR).
Image Filled(pattern::Color c, int width, int height);
// Pixels that differ, or -1 when the sizes differ.
long long Mismatches(const Image& a, const Image& b);
// Writes the picture to dir/name.png (making dir), for looking at after a failure; returns the
// file's path, or an empty string when it could not be written.
std::string SavePng(const Image& image, const std::string& dir, const std::string& name);

}  // namespace e2e
