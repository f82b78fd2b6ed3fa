/*
 * Makes the pictures that tests expect, from the pattern engine or from one colour, and counts
 * where another picture departs from them. Pixels are 32 bits each in rows without gaps, so
 * pictures compare by plain index. PictureMismatches joins the steps: load a PNG, fill in its
 * background, crop the client area, count.
 */
#include "picture.h"

#include <QImage>
#include <QString>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "pattern/pattern.h"

namespace e2e {

Image Rendered(pattern::TPatternType v, int width, int height) {
  pattern::Surface surface(width, height);
  pattern::Canvas canvas(surface);
  // A variant with no routine draws nothing, and the picture is then the surface as constructed.
  if (const pattern::Routine r = pattern::RoutineFor(v)) r(canvas, width, height);
  Image out{width, height, {}};
  out.pixels.assign(surface.Pixels().begin(), surface.Pixels().end());
  return out;
}

Image Filled(pattern::Color c, int width, int height) {
  return Image{
      width, height,
      std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, pattern::ToPixel(c))};
}

long long Mismatches(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  long long bad = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i)
    bad += a.pixels[i] != b.pixels[i];
  return bad;
}

std::ostream& operator<<(std::ostream& out, const Rect& r) {
  return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

Image Blanked(Image image, const Rect& r) {
  // The clipped bounds keep the unchecked index in range: x = -5 with width 10 clears columns 0 to
  // 4. Cleared pixels lose their alpha too, so blank the same rectangle in both pictures before
  // comparing them.
  for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, image.height); ++y) {
    for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, image.width); ++x)
      image.pixels[static_cast<std::size_t>(y) * image.width + x] = 0;
  }
  return image;
}

Image Crop(const Image& image, const Rect& r) {
  Image out{r.width, r.height, {}};
  out.pixels.reserve(static_cast<std::size_t>(r.width) * r.height);
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x)
      out.pixels.push_back(image.At(x, y));
  return out;
}

long long PictureMismatches(const Image& client, const std::string& res_dir, const char* name,
                            int x, int y) {
  const QImage picture = QImage(QString::fromStdString(res_dir + "/" + name + ".png"))
                             .convertToFormat(QImage::Format_RGB32);
  // A file that cannot be loaded gives a null image of size 0 × 0, which ends here too.
  if (picture.size() != QSize(62, 62)) return -1;
  const std::uint32_t face = client.At(8, 90);
  const QRgb transparent = picture.pixel(0, 61);
  Image expected{62, 62, {}};
  for (int py = 0; py < 62; ++py)
    for (int px = 0; px < 62; ++px)
      expected.pixels.push_back(picture.pixel(px, py) == transparent ? face
                                                                     : picture.pixel(px, py));
  // With x = 10 this reads columns 12 to 73, which must lie inside client because Crop does not
  // check bounds.
  return Mismatches(Crop(client, {x + 2, y + 2, 62, 62}), expected);
}

std::string SavePng(const Image& image, const std::string& dir, const std::string& name) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  const std::string path = dir + "/" + name + ".png";
  // The QImage borrows the pixel buffer, so image has to outlive it.
  const QImage view(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height,
                    image.width * 4, QImage::Format_RGB32);
  return view.save(QString::fromStdString(path), "PNG") ? path : std::string();
}

}  // namespace e2e
