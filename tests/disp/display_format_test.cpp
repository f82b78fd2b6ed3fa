// The surface's pixels in the formats of displays without 8 bits a channel: each channel at its
// nearest level. Expected values worked by hand from (v × max + 127) / 255.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdint>
#include <cstring>
#include <set>

#include "toolkit/display_format.h"

namespace {

using toolkit::RoundedTo;
using toolkit::RoundsInto;

struct Case {
  const char* name;
  QImage::Format format;
  std::uint32_t in;   // 0xFFRRGGBB
  std::uint32_t out;  // the pixel as the format stores it
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

std::uint32_t StoredAt(const QImage& image, int x, int y) {
  std::uint32_t value = 0;
  const int bytes = image.depth() / 8;
  std::memcpy(&value, image.constScanLine(y) + x * bytes, bytes);
  return value;
}

class Rounded : public testing::TestWithParam<Case> {};

// Over a picture of odd width, so that every row is reached through its own start.
TEST_P(Rounded, EveryPixelOfThePicture) {
  const Case& c = GetParam();
  QImage picture(3, 2, QImage::Format_RGB32);
  picture.fill(c.in);
  picture.setDevicePixelRatio(1.5);
  ASSERT_TRUE(RoundsInto(c.format));
  const QImage out = RoundedTo(picture, c.format);
  ASSERT_EQ(out.format(), c.format);
  ASSERT_EQ(out.size(), picture.size());
  EXPECT_EQ(out.devicePixelRatio(), 1.5);
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x)
      EXPECT_EQ(StoredAt(out, x, y), c.out) << std::hex << "at " << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, Rounded,
    testing::Values(
        // 252 is nearer 62 than 63 at 6 bits; Qt's cut gives 63, as for 255.
        Case{"Rgb16NearWhite", QImage::Format_RGB16, 0xFFFCFCFC, 0xFFDF},
        Case{"Rgb16NearBlack", QImage::Format_RGB16, 0xFF060606, 0x0821},
        Case{"Rgb16White", QImage::Format_RGB16, 0xFFFFFFFF, 0xFFFF},
        // 250 is nearer 30 than 31 at 5 bits.
        Case{"Rgb555NearWhite", QImage::Format_RGB555, 0xFFFAFAFA, 0x7BDE},
        Case{"Rgb555Grey", QImage::Format_RGB555, 0xFF808080, 0x4210},
        Case{"Rgb444", QImage::Format_RGB444, 0xFF123456, 0x0135},
        Case{"Rgb30Red", QImage::Format_RGB30, 0xFF800000, 0xE0200000},
        Case{"A2Rgb30White", QImage::Format_A2RGB30_Premultiplied, 0xFFFFFFFF, 0xFFFFFFFF},
        Case{"Bgr30Blue", QImage::Format_BGR30, 0xFF000001, 0xC0400000},
        Case{"A2Bgr30Red", QImage::Format_A2BGR30_Premultiplied, 0xFF010000, 0xC0000004}),
    [](const auto& info) { return std::string(info.param.name); });

// A grey ramp keeps every level the format has: all 256 at 10 bits, 64 at 6, 32 at 5.
struct Ramp {
  QImage::Format format;
  std::uint32_t mask;  // one channel of the stored pixel
  std::size_t levels;
};

class GreyRamp : public testing::TestWithParam<Ramp> {};

TEST_P(GreyRamp, KeepsEveryLevelOfTheChannel) {
  const Ramp& r = GetParam();
  QImage ramp(256, 1, QImage::Format_RGB32);
  for (int v = 0; v < 256; ++v)
    ramp.setPixel(v, 0, 0xFF000000u | static_cast<std::uint32_t>(v) * 0x010101u);
  const QImage out = RoundedTo(ramp, r.format);
  std::set<std::uint32_t> seen;
  std::uint32_t last = 0;
  for (int v = 0; v < 256; ++v) {
    const std::uint32_t level = StoredAt(out, v, 0) & r.mask;
    EXPECT_GE(level, last) << "at " << v;
    last = level;
    seen.insert(level);
  }
  EXPECT_EQ(seen.size(), r.levels);
}

INSTANTIATE_TEST_SUITE_P(Formats, GreyRamp,
                         testing::Values(Ramp{QImage::Format_RGB30, 0x3FF, 256},
                                         Ramp{QImage::Format_RGB16, 0x7E0, 64},
                                         Ramp{QImage::Format_RGB16, 0x1F, 32},
                                         Ramp{QImage::Format_RGB555, 0x7C00, 32}));

// The formats of 8 bits a channel are Qt's to convert, exactly.
TEST(RoundsInto, NotTheFormatsOfEightBitsAChannel) {
  for (const QImage::Format f :
       {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied,
        QImage::Format_RGB888, QImage::Format_BGR888, QImage::Format_RGBX8888,
        QImage::Format_Grayscale8}) {
    EXPECT_FALSE(RoundsInto(f)) << f;
    EXPECT_TRUE(RoundedTo(QImage(2, 2, QImage::Format_RGB32), f).isNull()) << f;
  }
}

}  // namespace
