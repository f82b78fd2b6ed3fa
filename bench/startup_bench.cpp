// Start-up: from starting the process until its window is mapped on the X server, and the
// process's peak resident memory, for chirarin beside a minimal Qt Widgets program that opens one
// empty window, alternating in the same run on one Xvfb. Medians of several runs. With the Windows
// cross build at hand, chirarin.exe and a minimal Win32 program under Wine run beside them, in a
// Wine prefix made for the run. The programs inherit the D-Bus session bus, if any.
//
//   chirarin_startup_bench [runs]   (default 15)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
  double ms = 0;      // process start to its window mapped
  long peak_kib = 0;  // peak resident set size
};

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

// Starts `program` on the display, waits for the MapNotify of its window named `title`, then ends
// it and reads its peak memory from the kernel.
bool Run(e2e::XServer& x, std::vector<std::string> argv, const std::vector<std::string>& extra,
         const std::string& title, Sample* out) {
  Display* d = x.display();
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
  bool mapped = false;
  while (!mapped && Clock::now() - start < std::chrono::seconds(20)) {
    XEvent e;
    if (!XPending(d)) {
      XFlush(d);
      timespec pause{0, 100'000};
      nanosleep(&pause, nullptr);
      continue;
    }
    XNextEvent(d, &e);
    mapped = e.type == MapNotify && Utf8Name(d, e.xmap.window) == title;
  }
  out->ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  kill(pid, SIGTERM);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  out->peak_kib = usage.ru_maxrss;
  XSelectInput(d, DefaultRootWindow(d), NoEventMask);
  return mapped;
}

template <class T>
T Median(std::vector<T> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
  std::string error;
  auto x = e2e::XServer::Start(e2e::XServerOptions{}, &error);
  if (!x) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  struct Subject {
    const char* label;
    std::vector<std::string> argv, env;
    std::string title;
    std::vector<double> ms;
    std::vector<long> kib;
  };
  std::vector<Subject> subjects = {{"minimal Qt window", {MINIMAL_PATH}, {}, "minimal", {}, {}},
                                   {"chirarin", {CHIRARIN_PATH}, {}, "ちらりん", {}, {}}};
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
    const std::vector<std::string> wine_env = {"WINEPREFIX=" + prefix, "WINEDEBUG=-all"};
    subjects.push_back(
        {"minimal Win32 (Wine)", {WINE, WINDOWS_MINIMAL}, wine_env, "minimal", {}, {}});
    subjects.push_back(
        {"chirarin.exe (Wine)", {WINE, WINDOWS_PROGRAM}, wine_env, "ちらりん", {}, {}});
  }
#else
  std::printf("chirarin.exe (Wine): skipped, this build runs no Windows build under Wine\n");
#endif
  for (int i = 0; i < runs + 1; ++i)
    for (Subject& s : subjects) {
      Sample sample;
      if (!Run(*x, s.argv, s.env, s.title, &sample)) {
        std::fprintf(stderr, "%s: no window within 20 s\n", s.label);
        return 1;
      }
      if (i == 0) continue;  // the first round only warms the caches (and Wine's server)
      s.ms.push_back(sample.ms);
      s.kib.push_back(sample.peak_kib);
    }
#if defined(WINDOWS_PROGRAM)
  if (wine) e2e::EndWinePrefix(WINE, prefix);
#endif
  // A desktop session has a session bus. Without one, the Qt programs' accessibility bridge has
  // libdbus start or find a bus of the display's own (dbus-launch) in each of them, as the first
  // widget reports a change: in chirarin a label's text, before its window is mapped; in the
  // empty window its showing, once the window is on its way.
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
    std::printf(
        "No D-Bus session bus: each Qt program asks dbus-launch for one (a desktop's "
        "figures: dbus-run-session %s)\n",
        argv[0]);
  std::printf("%-20s %12s %14s   (median of %d runs)\n", "", "start → map", "peak RSS", runs);
  for (const Subject& s : subjects)
    std::printf("%-20s %9.1f ms %10.1f MiB\n", s.label, Median(s.ms), Median(s.kib) / 1024.0);
  const double time_ratio = Median(subjects[1].ms) / Median(subjects[0].ms);
  const double rss_extra = (Median(subjects[1].kib) - Median(subjects[0].kib)) / 1024.0;
  std::printf("chirarin / minimal: %.2f× the time (goal ≤ 1.1×), %+.1f MiB (goal ≤ +5 MiB)\n",
              time_ratio, rss_extra);
  if (wine)
    std::printf("chirarin.exe / minimal Win32 under Wine: %.2f× the time, %+.1f MiB\n",
                Median(subjects[3].ms) / Median(subjects[2].ms),
                (Median(subjects[3].kib) - Median(subjects[2].kib)) / 1024.0);
  return 0;
}
