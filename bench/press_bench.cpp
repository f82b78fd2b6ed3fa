// Press to visible: from a real left press delivered to the X server until the new frame of the
// next gradation is on the server's screen (drawn, painted, flushed and uploaded), measured from
// outside the program on its own Xvfb. Median over many presses, per screen size.
//
//   chirarin_press_bench [presses] [WIDTHxHEIGHT ...]   (default: 40 presses, 1920x1080 3840x2160)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
  Process app = x->Launch({SHOW_PATTERN_PATH, "6"});
  if (!x->WaitForWindow("表示領域として使われます") ||
      !x->WaitForScreen(Rendered(7, width, height), 10s)) {
    std::fprintf(stderr, "the pattern did not come up\n%s\n", app.Output().c_str());
    return 1;
  }
  std::vector<std::uint32_t> corner(4);
  for (int i = 0; i < 4; ++i)
    corner[i] = Rendered(kCycle[i], width, height).At(width - 1, height - 1);

  std::vector<double> ms;
  for (int i = 0; i < presses; ++i) {
    const std::uint32_t want = corner[(i + 1) % 4];
    if (want == corner[i % 4]) {
      std::fprintf(stderr, "the corner does not change at %dx%d\n", width, height);
      return 1;
    }
    std::this_thread::sleep_for(330ms);  // past the 300 ms guard
    const auto t0 = Clock::now();
    x->PressOnly(kLeft, width / 2, height / 2);
    const bool seen =
        WaitFor([&] { return x->GrabPixel(width - 1, height - 1) == want; }, 5s, 100us);
    const auto t1 = Clock::now();
    x->Release(kLeft);
    if (!seen) {
      std::fprintf(stderr, "press %d: no new frame\n", i);
      return 1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  const long long bad = Mismatches(x->GrabScreen(), Rendered(kCycle[presses % 4], width, height));

  std::sort(ms.begin(), ms.end());
  const auto q = [&](double p) { return ms[static_cast<std::size_t>(p * (ms.size() - 1))]; };
  std::printf(
      "%dx%d: %d presses, press to visible median %.2f ms, min %.2f, p90 %.2f, max %.2f; "
      "last frame %s\n",
      width, height, presses, q(0.5), ms.front(), q(0.9), ms.back(), bad == 0 ? "exact" : "WRONG");
  return bad == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
  std::vector<std::pair<int, int>> sizes;
  for (int i = 2; i < argc; ++i) {
    int w = 0, h = 0;
    if (std::sscanf(argv[i], "%dx%d", &w, &h) == 2 && w > 0 && h > 0) sizes.emplace_back(w, h);
  }
  if (sizes.empty()) sizes = {{1920, 1080}, {3840, 2160}};
  int rc = 0;
  for (auto [w, h] : sizes)
    rc |= Measure(w, h, presses);
  return rc;
}
