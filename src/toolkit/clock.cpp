#include "toolkit/clock.h"

#include <chrono>

namespace toolkit {

std::uint32_t SystemClock::Milliseconds() {
  // steady_clock counts from boot on Linux; truncation to 32 bits wraps exactly like the
  // millisecond clock of the other front end (timeGetTime).
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count());
}

}  // namespace toolkit
