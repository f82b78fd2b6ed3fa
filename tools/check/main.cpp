// chirarin-check: whether this desktop shows the patterns pixel for pixel, monitor by monitor,
// before the user judges a monitor by them (desktop.h says what it looks at and how it judges).
//
//   chirarin-check [--json] [--readback]
//   chirarin-check --help | --version      (on Windows also /?)
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console.h"
#include "desktop.h"
#include "probe.h"

namespace {

constexpr int kBadCommandLine = 2;
constexpr int kCannotTell = 3;

constexpr char kUsageLine[] = "usage: chirarin-check [--json] [--readback]\n";
constexpr char kUsageRest[] =
    "       chirarin-check --help | --version      (on Windows also /?)\n"
    "Tells, for each monitor, whether this desktop shows chirarin's patterns pixel for pixel\n"
    "(1:1): its name, place and mode in device pixels, rotation, scale, colour depth, gamma\n"
    "ramp, HDR (Windows) and compositor, and a verdict, with what to change where it is not 1:1.\n"
    "  --json      the same as JSON, for a bug report\n"
    "  --readback  also show each group's first pattern on each monitor in turn, read the\n"
    "              monitor back and count the wrong pixels and what covered them (X11 without\n"
    "              a compositor, Windows); a press or a key ends it at once\n"
    "Exit status: 0 every monitor 1:1, 1 one is not, 3 one cannot be told, 2 bad command line.\n";

struct Options {
  bool json = false;
  bool readback = false;
};

#ifndef _WIN32
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The platform that chirarin itself would run on here: the one Qt's platform variable names, else
// Wayland where a compositor is named, else X11.
std::optional<check::Desktop> Probe(std::string* error) {
  const std::string qpa = Environment("QT_QPA_PLATFORM");
  const bool wayland = qpa.starts_with("wayland") ||
                       (!qpa.starts_with("xcb") && !Environment("WAYLAND_DISPLAY").empty());
  if (wayland) return check::ProbeWayland(error);
  if (Environment("DISPLAY").empty()) {
    *error = "no display to look at: neither WAYLAND_DISPLAY nor DISPLAY is set";
    return std::nullopt;
  }
  return check::ProbeX11(error);
}
#else
std::optional<check::Desktop> Probe(std::string* error) {
  return check::ProbeWindows(error);
}
#endif

}  // namespace

int ToolMain(const std::vector<std::string>& args) {
  Options options;
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h" || IsSystemHelp(arg)) {
      Print(Stream::kOut, std::string(kUsageLine) + kUsageRest);
      return 0;
    }
    if (arg == "--version") {
      Print(Stream::kOut, "chirarin-check " CHIRARIN_VERSION "\n");
      return 0;
    }
    if (arg == "--json") {
      options.json = true;
    } else if (arg == "--readback") {
      options.readback = true;
    } else {
      Print(Stream::kError,
            "chirarin-check: " +
                std::string(arg.starts_with("-") ? "unknown option " : "unexpected argument ") +
                arg + "\n" + kUsageLine);
      return kBadCommandLine;
    }
  }
  std::string error;
  std::optional<check::Desktop> desktop = Probe(&error);
  if (!desktop) {
    Print(Stream::kError, "chirarin-check: " + error + "\n");
    return kCannotTell;
  }
  if (options.readback) {
    desktop->readback_asked = true;
    check::ReadBack(*desktop);
  }
  Print(Stream::kOut, options.json ? check::Json(*desktop) : check::Text(*desktop));
  return check::ExitStatus(*desktop);
}
