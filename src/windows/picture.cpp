/*
 * Turns a PNG resource into 32-bit pixels and carries them to the screen in steps that share no
 * state. LoadPicture decodes, Masked and Scaled each return a new Picture and leave their argument
 * as it was, and ShowPixels hands the pixels to GDI. Masked finds the transparent colour by exact
 * equality, so it has to come before Scaled, whose smoothing makes in-between colours.
 */
#include "windows/picture.h"

#include <memory>
#include <string>

#include "windows/application.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb_image_resize.h>

namespace windows {

Picture LoadPicture(HINSTANCE instance, std::string_view name) {
  const std::wstring wide = Widen(name);
  const HRSRC found = FindResourceW(instance, wide.c_str(), MAKEINTRESOURCEW(10));  // RT_RCDATA
  // Each step runs only if the one before it succeeded, so the single test of bytes covers a
  // failed search and a failed load alike.
  const HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (bytes == nullptr) throw Exception("Resource " + std::string(name) + " not found");
  int width = 0, height = 0, channels = 0;
  // Three channels are asked for, so a PNG with alpha arrives as plain RGB; the decoder's buffer
  // is freed on every way out, a throw included.
  const std::unique_ptr<stbi_uc, decltype(&stbi_image_free)> rgb(
      stbi_load_from_memory(static_cast<const stbi_uc*>(bytes),
                            static_cast<int>(SizeofResource(instance, found)), &width, &height,
                            &channels, 3),
      &stbi_image_free);
  if (!rgb) throw Exception("Resource " + std::string(name) + " is no picture");
  Picture p{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  for (std::size_t i = 0; i < p.pixels.size(); ++i) {
    const stbi_uc* at = rgb.get() + 3 * i;
    // Bytes 0x12, 0x34, 0x56 become 0xFF123456.
    p.pixels[i] = 0xFF000000u | std::uint32_t{at[0]} << 16 | std::uint32_t{at[1]} << 8 | at[2];
  }
  return p;
}

Picture Masked(const Picture& p, std::uint32_t face) {
  Picture out = p;
  if (p.pixels.empty()) return out;
  // The first pixel of the last row: index 14 * 16 = 224 in a picture of 16 × 15.
  const std::uint32_t transparent = p.pixels[static_cast<std::size_t>(p.height - 1) * p.width];
  for (std::uint32_t& pixel : out.pixels)
    if (pixel == transparent) pixel = face;
  return out;
}

Picture Scaled(const Picture& p, int width, int height) {
  if (width == p.width && height == p.height) return p;
  Picture out{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height)};
  // Also keeps a zero width or height out of the divisions below.
  if (p.pixels.empty() || out.pixels.empty()) return out;
  // From 16 to 32 wide, across is 2 and columns 0 and 1 both read column 0; 16 to 24 leaves a
  // remainder and is filtered.
  if (width % p.width == 0 && height % p.height == 0) {
    const int across = width / p.width, down = height / p.height;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        out.pixels[static_cast<std::size_t>(y) * width + x] =
            p.pixels[static_cast<std::size_t>(y / down) * p.width + x / across];
    return out;
  }
  // Four 8-bit channels as they lie in memory (B, G, R and the opaque A), each on its own.
  if (!stbir_resize_uint8_generic(reinterpret_cast<const unsigned char*>(p.pixels.data()), p.width,
                                  p.height, 0, reinterpret_cast<unsigned char*>(out.pixels.data()),
                                  width, height, 0, 4, STBIR_ALPHA_CHANNEL_NONE, 0,
                                  STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE, STBIR_COLORSPACE_LINEAR,
                                  nullptr))
    throw Exception("A picture cannot be scaled");
  return out;
}

void ShowPixels(HDC dc, int x, int y, int width, int height, const std::uint32_t* pixels) {
  // 0xFFRRGGBB little-endian is a 32-bit BI_RGB pixel as it stands; a negative height makes the
  // rows top-down, so the pixels are shown without a copy.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  // At 32 bits every row ends on the 4-byte boundary a DIB requires, so rows need no padding.
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                    static_cast<UINT>(height), pixels, &info, DIB_RGB_COLORS);
}

}  // namespace windows
