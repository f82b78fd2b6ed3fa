// The millisecond clock: an unsigned 32-bit count of milliseconds since the system started. It
// wraps after about 49.7 days, so callers take differences modulo 2^32.
#pragma once

#include <cstdint>

namespace toolkit {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint32_t Milliseconds() = 0;
};

// The system's clock: timeGetTime on Windows, the monotonic clock elsewhere.
class SystemClock final : public Clock {
 public:
  std::uint32_t Milliseconds() override;
};

}  // namespace toolkit
