// What chirarin-check finds out about a desktop, and what it makes of it: the facts of each monitor
// as the platform tells them (probe.h gathers them), the verdict on whether the patterns reach the
// monitor pixel for pixel, and the report, as text for the user or as JSON for a bug report.
//
// Every fact that a platform may keep to itself is optional, with the reason beside it; a verdict
// is "not 1:1" once one fact shows that the picture is changed on its way to the monitor, else
// "cannot tell" once one fact that could change it is unknown, else "1:1".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace check {

enum class Platform { kX11, kWayland, kWindows };

// A monitor's place and size on the desktop. The size is in device pixels; so is the place on X11
// and Windows. Wayland has no desktop of device pixels: there the place is the one in the
// compositor's layout, in logical pixels (as the user sets it in the compositor's configuration).
struct Area {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// A window above the display area, over pixels that were not what the engine drew.
struct Cover {
  std::string name;         // its title, else its class, as the user knows it
  bool panel = false;       // a dock or task bar (X11 _NET_WM_WINDOW_TYPE_DOCK, the Windows one)
  std::int64_t pixels = 0;  // the wrong pixels under it
};

// One pattern shown by the display area and read back from the monitor.
struct Readback {
  std::string pattern;      // the look's short name (rules::Look::alias)
  std::int64_t pixels = 0;  // compared: the monitor's whole area
  std::int64_t wrong = 0;   // not the engine's colour
  std::vector<Cover> covers;
};

struct Monitor {
  std::string name;         // the output's name (X11, Wayland) or the display device (Windows)
  std::string description;  // maker and model, where told
  bool primary = false;
  Area area;                         // position and size on the desktop (see Area)
  std::optional<double> refresh_hz;  // of its current mode
  int rotation = 0;  // how far the monitor is turned, clockwise: 0, 90, 180, 270 degrees
  bool reflected = false;

  // The desktop's scale for this monitor, where it has one.
  std::optional<double> scale;
  // The display system itself resamples every picture on this monitor (an X11 RandR transform):
  // what, in a few words ("scaled by 1.5 × 1.5").
  std::optional<std::string> resampling;

  std::optional<int> depth;   // bits of colour a pixel (24, 30, 16, 8)
  std::string depth_unknown;  // why not told

  std::optional<bool> gamma_identity;  // the gamma ramp passes every level as it is
  std::string gamma;                   // the ramp in a few words, or why it cannot be read

  std::optional<bool> hdr;  // Windows' advanced colour (HDR) is on
  std::string hdr_unknown;  // on Windows, why not told; empty elsewhere (no such state)

  // With --readback: each group's first look, as read back; else why it could not be done.
  std::vector<Readback> readback;
  std::string readback_unknown;
};

struct Desktop {
  Platform platform = Platform::kX11;
  std::string display;  // the display's name (":0", "wayland-0") or the system's version
  std::optional<bool> compositor;
  std::string compositor_name;  // where told
  // Wayland: the compositor lets a program show a buffer of device pixels at any scale (it offers
  // subsurfaces and the viewporter), as chirarin does at a fractional scale.
  bool device_pixel_surfaces = false;
  bool readback_asked = false;
  std::vector<Monitor> monitors;
};

enum class Verdict { kOneToOne, kNot, kCannotTell };

struct Reason {
  Verdict kind;      // kNot or kCannotTell
  std::string what;  // a short sentence a user understands
  std::string fix;   // what to change; may be empty
};

struct Judgement {
  Verdict verdict = Verdict::kOneToOne;
  std::vector<Reason> reasons;
};

Judgement Judge(const Desktop& desktop, const Monitor& monitor);
// 0 when every monitor is 1:1, 1 when one is not, 3 when one cannot be told (or none is found).
int ExitStatus(const Desktop& desktop);

// The report for the user, and the same for a bug report.
std::string Text(const Desktop& desktop);
std::string Json(const Desktop& desktop);

}  // namespace check
