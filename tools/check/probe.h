// Where chirarin-check's facts come from: one probe for each platform, each in a source of its own
// (probe_x11.cpp, probe_wayland.cpp, probe_windows.cpp), and the read-back of the patterns through
// the real display area (readback_qt.cpp, readback_windows.cpp).
#pragma once

#include <optional>
#include <string>

#include "desktop.h"

namespace check {

// Each returns what it found of the display that the environment names ($DISPLAY,
// $WAYLAND_DISPLAY; on Windows the desktop), or nothing when it cannot reach it, with the reason
// in *error.
std::optional<Desktop> ProbeX11(std::string* error);
std::optional<Desktop> ProbeWayland(std::string* error);
std::optional<Desktop> ProbeWindows(std::string* error);

// Shows each group's first look through the display area on each monitor of desktop in turn,
// reads the monitor back and fills in its readback (or readback_unknown, where the platform does
// not let a program read the screen back). Whatever it changed it puts back; a press or a key ends
// it at once, leaving the rest unknown.
void ReadBack(Desktop& desktop);

}  // namespace check
