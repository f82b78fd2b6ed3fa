// Press to visible: from a real left press delivered to the X server until the next gradation is
// on the server's screen (drawn, painted, flushed and uploaded), measured from outside on an Xvfb
// of the benchmark's own. In the same run, on the same server:
//
// - the floor, chirarin_press_floor: a bare X11 client that answers each press with one
//   XShmPutImage of a ready full-screen frame, the least any X11 program can do;
// - chirarin itself, driven as a user drives it: a click on the launcher's gradation button, then
//   the presses on the pattern;
// - with the 64-bit Windows build at hand, chirarin.exe under Wine driven the same way, beside
//   the Win32 floor under Wine (chirarin_press_floor.exe: one SetDIBitsToDevice of a ready frame
//   per press), in a Wine prefix made for the run.
//
// Each program takes turns on the screen with its floor, a share of the presses each. Prints, per
// size, the median and p90 of each program and its floor, the program's over its floor's median,
// and chirarin.exe's over chirarin's.
//
//   chirarin_press_bench [presses] [WIDTHxHEIGHT ...]   (default: 40 presses, 3840x2160 7680x4320)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

// After the harness, whose header keeps Xlib's macros out.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;

// The gradations step 7 → 8 → 9 → 10 → 7; the bottom-right pixel changes on every step at the
// sizes measured here, so polling that one pixel sees the frame arrive.
constexpr pattern::TPatternType kCycle[] = {7, 8, 9, 10};
// The gradation button in the launcher's client area (its form definition), and its middle.
constexpr Point kGradationButton{16 + 31, 192 + 31};

// Each floor and each program take this many turns.
constexpr int kTurns = 4;

struct Times {
  std::vector<double> ms;  // sorted before At
  double At(double q) const { return ms[static_cast<std::size_t>(q * (ms.size() - 1))]; }
};

// A program measured beside its floor, both started with env; prefix is the Wine prefix to end
// before their X server goes.
struct Subject {
  const char* label;
  const char* floor_label;
  std::vector<std::string> argv, floor_argv, env;
  std::string prefix;
};

// A subject on one server.
struct Run {
  const Subject& subject;
  Process process;
  e2e::Window pattern = 0;  // the display area's window, raised for the program's turns
  int pressed = 0;          // the program goes on from where it was
  Times floor, program;

  explicit Run(const Subject& s) : subject(s) {}
  ~Run() {
    if (!subject.prefix.empty()) EndWinePrefix(subject.argv[0], subject.prefix);
  }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
};

// The viewable top-level windows, bottom to top (no window manager: the root's children).
std::vector<e2e::Window> TopLevels(XServer& x) {
  Display* d = x.display();
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  std::vector<e2e::Window> shown;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return shown;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
      shown.push_back(children[i]);
  }
  if (children) XFree(children);
  return shown;
}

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

// The program, started and driven to its gradation through its launcher: the new top-level window
// named ちらりん (another program's launcher may be on the screen already).
bool StartProgram(XServer& x, Run& r) {
  const Subject& s = r.subject;
  const std::vector<e2e::Window> before = TopLevels(x);
  r.process = x.Launch(s.argv, s.env);
  e2e::Window launcher = 0;
  const auto found = [&] {
    for (const e2e::Window w : TopLevels(x)) {
      if (std::ranges::find(before, w) != before.end()) continue;
      XTextProperty name{};
      if (!XGetTextProperty(x.display(), w, &name, XInternAtom(x.display(), "_NET_WM_NAME", False)))
        continue;
      const std::string title(reinterpret_cast<const char*>(name.value), name.nitems);
      XFree(name.value);
      if (title == "ちらりん") launcher = w;
    }
    return launcher != 0;
  };
  if (!WaitFor(found, 30s)) {
    std::fprintf(stderr, "%s: no launcher\n%s\n", s.label, r.process.Output().c_str());
    return false;
  }
  const Point origin = x.SettledOrigin(launcher);
  // Held, so that the launcher has seen itself activated before the release.
  x.Press(kLeft, origin.x + kGradationButton.x, origin.y + kGradationButton.y, 80ms);
  if (!x.WaitForScreen(Rendered(kCycle[0], x.width(), x.height()), 30s)) {
    std::fprintf(stderr, "%s: the gradation did not come up\n%s\n", s.label,
                 r.process.Output().c_str());
    return false;
  }
  r.pattern = TopLevels(x).back();
  return true;
}

// One turn of a subject: its floor, started afresh over everything and gone with its presses, then
// the program's display area raised again and pressed on.
bool Turn(XServer& x, Run& r, int share) {
  const Subject& s = r.subject;
  const int width = x.width(), height = x.height();
  {
    Process bare = x.Launch(s.floor_argv, s.env);
    if (!x.WaitForScreen(Rendered(kCycle[0], width, height), 30s)) {
      std::fprintf(stderr, "%s did not come up\n%s\n", s.floor_label, bare.Output().c_str());
      return false;
    }
    if (!Presses(x, 0, share, s.floor_label, r.floor)) return false;
  }
  XRaiseWindow(x.display(), r.pattern);
  XSync(x.display(), False);
  if (!x.WaitForScreen(Rendered(kCycle[r.pressed % 4], width, height), 30s)) {
    std::fprintf(stderr, "%s: the gradation did not come back\n%s\n", s.label,
                 r.process.Output().c_str());
    return false;
  }
  if (!Presses(x, r.pressed, share, s.label, r.program)) return false;
  r.pressed += share;
  return true;
}

// Each program and its floor take turns, a share of the presses each, so that both see the same
// machine.
int Measure(int width, int height, int presses, const std::vector<Subject>& subjects) {
  std::string error;
  XServerOptions options;
  options.width = width;
  options.height = height;
  auto x = XServer::Start(options, &error);
  if (!x) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  // One subject after the other: while chirarin.exe's display area is Wine's foreground window,
  // Wine confines the pointer to it with a grab of its own, so no X11 client takes presses.
  std::vector<std::unique_ptr<Run>> runs;  // ended before the server
  for (const Subject& s : subjects) {
    runs.push_back(std::make_unique<Run>(s));
    if (!StartProgram(*x, *runs.back())) return 1;
    for (int turn = 0; turn < kTurns; ++turn)
      if (!Turn(*x, *runs.back(), presses / kTurns + (turn < presses % kTurns ? 1 : 0))) return 1;
  }
  for (const auto& r : runs) {
    std::ranges::sort(r->floor.ms);
    std::ranges::sort(r->program.ms);
    const Times &floor = r->floor, &program = r->program;
    const char* label = r->subject.label;
    const double base = floor.At(0.5);
    std::printf(
        "%dx%d, %d presses each: %s median %.2f ms, p90 %.2f | %s median %.2f ms, p90 %.2f, "
        "min %.2f, max %.2f | %s over the floor's median: median %.2fx, p90 %.2fx\n",
        width, height, presses, r->subject.floor_label, base, floor.At(0.9), label, program.At(0.5),
        program.At(0.9), program.ms.front(), program.ms.back(), label, program.At(0.5) / base,
        program.At(0.9) / base);
  }
  if (runs.size() == 2) {
    const Times &native = runs[0]->program, &wine = runs[1]->program;
    std::printf("%dx%d: %s over %s: median %.2fx, p90 %.2fx\n", width, height,
                runs[1]->subject.label, runs[0]->subject.label, wine.At(0.5) / native.At(0.5),
                wine.At(0.9) / native.At(0.9));
  }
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
  std::vector<Subject> subjects = {
      {"chirarin", "floor", {CHIRARIN_PATH}, {PRESS_FLOOR_PATH}, {}, ""}};
  const TempDir dir;  // for the Wine prefix
#if defined(WINDOWS_PROGRAM)
  const std::string prefix = dir.path() + "/wineprefix";
  if (!std::filesystem::exists(WINDOWS_PROGRAM) || !std::filesystem::exists(WINDOWS_PRESS_FLOOR)) {
    std::printf("chirarin.exe (Wine): skipped, no %s or %s (cmake --build --preset win64)\n",
                WINDOWS_PROGRAM, WINDOWS_PRESS_FLOOR);
  } else if (!MakeWinePrefix(WINE, prefix)) {
    std::fprintf(stderr, "no Wine prefix could be made\n");
    return 1;
  } else {
    subjects.push_back({"chirarin.exe (Wine)",
                        "Win32 floor (Wine)",
                        {WINE, WINDOWS_PROGRAM},
                        {WINE, WINDOWS_PRESS_FLOOR},
                        {"WINEPREFIX=" + prefix, "WINEDEBUG=-all"},
                        prefix});
  }
#else
  std::printf("chirarin.exe (Wine): skipped, this build runs no Windows build under Wine\n");
#endif
  int rc = 0;
  for (auto [w, h] : sizes)
    rc |= Measure(w, h, presses, subjects);
  return rc;
}
