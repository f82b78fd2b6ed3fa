// chirarin-render on large surfaces: the real executable's peak resident memory against the size
// of its surface and its time from start to exit; the same for Windows builds of it under Wine,
// each beside the Linux program; then, on the same surface in this process, the encoder's time
// with the renderer's settings against its fastest settings. Medians of the runs.
//
//   chirarin_render_bench [WIDTHxHEIGHT] [runs] [WINE EXE]...   (default 16384x16384, 3)
//
// Each WINE EXE pair is a Wine loader and a chirarin-render.exe it runs (in the prefix that
// WINEPREFIX names, as Wine itself takes it), e.g. /usr/lib/wine/wine build-win32/tools/...exe.
// Under Wine the Windows program is the process that the loader starts, so its peak is the
// kernel's count for that process, Wine's own few MiB included.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "pattern/pattern.h"
#include "png_writer.h"

// Two measurements walk the same table of subjects. The first spawns the renderer executable, one
// child at a time, and takes its wall time and peak memory from outside; the second draws each
// subject once in this process and encodes that surface repeatedly into a sink that only counts
// bytes. The children run before this process holds a surface of its own, since on Linux a child's
// reported peak can start from its parent's. A failed child leaves the tables running and shows in
// the exit code.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Subject {
  const char* alias;
  pattern::Routine routine;  // nullptr: solid red
};

// Each alias goes to the renderer's command line and each routine runs here, so a pair must mean
// the same drawing for the two tables to compare.
constexpr Subject kSubjects[] = {
    {"crosshatch", pattern::DrawClossHatch},
    {"gradation-h-white", pattern::DrawGraduationHorzWhiteFirst},
    {"gradation-v-black", pattern::DrawGraduationVertBlackFirst},
    {"near-white", pattern::DrawApproximationWhite},
    {"near-black", pattern::DrawApproximationBlack},
    {"red", nullptr},
};

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Sorts its own copy, so the caller's order stays. An even count gives the upper middle: {1, 2, 3,
// 4} yields 3. An empty vector has no median; runs is at least 1.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs the program once with the pattern, size and target after `command`; false when it could not
// be run or did not exit with 0.
bool RunRenderer(const std::vector<std::string>& command, const std::string& alias,
                 const std::string& size, const std::string& out, double* seconds, long* peak_kib) {
  std::vector<std::string> args = command;
  args.insert(args.end(), {alias, size, out});
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  *seconds = Seconds(start);
  *peak_kib = usage.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Measured {
  double seconds;  // median
  long peak_kib;   // the largest of the runs
};

Measured Measure(const std::vector<std::string>& command, const std::string& alias,
                 const std::string& size, const std::string& out, int runs, bool* ok) {
  std::vector<double> times;
  long peak_kib = 0;
  for (int i = 0; i < runs; ++i) {
    double seconds = 0;
    long kib = 0;
    *ok = RunRenderer(command, alias, size, out, &seconds, &kib) && *ok;
    times.push_back(seconds);
    peak_kib = std::max(peak_kib, kib);
  }
  return {Median(times), peak_kib};
}

struct Encoded {
  double seconds;
  std::size_t bytes;
};

Encoded Encode(const pattern::Surface& surface, const png_writer::Settings& settings) {
  std::size_t bytes = 0;
  std::string error;
  const auto start = Clock::now();
  png_writer::Write(
      surface,
      [&bytes](const std::uint8_t*, std::size_t size) {
        bytes += size;
        return true;
      },
      settings, &error);
  return {Seconds(start), bytes};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string size = argc > 1 ? argv[1] : "16384x16384";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const int w = std::atoi(size.c_str());
  const auto x = size.find('x');
  const int h = x == std::string::npos ? 0 : std::atoi(size.c_str() + x + 1);
  if (w < 1 || h < 1) {
    std::fprintf(stderr, "usage: chirarin_render_bench [WIDTHxHEIGHT] [runs] [WINE EXE]...\n");
    return 2;
  }
  const double surface_mib = double(w) * h * sizeof(pattern::Pixel) / (1 << 20);

  std::string folder = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  folder += "/chirarin_render_bench.XXXXXX";
  if (!mkdtemp(folder.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string out = folder + "/out.png";

  // The Linux program, then each Windows one, started once first so that Wine's server is up.
  std::vector<std::pair<std::string, std::vector<std::string>>> programs{
      {"linux", {CHIRARIN_RENDER}}};
  for (int i = 3; i + 1 < argc; i += 2) {
    programs.push_back({argv[i + 1], {argv[i], argv[i + 1]}});
    double seconds = 0;
    long kib = 0;
    if (!RunRenderer(programs.back().second, "red", "1x1", out, &seconds, &kib)) {
      std::fprintf(stderr, "%s %s does not run\n", argv[i], argv[i + 1]);
      rmdir(folder.c_str());
      return 1;
    }
  }

  std::printf("chirarin-render %s, %d runs; surface %.0f MiB\n", size.c_str(), runs, surface_mib);
  bool ok = true;
  std::vector<double> linux_seconds;  // by subject
  for (std::size_t p = 0; p < programs.size(); ++p) {
    std::printf("\n%s\n%-18s %12s %14s %10s%s\n", programs[p].first.c_str(), "pattern", "time (s)",
                "peak RSS (MiB)", "/ surface", p > 0 ? "   time / linux" : "");
    for (const Subject& s : kSubjects) {
      const Measured m = Measure(programs[p].second, s.alias, size, out, runs, &ok);
      std::printf("%-18s %12.2f %14.1f %10.3f", s.alias, m.seconds, m.peak_kib / 1024.0,
                  m.peak_kib / 1024.0 / surface_mib);
      if (p == 0) {
        linux_seconds.push_back(m.seconds);
      } else {
        std::printf("   %14.2f", m.seconds / linux_seconds[&s - kSubjects]);
      }
      std::printf("\n");
    }
  }
  unlink(out.c_str());
  rmdir(folder.c_str());

  // The fastest that the encoder and zlib go: no filtering with the fastest level, and no
  // compression.
  struct Candidate {
    const char* label;
    png_writer::Settings settings;
  } const candidates[] = {
      {"renderer", png_writer::kFlatImages},
      {"fastest level", {Z_BEST_SPEED, Z_DEFAULT_STRATEGY, png_writer::Filter::kNone, 8}},
      {"stored", {Z_NO_COMPRESSION, Z_DEFAULT_STRATEGY, png_writer::Filter::kNone, 8}},
  };
  std::printf("\nencoding only, the surface already drawn: seconds (MiB written)\n%-18s",
              "pattern");
  for (const Candidate& c : candidates)
    std::printf(" %22s", c.label);
  std::printf("  renderer / fastest level, / stored\n");
  for (const Subject& s : kSubjects) {
    pattern::Surface surface(w, h);
    pattern::Canvas canvas(surface);
    if (s.routine) {
      s.routine(canvas, w, h);
    } else {
      canvas.SetBrushColor(pattern::clRed);
      canvas.FillRect(0, 0, w, h);
    }
    std::printf("%-18s", s.alias);
    std::vector<double> medians;
    for (const Candidate& c : candidates) {
      std::vector<double> times;
      std::size_t bytes = 0;
      for (int i = 0; i < runs; ++i) {
        const Encoded e = Encode(surface, c.settings);
        times.push_back(e.seconds);
        bytes = e.bytes;
      }
      medians.push_back(Median(times));
      std::printf(" %10.2f (%9.2f)", medians.back(), bytes / double(1 << 20));
    }
    std::printf("  %.2f, %.2f\n", medians[0] / medians[1], medians[0] / medians[2]);
  }
  if (!ok) std::fprintf(stderr, "a run of chirarin-render failed\n");
  return ok ? 0 : 1;
}
