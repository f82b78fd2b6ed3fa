#include "toolkit/clock.h"

#ifdef _WIN32
#include <mmsystem.h>
#include <windows.h>
#else
#include <chrono>
#endif

namespace toolkit {

std::uint32_t SystemClock::Milliseconds() {
#ifdef _WIN32
  return timeGetTime();
#else
  // steady_clock counts from boot on Linux; truncation to 32 bits wraps exactly like timeGetTime.
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count());
#endif
}

}  // namespace toolkit
