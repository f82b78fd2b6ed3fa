// A clock the test sets and a sound that counts its alerts, for the display area's tests. The
// display area owns them; the test keeps the raw pointers.
#pragma once

#include <QImage>
#include <cstdint>
#include <memory>

#include "Disp.h"
#include "pattern/pattern.h"
#include "toolkit/clock.h"
#include "toolkit/sound.h"

// Reads `now`, then moves on by `step` for the next read (a drawing that takes time).
class FakeClock final : public toolkit::Clock {
 public:
  std::uint32_t Milliseconds() override {
    const std::uint32_t t = now;
    now += step;
    return t;
  }
  std::uint32_t now = 0;
  std::uint32_t step = 0;
};

class RecordingSound final : public toolkit::Sound {
 public:
  void Alert() override { ++alerts; }
  int alerts = 0;
};

struct DispFixture {
  FakeClock* clock;
  RecordingSound* sound;
  std::unique_ptr<TfrmDispArea> area;

  DispFixture() {
    auto c = std::make_unique<FakeClock>();
    auto s = std::make_unique<RecordingSound>();
    clock = c.get();
    sound = s.get();
    area = std::make_unique<TfrmDispArea>(std::move(c), std::move(s));
  }
};

// What the engine draws for variant v on a width × height surface, as an RGB32 image.
inline QImage EngineRendering(pattern::TPatternType v, int width, int height) {
  pattern::Surface surface(width, height);
  pattern::Canvas canvas(surface);
  pattern::RoutineFor(v)(canvas, width, height);
  QImage out(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    std::copy_n(surface.Row(y), width, reinterpret_cast<pattern::Pixel*>(out.scanLine(y)));
  }
  return out;
}

// The surface pixels as an RGB32 image (a copy).
inline QImage SurfaceImage(const pattern::Surface& s) {
  QImage out(s.Width(), s.Height(), QImage::Format_RGB32);
  for (int y = 0; y < s.Height(); ++y) {
    std::copy_n(s.Row(y), s.Width(), reinterpret_cast<pattern::Pixel*>(out.scanLine(y)));
  }
  return out;
}

// A width × height RGB32 image of one colour.
inline QImage Solid(QColor c, int width, int height) {
  QImage out(width, height, QImage::Format_RGB32);
  out.fill(c);
  return out;
}

// Pixels of `actual` (its top-left width × height) that differ from `expected`; -1 when `actual` is
// too small to hold it.
inline long long Mismatches(const QImage& actual, const QImage& expected) {
  const QImage a = actual.convertToFormat(QImage::Format_RGB32);
  if (a.width() < expected.width() || a.height() < expected.height()) return -1;
  long long bad = 0;
  for (int y = 0; y < expected.height(); ++y) {
    const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* re = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
    for (int x = 0; x < expected.width(); ++x)
      bad += (ra[x] | 0xFF000000u) != (re[x] | 0xFF000000u);
  }
  return bad;
}
