// The X11 probe: the monitors as RandR tells them (its monitors where the server has them, which
// include the splits of `xrandr --setmonitor` that Qt takes as screens; else the active CRTCs;
// else the whole screen), each with what its CRTC does to the picture (mode, rotation, transform,
// gamma ramp), the root visual's depth, the desktop's Xft.dpi and the compositing manager.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "probe.h"
#include "x11.h"

namespace check {

namespace {

// A gamma entry may be off from its ideal by less than one 8-bit level (65535 / 255). Servers and
// xrandr write the identity both as i × 65535 / (size − 1) and as i << 8 (Xorg's ramp at start-up,
// 255 short at the top), and neither changes an 8-bit level; a power of 0.98 or 1.02 is already
// more than that off in the middle tones.
constexpr double kGammaTolerance = 65535.0 / 255.0;

using x11::DisplayPtr;
using x11::Owned;
using x11::WindowTitle;
using x11::XOwned;
using Resources = Owned<XRRScreenResources, XRRFreeScreenResources>;
using OutputInfo = Owned<XRROutputInfo, XRRFreeOutputInfo>;
using CrtcInfo = Owned<XRRCrtcInfo, XRRFreeCrtcInfo>;
using Gamma = Owned<XRRCrtcGamma, XRRFreeGamma>;
using Monitors = Owned<XRRMonitorInfo, XRRFreeMonitors>;

std::string Format(double v, int precision) {
  char buffer[32];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, precision);
  return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

// The window that a window's property of one window names, or None.
Window WindowProperty(Display* d, Window w, Atom name) {
  const std::vector<unsigned long> items = x11::Property32(d, w, name, XA_WINDOW);
  return items.empty() ? None : items.front();
}

// The mask of the resource ids that a client allocates; the rest of an id names its client. The
// server tells it in the connection's set-up, which Xlib keeps to itself.
std::optional<std::uint32_t> ResourceIdMask(const char* display_name) {
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(
      xcb_connect(display_name, nullptr), xcb_disconnect);
  if (xcb_connection_has_error(c.get()) != 0) return std::nullopt;
  return xcb_get_setup(c.get())->resource_id_mask;
}

void ProbeCompositor(Display* d, int screen, Desktop& desktop) {
  const std::string selection = "_NET_WM_CM_S" + std::to_string(screen);
  const Window owner = XGetSelectionOwner(d, XInternAtom(d, selection.c_str(), False));
  desktop.compositor = owner != None;
  if (owner == None) return;
  desktop.compositor_name = WindowTitle(d, owner);
  if (!desktop.compositor_name.empty()) return;
  // A window manager that composites owns the selection with a window of its own, often unnamed;
  // its name is on the window it shows that a window manager runs.
  const Window root = RootWindow(d, screen);
  const Window check = WindowProperty(d, root, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False));
  if (check == None) return;
  const std::optional<std::uint32_t> mask = ResourceIdMask(DisplayString(d));
  if (mask && (owner & ~*mask) == (check & ~*mask)) desktop.compositor_name = WindowTitle(d, check);
}

// The bits of colour of a pixel of the screen's default visual.
int VisualDepth(Display* d, int screen) {
  const Visual* v = DefaultVisual(d, screen);
  if (v->c_class == TrueColor || v->c_class == DirectColor) {
    return std::popcount(v->red_mask) + std::popcount(v->green_mask) + std::popcount(v->blue_mask);
  }
  return DefaultDepth(d, screen);  // indexed colours: the index's bits
}

// The desktop's scale as X programs are told it: Xft.dpi on the root's resources, over 96.
std::optional<double> DesktopScale(Display* d) {
  const char* resources = XResourceManagerString(d);
  if (resources == nullptr) return std::nullopt;
  XrmInitialize();
  const std::unique_ptr<_XrmHashBucketRec, decltype(&XrmDestroyDatabase)> db(
      XrmGetStringDatabase(resources), XrmDestroyDatabase);
  if (!db) return std::nullopt;
  char* type = nullptr;
  XrmValue value{};
  if (XrmGetResource(db.get(), "Xft.dpi", "Xft.Dpi", &type, &value) == 0 || value.addr == nullptr) {
    return std::nullopt;
  }
  char* end = nullptr;
  const double dpi = std::strtod(value.addr, &end);
  if (end == value.addr || !(dpi > 0)) return std::nullopt;
  return dpi / 96.0;
}

// The monitor's name from its EDID's descriptor of the name, where it has one.
std::string EdidName(Display* d, RROutput output) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom edid = XInternAtom(d, "EDID", True);
  if (edid == None || XRRGetOutputProperty(d, output, edid, 0, 64, False, False, AnyPropertyType,
                                           &type, &format, &count, &after, &data) != Success) {
    return {};
  }
  XOwned<unsigned char> owned(data);
  if (data == nullptr || format != 8 || count < 128) return {};
  for (int at = 54; at <= 108; at += 18) {
    const unsigned char* block = data + at;
    if (block[0] != 0 || block[1] != 0 || block[2] != 0 || block[3] != 0xFC) continue;
    std::string name(reinterpret_cast<const char*>(block + 5), 13);
    name = name.substr(0, name.find('\n'));
    while (!name.empty() && name.back() == ' ')
      name.pop_back();
    return name;
  }
  return {};
}

std::string AtomName(Display* d, Atom a) {
  char* name = XGetAtomName(d, a);
  XOwned<char> owned(name);
  return name != nullptr ? name : "";
}

// One channel of a ramp: whether it is the identity, and else the power of the curve it follows
// (nothing when it follows none).
struct Channel {
  bool identity = false;
  std::optional<double> power;
};

double Ideal(std::size_t i, std::size_t size, double power) {
  return std::pow(static_cast<double>(i) / static_cast<double>(size - 1), power) * 65535.0;
}

bool Follows(std::span<const unsigned short> ramp, double power) {
  for (std::size_t i = 0; i < ramp.size(); ++i) {
    if (std::abs(ramp[i] - Ideal(i, ramp.size(), power)) >= kGammaTolerance) return false;
  }
  return true;
}

Channel JudgeChannel(std::span<const unsigned short> ramp) {
  if (Follows(ramp, 1.0)) return {true, 1.0};
  // The power that the middle entry shows; the ramp follows it or no power curve at all.
  const std::size_t mid = ramp.size() / 2;
  const double x = static_cast<double>(mid) / static_cast<double>(ramp.size() - 1);
  const double y = ramp[mid] / 65535.0;
  if (!(y > 0 && y < 1)) return {};
  const double power = std::log(y) / std::log(x);
  if (Follows(ramp, power)) return {false, power};
  return {};
}

// Whether a ramp rises at all: one that does not (every entry alike, or entries falling back) is
// no curve that was ever set, as an X server leaves one it never applies.
bool Rises(std::span<const unsigned short> ramp) {
  return std::is_sorted(ramp.begin(), ramp.end()) && ramp.back() > ramp.front();
}

void ProbeGamma(Display* d, RRCrtc crtc, bool timed, Monitor& m) {
  const int size = XRRGetCrtcGammaSize(d, crtc);
  if (size <= 1) {
    m.gamma = "this X server keeps no gamma ramp";
    return;
  }
  if (!timed) {
    // Xvfb: a screen in memory, whose mode has no timing, shows through no ramp; what it hands
    // out as its ramp is whatever its memory held.
    m.gamma =
        "this X server drives no monitor: its mode has no timing, and it applies no gamma ramp";
    return;
  }
  const Gamma gamma(XRRGetCrtcGamma(d, crtc));
  if (!gamma || gamma->size != size) {
    m.gamma = "the X server did not hand out the gamma ramp";
    return;
  }
  const auto n = static_cast<std::size_t>(size);
  const std::span<const unsigned short> channels[] = {
      {gamma->red, n}, {gamma->green, n}, {gamma->blue, n}};
  if (!std::all_of(std::begin(channels), std::end(channels), Rises)) {
    m.gamma = "the X server's gamma ramp holds no curve";
    return;
  }
  Channel judged[3];
  std::transform(std::begin(channels), std::end(channels), judged, JudgeChannel);
  m.gamma_identity = std::all_of(std::begin(judged), std::end(judged),
                                 [](const Channel& c) { return c.identity; });
  if (*m.gamma_identity) {
    m.gamma = std::to_string(size) + " entries, the identity";
    return;
  }
  if (!std::all_of(std::begin(judged), std::end(judged),
                   [](const Channel& c) { return c.power.has_value(); })) {
    m.gamma = std::to_string(size) + " entries, not a power curve";
    return;
  }
  // The powers of the curves, and the values of xrandr's --gamma that set them (their inverses).
  static constexpr const char* kNames[] = {"red", "green", "blue"};
  std::string powers, option;
  for (int c = 0; c < 3; ++c) {
    powers += std::string(c > 0 ? ", " : "") + kNames[c] + " " + Format(*judged[c].power, 3);
    option += (c > 0 ? ":" : "") + Format(1.0 / *judged[c].power, 3);
  }
  m.gamma = "power curves " + powers + ", as xrandr --gamma " + option + " sets";
}

// Degrees clockwise, from RandR's rotations (which turn the picture anticlockwise); reflections
// in both directions are a half turn.
void ProbeRotation(Rotation r, Monitor& m) {
  int degrees = 0;
  if ((r & RR_Rotate_90) != 0) degrees = 270;
  if ((r & RR_Rotate_180) != 0) degrees = 180;
  if ((r & RR_Rotate_270) != 0) degrees = 90;
  const bool x = (r & RR_Reflect_X) != 0, y = (r & RR_Reflect_Y) != 0;
  if (x && y) degrees = (degrees + 180) % 360;
  m.rotation = degrees;
  m.reflected = x != y;
}

double Fixed(XFixed f) {
  return XFixedToDouble(f);
}

void ProbeTransform(Display* d, RRCrtc crtc, Monitor& m) {
  XRRCrtcTransformAttributes* raw = nullptr;
  if (XRRGetCrtcTransform(d, crtc, &raw) == 0 || raw == nullptr) return;
  XOwned<XRRCrtcTransformAttributes> attributes(raw);
  const XTransform& t = raw->currentTransform;
  bool identity = true;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (std::abs(Fixed(t.matrix[r][c]) - (r == c ? 1.0 : 0.0)) > 1e-4) identity = false;
    }
  }
  if (identity) return;
  const bool pure_scale = t.matrix[0][1] == 0 && t.matrix[1][0] == 0 && t.matrix[2][0] == 0 &&
                          t.matrix[2][1] == 0 && t.matrix[0][2] == 0 && t.matrix[1][2] == 0 &&
                          Fixed(t.matrix[2][2]) == 1.0;
  const std::string filter = raw->currentFilter != nullptr && *raw->currentFilter != '\0'
                                 ? std::string(", filter ") + raw->currentFilter
                                 : std::string();
  if (pure_scale) {
    m.resampling = "scaled by " + Format(Fixed(t.matrix[0][0]), 4) + " \u00d7 " +
                   Format(Fixed(t.matrix[1][1]), 4) + " (RandR transform" + filter + ")";
  } else {
    std::string matrix;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c)
        matrix += (r + c > 0 ? " " : "") + Format(Fixed(t.matrix[r][c]), 4);
    }
    m.resampling = "RandR transform " + matrix + filter;
  }
}

// What a CRTC does to the picture of the monitor it shows.
void ProbeCrtc(Display* d, XRRScreenResources& res, RRCrtc crtc, Monitor& m) {
  const CrtcInfo info(XRRGetCrtcInfo(d, &res, crtc));
  if (!info) {
    m.gamma = "the X server told nothing of the monitor's CRTC";
    return;
  }
  bool timed = false;
  for (int i = 0; i < res.nmode; ++i) {
    const XRRModeInfo& mode = res.modes[i];
    if (mode.id != info->mode) continue;
    double vtotal = mode.vTotal;
    if ((mode.modeFlags & RR_DoubleScan) != 0) vtotal *= 2;
    if ((mode.modeFlags & RR_Interlace) != 0) vtotal /= 2;
    timed = mode.dotClock > 0 && mode.hTotal > 0 && vtotal > 0;
    if (timed) m.refresh_hz = static_cast<double>(mode.dotClock) / (mode.hTotal * vtotal);
  }
  ProbeRotation(info->rotation, m);
  ProbeTransform(d, crtc, m);
  ProbeGamma(d, crtc, timed, m);
}

// The CRTC of an output, if it shows one.
RRCrtc CrtcOf(Display* d, XRRScreenResources& res, RROutput output) {
  const OutputInfo info(XRRGetOutputInfo(d, &res, output));
  return info ? info->crtc : None;
}

// The active CRTC that shows most of a monitor made of no output (an `xrandr --setmonitor … none`
// split of a screen).
RRCrtc CrtcUnder(Display* d, XRRScreenResources& res, const Area& a) {
  RRCrtc best = None;
  long long best_overlap = 0;
  for (int i = 0; i < res.ncrtc; ++i) {
    const CrtcInfo info(XRRGetCrtcInfo(d, &res, res.crtcs[i]));
    if (!info || info->mode == None) continue;
    const long long w = std::min<long long>(a.x + a.width, info->x + info->width) -
                        std::max<long long>(a.x, info->x);
    const long long h = std::min<long long>(a.y + a.height, info->y + info->height) -
                        std::max<long long>(a.y, info->y);
    if (w > 0 && h > 0 && w * h > best_overlap) {
      best_overlap = w * h;
      best = res.crtcs[i];
    }
  }
  return best;
}

void Describe(Display* d, XRRScreenResources& res, RRCrtc crtc, std::span<const RROutput> outputs,
              Monitor& m) {
  for (const RROutput o : outputs) {
    m.description = EdidName(d, o);
    if (!m.description.empty()) break;
  }
  if (crtc == None) {
    m.gamma = "no CRTC of the X server shows this monitor";
    return;
  }
  ProbeCrtc(d, res, crtc, m);
}

std::vector<Monitor> RandrMonitors(Display* d, Window root, XRRScreenResources& res) {
  std::vector<Monitor> out;
  std::vector<bool> holds_primary;
  const RROutput primary = XRRGetOutputPrimary(d, root);
  int count = 0;
  const Monitors monitors(XRRGetMonitors(d, root, True, &count));
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& info = monitors.get()[i];
    Monitor m;
    m.name = AtomName(d, info.name);
    m.primary = info.primary != 0;
    m.area = {info.x, info.y, info.width, info.height};
    const std::span<const RROutput> outputs(info.outputs,
                                            static_cast<std::size_t>(std::max(0, info.noutput)));
    RRCrtc crtc = None;
    for (const RROutput o : outputs) {
      crtc = CrtcOf(d, res, o);
      if (crtc != None) break;
    }
    if (crtc == None) crtc = CrtcUnder(d, res, m.area);
    Describe(d, res, crtc, outputs, m);
    holds_primary.push_back(std::find(outputs.begin(), outputs.end(), primary) != outputs.end());
    out.push_back(std::move(m));
  }
  // A monitor that `xrandr --setmonitor` made is primary only by a flag of its own, which it lacks
  // unless asked; where none has it, the one that holds the primary output is the primary.
  if (std::none_of(out.begin(), out.end(), [](const Monitor& m) { return m.primary; })) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      if (holds_primary[i]) {
        out[i].primary = true;
        break;
      }
    }
  }
  return out;
}

std::vector<Monitor> CrtcMonitors(Display* d, Window root, XRRScreenResources& res) {
  std::vector<Monitor> out;
  const RROutput primary = XRRGetOutputPrimary(d, root);
  for (int i = 0; i < res.ncrtc; ++i) {
    const CrtcInfo info(XRRGetCrtcInfo(d, &res, res.crtcs[i]));
    if (!info || info->mode == None) continue;
    Monitor m;
    m.area = {info->x, info->y, static_cast<int>(info->width), static_cast<int>(info->height)};
    const std::span<const RROutput> outputs(info->outputs,
                                            static_cast<std::size_t>(std::max(0, info->noutput)));
    for (const RROutput o : outputs) {
      const OutputInfo output(XRRGetOutputInfo(d, &res, o));
      if (output && m.name.empty()) m.name.assign(output->name, output->nameLen);
      m.primary = m.primary || o == primary;
    }
    Describe(d, res, res.crtcs[i], outputs, m);
    out.push_back(std::move(m));
  }
  return out;
}

}  // namespace

std::optional<Desktop> ProbeX11(std::string* error) {
  const DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) {
    const char* name = XDisplayName(nullptr);
    *error = std::string("cannot open the X display ") + (name != nullptr ? name : "");
    return std::nullopt;
  }
  Display* d = display.get();
  const x11::ErrorsIgnored ignored;
  const int screen = DefaultScreen(d);
  const Window root = RootWindow(d, screen);

  Desktop desktop;
  desktop.platform = Platform::kX11;
  desktop.display = DisplayString(d);
  ProbeCompositor(d, screen, desktop);

  int event_base = 0, error_base = 0, major = 0, minor = 0;
  const bool randr = XRRQueryExtension(d, &event_base, &error_base) != 0 &&
                     XRRQueryVersion(d, &major, &minor) != 0 && (major > 1 || minor >= 2);
  if (randr) {
    const Resources res(XRRGetScreenResourcesCurrent(d, root));
    if (res) {
      if (major > 1 || minor >= 5) desktop.monitors = RandrMonitors(d, root, *res);
      if (desktop.monitors.empty()) desktop.monitors = CrtcMonitors(d, root, *res);
    }
  }
  if (desktop.monitors.empty()) {
    Monitor m;
    m.name = "screen " + std::to_string(screen);
    m.primary = true;
    m.area = {0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)};
    m.gamma = "this X server has no RandR, which tells the gamma ramp";
    desktop.monitors.push_back(std::move(m));
  }
  const int depth = VisualDepth(d, screen);
  const std::optional<double> scale = DesktopScale(d);
  for (Monitor& m : desktop.monitors) {
    m.depth = depth;
    m.scale = scale;
  }
  return desktop;
}

}  // namespace check
