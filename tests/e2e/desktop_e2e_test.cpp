// The real program under the window manager of each desktop people use, with a task bar beside it
// (icewm's own, or tint2): every pattern covers the whole screen, panel included, and is exact; the
// display area is full screen and adds no task-bar entry; a right or middle click, or double click,
// closes it with its first press and the rest of it reaches no other window; the launcher is then
// in view and active, the keyboard working at once. The launcher's frame: centred in device pixels
// (placed once, before it appears, where the window manager tells the frame in advance), fixed,
// where the user moves it it stays, and a request for full screen, a maximised or minimised window
// or another size does not stick; after the screen shrinks it is back on it. Each desktop
// composites as it ships; Alt+Tab over a pattern leaves the pattern above the launcher, which
// shows itself once the pattern closes; on two real monitors a pattern covers exactly the
// launcher's. Under mutter the launcher is not shown before it is drawn.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "harness.h"
#include "launcher_screens.h"

namespace {

using namespace e2e;

const std::string kProgram = CHIRARIN_PROGRAM;
const char* const kLauncherTitle = "ちらりん";
const char* const kAreaTitle = "表示領域として使われます";
constexpr int kWidth = 1024, kHeight = 768;

// The launcher's buttons from top to bottom, and the click that closes the pattern each opens.
struct Closing {
  Button button;
  unsigned closer;
  bool twice;  // a double click
};
constexpr Closing kButtonsClosed[] = {{kClossHatch, kRight, false},
                                      {kColorFill, kMiddle, false},
                                      {kGraduation, kRight, true},
                                      {kApproximation, kMiddle, true}};
static_assert(EveryButtonInOrder(kButtonsClosed));

// A width × height screen as the button's press leaves it: the first pattern of its group.
Image FirstOfGroup(const Button& b, int width = kWidth, int height = kHeight) {
  return Picture(First(b), width, height);
}

// Pixels that differ, those outside `exact` only by more than `shade` in a channel; -1 when the
// sizes differ.
long long Differing(const Image& a, const Image& b, const Rect& exact, int shade) {
  if (a.width != b.width || a.height != b.height) return -1;
  long long n = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const std::uint32_t p = a.At(x, y), q = b.At(x, y);
      const bool inside =
          x >= exact.x && x < exact.x + exact.width && y >= exact.y && y < exact.y + exact.height;
      bool off = p != q;
      if (off && !inside) {
        off = false;
        for (int shift = 0; shift < 24; shift += 8) {
          off = off || std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > shade;
        }
      }
      n += off;
    }
  }
  return n;
}

class OnDesktop : public testing::Test {
 protected:
  // The window manager and a task bar, then the program, until its launcher is in view, active
  // and settled; the launcher's client area when it first came into view goes to first_.
  void Start(const Desktop& desktop, Panel panel, const std::string& xresources = "") {
    XServerOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.window_manager = desktop.wm;
    options.compositing = desktop.compositing;
    options.panel = panel;
    options.xresources = xresources;
    Start(options);
  }
  void Start(const XServerOptions& options) {
    wm_ = options.window_manager;
    const WindowManager wm = wm_;
    std::string error;
    x_ = XServer::Start(options, &error);
    ASSERT_TRUE(x_) << error;
    program_ = x_->Launch({kProgram});
    // Watched closely: the first place it is in view at, once the window manager has taken it
    // in (while it does, a window may sit in a frame at 0, 0 for a moment), is the one it must
    // keep.
    ASSERT_TRUE(WaitFor(
        [&] {
          launcher_ = x_->FindWindowByName(kLauncherTitle).value_or(0);
          const auto managed = x_->Property(DefaultRootWindow(x_->display()), "_NET_CLIENT_LIST");
          return launcher_ != 0 && (wm == WindowManager::kNone ||
                                    std::count(managed.begin(), managed.end(), launcher_));
        },
        15s, 1ms))
        << "no launcher\n"
        << program_.Output();
    first_ = x_->ClientRect(launcher_);
    ASSERT_NE(x_->WaitForWindow(kLauncherTitle, 10s), 0u) << "the launcher is not active";
    x_->SettledOrigin(launcher_);
    // Drawn (the colour-fill picture has the one full green), and done with whatever a
    // compositing window manager makes of its appearance.
    ASSERT_TRUE(WaitFor(
        [&] {
          const Image shown = Crop(x_->GrabScreen(), x_->ClientRect(launcher_));
          return std::count(shown.pixels.begin(), shown.pixels.end(), 0xFF00FF00u) > 0;
        },
        10s))
        << "the launcher shows no pictures";
    ASSERT_TRUE(SettledScreen(10s)) << "the screen does not settle";
  }

  // The screen once two reads of it 100 ms apart show the same, within `limit`.
  std::optional<Image> SettledScreen(std::chrono::milliseconds limit) {
    Image last;
    const bool settled = WaitFor(
        [&] {
          Image now = x_->GrabScreen();
          return std::exchange(last, std::move(now)) == last;
        },
        limit, 100ms);
    return settled ? std::optional<Image>(std::move(last)) : std::nullopt;
  }

  // The windows that a task bar lists: the managed ones that do not skip it, panels and desktops
  // aside.
  std::vector<Window> TaskbarEntries() {
    std::vector<Window> entries;
    for (const unsigned long w :
         x_->Property(DefaultRootWindow(x_->display()), "_NET_CLIENT_LIST")) {
      const auto states = x_->AtomNames(w, "_NET_WM_STATE");
      const auto types = x_->AtomNames(w, "_NET_WM_WINDOW_TYPE");
      const bool skips = std::count(states.begin(), states.end(), "_NET_WM_STATE_SKIP_TASKBAR") ||
                         std::count(types.begin(), types.end(), "_NET_WM_WINDOW_TYPE_DOCK") ||
                         std::count(types.begin(), types.end(), "_NET_WM_WINDOW_TYPE_DESKTOP");
      if (!skips) entries.push_back(w);
    }
    return entries;
  }

  // The launcher is active: it has the input focus and, under a window manager, is its active
  // window.
  bool LauncherActive() {
    return x_->WaitForWindow(kLauncherTitle, 0ms) == launcher_ &&
           (wm_ == WindowManager::kNone || x_->ActiveWindow() == launcher_);
  }

  // Waits until the whole screen is `expected`; if it does not come, a failure naming how many
  // pixels differ, with both pictures saved under failures/ for a look.
  // Outside `exact`, each channel may be up to `shade` off: mutter draws the desktop a level apart
  // now and then, which a pattern spilling over or a shadow is far beyond.
  void ExpectScreen(const Image& expected, const std::string& what, const Rect& exact = {},
                    int shade = 0) {
    long long bad = 0;
    const bool shown = WaitFor(
        [&] {
          const Image now = x_->GrabScreen();
          bad = shade == 0 ? Mismatches(now, expected) : Differing(now, expected, exact, shade);
          return bad == 0;
        },
        5s);
    if (shown) return;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    const std::string dir = std::string("failures/") + test->test_suite_name() + "." + test->name();
    const std::string name = std::to_string(++failures_) + "-" + what;
    SavePng(x_->GrabScreen(), dir, name + "-shown");
    SavePng(expected, dir, name + "-expected");
    ADD_FAILURE() << what << ": " << bad << " pixels differ; the pictures are in " << dir << "/"
                  << name << "-*.png\n"
                  << program_.Output();
  }

  // Moves the launcher's client area to (x, y) as the user would, and waits until it stays there.
  void MoveLauncher(int x, int y) {
    constexpr long kStatic = 10, kUser = 2;
    x_->SendToRoot(launcher_, "_NET_MOVERESIZE_WINDOW",
                   {kStatic | (1 << 8) | (1 << 9) | (kUser << 12), x, y});
    EXPECT_TRUE(WaitFor([&] { return x_->ClientRect(launcher_).x == x; }));
    const Point moved = x_->SettledOrigin(launcher_);
    EXPECT_EQ(moved.x, x);
    EXPECT_EQ(moved.y, y);
  }

  WindowManager wm_ = WindowManager::kNone;
  std::unique_ptr<XServer> x_;
  Process program_;
  Window launcher_ = 0;
  Rect first_;
  int failures_ = 0;
};

// The task bar beside a window manager that has none of its own (icewm has).
Panel TaskBarFor(WindowManager wm) {
  return wm == WindowManager::kNone || wm == WindowManager::kIcewm ? Panel::kNone : Panel::kNormal;
}

struct Setup {
  Desktop desktop;
  Panel panel;
};

std::string NameOf(const Setup& s) {
  return e2e::NameOf(s.desktop) + (s.panel == Panel::kTop ? "_panel_on_top" : "");
}

void PrintTo(const Setup& s, std::ostream* os) {
  *os << NameOf(s);
}

std::vector<Setup> AsShipped() {
  std::vector<Setup> setups;
  for (const Desktop& d : kShippedDesktops)
    setups.push_back({d, TaskBarFor(d.wm)});
  return setups;
}

class Patterns : public OnDesktop, public testing::WithParamInterface<Setup> {};

TEST_P(Patterns, CoverEverythingAndTheLauncherComesBackActive) {
  ASSERT_NO_FATAL_FAILURE(Start(GetParam().desktop, GetParam().panel));
  // Presses that close land in the free corner of the screen, away from launcher and panel; what
  // lies there after the pattern has gone is the desktop, which may have a menu for them.
  const Rect work = x_->WorkArea();
  const Point corner{work.x + 4, work.y + 4};
  x_->MovePointer(corner.x, corner.y);

  for (const Closing& c : kButtonsClosed) {
    const Button& b = c.button;
    SCOPED_TRACE(b.name);
    const Rect client = x_->ClientRect(launcher_);
    const Image launcher = Crop(x_->GrabScreen(), client);
    const std::vector<Window> windows = x_->ViewableTopLevels();
    x_->Press(kLeft, client.x + b.x, client.y + b.y, 80ms);
    long long bad = 0;
    EXPECT_TRUE(x_->WaitForScreen(FirstOfGroup(b), 10s, &bad))
        << bad << " pixels differ from the pattern\n"
        << program_.Output();
    if (wm_ != WindowManager::kNone) {
      const Window area = x_->FindWindowByName(kAreaTitle).value_or(0);
      EXPECT_TRUE(x_->HasWmState(area, "_NET_WM_STATE_FULLSCREEN"));
      EXPECT_EQ(TaskbarEntries(), std::vector<Window>{launcher_});
    }

    // The first press closes; the rest of the click is the launcher's.
    x_->Press(c.closer, corner.x, corner.y, 20ms);
    if (c.twice) {
      std::this_thread::sleep_for(40ms);
      x_->Press(c.closer, corner.x, corner.y, 20ms);
    }
    // The launcher as it was and active, and nothing new in view (such as a menu of the
    // desktop's). (Its frame is not compared: the desktop shows through a frame's rounded
    // corners, and a compositing window manager may draw the desktop a shade differently.)
    EXPECT_TRUE(WaitFor([&] { return Crop(x_->GrabScreen(), client) == launcher; }, 10s))
        << Mismatches(Crop(x_->GrabScreen(), client), launcher) << " pixels of the launcher differ";
    EXPECT_TRUE(WaitFor([&] { return LauncherActive(); }))
        << "focus " << x_->WaitForWindow(kLauncherTitle, 0ms) << ", active " << x_->ActiveWindow()
        << ", launcher " << launcher_;
    EXPECT_TRUE(WaitFor([&] { return x_->ViewableTopLevels() == windows; }));
    EXPECT_FALSE(WaitFor([&] { return x_->ViewableTopLevels() != windows; }, 300ms))
        << "a window came up";
  }
  // At once, without touching the mouse: Tab goes from the last button round to the first.
  x_->PressKey(XK_Tab);
  x_->PressKey(XK_space);
  long long bad = 0;
  EXPECT_TRUE(x_->WaitForScreen(FirstOfGroup(kClossHatch), 10s, &bad))
      << bad << " pixels differ from the cross-hatch";
  EXPECT_TRUE(program_.Running()) << program_.Output();
}

const auto kSetupName = [](const testing::TestParamInfo<Setup>& info) {
  return NameOf(info.param);
};

INSTANTIATE_TEST_SUITE_P(AsShipped, Patterns, testing::ValuesIn(AsShipped()), kSetupName);
// Nothing composited: the program's own drawing is what the screen shows. LXDE runs openbox so,
// and many Xfce users turn xfwm4's compositor off.
INSTANTIATE_TEST_SUITE_P(
    NotComposited, Patterns,
    testing::Values(Setup{{WindowManager::kNone, Compositing::kNone}, Panel::kNone},
                    Setup{{WindowManager::kOpenbox, Compositing::kNone}, Panel::kNormal},
                    Setup{{WindowManager::kXfwm4, Compositing::kNone}, Panel::kNormal}),
    kSetupName);
// A panel kept above everything, as many set tint2: a full-screen window that is not also kept
// above stays under it in xfwm4.
INSTANTIATE_TEST_SUITE_P(
    PanelOnTop, Patterns,
    testing::Values(Setup{{WindowManager::kXfwm4, Compositing::kOwn}, Panel::kTop},
                    Setup{{WindowManager::kXfwm4, Compositing::kNone}, Panel::kTop}),
    kSetupName);

// Pixels of the picture whose colour (alpha aside) is `rgb`.
long long PixelsOf(const Image& image, std::uint32_t rgb) {
  return std::count_if(image.pixels.begin(), image.pixels.end(),
                       [rgb](std::uint32_t p) { return (p & 0xFFFFFF) == rgb; });
}

// mutter, composited, reads a window for the screen as it draws the window's frame anew, and
// takes in the change a moment after; a drawing of the window that comes in between goes untold
// to it, and the window could stay as it was before its first drawing: black, for good. The
// launcher is kept off mutter's screen until its first drawing is in it. Here the program is
// stopped as soon as mutter takes its window into a frame, before it has drawn: the launcher is
// not shown undrawn, and once the program goes on it is shown drawn.
TEST_F(OnDesktop, UnderMutterTheLauncherIsNotShownBeforeItIsDrawn) {
  XServerOptions options;
  options.width = kWidth;
  options.height = kHeight;
  options.window_manager = WindowManager::kMutter;
  options.compositing = Compositing::kOwn;
  std::string error;
  x_ = XServer::Start(options, &error);
  ASSERT_TRUE(x_) << error;
  // The frames are watched on a connection of their own, which sees nothing else.
  const std::unique_ptr<Display, decltype(&XCloseDisplay)> watch(
      XOpenDisplay(x_->display_name().c_str()), &XCloseDisplay);
  ASSERT_TRUE(watch);
  const Window root = DefaultRootWindow(watch.get());
  XSelectInput(watch.get(), root, SubstructureNotifyMask);
  XSync(watch.get(), False);
  program_ = x_->Launch({kProgram});
  // The program's first window that mutter takes into a frame: the launcher.
  Window client = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        while (!client && XPending(watch.get())) {
          XEvent e;
          XNextEvent(watch.get(), &e);
          if (e.type == ReparentNotify && e.xreparent.parent != root) client = e.xreparent.window;
        }
        return client != 0;
      },
      15s, 100us))
      << "no window of the program went into a frame\n"
      << program_.Output();
  ASSERT_EQ(kill(program_.pid(), SIGSTOP), 0);
  struct Resume {
    int pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{program_.pid()};

  // Its window in view in its frame, as mutter maps it without the program, and still undrawn:
  // of the colour-fill picture's full green, nothing.
  const auto viewable = [&] {
    XWindowAttributes a{};
    return XGetWindowAttributes(watch.get(), client, &a) && a.map_state == IsViewable;
  };
  ASSERT_TRUE(WaitFor(viewable, 10s));
  ASSERT_EQ(x_->FindWindowByName(kLauncherTitle).value_or(0), client);
  const Rect area = x_->ClientRect(client);
  XImage* own = XGetImage(watch.get(), client, 0, 0, static_cast<unsigned>(area.width),
                          static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
  ASSERT_TRUE(own);
  long long drawn = 0;
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x)
      drawn += (XGetPixel(own, x, y) & 0xFFFFFF) == 0x00FF00;
  }
  XDestroyImage(own);
  ASSERT_EQ(drawn, 0) << "the launcher was drawn before the program could be stopped";

  // mutter done with the window for now (its opening effect ended): the launcher's place shows
  // no undrawn window.
  const std::optional<Image> settled = SettledScreen(5s);
  ASSERT_TRUE(settled) << "the screen does not settle";
  const Image undrawn = Crop(*settled, area);
  EXPECT_LT(PixelsOf(undrawn, 0x000000), static_cast<long long>(undrawn.pixels.size()) / 10)
      << "mutter shows the launcher before it is drawn";

  // Going on, the program draws it, and it is shown so.
  ASSERT_EQ(kill(program_.pid(), SIGCONT), 0);
  EXPECT_TRUE(WaitFor(
      [&] { return PixelsOf(Crop(x_->GrabScreen(), x_->ClientRect(client)), 0x00FF00) > 0; }, 10s))
      << "the launcher is not shown drawn\n"
      << program_.Output();
}

// Each window manager at scale 1 and at scale 1.5, where frames are measured in device pixels
// and Qt's sizes are logical.
class LauncherFrame : public OnDesktop,
                      public testing::WithParamInterface<std::tuple<Desktop, bool>> {};

// What a user or a tool asks of the window manager for the launcher.
struct Request {
  const char* name;
  const char* message;
  std::vector<long> (*data)(XServer&);
};

long AtomNamed(XServer& x, const char* name) {
  return static_cast<long>(XInternAtom(x.display(), name, False));
}

const Request kRequests[] = {
    {"full screen", "_NET_WM_STATE",
     [](XServer& x) -> std::vector<long> {
       return {1, AtomNamed(x, "_NET_WM_STATE_FULLSCREEN"), 0, 2};  // add, as a user's request
     }},
    {"maximised", "_NET_WM_STATE",
     [](XServer& x) -> std::vector<long> {
       return {1, AtomNamed(x, "_NET_WM_STATE_MAXIMIZED_VERT"),
               AtomNamed(x, "_NET_WM_STATE_MAXIMIZED_HORZ"), 2};
     }},
    {"another size", "_NET_MOVERESIZE_WINDOW",
     [](XServer&) -> std::vector<long> {
       return {(1 << 10) | (1 << 11) | (2 << 12), 0, 0, 700, 500};  // width, height; a user's
     }},
    {"minimised", "WM_CHANGE_STATE", [](XServer&) -> std::vector<long> { return {IconicState}; }},
};

TEST_P(LauncherFrame, CentredOnceFixedAndKeptSo) {
  const auto [desktop, scaled] = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(desktop, TaskBarFor(desktop.wm), scaled ? "Xft.dpi:\t144\n" : ""));
  Rect client = x_->ClientRect(launcher_);
  const Rect frame = x_->FrameRect(launcher_);
  // A window manager that tells the frame only once the window is in view (kwin) may see it
  // placed once more right then; the others never.
  const auto supported = x_->AtomNames(DefaultRootWindow(x_->display()), "_NET_SUPPORTED");
  if (std::count(supported.begin(), supported.end(), "_NET_REQUEST_FRAME_EXTENTS")) {
    EXPECT_EQ(client, first_) << "placed again after it came into view";
  }
  EXPECT_EQ(client.width, scaled ? 888 : 592);
  EXPECT_EQ(client.height, scaled ? 560 : 373);
  EXPECT_NE(frame, client) << "no frame";
  EXPECT_EQ(frame.x, (kWidth - frame.width) / 2) << frame;
  EXPECT_EQ(frame.y, (kHeight - frame.height) / 2) << frame;

  // Moved and closed, nothing else; min = max. (flags: functions and decorations; functions:
  // move and close; decorations: border and title.)
  EXPECT_EQ(x_->Property(launcher_, "_MOTIF_WM_HINTS"),
            (std::vector<unsigned long>{0x3, 0x24, 0xa, 0, 0}));
  const auto size_hints = x_->Property(launcher_, "WM_NORMAL_HINTS");
  ASSERT_GE(size_hints.size(), 9u);
  EXPECT_EQ(size_hints[0] & (PMinSize | PMaxSize), unsigned(PMinSize | PMaxSize));
  EXPECT_EQ(std::vector<unsigned long>(size_hints.begin() + 5, size_hints.begin() + 9),
            (std::vector<unsigned long>{unsigned(client.width), unsigned(client.height),
                                        unsigned(client.width), unsigned(client.height)}));
  const auto allowed = x_->AtomNames(launcher_, "_NET_WM_ALLOWED_ACTIONS");
  for (const char* action :
       {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
    EXPECT_EQ(std::count(allowed.begin(), allowed.end(), action), 0) << action;

  // Where the user moves it, it stays.
  MoveLauncher(60, 70);
  client = x_->ClientRect(launcher_);

  // Whatever the window manager makes of a request, the launcher is back as it was at once.
  const auto as_it_was = [&] {
    const auto states = x_->AtomNames(launcher_, "_NET_WM_STATE");
    const bool plain = std::none_of(states.begin(), states.end(), [](const std::string& s) {
      return s == "_NET_WM_STATE_FULLSCREEN" || s.starts_with("_NET_WM_STATE_MAXIMIZED") ||
             s == "_NET_WM_STATE_HIDDEN";
    });
    return plain && x_->FindWindowByName(kLauncherTitle) && x_->ClientRect(launcher_) == client;
  };
  for (const Request& r : kRequests) {
    SCOPED_TRACE(r.name);
    x_->SendToRoot(launcher_, r.message, r.data(*x_));
    std::this_thread::sleep_for(300ms);  // for the window manager to act on it
    EXPECT_TRUE(WaitFor(as_it_was, 5s)) << x_->ClientRect(launcher_);
    EXPECT_FALSE(WaitFor([&] { return !as_it_was(); }, 300ms)) << "it did not stay";
  }
  EXPECT_TRUE(program_.Running()) << program_.Output();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, LauncherFrame,
                         testing::Combine(testing::ValuesIn(kShippedDesktops),
                                          testing::Values(false, true)),
                         [](const auto& info) {
                           return NameOf(std::get<0>(info.param)) +
                                  (std::get<1>(info.param) ? "Scale1_5" : "Scale1");
                         });

// Alt+Tab while a pattern is up: the launcher takes the focus but the pattern, kept above every
// window, stays over all of it; a right press then closes it, and the launcher shows itself as it
// was, not what the pattern left in its place. The pointer is away from it, and it is active before
// and after, so it looks as it did.
class Switching : public OnDesktop, public testing::WithParamInterface<Desktop> {
 protected:
  // The desktop and the program, the pointer in a corner of the work area, away from the
  // launcher; what the launcher's client area then shows goes to launcher_shown_.
  void StartWithLauncherInView() {
    ASSERT_NO_FATAL_FAILURE(Start(GetParam(), TaskBarFor(GetParam().wm)));
    const Rect work = x_->WorkArea();
    corner_ = {work.x + 4, work.y + 4};
    x_->MovePointer(corner_.x, corner_.y);
    client_ = x_->ClientRect(launcher_);
    ASSERT_EQ(client_, first_);
    launcher_shown_ = Crop(x_->GrabScreen(), client_);
  }

  // Alt+Tab, until the launcher has the focus.
  void SwitchToTheLauncher() {
    x_->PressKeys({XK_Alt_L, XK_Tab});
    ASSERT_TRUE(WaitFor([&] { return x_->ActiveWindow() == launcher_; }))
        << "the launcher did not take the focus: active " << x_->ActiveWindow();
  }

  // Waits until the launcher's client area shows what it showed at the start.
  testing::AssertionResult LauncherShowsItself() {
    if (WaitFor([&] { return Crop(x_->GrabScreen(), client_) == launcher_shown_; }, 5s))
      return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << Mismatches(Crop(x_->GrabScreen(), client_), launcher_shown_)
           << " pixels of the launcher differ";
  }

  Point corner_;
  Rect client_;
  Image launcher_shown_;
};

TEST_P(Switching, PatternStaysAboveAndTheLauncherShowsItselfAfter) {
  ASSERT_NO_FATAL_FAILURE(StartWithLauncherInView());
  const Button& b = kColorFill;
  x_->Press(kLeft, client_.x + b.x, client_.y + b.y, 80ms);
  x_->MovePointer(corner_.x, corner_.y);
  const Image pattern = FirstOfGroup(b);
  ASSERT_TRUE(x_->WaitForScreen(pattern, 10s)) << program_.Output();

  ASSERT_NO_FATAL_FAILURE(SwitchToTheLauncher());
  long long bad = -1;
  EXPECT_TRUE(x_->WaitForScreen(pattern, 5s, &bad)) << bad << " pixels of the pattern differ";
  x_->Press(kRight, corner_.x, corner_.y);
  EXPECT_TRUE(LauncherShowsItself());
  EXPECT_TRUE(program_.Running()) << program_.Output();
}

// Alt+Tab back to the launcher from another program's window that covers all of it: the launcher
// shows itself as it was, not what the other window left in its place.
TEST_P(Switching, LauncherBroughtOverAnotherWindowShowsItself) {
  ASSERT_NO_FATAL_FAILURE(StartWithLauncherInView());
  Process other = x_->Launch(
      {"xlogo", "-geometry", std::to_string(kWidth) + "x" + std::to_string(kHeight) + "+0+0"});
  ASSERT_TRUE(WaitFor([&] { return x_->ActiveWindow() != launcher_ && x_->ActiveWindow() != 0; }))
      << "the other window did not come up";
  ASSERT_TRUE(WaitFor([&] { return Crop(x_->GrabScreen(), client_) != launcher_shown_; }))
      << "the other window does not cover the launcher";

  ASSERT_NO_FATAL_FAILURE(SwitchToTheLauncher());
  EXPECT_TRUE(LauncherShowsItself());
  EXPECT_TRUE(program_.Running()) << program_.Output();
}

INSTANTIATE_TEST_SUITE_P(Xfwm4, Switching,
                         testing::Values(Desktop{WindowManager::kXfwm4, Compositing::kOwn},
                                         Desktop{WindowManager::kXfwm4, Compositing::kNone}),
                         [](const auto& info) { return NameOf(info.param); });

// The screen shrinks under the launcher (the output switches to a smaller mode): the launcher,
// left partly off it, is placed again as it first was, centred with its frame, unless the window
// manager has already brought it back onto the screen by its own rule; either way all of it is
// on the screen, and stays there.
class ScreenShrinks : public OnDesktop, public testing::WithParamInterface<Desktop> {};

TEST_P(ScreenShrinks, LauncherBackOnTheScreenLeft) {
  XServerOptions options;
  options.width = 1920;
  options.height = 1080;
  options.window_manager = GetParam().wm;
  options.compositing = GetParam().compositing;
  options.panel = TaskBarFor(GetParam().wm);
  ASSERT_NO_FATAL_FAILURE(Start(options));
  Rect frame = x_->FrameRect(launcher_);
  ASSERT_EQ(frame.x, (1920 - frame.width) / 2) << frame;
  ASSERT_EQ(frame.y, (1080 - frame.height) / 2) << frame;
  ASSERT_GT(frame.y + frame.height, 720) << "the launcher would fit the smaller screen anyway";

  ASSERT_TRUE(x_->SetMode(1280, 720));
  const auto on_screen = [&] {
    frame = x_->FrameRect(launcher_);
    return frame.x >= 0 && frame.y >= 0 && frame.x + frame.width <= 1280 &&
           frame.y + frame.height <= 720;
  };
  EXPECT_TRUE(WaitFor(on_screen, 5s)) << frame;
  EXPECT_FALSE(WaitFor([&] { return !on_screen(); }, 300ms)) << "it did not stay: " << frame;
  EXPECT_TRUE(program_.Running()) << program_.Output();
}

INSTANTIATE_TEST_SUITE_P(AsShipped, ScreenShrinks, testing::ValuesIn(kShippedDesktops),
                         [](const auto& info) { return NameOf(info.param); });

// Two real monitors (Xorg's dummy outputs, which window managers take for monitors, unlike a split
// of one output), A primary and B beside it, lower: each pattern covers exactly the monitor that
// the launcher stands on, before and right after the launcher is moved to the other, and leaves
// the screen as it was when it closes.
class TwoMonitors : public OnDesktop, public testing::WithParamInterface<Desktop> {};

TEST_P(TwoMonitors, EachPatternCoversTheLaunchersMonitorExactly) {
  Rect monitors[] = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
  XServerOptions options;
  options.width = monitors[1].x + monitors[1].width;
  options.height = 1080;
  options.window_manager = GetParam().wm;
  options.compositing = GetParam().compositing;
  for (const Rect& m : monitors) {
    options.outputs.push_back(std::to_string(m.width) + "x" + std::to_string(m.height) + "+" +
                              std::to_string(m.x) + "+" + std::to_string(m.y));
  }
  ASSERT_NO_FATAL_FAILURE(Start(options));
  // First the monitor it opened on (where the pointer is, under mutter), then the other.
  const Rect client = x_->ClientRect(launcher_);
  if (client.x >= monitors[1].x) std::swap(monitors[0], monitors[1]);

  constexpr int kShade = 2;
  for (const Rect& m : monitors) {
    SCOPED_TRACE(m);
    if (&m != &monitors[0]) {
      ASSERT_NO_FATAL_FAILURE(MoveLauncher(m.x + 100, m.y + 100));
    }
    const Point corner{m.x + 4, m.y + m.height - 4};
    x_->MovePointer(corner.x, corner.y);
    Image before;
    ASSERT_TRUE(WaitFor(
        [&] {
          Image now = x_->GrabScreen();
          return std::exchange(before, std::move(now)) == before;
        },
        10s, 100ms));
    for (const Closing& c : kButtonsClosed) {
      const Button& b = c.button;
      SCOPED_TRACE(b.name);
      const Rect client = x_->ClientRect(launcher_);
      x_->Press(kLeft, client.x + b.x, client.y + b.y, 80ms);
      x_->MovePointer(corner.x, corner.y);
      ExpectScreen(Over(before, FirstOfGroup(b, m.width, m.height), m.x, m.y), std::string(b.name),
                   m, kShade);
      x_->Press(c.closer, corner.x, corner.y);
      if (c.twice) {
        std::this_thread::sleep_for(40ms);
        x_->Press(c.closer, corner.x, corner.y);
      }
      ExpectScreen(before, std::string(b.name) + "-closed", x_->ClientRect(launcher_), kShade);
      ASSERT_TRUE(WaitFor([&] { return LauncherActive(); }));
      std::this_thread::sleep_for(300ms);  // past the 300 ms rule for the next press
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AsShipped, TwoMonitors,
                         testing::Values(Desktop{WindowManager::kMutter, Compositing::kOwn},
                                         Desktop{WindowManager::kXfwm4, Compositing::kOwn},
                                         Desktop{WindowManager::kXfwm4, Compositing::kNone},
                                         Desktop{WindowManager::kKwin, Compositing::kOwn}),
                         [](const auto& info) { return NameOf(info.param); });

}  // namespace
