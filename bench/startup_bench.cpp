// Start-up: from starting the process until its window is mapped on the X server, and until its
// first frame is on the screen, and the process's peak resident memory, for chirarin beside three
// minimal Qt Widgets programs of the launcher's size, one with an empty window, one with the
// launcher's first label in its face (the least any window showing the launcher's texts does) and
// one with all the launcher's labels (what its texts cost by themselves),
// alternating in the same run on one Xvfb. Medians of several runs. With the Windows cross build
// at hand, chirarin.exe and a minimal Win32 program under Wine run beside them, in a Wine prefix
// made for the run. The programs inherit the D-Bus session bus, if any. Then the same Qt programs
// natively on Wayland, on a headless sway (see startup_wayland_bench.cpp), where no map is seen:
// process start to the first frame, the complete frame, settled, and peak memory.
//
// The first frame is the first change of the screen inside the window after its map, as XDamage
// reports the root window's changes to a screen-sharing server; the window is then watched for
// half a second more, and the last change inside it is when it settled. Its first complete frame
// is the first that shows what it settled on (the first frame, unless the window is drawn in
// steps). The goal is chirarin's first complete frame within 1.1× that of the one-label window.
//
//   chirarin_startup_bench [x11|wayland] [runs [another chirarin]]   (default: both, 15 runs)
//
// Another build of chirarin given (an earlier one, say) runs beside this one, in the same rounds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "harness.h"
#include "startup_bench.h"

extern char** environ;

namespace {

using startup::Clock;
using startup::kWatchAfterFirstFrame;
using startup::MedianOf;
using startup::Ms;
using startup::Sample;
using startup::Subject;

std::string Utf8Name(Display* d, ::Window w) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 256, False,
                         XInternAtom(d, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success &&
      data) {
    name.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return name;
}

// The pixels of a rectangle of the screen, as the root window shows them.
std::vector<std::uint32_t> Grab(Display* d, const XRectangle& r) {
  std::vector<std::uint32_t> pixels;
  XImage* image =
      XGetImage(d, DefaultRootWindow(d), r.x, r.y, r.width, r.height, AllPlanes, ZPixmap);
  if (!image) return pixels;
  pixels.reserve(std::size_t{r.width} * r.height);
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)));
  XDestroyImage(image);
  return pixels;
}

bool Intersect(const XRectangle& a, const XRectangle& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

class ScreenWatch {
 public:
  explicit ScreenWatch(Display* d) : d_(d) {
    int error_base = 0;
    if (!XDamageQueryExtension(d, &event_base_, &error_base)) return;
    damage_ = XDamageCreate(d, DefaultRootWindow(d), XDamageReportRawRectangles);
  }
  ~ScreenWatch() {
    if (damage_) XDamageDestroy(d_, damage_);
  }
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  bool ok() const { return damage_ != 0; }
  // The area of the screen that changed, if the event is a report of a change.
  std::optional<XRectangle> Change(const XEvent& e) const {
    if (e.type != event_base_ + XDamageNotify) return std::nullopt;
    return reinterpret_cast<const XDamageNotifyEvent&>(e).area;
  }

 private:
  Display* d_;
  int event_base_ = 0;
  Damage damage_ = 0;
};

// Starts `program` on the display and watches the screen: the MapNotify of its window named
// `title`, then the changes inside that window. Then reads its peak memory from the kernel and
// ends it.
bool Run(e2e::XServer& x, const ScreenWatch& watch, std::vector<std::string> argv,
         const std::vector<std::string>& extra, const std::string& title, Sample* out) {
  Display* d = x.display();
  const XRectangle screen{0, 0, static_cast<unsigned short>(x.width()),
                          static_cast<unsigned short>(x.height())};
  const std::vector<std::uint32_t> before = Grab(d, screen);
  XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
  XSync(d, True);  // drop what came before

  std::vector<std::string> env = {"DISPLAY=" + x.display_name(), "QT_QPA_PLATFORM=xcb",
                                  "LC_ALL=C.UTF-8"};
  env.insert(env.end(), extra.begin(), extra.end());
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) && entry.rfind("QT_QPA_PLATFORM=", 0) &&
        entry.rfind("LC_ALL=", 0))
      env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<char*> args;
  for (std::string& a : argv)
    args.push_back(a.data());
  args.push_back(nullptr);

  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return false;
  std::optional<XRectangle> window;  // once mapped
  // Each change inside the window after its first frame: when it came, what the window showed.
  std::vector<std::pair<Clock::time_point, std::vector<std::uint32_t>>> shown;
  std::optional<Clock::time_point> first_at;
  const auto give_up = start + startup::kGiveUp;
  for (;;) {
    const auto now = Clock::now();
    if (first_at ? now - *first_at > kWatchAfterFirstFrame : now > give_up) break;
    if (!XPending(d)) {
      XFlush(d);
      timespec pause{0, 100'000};
      nanosleep(&pause, nullptr);
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    const auto at = Clock::now();
    if (!window && e.type == MapNotify && Utf8Name(d, e.xmap.window) == title) {
      out->mapped_ms = Ms(at - start).count();
      XWindowAttributes a{};
      XGetWindowAttributes(d, e.xmap.window, &a);
      window =
          XRectangle{static_cast<short>(a.x), static_cast<short>(a.y),
                     static_cast<unsigned short>(a.width), static_cast<unsigned short>(a.height)};
      continue;
    }
    const auto change = watch.Change(e);
    if (!window || !change || !Intersect(*change, *window)) continue;
    std::vector<std::uint32_t> now_shown = Grab(d, *window);
    if (!first_at) {
      // Changed from what the screen showed there before the program started.
      std::vector<std::uint32_t> was;
      for (int y = window->y; y < window->y + window->height; ++y)
        for (int x0 = window->x; x0 < window->x + window->width; ++x0)
          was.push_back(before[std::size_t(y) * screen.width + x0]);
      if (now_shown == was) continue;
      first_at = at;
    }
    shown.emplace_back(at, std::move(now_shown));
  }
  if (first_at) {
    out->first_frame_ms = Ms(*first_at - start).count();
    out->settled_ms = Ms(shown.back().first - start).count();
    const auto complete = std::find_if(
        shown.begin(), shown.end(), [&](const auto& s) { return s.second == shown.back().second; });
    out->complete_ms = Ms(complete->first - start).count();
  }
  // Its own high-water mark, while it runs: the kernel's account of a child spawned from this
  // process would begin with this process's.
  out->peak_kib = static_cast<long>(e2e::ProcStatusBytes(pid, "VmHWM") / 1024);
  kill(pid, SIGTERM);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  XSelectInput(d, DefaultRootWindow(d), NoEventMask);
  // The changes of its closing.
  XSync(d, False);
  timespec pause{0, 50'000'000};
  nanosleep(&pause, nullptr);
  XSync(d, True);
  return first_at.has_value();
}

// The programs the benchmark compares: the yardsticks, chirarin, and another build of it if given,
// at these places.
enum QtSubject : std::size_t { kEmpty, kLabel, kLabels, kChirarin, kYardsticks = kChirarin };
std::vector<Subject> QtSubjects(const char* another) {
  std::vector<Subject> subjects = {
      {"empty Qt window", {MINIMAL_PATH}, {}, "minimal", {}},
      {"one-label Qt window", {MINIMAL_PATH, "label"}, {}, "label", {}},
      {"all-labels Qt window", {MINIMAL_PATH, "labels"}, {}, "labels", {}},
      {"chirarin", {CHIRARIN_PATH}, {}, "ちらりん", {}}};
  if (another) subjects.push_back({"chirarin (given)", {another}, {}, "ちらりん", {}});
  return subjects;
}

constexpr int kWidth = 1920, kHeight = 1080;

// What the launcher's texts cost by themselves, drawn in plain labels, beside the one-label
// window; and what the launcher costs beyond its texts.
void PrintTextCost(const std::vector<Subject>& subjects) {
  const Subject &label = subjects[kLabel], &labels = subjects[kLabels],
                &program = subjects[kChirarin];
  std::printf(
      "to the first complete frame: all-labels / one-label window %.2f×, chirarin / all-labels "
      "window %.2f×\n",
      MedianOf(labels, &Sample::complete_ms) / MedianOf(label, &Sample::complete_ms),
      MedianOf(program, &Sample::complete_ms) / MedianOf(labels, &Sample::complete_ms));
}

// On Xvfb: the Qt programs, and the Windows ones under Wine when built. 0 when measured.
int X11Table(int runs, const char* another) {
  std::string error;
  e2e::XServerOptions options;
  options.width = kWidth;
  options.height = kHeight;
  auto x = e2e::XServer::Start(options, &error);
  if (!x) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const ScreenWatch watch(x->display());
  if (!watch.ok()) {
    std::fprintf(stderr, "the X server has no DAMAGE extension\n");
    return 1;
  }
  std::vector<Subject> subjects = QtSubjects(another);
  const std::size_t first_wine = subjects.size();
  bool wine = false;
#if defined(WINDOWS_PROGRAM)
  const std::string prefix = x->temp_dir() + "/wineprefix";
  if (!std::filesystem::exists(WINDOWS_PROGRAM) || !std::filesystem::exists(WINDOWS_MINIMAL)) {
    std::printf("chirarin.exe (Wine): skipped, no %s or %s (cmake --build --preset win64)\n",
                WINDOWS_PROGRAM, WINDOWS_MINIMAL);
  } else if (!e2e::MakeWinePrefix(WINE, prefix)) {
    std::fprintf(stderr, "no Wine prefix could be made\n");
    return 1;
  } else {
    wine = true;
    // The prefix's server kept running between the programs, as in a session where Wine is in
    // use: otherwise whichever program comes after a pause pays for starting it.
    const std::string persistent = "WINEPREFIX='" + prefix + "' '" +
                                   std::filesystem::path(WINE).parent_path().string() +
                                   "/wineserver' -p";
    if (std::system(persistent.c_str()) != 0) {
      std::fprintf(stderr, "Wine's server could not be started\n");
      return 1;
    }
    const std::vector<std::string> wine_env = {"WINEPREFIX=" + prefix, "WINEDEBUG=-all"};
    subjects.push_back({"minimal Win32 (Wine)", {WINE, WINDOWS_MINIMAL}, wine_env, "minimal", {}});
    subjects.push_back({"chirarin.exe (Wine)", {WINE, WINDOWS_PROGRAM}, wine_env, "ちらりん", {}});
  }
#else
  std::printf("chirarin.exe (Wine): skipped, this build runs no Windows build under Wine\n");
#endif
  for (int i = 0; i < runs + 1; ++i)
    for (std::size_t k = 0; k < subjects.size(); ++k) {
      Subject& s = subjects[k];
      Sample sample;
      // Wine's own processes (services, the desktop) outlive a program for a moment, so the Wine
      // program that comes right after another finds them running, and the first after the Qt
      // programs starts them, which takes longer than either program's own start: an unmeasured
      // start of the minimal program goes first, and both measured ones find them running.
      if (wine && k == first_wine && !Run(*x, watch, s.argv, s.env, s.title, &sample)) {
        std::fprintf(stderr, "%s: no window drawn within 20 s\n", s.label);
        return 1;
      }
      if (!Run(*x, watch, s.argv, s.env, s.title, &sample)) {
        std::fprintf(stderr, "%s: no window drawn within 20 s\n", s.label);
        return 1;
      }
      if (i == 0) continue;  // the first round only warms the caches (and Wine's server)
      s.samples.push_back(sample);
    }
#if defined(WINDOWS_PROGRAM)
  if (wine) e2e::EndWinePrefix(WINE, prefix);
#endif
  const auto median = [](const Subject& s, auto field) { return MedianOf(s, field); };
  std::printf("X11 (Xvfb)\n%-24s %12s %14s %11s %12s %10s   (medians of %d runs, %dx%d)\n", "",
              "start → map", "→ first frame", "→ complete", "→ settled", "peak RSS", runs,
              x->width(), x->height());
  for (const Subject& s : subjects)
    std::printf("%-24s %9.1f ms %11.1f ms %8.1f ms %9.1f ms %6.1f MiB\n", s.label,
                median(s, &Sample::mapped_ms), median(s, &Sample::first_frame_ms),
                median(s, &Sample::complete_ms), median(s, &Sample::settled_ms),
                median(s, &Sample::peak_kib) / 1024.0);
  const Subject &empty = subjects[kEmpty], &label = subjects[kLabel],
                &program = subjects[kChirarin];
  std::printf(
      "chirarin / one-label window: %.2f× to the first complete frame (goal ≤ 1.1×); "
      "%.2f× the empty window to the map; %+.1f MiB beside the empty window (goal ≤ +5 MiB), "
      "%+.1f MiB beside the one-label window\n",
      median(program, &Sample::complete_ms) / median(label, &Sample::complete_ms),
      median(program, &Sample::mapped_ms) / median(empty, &Sample::mapped_ms),
      (median(program, &Sample::peak_kib) - median(empty, &Sample::peak_kib)) / 1024.0,
      (median(program, &Sample::peak_kib) - median(label, &Sample::peak_kib)) / 1024.0);
  PrintTextCost(subjects);
  const Subject &win32 = subjects[first_wine % subjects.size()],
                &exe = subjects[(first_wine + 1) % subjects.size()];
  if (wine)
    std::printf(
        "chirarin.exe / minimal Win32 under Wine: %.2f× to the map, %.2f× to the first "
        "complete frame, %+.1f MiB\n",
        median(exe, &Sample::mapped_ms) / median(win32, &Sample::mapped_ms),
        median(exe, &Sample::complete_ms) / median(win32, &Sample::complete_ms),
        (median(exe, &Sample::peak_kib) - median(win32, &Sample::peak_kib)) / 1024.0);
  return 0;
}

// On a headless sway, natively on Wayland: the Qt programs. 0 when measured.
int WaylandTable(int runs, const char* another) {
  std::vector<Subject> subjects = QtSubjects(another);
  // The yardsticks without Qt's own window frames, as chirarin sets for itself: otherwise they
  // bring up EGL only to learn whether they could draw frames.
  for (std::size_t k = 0; k < kYardsticks; ++k)
    subjects[k].env.push_back("QT_WAYLAND_DISABLE_WINDOWDECORATION=1");
  std::string about, error;
  if (!startup::MeasureOnWayland(subjects, runs, kWidth, kHeight, &about, &error)) {
    std::fprintf(stderr, "Wayland: %s\n", error.c_str());
    return 1;
  }
  std::printf("Wayland (headless sway)\n%-24s %14s %11s %12s %10s   (medians of %d runs, %dx%d)\n",
              "", "start → first frame", "→ complete", "→ settled", "peak RSS", runs, kWidth,
              kHeight);
  for (const Subject& s : subjects)
    std::printf("%-24s %16.1f ms %8.1f ms %9.1f ms %6.1f MiB\n", s.label,
                MedianOf(s, &Sample::first_frame_ms), MedianOf(s, &Sample::complete_ms),
                MedianOf(s, &Sample::settled_ms), MedianOf(s, &Sample::peak_kib) / 1024.0);
  const Subject &empty = subjects[kEmpty], &label = subjects[kLabel],
                &program = subjects[kChirarin];
  std::printf(
      "chirarin / one-label window: %.2f× to the first complete frame (goal ≤ 1.1×), %.2f× to "
      "the first frame; %+.1f MiB beside the empty window, %+.1f MiB beside the one-label "
      "window\n%s\n",
      MedianOf(program, &Sample::complete_ms) / MedianOf(label, &Sample::complete_ms),
      MedianOf(program, &Sample::first_frame_ms) / MedianOf(label, &Sample::first_frame_ms),
      (MedianOf(program, &Sample::peak_kib) - MedianOf(empty, &Sample::peak_kib)) / 1024.0,
      (MedianOf(program, &Sample::peak_kib) - MedianOf(label, &Sample::peak_kib)) / 1024.0,
      about.c_str());
  PrintTextCost(subjects);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Which window systems: both unless one is named first.
  int next = 1;
  bool x11 = true, wayland = true;
  if (argc > next && std::string_view(argv[next]) == "x11") {
    wayland = false;
    ++next;
  } else if (argc > next && std::string_view(argv[next]) == "wayland") {
    x11 = false;
    ++next;
  }
  const int runs = argc > next ? std::max(1, std::atoi(argv[next])) : 15;
  const char* another = argc > next + 1 ? argv[next + 1] : nullptr;
  // A desktop session has a session bus. Without one, the Qt programs' accessibility bridge has
  // libdbus start or find a bus of the display's own (dbus-launch) in each of them, as the first
  // widget reports a change: in chirarin a label's text, before its window is mapped; in the
  // empty window its showing, once the window is on its way.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
    std::printf(
        "No D-Bus session bus: each Qt program asks dbus-launch for one (a desktop's "
        "figures: dbus-run-session %s)\n",
        argv[0]);
  if (x11 && X11Table(runs, another) != 0) return 1;
  if (wayland && WaylandTable(runs, another) != 0) return 1;
  return 0;
}
