// The display area with the fake clock and recording sound of rules_fakes.h. The display area owns
// them; the test keeps the raw pointers.
#pragma once

#include <cstdint>
#include <memory>

#include "Disp.h"
#include "rules_fakes.h"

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
