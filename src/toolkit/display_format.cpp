/*
 * Converts 32-bit pictures by table lookup. LayoutOf holds the one list of supported formats:
 * RoundsInto asks only whether a format has an entry, and RoundedTo takes from the entry the
 * channel positions and the pixel size that picks the 16- or 32-bit ConvertRows.
 */
#include "toolkit/display_format.h"

#include <array>
#include <cstdint>
#include <optional>

namespace toolkit {

namespace {

// Where a format keeps its channels: their widths and lowest bits, and the bits every opaque pixel
// has set (alpha, in the formats that have one).
struct Layout {
  int bytes;  // 2 or 4 a pixel
  int red_bits, red_shift;
  int green_bits, green_shift;
  int blue_bits, blue_shift;
  std::uint32_t opaque;
};

std::optional<Layout> LayoutOf(QImage::Format format) {
  switch (format) {
    case QImage::Format_RGB16:
      return Layout{2, 5, 11, 6, 5, 5, 0, 0};
    case QImage::Format_RGB555:
      return Layout{2, 5, 10, 5, 5, 5, 0, 0};
    case QImage::Format_RGB444:
      return Layout{2, 4, 8, 4, 4, 4, 0, 0};
    case QImage::Format_RGB30:
    case QImage::Format_A2RGB30_Premultiplied:
      // The top two bits are alpha or unused, so setting both lets one layout serve both formats.
      return Layout{4, 10, 20, 10, 10, 10, 0, 0xC0000000u};
    case QImage::Format_BGR30:
    case QImage::Format_A2BGR30_Premultiplied:
      return Layout{4, 10, 0, 10, 10, 10, 20, 0xC0000000u};
    default:
      return std::nullopt;
  }
}

// Each 8-bit level of one channel, rounded to `bits` bits and put in its place.
std::array<std::uint32_t, 256> LevelTable(int bits, int shift) {
  const std::uint32_t max = (1u << bits) - 1;
  std::array<std::uint32_t, 256> table{};
  // Adding 127, just under half the divisor, rounds to nearest: at 5 bits, 4 gives 251 / 255 = 0
  // and 5 gives 282 / 255 = 1.
  for (std::uint32_t v = 0; v < 256; ++v)
    table[v] = ((v * max + 127) / 255) << shift;
  return table;
}

// Out must be as wide as layout.bytes, and out as large as picture. Rows are fetched singly
// because QImage pads them to 4 bytes, as with 16-bit pixels at odd widths.
template <class Out>
void ConvertRows(const QImage& picture, QImage& out, const Layout& layout) {
  const auto red = LevelTable(layout.red_bits, layout.red_shift);
  const auto green = LevelTable(layout.green_bits, layout.green_shift);
  const auto blue = LevelTable(layout.blue_bits, layout.blue_shift);
  for (int y = 0; y < picture.height(); ++y) {
    const auto* in = reinterpret_cast<const std::uint32_t*>(picture.constScanLine(y));
    auto* row = reinterpret_cast<Out*>(out.scanLine(y));
    for (int x = 0; x < picture.width(); ++x) {
      const std::uint32_t p = in[x];
      row[x] = static_cast<Out>(red[(p >> 16) & 0xFF] | green[(p >> 8) & 0xFF] | blue[p & 0xFF] |
                                layout.opaque);
    }
  }
}

}  // namespace

bool RoundsInto(QImage::Format format) {
  return LayoutOf(format).has_value();
}

QImage RoundedTo(const QImage& picture, QImage::Format format) {
  const std::optional<Layout> layout = LayoutOf(format);
  if (!layout || picture.isNull()) return {};
  QImage out(picture.size(), format);
  // QImage is null when its pixels cannot be allocated.
  if (out.isNull()) return out;
  if (layout->bytes == 2) {
    ConvertRows<std::uint16_t>(picture, out, *layout);
  } else {
    ConvertRows<std::uint32_t>(picture, out, *layout);
  }
  // A new QImage has ratio 1; without this, a picture of ratio 2 would be painted at twice its
  // size.
  out.setDevicePixelRatio(picture.devicePixelRatio());
  return out;
}

}  // namespace toolkit
