/*
 * Images are made or captured as deep copies, so none depends on the surface or window it came
 * from. The engine path draws through a canvas onto a local surface and copies its rows out;
 * Mismatches then compares two images by colour.
 */
#include "images.h"

#include <QBackingStore>
#include <QWidget>
#include <algorithm>

#include "pattern/pattern.h"

QImage EngineRendering(pattern::TPatternType v, int width, int height) {
  pattern::Surface surface(width, height);
  pattern::Canvas canvas(surface);
  pattern::RoutineFor(v)(canvas, width, height);
  return SurfaceImage(surface);
}

QImage SurfaceImage(const pattern::Surface& s) {
  QImage out(s.Width(), s.Height(), QImage::Format_RGB32);
  for (int y = 0; y < s.Height(); ++y)
    std::copy_n(s.Row(y), s.Width(), reinterpret_cast<pattern::Pixel*>(out.scanLine(y)));
  return out;
}

QImage Solid(QColor c, int width, int height) {
  QImage out(width, height, QImage::Format_RGB32);
  out.fill(c);
  return out;
}

QImage Grabbed(QWidget& widget, QSize device) {
  const QImage all = widget.grab().toImage();
  // A `device` larger than the grab pads the result with zero pixels rather than failing.
  return device.isValid() ? all.copy(QRect(QPoint(0, 0), device)) : all;
}

QImage OnScreen(const QWidget& window) {
  // On a raster platform the backing store paints on an image of the window's device pixels.
  QBackingStore* store = window.backingStore();
  QPaintDevice* device = store != nullptr ? store->paintDevice() : nullptr;
  if (device == nullptr || device->devType() != QInternal::Image) return {};
  // Without the copy, a later repaint would change the returned image.
  return static_cast<const QImage*>(device)->copy();
}

long long Mismatches(const QImage& actual, const QImage& expected) {
  // Only `actual` is converted; `expected` is read as it stands, so it must already hold 32-bit
  // pixels.
  const QImage a = actual.convertToFormat(QImage::Format_RGB32);
  if (a.width() < expected.width() || a.height() < expected.height()) return -1;
  long long bad = 0;
  for (int y = 0; y < expected.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* re = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
    // Forcing alpha to FF makes 0x00112233 equal 0xFF112233.
    for (int x = 0; x < expected.width(); ++x)
      bad += (ra[x] | 0xFF000000u) != (re[x] | 0xFF000000u);
  }
  return bad;
}
