// The millisecond clock, as the display area's rules read it (rules::Clock): an unsigned 32-bit
// count of milliseconds since the system started, which wraps after about 49.7 days.
#pragma once

#include <cstdint>

#include "rules/disp_rules.h"

namespace toolkit {

using Clock = rules::Clock;

// The system's clock: the monotonic clock in milliseconds, truncated to 32 bits.
class SystemClock final : public Clock {
 public:
  std::uint32_t Milliseconds() override;
};

}  // namespace toolkit
