// Shared types of the pattern engine: pattern numbers and the packed colour.
#pragma once

#include <cstdint>

namespace pattern {

// A pattern number names what the display area shows. It is a plain signed 32-bit integer because
// any value may be passed in; numbers outside 0 … 13 are handled, not rejected.
using TPatternType = std::int32_t;

inline constexpr TPatternType ptNone = 0;
inline constexpr TPatternType ptClossHatch = 1;
inline constexpr TPatternType ptColorFill = 2;
inline constexpr TPatternType ptFillRed = 3;
inline constexpr TPatternType ptFillGreen = 4;
inline constexpr TPatternType ptFillBlue = 5;
inline constexpr TPatternType ptGraduation = 6;
inline constexpr TPatternType ptGraduationHorzWhiteFirst = 7;
inline constexpr TPatternType ptGraduationHorzBlackFirst = 8;
inline constexpr TPatternType ptGraduationVertWhiteFirst = 9;
inline constexpr TPatternType ptGraduationVertBlackFirst = 10;
inline constexpr TPatternType ptApproximation = 11;
inline constexpr TPatternType ptApproximationWhite = 12;
inline constexpr TPatternType ptApproximationBlack = 13;

// The toolkit's packed colour: red in the low byte, then green, then blue (0x00BBGGRR), so the
// integer 0xFF0000 is blue. Arithmetic such as "minus 0x010101 per band" acts on this value.
using Color = std::uint32_t;

constexpr Color RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return Color{r} | (Color{g} << 8) | (Color{b} << 16);
}
constexpr std::uint8_t RedOf(Color c) {
  return c & 0xFF;
}
constexpr std::uint8_t GreenOf(Color c) {
  return (c >> 8) & 0xFF;
}
constexpr std::uint8_t BlueOf(Color c) {
  return (c >> 16) & 0xFF;
}

inline constexpr Color clBlack = RGB(0, 0, 0);
inline constexpr Color clWhite = RGB(255, 255, 255);
inline constexpr Color clRed = RGB(255, 0, 0);
inline constexpr Color clGreen = RGB(0, 128, 0);
inline constexpr Color clBlue = RGB(0, 0, 255);

// A surface pixel, stored as 0xFFRRGGBB so that a window toolkit can show the rows as they are
// (Qt's RGB32). Only the low 24 bits of a Color are taken.
using Pixel = std::uint32_t;

constexpr Pixel ToPixel(Color c) {
  return 0xFF000000u | (Pixel{RedOf(c)} << 16) | (Pixel{GreenOf(c)} << 8) | Pixel{BlueOf(c)};
}
constexpr Color ToColor(Pixel p) {
  return RGB(static_cast<std::uint8_t>(p >> 16), static_cast<std::uint8_t>(p >> 8),
             static_cast<std::uint8_t>(p));
}

}  // namespace pattern
