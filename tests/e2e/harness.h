// End-to-end harness: a real X server (Xvfb) of its own per test, optionally a window manager,
// the program under test started as a real process, real pointer input through XTest, and the
// whole screen read back with XGetImage.
//
//   e2e::XServerOptions options;  // (set every field of a designated initializer: -Wextra)
//   options.window_manager = e2e::WindowManager::kOpenbox;
//   auto x = e2e::XServer::Start(options);
//   e2e::Process app = x->Launch({path, "6"}, {"QT_SCALE_FACTOR=2"});
//   e2e::Window w = x->WaitForWindow("表示領域として使われます");
//   EXPECT_TRUE(x->WaitForScreen(expected));
//   x->Press(e2e::kLeft, 10, 10);
//
// Every server takes a free display number (-displayfd) and a private mkdtemp directory, so tests
// run in parallel. Everything started is stopped by the destructors.
#pragma once

// No Xlib header here: its macros (Bool, Status, None …) break Qt headers included after it.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "picture.h"
#include "process.h"

struct _XDisplay;

namespace e2e {

using Window = unsigned long;  // Xlib's Window (an XID)

struct Point {
  int x = 0;
  int y = 0;
};

// The window managers of the common desktops, each started as its desktop starts it.
enum class WindowManager { kNone, kOpenbox, kMutter, kXfwm4, kMetacity, kMarco, kKwin, kIcewm };
// The window manager's executable ("mutter", "kwin_x11"), or "none".
std::string NameOf(WindowManager wm);

// What makes the screen's picture of the windows: they draw on it themselves (kNone), the window
// manager's own compositor, or picom beside a window manager that has none (its back end). mutter
// always composites.
enum class Compositing { kNone, kOwn, kPicomXrender, kPicomGlx };

// A desktop as it ships: its window manager with the compositing it comes with (openbox and icewm
// with picom, which their users add).
struct Desktop {
  WindowManager wm = WindowManager::kNone;
  Compositing compositing = Compositing::kNone;
};
inline constexpr Desktop kShippedDesktops[] = {{WindowManager::kMutter, Compositing::kOwn},
                                               {WindowManager::kXfwm4, Compositing::kOwn},
                                               {WindowManager::kMetacity, Compositing::kOwn},
                                               {WindowManager::kMarco, Compositing::kOwn},
                                               {WindowManager::kKwin, Compositing::kOwn},
                                               {WindowManager::kIcewm, Compositing::kPicomXrender},
                                               {WindowManager::kOpenbox, Compositing::kPicomGlx}};
// "xfwm4", "xfwm4_composited", "openbox_picom_glx": a test name's part.
std::string NameOf(const Desktop& d);
inline void PrintTo(const Desktop& d, std::ostream* os) {
  *os << NameOf(d);
}

// tint2 along the bottom edge, in the normal layer of docks as the desktops' own panels are, or
// kept above everything (panel_layer = top, as many set it).
enum class Panel { kNone, kNormal, kTop };

struct XServerOptions {
  int width = 1024;
  int height = 768;
  // For the full-screen state and stacking; one that needs a session bus gets one of its own,
  // which the programs started here share.
  WindowManager window_manager = WindowManager::kNone;
  Compositing compositing = Compositing::kNone;
  Panel panel = Panel::kNone;  // under a window manager without a task bar of its own
  std::string xresources;      // e.g. "Xft.dpi:\t144\n", set on the root before clients start
  // Monitors splitting the one screen ("WxH+X+Y", the first primary), through xrandr --setmonitor;
  // Qt sees each as a screen of its own. Empty: the whole screen is one monitor.
  std::vector<std::string> monitors;
  int depth = 24;  // bits per pixel of the screen; 8 keeps a huge screen's memory small
  // Real monitors as window managers see them: outputs DUMMY0, DUMMY1, … ("WxH+X+Y" each, the
  // first primary) of Xorg's dummy driver, which then runs instead of Xvfb, its screen
  // width × height.
  std::vector<std::string> outputs;
};

// `top` pasted over `background` with its top-left corner at (left, top_edge), inside it.
Image Over(const Image& background, const Image& top, int left, int top_edge);

class XServer {
 public:
  // Starts Xvfb (or Xorg) -noreset on a free display (and the window manager and panel); nullptr on
  // failure, with the reason in *error.
  static std::unique_ptr<XServer> Start(const XServerOptions& options,
                                        std::string* error = nullptr);
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display_name() const { return display_name_; }
  ::_XDisplay* display() const { return display_; }
  const std::string& temp_dir() const { return dir_.path(); }
  int width() const { return options_.width; }
  int height() const { return options_.height; }

  // Starts argv[0] with DISPLAY set to this server, the xcb platform, a UTF-8 locale, a private
  // runtime directory, and extra "NAME=value" entries on top of the test's own environment.
  Process Launch(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

  // The viewable top-level window whose _NET_WM_NAME (UTF-8) is name, if any.
  std::optional<Window> FindWindowByName(const std::string& name);
  // Waits until such a window is viewable and has the input focus; 0 on timeout.
  Window WaitForWindow(const std::string& name, std::chrono::milliseconds timeout = 5s);
  // Whether the window's _NET_WM_STATE holds the atom named state (e.g.
  // "_NET_WM_STATE_FULLSCREEN").
  bool HasWmState(Window w, const char* state);
  // The top-left corner of the window's client area on the screen.
  Point ClientOrigin(Window w);
  // The window's client area on the screen; the same with the frame that the window manager put
  // around it (_NET_FRAME_EXTENTS), which is the client area where there is none.
  Rect ClientRect(Window w);
  Rect FrameRect(Window w);
  // The same, once it has stayed put for 300 ms (a window manager may place a window again when
  // its frame comes).
  Point SettledOrigin(Window w);
  // The 32-bit items of a window's property (a list of windows, atoms, cardinals); none if unset.
  std::vector<unsigned long> Property(Window w, const char* name);
  // The names of the atoms in a window's property of atoms (e.g. "_NET_WM_ALLOWED_ACTIONS").
  std::vector<std::string> AtomNames(Window w, const char* name);
  // The root window's children in view (mapped, and not input-only), by their ids: the windows
  // of clients and frames of the window manager, panels, menus.
  std::vector<Window> ViewableTopLevels();
  // Whether a viewable top-level window that takes input but shows nothing covers the screen.
  bool InputOnlyOverScreen();
  // The root window's _NET_ACTIVE_WINDOW, 0 when none is active or no window manager runs.
  Window ActiveWindow();
  // Sends a client message about window w to the root window, as pagers and tools such as wmctrl
  // ask the window manager for something (EWMH).
  void SendToRoot(Window w, const char* message, const std::vector<long>& data);
  // The part of the screen that panels leave free (_NET_WORKAREA), or the whole screen.
  Rect WorkArea();

  // From now on the server refuses every new client (the host access list loses the local
  // connections); the connections open so far stay.
  void RefuseNewClients();

  // Runs argv against this server to its end; true when it exits with 0.
  bool Run(const std::vector<std::string>& argv);

  void MovePointer(int x, int y);
  // Moves the pointer to (x, y), presses button, holds it, releases it.
  void Press(unsigned button, int x, int y, std::chrono::milliseconds hold = 20ms);
  // Only the press (for measuring what a press sets off); Release ends it.
  void PressOnly(unsigned button, int x, int y);
  void Release(unsigned button);
  // Presses and releases the key of the keysym (XK_Tab …).
  void PressKey(unsigned long keysym);
  // Presses the keys in turn and releases them the other way round ({XK_Alt_L, XK_Tab}).
  void PressKeys(const std::vector<unsigned long>& keysyms);

  // Switches the one output to a width × height mode, made on first use, which the screen takes
  // as its size; Xvfb's screen can shrink so but never grow beyond the size it started with.
  bool SetMode(int width, int height);

  // The whole screen, at its current size.
  Image GrabScreen();
  // The pixel at (x, y) of the screen, read on its own (cheap to poll).
  std::uint32_t GrabPixel(int x, int y);
  // Waits until the whole screen equals expected; on timeout the last mismatch count goes to
  // *mismatches.
  bool WaitForScreen(const Image& expected, std::chrono::milliseconds timeout = 5s,
                     long long* mismatches = nullptr);

 private:
  XServer() = default;
  XServerOptions options_;
  TempDir dir_;
  std::string display_name_;
  Process server_;
  Process bus_;
  std::string bus_address_;
  Process wm_;
  Process picom_;
  Process panel_;
  ::_XDisplay* display_ = nullptr;
};

}  // namespace e2e
