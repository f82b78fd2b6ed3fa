// The read-back on Linux: under X11 without a compositor, each group's first look is shown through
// the program's own display area on each monitor in turn, and the monitor's part of the root
// window is read back and compared with the engine's picture of the same size. Wrong pixels under
// a window stacked above the display area are that window's; the rest are the display's own.
//
// Wayland lets no client read the screen, and where a compositor draws an X screen the root holds
// what the compositor last drew, not what reaches the monitor: both are left unknown.
#include <qpa/qplatformscreen.h>

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Disp.h"
#include "pattern/canvas.h"
#include "pattern/surface.h"
#include "probe.h"
#include "rules/groups.h"
#include "toolkit/application.h"

// Named before Xlib's macros of the same names hide them.
namespace {
constexpr QEvent::Type kKeyPress = QEvent::KeyPress;
}  // namespace

// Xlib after Qt: its macros (Bool, Status, None …) break Qt's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include "x11.h"

namespace check {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr char kWayland[] = "Wayland does not let a program read the screen back";
constexpr char kCompositor[] =
    "a compositor draws the screen, so what it shows cannot be read back";
constexpr char kEnded[] = "ended by a press";

// How long a picture must stay the same on the screen, once changed, to count as the one shown
// where it is not the engine's; and how long to wait at most for any picture.
constexpr auto kSettle = 250ms;
constexpr auto kPictureTimeout = 4s;
constexpr auto kPoll = 15ms;

using x11::DisplayPtr;
using x11::XOwned;
struct ImageDeleter {
  void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDeleter>;

// Ends the read-back at the first press of a button or a key that reaches the program; the press
// goes no further (the display area would step on or close).
class PressWatch : public QObject {
 public:
  bool pressed() const { return pressed_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case kKeyPress:
        pressed_ = true;
        return true;
      default:
        return QObject::eventFilter(watched, event);
    }
  }

 private:
  bool pressed_ = false;
};

// Runs the event loop, a poll at a time, until done() holds or timeout passes; true when done()
// held.
bool Pump(Clock::duration timeout, const std::function<bool()>& done) {
  const Clock::time_point end = Clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= end) return false;
    QEventLoop loop;
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(kPoll), &loop,
                       &QEventLoop::quit);
    loop.exec();
  }
}

// The X side of the read-back: its own connection, for reading the root and its stacking.
class Screen {
 public:
  explicit Screen(Display* d)
      : d_(d), root_(DefaultRootWindow(d)), visual_(DefaultVisual(d, DefaultScreen(d))) {}

  Window root() const { return root_; }
  bool TrueColour() const { return visual_->c_class == TrueColor; }

  // The area's pixels as 0xFFRRGGBB, each channel taken to 8 bits; empty when it cannot be read.
  std::vector<std::uint32_t> Read(const Area& a) const {
    const ImagePtr image(XGetImage(d_, root_, a.x, a.y, static_cast<unsigned>(a.width),
                                   static_cast<unsigned>(a.height), AllPlanes, ZPixmap));
    if (!image) return {};
    std::vector<std::uint32_t> out(static_cast<std::size_t>(a.width) * a.height);
    const Channel r(visual_->red_mask), g(visual_->green_mask), b(visual_->blue_mask);
    std::size_t i = 0;
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        const unsigned long p = XGetPixel(image.get(), x, y);
        out[i++] = 0xFF000000u | r.Of(p) << 16 | g.Of(p) << 8 | b.Of(p);
      }
    }
    return out;
  }

  bool Viewable(Window w) const {
    XWindowAttributes a{};
    return XGetWindowAttributes(d_, w, &a) != 0 && a.map_state == IsViewable;
  }

  // The root's child that holds w (w itself, or the frame a window manager put around it).
  Window TopLevelOf(Window w) const {
    for (;;) {
      Window root = 0, parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      if (XQueryTree(d_, w, &root, &parent, &children, &count) == 0) return w;
      XOwned<Window> owned(children);
      if (parent == root_ || parent == 0) return w;
      w = parent;
    }
  }

  // The viewable windows stacked above `top`, the topmost first, each with its rectangle.
  struct Stacked {
    Window window;
    Area area;
  };
  std::vector<Stacked> WindowsAbove(Window top) const {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(d_, root_, &root, &parent, &children, &count) == 0) return {};
    XOwned<Window> owned(children);
    std::vector<Stacked> out;
    for (unsigned i = count; i-- > 0;) {
      if (children[i] == top) break;
      XWindowAttributes a{};
      if (XGetWindowAttributes(d_, children[i], &a) == 0 || a.map_state != IsViewable ||
          a.c_class != InputOutput) {
        continue;
      }
      out.push_back(
          {children[i], {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width}});
    }
    return out;
  }

  // What the user knows a window by: the client inside a frame (the window with WM_STATE), its
  // _NET_WM_NAME, else WM_NAME, else its class; and whether it is a dock.
  Cover Describe(Window w) const {
    const Window client = Client(w).value_or(w);
    Cover c;
    c.name = x11::WindowTitle(d_, client);
    if (c.name.empty()) {
      XClassHint hint{};
      if (XGetClassHint(d_, client, &hint) != 0) {
        if (hint.res_class != nullptr) c.name = hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
    }
    if (c.name.empty()) c.name = "a window without a name";
    const std::vector<unsigned long> types =
        x11::Property32(d_, client, Intern("_NET_WM_WINDOW_TYPE"), XA_ATOM);
    c.panel =
        std::find(types.begin(), types.end(), Intern("_NET_WM_WINDOW_TYPE_DOCK")) != types.end();
    return c;
  }

  void WarpPointer(int x, int y) const {
    XWarpPointer(d_, 0, root_, 0, 0, 0, 0, x, y);
    XSync(d_, False);
  }
  std::optional<std::pair<int, int>> Pointer() const {
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (XQueryPointer(d_, root_, &root, &child, &x, &y, &wx, &wy, &mask) == 0) return std::nullopt;
    return std::pair(x, y);
  }

 private:
  // A channel's value in 8 bits: its top bits, or scaled up where it has fewer.
  struct Channel {
    explicit Channel(unsigned long mask)
        : mask(mask), shift(std::countr_zero(mask)), bits(std::popcount(mask)) {}
    std::uint32_t Of(unsigned long pixel) const {
      if (bits == 0) return 0;
      const auto v = static_cast<std::uint32_t>((pixel & mask) >> shift);
      if (bits >= 8) return v >> (bits - 8);
      const std::uint32_t max = (1u << bits) - 1;
      return (v * 255 + max / 2) / max;
    }
    unsigned long mask;
    int shift;
    int bits;
  };

  ::Atom Intern(const char* name) const { return XInternAtom(d_, name, False); }

  // The window with WM_STATE at or below w, breadth first.
  std::optional<Window> Client(Window w) const {
    const ::Atom state = Intern("WM_STATE");
    std::vector<Window> level{w};
    for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
      std::vector<Window> next;
      for (const Window candidate : level) {
        ::Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(d_, candidate, state, 0, 0, False, AnyPropertyType, &type, &format,
                           &count, &after, &data);
        XOwned<unsigned char> owned(data);
        if (type != 0) return candidate;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned n = 0;
        if (XQueryTree(d_, candidate, &root, &parent, &children, &n) == 0) continue;
        XOwned<Window> owned_children(children);
        next.insert(next.end(), children, children + n);
      }
      level = std::move(next);
    }
    return std::nullopt;
  }

  Display* d_;
  Window root_;
  Visual* visual_;
};

// The Qt screen that covers exactly this monitor, in device pixels.
QScreen* ScreenOf(const Area& a) {
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect g = s->handle()->geometry();
    if (g == QRect(a.x, a.y, a.width, a.height)) return s;
  }
  return nullptr;
}

// The engine's picture of a look, as 0xFFRRGGBB pixels.
std::vector<std::uint32_t> Expected(const rules::Look& look, int width, int height) {
  pattern::Surface surface(width, height);
  pattern::Canvas canvas(surface);
  look.Draw(canvas, width, height);
  const auto pixels = surface.Pixels();
  return {pixels.begin(), pixels.end()};
}

// The wrong pixels of a read-back, and which window stacked above the display area covers each.
Readback Compare(const Screen& screen, Window top, const Area& a, const rules::Look& look,
                 const std::vector<std::uint32_t>& shown,
                 const std::vector<std::uint32_t>& expected) {
  Readback r;
  r.pattern = look.alias;
  r.pixels = static_cast<std::int64_t>(a.width) * a.height;
  const std::vector<Screen::Stacked> above = screen.WindowsAbove(top);
  // Each pixel of the monitor belongs to the topmost window over it, if any.
  std::vector<int> owner(shown.size(), -1);
  for (std::size_t i = 0; i < above.size(); ++i) {
    const Area& w = above[i].area;
    const int x0 = std::max(w.x, a.x) - a.x, x1 = std::min(w.x + w.width, a.x + a.width) - a.x;
    const int y0 = std::max(w.y, a.y) - a.y, y1 = std::min(w.y + w.height, a.y + a.height) - a.y;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        int& o = owner[static_cast<std::size_t>(y) * a.width + x];
        if (o < 0) o = static_cast<int>(i);
      }
    }
  }
  std::vector<std::int64_t> under(above.size(), 0);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == expected[i]) continue;
    ++r.wrong;
    if (owner[i] >= 0) ++under[static_cast<std::size_t>(owner[i])];
  }
  for (std::size_t i = 0; i < above.size(); ++i) {
    if (under[i] == 0) continue;
    Cover c = screen.Describe(above[i].window);
    c.pixels = under[i];
    r.covers.push_back(std::move(c));
  }
  return r;
}

enum class Outcome { kDone, kPressed, kFailed };

// Shows each group's first look on one monitor and reads it back.
Outcome ReadMonitor(const Screen& screen, const PressWatch& watch, TfrmDispArea& area, Monitor& m) {
  QScreen* target = ScreenOf(m.area);
  if (target == nullptr) {
    m.readback_unknown = "Qt shows no screen of this monitor's place and size";
    return Outcome::kFailed;
  }
  // The display area goes to the screen of the active window, else the one under the pointer.
  screen.WarpPointer(m.area.x + m.area.width / 2, m.area.y + m.area.height / 2);
  Pump(1s, [&] {
    if (watch.pressed()) return true;
    const QWidget* active = QApplication::activeWindow();
    return active == nullptr || active->screen() == target;
  });
  for (const rules::Group& group : rules::kGroups) {
    const rules::Look& look = group.cycle[0];
    const std::vector<std::uint32_t> before = screen.Read(m.area);
    try {
      frmDispArea->ShowPattern(group.number);
    } catch (const std::exception& e) {
      m.readback_unknown =
          std::string("the display area could not show the pattern (") + e.what() + ")";
      return Outcome::kFailed;
    }
    const std::vector<std::uint32_t> expected = Expected(look, m.area.width, m.area.height);
    // The picture on the screen: the engine's, or else one that has changed from what was there
    // and stays so, once the display area is in view.
    std::vector<std::uint32_t> shown = before;
    Clock::time_point changed = Clock::now();
    bool in_view = false;
    Pump(kPictureTimeout, [&] {
      if (watch.pressed()) return true;
      if (!screen.Viewable(screen.TopLevelOf(static_cast<Window>(area.winId())))) return false;
      in_view = true;
      std::vector<std::uint32_t> now = screen.Read(m.area);
      if (now == expected) {
        shown = std::move(now);
        return true;
      }
      if (now != shown) {
        shown = std::move(now);
        changed = Clock::now();
        return false;
      }
      return shown != before && Clock::now() - changed >= kSettle;
    });
    if (watch.pressed()) return Outcome::kPressed;
    if (!in_view) {
      m.readback_unknown = "the display area did not come into view";
      return Outcome::kFailed;
    }
    if (area.screen() != target) {
      m.readback_unknown = "the display area did not come up on this monitor";
      return Outcome::kFailed;
    }
    if (shown.size() != expected.size()) {
      m.readback_unknown = "the X server did not hand out the monitor's pixels";
      return Outcome::kFailed;
    }
    m.readback.push_back(Compare(screen, screen.TopLevelOf(static_cast<Window>(area.winId())),
                                 m.area, look, shown, expected));
  }
  return Outcome::kDone;
}

void ReadBackX11(Desktop& desktop) {
  const DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) {
    for (Monitor& m : desktop.monitors)
      m.readback_unknown = "the X display could not be opened again";
    return;
  }
  const x11::ErrorsIgnored ignored;
  const Screen screen(display.get());
  if (!screen.TrueColour()) {
    for (Monitor& m : desktop.monitors)
      m.readback_unknown = "the display area shows no pattern on a screen of indexed colours";
    return;
  }
  const std::optional<std::pair<int, int>> pointer = screen.Pointer();

  int argc = 1;
  char name[] = "chirarin-check";
  char* argv[] = {name, nullptr};
  toolkit::Application app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  PressWatch watch;
  app.installEventFilter(&watch);
  {
    TfrmDispArea area;
    frmDispArea = &area;
    const std::unique_ptr<TfrmDispArea*, void (*)(TfrmDispArea**)> forget(
        &frmDispArea, [](TfrmDispArea** global) { *global = nullptr; });
    bool ended = false;
    for (Monitor& m : desktop.monitors) {
      if (ended) {
        m.readback_unknown = kEnded;
        continue;
      }
      const Outcome outcome = ReadMonitor(screen, watch, area, m);
      // Gone once neither the window nor the frame that a window manager put around it is in
      // view, also after a press.
      const auto window = static_cast<Window>(area.winId());
      const Window frame = screen.TopLevelOf(window);
      area.hide();
      Pump(2s, [&] { return !screen.Viewable(window) && !screen.Viewable(frame); });
      if (outcome == Outcome::kPressed || watch.pressed()) {
        m.readback.clear();
        m.readback_unknown = kEnded;
        ended = true;
      } else if (outcome == Outcome::kFailed) {
        m.readback.clear();
      }
    }
  }
  if (pointer) screen.WarpPointer(pointer->first, pointer->second);
}

}  // namespace

void ReadBack(Desktop& desktop) {
  if (desktop.platform == Platform::kWayland) {
    for (Monitor& m : desktop.monitors)
      m.readback_unknown = kWayland;
    return;
  }
  if (desktop.compositor != false) {
    for (Monitor& m : desktop.monitors) {
      m.readback_unknown =
          desktop.compositor ? kCompositor : "whether a compositor draws the screen is not told";
    }
    return;
  }
  ReadBackX11(desktop);
}

}  // namespace check
