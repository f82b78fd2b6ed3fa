// A clock the test sets and a sound that counts its alerts, for the display area's tests. The
// display area owns them; the test keeps the raw pointers.
#pragma once

#include <cstdint>
#include <memory>

#include "Disp.h"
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
