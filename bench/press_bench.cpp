// Press to visible: from a real left press delivered to the X server until the next gradation is
// on the server's screen (drawn, painted, flushed and uploaded), measured from outside on an Xvfb
// of the benchmark's own. In the same run, on the same server:
//
// - the floor, chirarin_press_floor: a bare X11 client that answers each press with one
//   XShmPutImage of a ready full-screen frame, the least any X11 program can do;
// - chirarin itself, driven as a user drives it: a click on the launcher's gradation button, then
//   the presses on the pattern.
//
// Prints, per size, the median and p90 of both and the program's over the floor's median.
//
//   chirarin_press_bench [presses] [WIDTHxHEIGHT ...]   (default: 40 presses, 3840x2160 7680x4320)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;

// The gradations step 7 → 8 → 9 → 10 → 7; the bottom-right pixel changes on every step at the
// sizes measured here, so polling that one pixel sees the frame arrive.
constexpr pattern::TPatternType kCycle[] = {7, 8, 9, 10};
// The gradation button in the launcher's client area (its form definition), and its middle.
constexpr Point kGradationButton{16 + 31, 192 + 31};

struct Times {
  std::vector<double> ms;  // sorted
  double At(double q) const { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; }
};

// Presses on whatever shows gradation 7 now, and times each until its next frame is in view.
std::optional<Times> Presses(XServer& x, int presses, const char* who) {
  const int width = x.width(), height = x.height();
  std::vector<std::uint32_t> corner;
  for (const pattern::TPatternType v : kCycle)
    corner.push_back(Rendered(v, width, height).At(width - 1, height - 1));
  Times t;
  for (int i = 0; i < presses; ++i) {
    const std::uint32_t want = corner[(i + 1) % 4];
    if (want == corner[i % 4]) {
      std::fprintf(stderr, "the corner does not change at %dx%d\n", width, height);
      return std::nullopt;
    }
    std::this_thread::sleep_for(330ms);  // past the 300 ms guard
    const auto t0 = Clock::now();
    x.PressOnly(kLeft, width / 2, height / 2);
    const bool seen =
        WaitFor([&] { return x.GrabPixel(width - 1, height - 1) == want; }, 5s, 100us);
    const auto t1 = Clock::now();
    x.Release(kLeft);
    if (!seen) {
      std::fprintf(stderr, "%s, press %d: no new frame\n", who, i);
      return std::nullopt;
    }
    t.ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  if (Mismatches(x.GrabScreen(), Rendered(kCycle[presses % 4], width, height)) != 0) {
    std::fprintf(stderr, "%s: the last frame is wrong\n", who);
    return std::nullopt;
  }
  std::ranges::sort(t.ms);
  return t;
}

std::optional<Times> Floor(XServer& x, int presses) {
  Process floor = x.Launch({PRESS_FLOOR_PATH});
  if (!x.WaitForScreen(Rendered(kCycle[0], x.width(), x.height()), 30s)) {
    std::fprintf(stderr, "the floor did not come up\n%s\n", floor.Output().c_str());
    return std::nullopt;
  }
  return Presses(x, presses, "floor");
}

std::optional<Times> Program(XServer& x, int presses) {
  Process app = x.Launch({CHIRARIN_PATH});
  std::optional<Window> launcher;
  WaitFor([&] { return (launcher = x.FindWindowByName("ちらりん")).has_value(); }, 15s);
  if (!launcher) {
    std::fprintf(stderr, "no launcher\n%s\n", app.Output().c_str());
    return std::nullopt;
  }
  const Point origin = x.SettledOrigin(*launcher);
  // Held, so that the launcher has seen itself activated before the release.
  x.Press(kLeft, origin.x + kGradationButton.x, origin.y + kGradationButton.y, 80ms);
  if (!x.WaitForScreen(Rendered(kCycle[0], x.width(), x.height()), 30s)) {
    std::fprintf(stderr, "the gradation did not come up\n%s\n", app.Output().c_str());
    return std::nullopt;
  }
  return Presses(x, presses, "chirarin");
}

int Measure(int width, int height, int presses) {
  std::string error;
  XServerOptions options;
  options.width = width;
  options.height = height;
  auto x = XServer::Start(options, &error);
  if (!x) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::optional<Times> floor = Floor(*x, presses);
  const std::optional<Times> program = floor ? Program(*x, presses) : std::nullopt;
  if (!program) return 1;
  const double base = floor->At(0.5);
  std::printf(
      "%dx%d, %d presses: floor median %.2f ms, p90 %.2f | chirarin median %.2f ms, p90 %.2f, "
      "min %.2f, max %.2f | chirarin / floor median: median %.2fx, p90 %.2fx\n",
      width, height, presses, base, floor->At(0.9), program->At(0.5), program->At(0.9),
      program->ms.front(), program->ms.back(), program->At(0.5) / base, program->At(0.9) / base);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  std::vector<std::pair<int, int>> sizes;
  for (int i = 2; i < argc; ++i) {
    int w = 0, h = 0;
    if (std::sscanf(argv[i], "%dx%d", &w, &h) == 2 && w > 0 && h > 0) sizes.emplace_back(w, h);
  }
  if (sizes.empty()) sizes = {{3840, 2160}, {7680, 4320}};
  int rc = 0;
  for (auto [w, h] : sizes)
    rc |= Measure(w, h, presses);
  return rc;
}
