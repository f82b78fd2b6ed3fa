// chirarin-check on real X servers: what it tells of Xvfb screens of 16, 24 and 30 bits and of a
// desktop scale, of two real monitors of Xorg's dummy driver (and of one whose gamma ramp is
// changed), of a screen split by `xrandr --setmonitor`, of desktops with a compositor; with
// --readback, the wrong pixels that the real display area leaves on the real screen, the window
// or panel kept above that covers them, and a key that ends it; and its answer to a bad command
// line or to no display at all. Each case reads the report's JSON and the exit status, as a bug
// report would.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness.h"
#include "pattern/canvas.h"
#include "pattern/surface.h"
#include "rules/groups.h"

// Xlib after Qt: its macros (Bool, Status, None …) break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

using namespace e2e;

const std::string kCheck = CHIRARIN_CHECK;

struct CheckRun {
  int status = -1;
  std::string out;
  std::string err;
  QJsonObject json;  // the report, where --json was given
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The check running with args, its standard output and error apart.
struct RunningCheck {
  Process process;
  std::string out, err;
  bool json;
};

RunningCheck StartCheck(XServer& x, const std::vector<std::string>& args) {
  std::string out = x.temp_dir() + "/check-XXXXXX";
  const int fd = mkstemp(out.data());
  EXPECT_GE(fd, 0);
  close(fd);
  const std::string err = out + ".err";
  std::vector<std::string> argv = {"sh", "-c", "exec \"$0\" \"$@\" >\"$OUT\" 2>\"$ERR\"", kCheck};
  argv.insert(argv.end(), args.begin(), args.end());
  return {x.Launch(argv, {"OUT=" + out, "ERR=" + err}), out, err,
          std::find(args.begin(), args.end(), "--json") != args.end()};
}

// Its end: the status, what it wrote, and the report where it is JSON.
CheckRun Finish(RunningCheck& running) {
  CheckRun r;
  r.status = running.process.Wait();
  r.out = ReadFile(running.out);
  r.err = ReadFile(running.err);
  if (r.status != 2 && running.json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out;
    r.json = doc.object();
  }
  return r;
}

CheckRun RunCheck(XServer& x, const std::vector<std::string>& args) {
  RunningCheck running = StartCheck(x, args);
  return Finish(running);
}

std::unique_ptr<XServer> Start(const XServerOptions& options) {
  std::string error;
  auto x = XServer::Start(options, &error);
  EXPECT_TRUE(x) << error;
  return x;
}

QJsonArray Monitors(const CheckRun& r) {
  return r.json["monitors"].toArray();
}

Rect AreaOf(const QJsonObject& monitor) {
  const QJsonObject a = monitor["area"].toObject();
  return {a["x"].toInt(), a["y"].toInt(), a["width"].toInt(), a["height"].toInt()};
}

std::string Str(const QJsonValue& v) {
  return v.toString().toStdString();
}

// Whether one of the monitor's reasons, of the kind given, says `about`.
bool HasReason(const QJsonObject& monitor, const char* kind, const std::string& about) {
  for (const QJsonValue r : monitor["reasons"].toArray()) {
    if (Str(r["kind"]) == kind && Str(r["what"]).find(about) != std::string::npos) return true;
  }
  return false;
}

// The short names of the groups' first looks, in the launcher's order: what --readback shows.
std::vector<std::string> FirstLooks() {
  std::vector<std::string> names;
  for (const rules::Group& g : rules::kGroups)
    names.emplace_back(g.cycle[0].alias);
  return names;
}

// The engine's picture of a look at the monitor's size.
pattern::Surface Drawn(const rules::Look& look, int width, int height) {
  pattern::Surface s(width, height);
  pattern::Canvas canvas(s);
  look.Draw(canvas, width, height);
  return s;
}

// A read-back of every first look over the whole of a width × height monitor, in order.
void ExpectEveryLookRead(const QJsonObject& monitor, int width, int height) {
  const QJsonArray readback = monitor["readback"].toArray();
  ASSERT_EQ(readback.size(), static_cast<qsizetype>(FirstLooks().size())) << Str(monitor["name"]);
  for (qsizetype i = 0; i < readback.size(); ++i) {
    EXPECT_EQ(Str(readback[i]["pattern"]), FirstLooks()[static_cast<std::size_t>(i)]);
    EXPECT_EQ(readback[i]["pixels"].toInteger(), static_cast<qint64>(width) * height);
  }
}

// Xvfb at 24, 30 and 16 bits, no window manager: one monitor, the whole screen. Xvfb drives no
// monitor, so its gamma cannot be told; at 16 bits the near colours and grey steps are lost, and
// the read-back finds them wrong with nothing above the pattern, while black, white and
// pure red, which 16 bits hold exactly, come back right. A desktop scale (Xft.dpi 144) is told,
// and changes nothing: X11 gives programs device pixels, and the display area draws them.
struct DepthCase {
  const char* name;
  int depth;
  const char* xresources;
  double scale;  // 0: none told
  int status;    // both with and without --readback
  bool lossy;
};
void PrintTo(const DepthCase& c, std::ostream* os) {
  *os << c.name;
}
constexpr DepthCase kDepthCases[] = {{"depth24", 24, "", 0, 3, false},
                                     {"depth16", 16, "", 0, 1, true},
                                     {"depth30", 30, "", 0, 3, false},
                                     {"depth24_dpi144", 24, "Xft.dpi:\t144\n", 1.5, 3, false}};

class CheckXvfbScreen : public testing::TestWithParam<DepthCase> {};

TEST_P(CheckXvfbScreen, TellsTheScreenAndReadsItBack) {
  const DepthCase& c = GetParam();
  XServerOptions options;
  options.depth = c.depth;
  options.xresources = c.xresources;
  const auto x = Start(options);
  ASSERT_TRUE(x);

  const CheckRun plain = RunCheck(*x, {"--json"});
  EXPECT_EQ(plain.status, c.status) << plain.out << plain.err;
  ASSERT_EQ(Monitors(plain).size(), 1) << plain.out;
  const QJsonObject m = Monitors(plain)[0].toObject();
  EXPECT_EQ(AreaOf(m), (Rect{0, 0, x->width(), x->height()}));
  EXPECT_EQ(m["depth"].toInt(), c.depth);
  if (c.scale > 0) {
    EXPECT_EQ(m["scale"].toDouble(), c.scale) << plain.out;
  } else {
    EXPECT_TRUE(m["scale"].isNull()) << plain.out;
  }
  EXPECT_FALSE(plain.json["compositor"].toBool(true));
  EXPECT_TRUE(m["gamma_identity"].isNull()) << plain.out;
  EXPECT_TRUE(HasReason(m, "cannot tell", "gamma ramp")) << plain.out;
  EXPECT_EQ(HasReason(m, "not 1:1", "bits of colour"), c.lossy) << plain.out;

  const CheckRun with_readback = RunCheck(*x, {"--json", "--readback"});
  EXPECT_EQ(with_readback.status, c.status) << with_readback.out << with_readback.err;
  ASSERT_EQ(Monitors(with_readback).size(), 1) << with_readback.out;
  const QJsonObject r = Monitors(with_readback)[0].toObject();
  ExpectEveryLookRead(r, x->width(), x->height());
  for (const QJsonValue look : r["readback"].toArray()) {
    const std::string name = Str(look["pattern"]);
    const qint64 wrong = look["wrong"].toInteger(-1);
    EXPECT_TRUE(look["covers"].toArray().isEmpty()) << name;
    if (!c.lossy || name == "crosshatch" || name == "red") {
      EXPECT_EQ(wrong, 0) << name;
    } else {
      EXPECT_GT(wrong, 0) << name;
    }
  }
  EXPECT_EQ(HasReason(r, "not 1:1", "where no window covers them"), c.lossy) << with_readback.out;
}

INSTANTIATE_TEST_SUITE_P(Xvfb, CheckXvfbScreen, testing::ValuesIn(kDepthCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two real monitors of different sizes (Xorg's dummy outputs): each told with its name, place and
// mode, the first primary, both gamma ramps the identity, every look read back right on
// each; then one ramp changed by xrandr makes that monitor, and only that one, not 1:1.
TEST(CheckXorg, TwoMonitorsAndAChangedGammaRamp) {
  XServerOptions options;
  options.width = 3200;
  options.height = 1080;
  options.outputs = {"1920x1080+0+0", "1280x1024+1920+0"};
  const auto x = Start(options);
  ASSERT_TRUE(x);

  const CheckRun r = RunCheck(*x, {"--json", "--readback"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const QJsonArray monitors = Monitors(r);
  ASSERT_EQ(monitors.size(), 2) << r.out;
  const QJsonObject first = monitors[0].toObject(), second = monitors[1].toObject();
  EXPECT_EQ(Str(first["name"]), "DUMMY0");
  EXPECT_EQ(Str(second["name"]), "DUMMY1");
  EXPECT_TRUE(first["primary"].toBool());
  EXPECT_FALSE(second["primary"].toBool());
  EXPECT_EQ(AreaOf(first), (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(AreaOf(second), (Rect{1920, 0, 1280, 1024}));
  EXPECT_NEAR(first["refresh_hz"].toDouble(), 60.0, 0.01);  // the harness's modeline
  EXPECT_GT(second["refresh_hz"].toDouble(), 0.0);
  for (const QJsonObject& m : {first, second}) {
    EXPECT_EQ(m["depth"].toInt(), 24);
    EXPECT_TRUE(m["gamma_identity"].toBool()) << Str(m["gamma"]);
    EXPECT_EQ(Str(m["verdict"]), "1:1");
    ExpectEveryLookRead(m, AreaOf(m).width, AreaOf(m).height);
    for (const QJsonValue look : m["readback"].toArray())
      EXPECT_EQ(look["wrong"].toInteger(-1), 0) << Str(m["name"]) << " " << Str(look["pattern"]);
  }

  ASSERT_TRUE(x->Run({"xrandr", "--output", "DUMMY1", "--gamma", "0.8:0.8:0.8"}));
  const CheckRun changed = RunCheck(*x, {"--json"});
  EXPECT_EQ(changed.status, 1) << changed.out;
  ASSERT_EQ(Monitors(changed).size(), 2) << changed.out;
  const QJsonObject kept = Monitors(changed)[0].toObject();
  const QJsonObject dimmed = Monitors(changed)[1].toObject();
  EXPECT_EQ(Str(kept["verdict"]), "1:1");
  EXPECT_EQ(Str(dimmed["verdict"]), "not 1:1");
  EXPECT_FALSE(dimmed["gamma_identity"].toBool(true));
  // xrandr's --gamma 0.8 sets the power 1/0.8 on each channel.
  EXPECT_NE(Str(dimmed["gamma"]).find("1.25"), std::string::npos) << Str(dimmed["gamma"]);
  EXPECT_TRUE(HasReason(dimmed, "not 1:1", "gamma ramp")) << changed.out;
}

// One screen split into two monitors by `xrandr --setmonitor`, as Qt takes them for screens: both
// told, and the display area covers each half alone, exactly.
TEST(CheckXvfb, SplitMonitors) {
  XServerOptions options;
  options.monitors = {"600x768+0+0", "424x768+600+0"};
  const auto x = Start(options);
  ASSERT_TRUE(x);
  const CheckRun r = RunCheck(*x, {"--json", "--readback"});
  const QJsonArray monitors = Monitors(r);
  ASSERT_EQ(monitors.size(), 2) << r.out << r.err;
  EXPECT_EQ(Str(monitors[0]["name"]), "monitor0");
  EXPECT_EQ(Str(monitors[1]["name"]), "monitor1");
  EXPECT_TRUE(monitors[0]["primary"].toBool()) << r.out;
  EXPECT_FALSE(monitors[1]["primary"].toBool());
  EXPECT_EQ(AreaOf(monitors[0].toObject()), (Rect{0, 0, 600, 768}));
  EXPECT_EQ(AreaOf(monitors[1].toObject()), (Rect{600, 0, 424, 768}));
  for (const QJsonValue m : monitors) {
    ExpectEveryLookRead(m.toObject(), AreaOf(m.toObject()).width, AreaOf(m.toObject()).height);
    for (const QJsonValue look : m["readback"].toArray())
      EXPECT_EQ(look["wrong"].toInteger(-1), 0) << Str(m["name"]) << " " << Str(look["pattern"]);
  }
}

constexpr std::uint32_t kGreen = 0x00FF00;                  // in no first look
const char* const kAreaTitle = "表示領域として使われます";  // the display area's

// A window that stays above everything, the window manager's windows included (override-redirect,
// which openbox stacks nothing above), in plain green, with a title.
Window KeptAbove(Display* d, const Rect& r, const std::string& title) {
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = kGreen;
  const Window w = XCreateWindow(d, DefaultRootWindow(d), r.x, r.y, static_cast<unsigned>(r.width),
                                 static_cast<unsigned>(r.height), 0, CopyFromParent, InputOutput,
                                 CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
  XChangeProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False),
                  8, PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  XMapRaised(d, w);
  XSync(d, False);
  return w;
}

Point PointerAt(Display* d) {
  Window root = 0, child = 0;
  Point p;
  int wx = 0, wy = 0;
  unsigned mask = 0;
  XQueryPointer(d, DefaultRootWindow(d), &root, &child, &p.x, &p.y, &wx, &wy, &mask);
  return p;
}

// Such a window over a corner of the monitor, partly off the screen, an application's or a
// panel's (a dock): the wrong pixels of each look are exactly those of its part on the monitor
// where its colour is not the pattern's, all of them under it, told by its title and kind. The
// pointer is back where it was, and nothing of the check stays.
struct CoverCase {
  const char* name;
  const char* title;
  bool dock;
};
void PrintTo(const CoverCase& c, std::ostream* os) {
  *os << c.name;
}
constexpr CoverCase kCoverCases[] = {{"window", "kept above", false}, {"panel", "a panel", true}};

class CheckCover : public testing::TestWithParam<CoverCase> {};

TEST_P(CheckCover, WindowKeptAboveCovers) {
  const CoverCase& c = GetParam();
  XServerOptions options;
  options.window_manager = WindowManager::kOpenbox;
  const auto x = Start(options);
  ASSERT_TRUE(x);
  const Rect window{-40, 600, 300, 200};
  const std::string title = c.title;
  const Window w = KeptAbove(x->display(), window, title);
  if (c.dock) {
    Display* d = x->display();
    const Atom dock = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&dock), 1);
    XSync(d, False);
  }
  x->MovePointer(7, 11);
  const std::vector<Window> before = x->ViewableTopLevels();
  const CheckRun r = RunCheck(*x, {"--json", "--readback"});
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  ASSERT_EQ(Monitors(r).size(), 1) << r.out;
  const QJsonObject m = Monitors(r)[0].toObject();
  ExpectEveryLookRead(m, x->width(), x->height());
  const QJsonArray readback = m["readback"].toArray();
  for (std::size_t i = 0; i < std::size(rules::kGroups) && i < std::size_t(readback.size()); ++i) {
    const rules::Look& look = rules::kGroups[i].cycle[0];
    const pattern::Surface drawn = Drawn(look, x->width(), x->height());
    qint64 covered = 0;
    for (int py = std::max(window.y, 0); py < std::min(window.y + window.height, x->height());
         ++py) {
      for (int px = std::max(window.x, 0); px < std::min(window.x + window.width, x->width());
           ++px) {
        if (drawn.At(px, py) != (0xFF000000u | kGreen)) ++covered;
      }
    }
    const QJsonObject got = readback[static_cast<qsizetype>(i)].toObject();
    EXPECT_EQ(got["wrong"].toInteger(-1), covered) << look.alias;
    const QJsonArray covers = got["covers"].toArray();
    ASSERT_EQ(covers.size(), 1) << look.alias << " " << r.out;
    EXPECT_EQ(Str(covers[0]["name"]), title);
    EXPECT_EQ(covers[0]["panel"].toBool(!c.dock), c.dock);
    EXPECT_EQ(covers[0]["pixels"].toInteger(-1), covered) << look.alias;
  }
  EXPECT_TRUE(
      HasReason(m, "not 1:1",
                std::string(c.dock ? "The panel" : "The window") + " \u201c" + title + "\u201d"))
      << r.out;
  const Point pointer = PointerAt(x->display());
  EXPECT_EQ(pointer.x, 7);
  EXPECT_EQ(pointer.y, 11);
  EXPECT_EQ(x->ViewableTopLevels(), before);
}

INSTANTIATE_TEST_SUITE_P(Xvfb, CheckCover, testing::ValuesIn(kCoverCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A key pressed while a pattern is shown ends the read-back there: the monitor is left unknown,
// the display area goes, the pointer is back. (The window above hides the whole pattern, so the
// check waits for a picture that never comes, and the key reaches it while it waits.)
TEST(CheckXvfb, KeyEndsTheReadBack) {
  XServerOptions options;
  options.window_manager = WindowManager::kOpenbox;
  const auto x = Start(options);
  ASSERT_TRUE(x);
  KeptAbove(x->display(), {0, 0, x->width(), x->height()}, "everything");
  x->MovePointer(3, 5);
  const std::vector<Window> before = x->ViewableTopLevels();
  RunningCheck running = StartCheck(*x, {"--json", "--readback"});
  ASSERT_NE(x->WaitForWindow(kAreaTitle, 10s), 0UL);
  x->PressKey(XK_space);
  const CheckRun r = Finish(running);
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  ASSERT_EQ(Monitors(r).size(), 1) << r.out;
  const QJsonObject m = Monitors(r)[0].toObject();
  EXPECT_TRUE(m["readback"].toArray().isEmpty()) << r.out;
  EXPECT_EQ(Str(m["readback_unknown"]), "ended by a press");
  const Point pointer = PointerAt(x->display());
  EXPECT_EQ(pointer.x, 3);
  EXPECT_EQ(pointer.y, 5);
  EXPECT_EQ(x->ViewableTopLevels(), before);
}

// A compositor at work: told and named, and the read-back not done, as the root then holds
// what the compositor drew rather than what reaches the monitor; nothing is shown.
struct CompositorCase {
  const char* name;
  WindowManager wm;
  Compositing compositing;
  const char* compositor;  // its name as told
};
void PrintTo(const CompositorCase& c, std::ostream* os) {
  *os << c.name;
}
constexpr CompositorCase kCompositorCases[] = {
    {"openbox_picom", WindowManager::kOpenbox, Compositing::kPicomXrender, "picom"},
    {"xfwm4", WindowManager::kXfwm4, Compositing::kOwn, "Xfwm4"},
};

class CheckCompositor : public testing::TestWithParam<CompositorCase> {};

TEST_P(CheckCompositor, ToldAndNotReadBack) {
  const CompositorCase& c = GetParam();
  XServerOptions options;
  options.window_manager = c.wm;
  options.compositing = c.compositing;
  const auto x = Start(options);
  ASSERT_TRUE(x);
  const std::vector<Window> before = x->ViewableTopLevels();
  const CheckRun r = RunCheck(*x, {"--json", "--readback"});
  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_TRUE(r.json["compositor"].toBool());
  EXPECT_EQ(Str(r.json["compositor_name"]), c.compositor);
  ASSERT_EQ(Monitors(r).size(), 1) << r.out;
  const QJsonObject m = Monitors(r)[0].toObject();
  EXPECT_TRUE(m["readback"].toArray().isEmpty());
  EXPECT_NE(Str(m["readback_unknown"]).find("compositor"), std::string::npos) << r.out;
  EXPECT_TRUE(HasReason(m, "cannot tell", "read back")) << r.out;
  EXPECT_EQ(x->ViewableTopLevels(), before);
}

INSTANTIATE_TEST_SUITE_P(Desktops, CheckCompositor, testing::ValuesIn(kCompositorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A bad command line: status 2, the reason and the usage line on the standard error, nothing on
// the standard output.
TEST(CheckCommandLine, BadArgumentsAndNoDisplay) {
  const auto x = Start({});
  ASSERT_TRUE(x);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--bogus"}, std::vector<std::string>{"--json", "stray"}}) {
    const CheckRun r = RunCheck(*x, args);
    EXPECT_EQ(r.status, 2) << args.back();
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(args.back()), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nusage: chirarin-check"), std::string::npos) << r.err;
  }

  // No display at all: one line, status 3.
  const std::string err = x->temp_dir() + "/nodisplay.err";
  Process p = Process::Start(
      {"sh", "-c", "exec \"$0\" 2>\"$ERR\"", kCheck},
      ChildEnvironment({}, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=", "ERR=" + err}),
      x->temp_dir() + "/nodisplay.log");
  EXPECT_EQ(p.Wait(), 3);
  const std::string line = ReadFile(err);
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
  EXPECT_NE(line.find("DISPLAY"), std::string::npos) << line;
}

}  // namespace
