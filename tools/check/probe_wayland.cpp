// The facts of a Wayland desktop, from the compositor itself over a connection of our own: each
// wl_output (its mode, transform and integer scale; name and description from version 4), its xdg
// output (its place and size in the compositor's layout, in logical pixels; its name before
// wl_output 4), and the globals that decide whether chirarin can show its patterns on a surface of
// device pixels.
//
// What Wayland keeps from every program is left unknown with the reason: an output's colour depth
// and its gamma ramp. Wayland has no primary output: none is marked, as any choice (the first one
// named, the one at 0, 0) would be a guess that the user would take for the compositor's word.
#include <sys/socket.h>
#include <wayland-client.h>

#include "probe.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace check {

namespace {

struct DisplayDeleter {
  void operator()(wl_display* d) const { wl_display_disconnect(d); }
};
struct RegistryDeleter {
  void operator()(wl_registry* r) const { wl_registry_destroy(r); }
};
struct OutputDeleter {
  void operator()(wl_output* o) const {
    if (wl_output_get_version(o) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
      wl_output_release(o);
    } else {
      wl_output_destroy(o);
    }
  }
};
struct XdgOutputDeleter {
  void operator()(zxdg_output_v1* o) const { zxdg_output_v1_destroy(o); }
};
struct XdgManagerDeleter {
  void operator()(zxdg_output_manager_v1* m) const { zxdg_output_manager_v1_destroy(m); }
};

// One output as the compositor describes it to us.
struct Output {
  std::uint32_t global = 0;
  std::string name;         // wl_output 4
  std::string description;  // wl_output 4
  std::string xdg_name;     // xdg output 2
  std::string xdg_description;
  std::string make;
  std::string model;
  std::int32_t x = 0;  // its place in the layout, as wl_output tells it
  std::int32_t y = 0;
  std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
  std::int32_t mode_width = 0;  // the current mode, before the transform
  std::int32_t mode_height = 0;
  std::int32_t refresh_mhz = 0;
  std::int32_t scale = 1;  // the integer scale a client draws its buffers for
  std::optional<std::int32_t> logical_x;
  std::optional<std::int32_t> logical_y;
  std::int32_t logical_width = 0;  // after the transform
  std::int32_t logical_height = 0;
  std::unique_ptr<wl_output, OutputDeleter> proxy;
  std::unique_ptr<zxdg_output_v1, XdgOutputDeleter> xdg;
};

// The globals the program's picture of device pixels needs (WaylandPicture::Bind in
// src/toolkit/wayland.cpp): this must name exactly those, so that the check says "device pixels"
// where and only where the program shows them.
struct PictureGlobals {
  bool compositor = false;
  bool subcompositor = false;
  bool shm = false;
  bool viewporter = false;
  bool All() const { return compositor && subcompositor && shm && viewporter; }
};

// The outputs go before the manager, the manager before the registry (and all of them before the
// connection, which the caller holds).
struct Session {
  std::unique_ptr<wl_registry, RegistryDeleter> registry;
  std::unique_ptr<zxdg_output_manager_v1, XdgManagerDeleter> xdg_manager;
  std::list<Output> outputs;  // the listeners hold their addresses
  PictureGlobals picture;
};

constexpr wl_output_listener kOutputListener{
    .geometry =
        [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t,
           std::int32_t, const char* make, const char* model, std::int32_t transform) {
          auto& o = *static_cast<Output*>(data);
          o.x = x;
          o.y = y;
          o.make = make != nullptr ? make : "";
          o.model = model != nullptr ? model : "";
          o.transform = transform;
        },
    .mode =
        [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
           std::int32_t refresh) {
          if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
          auto& o = *static_cast<Output*>(data);
          o.mode_width = width;
          o.mode_height = height;
          o.refresh_mhz = refresh;
        },
    .done = [](void*, wl_output*) {},
    .scale = [](void* data, wl_output*,
                std::int32_t factor) { static_cast<Output*>(data)->scale = factor; },
    .name = [](void* data, wl_output*,
               const char* name) { static_cast<Output*>(data)->name = name; },
    .description = [](void* data, wl_output*,
                      const char* text) { static_cast<Output*>(data)->description = text; },
};

constexpr zxdg_output_v1_listener kXdgOutputListener{
    .logical_position =
        [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
          auto& o = *static_cast<Output*>(data);
          o.logical_x = x;
          o.logical_y = y;
        },
    .logical_size =
        [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
          auto& o = *static_cast<Output*>(data);
          o.logical_width = width;
          o.logical_height = height;
        },
    .done = [](void*, zxdg_output_v1*) {},
    .name = [](void* data, zxdg_output_v1*,
               const char* name) { static_cast<Output*>(data)->xdg_name = name; },
    .description = [](void* data, zxdg_output_v1*,
                      const char* text) { static_cast<Output*>(data)->xdg_description = text; },
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t global, const char* interface,
              std::uint32_t version) {
  auto& s = *static_cast<Session*>(data);
  const auto is = [&](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
  if (is(wl_output_interface)) {
    Output& o = s.outputs.emplace_back();
    o.global = global;
    o.proxy.reset(static_cast<wl_output*>(wl_registry_bind(registry, global, &wl_output_interface,
                                                           std::min<std::uint32_t>(version, 4))));
    wl_output_add_listener(o.proxy.get(), &kOutputListener, &o);
  } else if (is(zxdg_output_manager_v1_interface) && !s.xdg_manager) {
    s.xdg_manager.reset(static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
        registry, global, &zxdg_output_manager_v1_interface, std::min<std::uint32_t>(version, 3))));
  } else if (is(wl_compositor_interface)) {
    s.picture.compositor = true;
  } else if (is(wl_subcompositor_interface)) {
    s.picture.subcompositor = true;
  } else if (is(wl_shm_interface)) {
    s.picture.shm = true;
  } else if (std::strcmp(interface, "wp_viewporter") == 0) {
    s.picture.viewporter = true;
  }
}

void OnGlobalRemove(void* data, wl_registry*, std::uint32_t global) {
  static_cast<Session*>(data)->outputs.remove_if(
      [global](const Output& o) { return o.global == global; });
}

constexpr wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};

// The simplest fraction strictly between low and high (0 < low < high): the one of the smallest
// denominator, found down the Stern–Brocot tree.
double SimplestBetween(double low, double high) {
  std::int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;  // the bounds low ≥ p0/q0 and high ≤ p1/q1
  for (int step = 0; step < 10000; ++step) {
    const std::int64_t p = p0 + p1, q = q0 + q1;
    const double mediant = static_cast<double>(p) / static_cast<double>(q);
    if (mediant <= low) {
      p0 = p;
      q0 = q;
    } else if (mediant >= high) {
      p1 = p;
      q1 = q;
    } else {
      return mediant;
    }
  }
  return (low + high) / 2;
}

// The scale between an output's device pixels and its logical size in the layout. Compositors
// give the logical size as a whole number of pixels, the device size divided by the scale and then
// cut or rounded (sway: 1366 at 1.5 is 910), so the scale is the simplest number within a pixel of
// that quotient on both sides. Where the logical size is the mode itself (mutter with integer
// scaling lays out outputs in device pixels), or no logical size is told, the output's integer
// scale is the desktop's.
double ScaleOf(const Output& o, std::int32_t device_width, std::int32_t device_height) {
  const bool told = o.logical_width > 0 && o.logical_height > 0;
  if (!told || (o.logical_width == device_width && o.logical_height == device_height)) {
    return o.scale;
  }
  const auto range = [](std::int32_t device, std::int32_t logical) {
    return std::pair{static_cast<double>(device) / (logical + 1),
                     logical > 1 ? static_cast<double>(device) / (logical - 1) : HUGE_VAL};
  };
  const auto [low_w, high_w] = range(device_width, o.logical_width);
  const auto [low_h, high_h] = range(device_height, o.logical_height);
  const double low = std::max(low_w, low_h), high = std::min(high_w, high_h);
  if (!(low < high)) return static_cast<double>(device_width) / o.logical_width;
  return SimplestBetween(low, high);
}

// s without the blanks around it.
std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t\n");
  return first == std::string::npos ? "" : s.substr(first, s.find_last_not_of(" \t\n") + 1 - first);
}

Monitor MonitorOf(const Output& o) {
  Monitor m;
  m.name = Trimmed(!o.name.empty() ? o.name : o.xdg_name);
  // kwin describes an output it knows nothing of as " ".
  m.description = Trimmed(o.description);
  if (m.description.empty()) m.description = Trimmed(o.xdg_description);
  if (m.description.empty()) m.description = Trimmed(o.make + " " + o.model);
  m.primary = false;
  // A quarter turn (90, 270 and their flips) swaps the mode's sides on the desktop.
  const bool quarter_turn = (o.transform & 1) != 0;
  const std::int32_t width = quarter_turn ? o.mode_height : o.mode_width;
  const std::int32_t height = quarter_turn ? o.mode_width : o.mode_height;
  // Wayland has no desktop of device pixels: each output is placed in the compositor's layout in
  // logical pixels, and a logical pixel is as many device pixels as the output's own scale. The
  // place is the layout's as the compositor tells it (what the user sets in its configuration);
  // the size is the output's own, in device pixels. wl_output's place, which sway leaves at 0, 0
  // for every output, stands in only where the compositor offers no xdg outputs.
  m.area = {o.logical_x.value_or(o.x), o.logical_y.value_or(o.y), width, height};
  if (o.refresh_mhz > 0) m.refresh_hz = o.refresh_mhz / 1000.0;
  // wl_output's turns are counter-clockwise turns of the picture made to stand upright on a
  // monitor turned that much clockwise.
  m.rotation = 90 * (o.transform & 3);
  m.reflected = (o.transform & WL_OUTPUT_TRANSFORM_FLIPPED) != 0;
  if (width > 0 && height > 0) m.scale = ScaleOf(o, width, height);
  m.depth_unknown = "Wayland does not tell a program an output's colour depth";
  m.gamma = "Wayland does not let a program read an output's gamma ramp";
  return m;
}

// The name of the process at the other end of the connection, the compositor (or whatever serves
// its socket); empty where it cannot be told, as in a sandbox.
std::string PeerName(wl_display* display) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(wl_display_get_fd(display), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
      peer.pid <= 0) {
    return {};
  }
  std::string name;
  std::getline(std::ifstream("/proc/" + std::to_string(peer.pid) + "/comm"), name);
  return name;
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string ConnectionError(wl_display* display) {
  const int code = wl_display_get_error(display);
  if (code != EPROTO) return std::strerror(code);
  const wl_interface* interface = nullptr;
  std::uint32_t id = 0;
  const std::uint32_t error = wl_display_get_protocol_error(display, &interface, &id);
  return std::string("protocol error ") + std::to_string(error) + " on " +
         (interface != nullptr ? interface->name : "an unknown object");
}

}  // namespace

std::optional<Desktop> ProbeWayland(std::string* error) {
  const std::string socket = Environment("WAYLAND_DISPLAY");
  const std::string shown = socket.empty() ? "wayland-0" : socket;  // libwayland's default
  const std::string where = "cannot reach the Wayland compositor WAYLAND_DISPLAY=" + shown + ": ";
  // libwayland would say this itself, on a line of its own, before failing (unless a socket was
  // handed down to us ready-made).
  if (Environment("WAYLAND_SOCKET").empty() && !shown.starts_with('/') &&
      Environment("XDG_RUNTIME_DIR").empty()) {
    *error = where + "XDG_RUNTIME_DIR is not set";
    return std::nullopt;
  }
  errno = 0;
  const std::unique_ptr<wl_display, DisplayDeleter> display(wl_display_connect(nullptr));
  if (!display) {
    *error = where + std::strerror(errno != 0 ? errno : ENOENT);
    return std::nullopt;
  }
  Session s;
  s.registry.reset(wl_display_get_registry(display.get()));
  wl_registry_add_listener(s.registry.get(), &kRegistryListener, &s);
  // The first round trip brings the globals; the second what each output bound in it says.
  bool ok = wl_display_roundtrip(display.get()) >= 0;
  if (ok && s.xdg_manager) {
    for (Output& o : s.outputs) {
      o.xdg.reset(zxdg_output_manager_v1_get_xdg_output(s.xdg_manager.get(), o.proxy.get()));
      zxdg_output_v1_add_listener(o.xdg.get(), &kXdgOutputListener, &o);
    }
  }
  ok = ok && wl_display_roundtrip(display.get()) >= 0;
  if (!ok) {
    *error = where + ConnectionError(display.get());
    return std::nullopt;
  }

  Desktop d;
  d.platform = Platform::kWayland;
  d.display = shown;
  d.compositor = true;  // on Wayland the compositor is the display server
  d.compositor_name = PeerName(display.get());
  d.device_pixel_surfaces = s.picture.All();
  for (const Output& o : s.outputs)
    d.monitors.push_back(MonitorOf(o));
  // The registry names outputs in no particular order: the report goes by their place, from the
  // left.
  std::stable_sort(d.monitors.begin(), d.monitors.end(), [](const Monitor& a, const Monitor& b) {
    return a.area.x != b.area.x ? a.area.x < b.area.x : a.area.y < b.area.y;
  });
  return d;
}

}  // namespace check
