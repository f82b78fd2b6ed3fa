/*
 * The first reading picks the function that every later reading then calls directly.
 */
#include "windows/clock.h"

namespace windows {

std::uint32_t SystemClock::Milliseconds() {
  if (read_ == nullptr) {
    read_ = winmm_.emplace(L"winmm.dll").Function<Reading>("timeGetTime");
    if (read_ == nullptr) read_ = &GetTickCount;
  }
  return read_();
}

}  // namespace windows
