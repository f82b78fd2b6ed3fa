// <windows.h> for the Windows front end, without its RGB macro, which would hide the engine's
// pattern::RGB. A packed colour of the engine (0x00BBGGRR) is a COLORREF as it stands.
#pragma once

#include <windows.h>
#undef RGB
