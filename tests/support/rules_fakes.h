// A clock the test sets and a sound that counts its alerts, as the display area's rules use them:
// for the rules' own tests (no toolkit) and, through fakes.h, for the display area's.
#pragma once

#include <cstdint>

#include "rules/disp_rules.h"

// Reads `now`, then moves on by `step` for the next read (a drawing that takes time).
class FakeClock final : public rules::Clock {
 public:
  std::uint32_t Milliseconds() override {
    const std::uint32_t t = now;
    now += step;
    return t;
  }
  std::uint32_t now = 0;
  std::uint32_t step = 0;
};

class RecordingSound final : public rules::Sound {
 public:
  void Alert() override { ++alerts; }
  int alerts = 0;
};
