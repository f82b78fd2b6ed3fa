// The toolkit's system colours, as both front ends hold them beside the packed colours of the
// engine (0x00BBGGRR): the top bit set and the colour's role in the low byte (the Windows
// COLOR_… index), so that one never equals a colour given by its red, green and blue.
#pragma once

#include "pattern/types.h"

namespace rules {

inline constexpr pattern::Color clSystemColor = 0x80000000u;
inline constexpr pattern::Color clWindowText = clSystemColor | 8u;
inline constexpr pattern::Color clBtnFace = clSystemColor | 15u;

}  // namespace rules
