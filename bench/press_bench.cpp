// Press to visible: from a real left press delivered to the X server until the next gradation is
// on the server's screen (drawn, painted, flushed and uploaded), measured from outside on an Xvfb
// of the benchmark's own. In the same run, on the same server:
//
// - the floor, chirarin_press_floor: a bare X11 client that answers each press with one
//   XShmPutImage of a ready full-screen frame, the least any X11 program can do;
// - chirarin itself, driven as a user drives it: a click on the launcher's gradation button, then
//   the presses on the pattern.
//
// The two take turns on the screen, a share of the presses each. Prints, per size, the median and
// p90 of both and the program's over the floor's median.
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

// The floor and the program take this many turns each.
constexpr int kTurns = 4;

struct Times {
  std::vector<double> ms;  // sorted before At
  double At(double q) const { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; }
};

// Presses `count` times on whatever shows kCycle[first] now, adding the time from each press until
// its next frame is in view; false (with the reason on stderr) when a frame does not come.
bool Presses(XServer& x, int first, int count, const char* who, Times& t) {
  const int width = x.width(), height = x.height();
  std::vector<std::uint32_t> corner;
  for (const pattern::TPatternType v : kCycle)
    corner.push_back(Rendered(v, width, height).At(width - 1, height - 1));
  for (int i = first; i < first + count; ++i) {
    const std::uint32_t want = corner[(i + 1) % 4];
    if (want == corner[i % 4]) {
      std::fprintf(stderr, "the corner does not change at %dx%d\n", width, height);
      return false;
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
      return false;
    }
    t.ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  if (Mismatches(x.GrabScreen(), Rendered(kCycle[(first + count) % 4], width, height)) != 0) {
    std::fprintf(stderr, "%s: the last frame is wrong\n", who);
    return false;
  }
  return true;
}

// The program, started and driven to its gradation through the launcher.
std::optional<Process> StartProgram(XServer& x) {
  Process app = x.Launch({CHIRARIN_PATH});
  std::optional<Window> launcher;
  if (!WaitFor([&] { return (launcher = x.FindWindowByName("ちらりん")).has_value(); }, 15s)) {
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
  return app;
}

// The floor and the program take turns, a share of the presses each, so that both see the same
// machine: the floor's window covers the program's while it runs and goes away with it.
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
  std::optional<Process> app = StartProgram(*x);
  if (!app) return 1;
  Times floor, program;
  int pressed = 0;  // on the program, which goes on from where it was
  for (int turn = 0; turn < kTurns; ++turn) {
    const int share = presses / kTurns + (turn < presses % kTurns ? 1 : 0);
    {
      Process bare = x->Launch({PRESS_FLOOR_PATH});
      if (!x->WaitForScreen(Rendered(kCycle[0], width, height), 30s)) {
        std::fprintf(stderr, "the floor did not come up\n%s\n", bare.Output().c_str());
        return 1;
      }
      if (!Presses(*x, 0, share, "floor", floor)) return 1;
    }
    if (!x->WaitForScreen(Rendered(kCycle[pressed % 4], width, height), 30s)) {
      std::fprintf(stderr, "the program's gradation did not come back\n%s\n",
                   app->Output().c_str());
      return 1;
    }
    if (!Presses(*x, pressed, share, "chirarin", program)) return 1;
    pressed += share;
  }
  std::ranges::sort(floor.ms);
  std::ranges::sort(program.ms);
  const double base = floor.At(0.5);
  std::printf(
      "%dx%d, %d presses each: floor median %.2f ms, p90 %.2f | chirarin median %.2f ms, "
      "p90 %.2f, min %.2f, max %.2f | chirarin over the floor's median: median %.2fx, p90 %.2fx\n",
      width, height, presses, base, floor.At(0.9), program.At(0.5), program.At(0.9),
      program.ms.front(), program.ms.back(), program.At(0.5) / base, program.At(0.9) / base);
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
