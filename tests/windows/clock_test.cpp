// The display area's clock: the system's multimedia timer, read through winmm loaded at the first
// reading, not a stand-in count.
#include <gtest/gtest.h>

#include "windows/clock.h"

#include <mmsystem.h>  // after <windows.h>, which the clock brings

namespace {

// Whether `t` lies in [from, to] on the clock that wraps at 2^32.
bool Between(std::uint32_t from, std::uint32_t t, std::uint32_t to) {
  return t - from <= to - from;
}

TEST(SystemClock, ReadsTheSystemsMultimediaTimer) {
  windows::SystemClock clock;
  // The first reading loads winmm; every reading lies between two of the system's own, taken
  // right before and right after it.
  for (int i = 0; i < 3; ++i) {
    const std::uint32_t before = timeGetTime();
    const std::uint32_t read = clock.Milliseconds();
    const std::uint32_t after = timeGetTime();
    EXPECT_TRUE(Between(before, read, after)) << before << " " << read << " " << after;
  }
}

}  // namespace
