// The millisecond clock of the Windows front end, as the display area's rules read it
// (rules::Clock): timeGetTime, which counts to the millisecond where GetTickCount steps by the
// system's timer tick (about 16 ms).
//
// winmm, which holds timeGetTime, is loaded at the clock's first reading rather than with the
// executable: under Wine its loading pulls in the multimedia and COM libraries and would stand
// between starting the program and its launcher's window. Read the clock once before the first
// press that it times (the display area does so when its window is made), so that the press does
// not wait for the loading.
#pragma once

#include "windows/win32.h"

#include <cstdint>

#include <optional>

#include "rules/disp_rules.h"
#include "windows/application.h"

namespace windows {

class SystemClock final : public rules::Clock {
 public:
  SystemClock() = default;
  SystemClock(const SystemClock&) = delete;
  SystemClock& operator=(const SystemClock&) = delete;

  // Milliseconds since the system started, modulo 2^32. Where winmm cannot be loaded, the tick
  // count stands in for it.
  std::uint32_t Milliseconds() override;

 private:
  using Reading = DWORD(WINAPI*)();
  std::optional<SystemLibrary> winmm_;  // loaded at the first reading
  Reading read_ = nullptr;              // timeGetTime, or GetTickCount without winmm
};

}  // namespace windows
