/*
 * Runs a private X server for a test, with a window manager, compositor, session bus and panel
 * beside it as the options ask, and drives it over one Xlib connection. Start brings the parts up
 * in order, waiting for one to answer before it goes on to what depends on it; if a step fails,
 * the half-built object is destroyed and its destructor stops what was running. Programs join
 * through Launch, which points them at this display and, once there is one, at the session bus.
 * The test then finds windows by title, sends input through XTest and compares what the root
 * window shows with an expected picture. Waits poll the server's state, as windows appear, move
 * and vanish on their own schedule.
 */
#include "harness.h"

#include <X11/Xatom.h>
#include <X11/Xauth.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>
#include <utility>

namespace e2e {

namespace {

// The False makes the server create an atom it does not know yet, so a name that no program has
// used is still a usable atom and not None.
Atom AtomOf(::Display* d, const char* name) {
  return XInternAtom(d, name, False);
}

// The window's title, or an empty string when the property is missing, has another type than
// UTF8_STRING or the window is gone. The length of 1024 counts 32-bit units, so up to 4096 bytes
// are read.
std::string Utf8Name(::Display* d, Window w) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(d, w, AtomOf(d, "_NET_WM_NAME"), 0, 1024, False, AtomOf(d, "UTF8_STRING"),
                         &type, &format, &count, &after, &data) == Success &&
      data) {
    if (format == 8) name.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return name;
}

// IsViewable means that the window and its ancestors are mapped, so a mapped window in an unmapped
// frame does not count. A window destroyed in the meantime fails the query and counts as not
// viewable.
bool Viewable(::Display* d, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// Searches the tree under parent, testing a window before its descendants. A window manager puts a
// client inside one or more frame windows, so the title is often found below the root's own
// children. With depth 0 only the children of parent are looked at; each further unit goes one
// level deeper.
std::optional<Window> Find(::Display* d, Window parent, const std::string& name, int depth) {
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, parent, &root, &up, &children, &n)) return std::nullopt;
  std::optional<Window> found;
  // XQueryTree lists the children bottom to top, hence the walk from the end: of two windows with
  // the same title, the upper one wins.
  for (unsigned int i = n; i-- > 0 && !found;) {  // topmost first
    if (Utf8Name(d, children[i]) == name && Viewable(d, children[i])) {
      found = children[i];
    } else if (depth > 0) {
      found = Find(d, children[i], name, depth - 1);
    }
  }
  if (children) XFree(children);
  return found;
}

// Climbs from w to the root. The input focus can also be None (0) or PointerRoot, which are not
// windows to climb from; both give false.
bool IsAncestorOrSelf(::Display* d, Window ancestor, Window w) {
  while (w != 0 && w != PointerRoot) {
    if (w == ancestor) return true;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return false;
    if (children) XFree(children);
    // The root has been compared with ancestor by now, so asking about the root itself still gives
    // true.
    if (w == root) return false;
    w = parent;
  }
  return false;
}

// Xlib's default handler ends the process on a protocol error. With this one a request on a
// vanished window merely fails, and helpers such as Viewable take the failure as "not there".
int IgnoreXErrors(::Display*, XErrorEvent*) {
  return 0;  // windows come and go while we look at them
}

// One way to start a window manager; one that can run with and without its compositor has a row
// for each. The first word of argv also serves as its name in NameOf and in Start's errors, so the
// rows of one window manager must agree on it.
struct WindowManagerCommand {
  WindowManager wm;
  bool composites;  // with its own compositor on
  std::vector<std::string> argv;
  std::vector<std::string> env;
  bool session_bus;  // GLib's and KDE's settings and services live on the session bus
};

// As the desktops start them: GNOME on X11, Xfce, GNOME Flashback, MATE, KDE Plasma on X11, each
// composited as shipped and with its compositor off. kwin's OpenGL compositing comes up under Xvfb
// only on llvmpipe (its EGL and XRender back ends do not); left to itself it may or may not
// composite, so it is told.
const WindowManagerCommand kWindowManagerCommands[] = {
    {WindowManager::kOpenbox, false, {"openbox", "--sm-disable"}, {}, false},
    {WindowManager::kMutter, true, {"mutter", "--x11", "--replace", "--sm-disable"}, {}, true},
    {WindowManager::kXfwm4, false, {"xfwm4", "--compositor=off"}, {}, true},
    {WindowManager::kXfwm4, true, {"xfwm4", "--compositor=on"}, {}, true},
    {WindowManager::kMetacity, false, {"metacity", "--no-composite"}, {}, true},
    {WindowManager::kMetacity, true, {"metacity"}, {}, true},
    {WindowManager::kMarco, false, {"marco", "--no-composite"}, {}, true},
    {WindowManager::kMarco, true, {"marco", "--composite"}, {}, true},
    {WindowManager::kKwin, false, {"kwin_x11", "--replace"}, {"KWIN_COMPOSE=N"}, true},
    {WindowManager::kKwin,
     true,
     {"kwin_x11", "--replace"},
     {"KWIN_COMPOSE=O2", "LIBGL_ALWAYS_SOFTWARE=1"},
     true},
    {WindowManager::kIcewm, false, {"icewm"}, {}, false},
};

// The command for wm; with its own compositor on if `composites` and it has one, and mutter's
// whatever is asked.
const WindowManagerCommand* CommandOf(WindowManager wm, bool composites = false) {
  // The first row of wm is kept as a fallback, and a later one replaces it only if its compositing
  // is the one asked for. Metacity with compositing on first finds its --no-composite row, then
  // takes the next; openbox has one row and gets it either way. A window manager without a row
  // gives nullptr, and Start then runs none.
  const WindowManagerCommand* found = nullptr;
  for (const auto& c : kWindowManagerCommands) {
    if (c.wm == wm && (!found || c.composites == composites)) found = &c;
  }
  return found;
}

// "WxH+X+Y".
std::optional<Rect> ParseGeometry(const std::string& g) {
  // All four numbers must be there: "800x600" alone is refused, not placed at 0,0. Text after the
  // fourth number is not looked at.
  Rect r;
  if (std::sscanf(g.c_str(), "%dx%d+%d+%d", &r.width, &r.height, &r.x, &r.y) != 4) return {};
  return r;
}

// Names a mode in xorg.conf. The Modeline and the PreferredMode option both take it from here,
// since Xorg matches the two by name.
std::string ModeName(const Rect& r) {
  return std::to_string(r.width) + "x" + std::to_string(r.height);
}

// Xorg with the dummy driver and no input devices (XTest has its own): each output enabled from
// the start in its own mode and place, as a desktop finds its monitors, the first primary, and a
// screen that holds them all.
std::string XorgConfig(const XServerOptions& options) {
  std::string device, monitors;
  for (std::size_t i = 0; i < options.outputs.size(); ++i) {
    const Rect r = *ParseGeometry(options.outputs[i]);  // checked by Start
    const std::string id = "monitor" + std::to_string(i);
    // Ties the driver's output DUMMY0, DUMMY1 … to the Monitor section with the same identifier;
    // if the two differed, the output would not get its mode and place.
    device += "  Option \"Monitor-DUMMY" + std::to_string(i) + "\" \"" + id + "\"\n";
    // The blanking of 1080p at 60 Hz (Xorg refuses CVT's reduced blanking here: the monitor does
    // not claim it).
    const int h = r.width, v = r.height, htotal = h + 280, vtotal = v + 45;
    // The pixel clock in MHz for 60 frames a second. For 1920x1080: htotal 2200, vtotal 1125, and
    // 60 × 2200 × 1125 / 1e6 = 148.5.
    const double clock = 60.0 * htotal * vtotal / 1e6;
    // A Modeline lists the clock, then size, sync start, sync end and total, first across and then
    // down. For 1920x1080 that is 1920 2008 2052 2200 and 1080 1084 1089 1125.
    monitors +=
        "Section \"Monitor\"\n  Identifier \"" + id +
        "\"\n  HorizSync 5.0-1000.0\n  VertRefresh 5.0-200.0\n  Modeline \"" + ModeName(r) + "\" " +
        std::to_string(clock) + " " + std::to_string(h) + " " + std::to_string(h + 88) + " " +
        std::to_string(h + 132) + " " + std::to_string(htotal) + " " + std::to_string(v) + " " +
        std::to_string(v + 4) + " " + std::to_string(v + 9) + " " + std::to_string(vtotal) +
        "\n  Option \"PreferredMode\" \"" + ModeName(r) + "\"\n  Option \"Position\" \"" +
        std::to_string(r.x) + " " + std::to_string(r.y) + "\"\n  Option \"Enable\" \"true\"\n" +
        (i == 0 ? "  Option \"Primary\" \"true\"\n" : "") + "EndSection\n";
  }
  // The Screen section names monitor0, so this needs at least one output; Start comes here only
  // when there are some. Virtual is the size of the whole desktop, and options.width and height
  // must be large enough for each output at its offset.
  return "Section \"ServerFlags\"\n  Option \"AutoAddDevices\" \"false\"\n  Option \"AutoAddGPU\" "
         "\"false\"\nEndSection\n"
         "Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n  VideoRam 256000\n" +
         device + "EndSection\n" + monitors +
         "Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n  Monitor \"monitor0\"\n"
         "  DefaultDepth " +
         std::to_string(options.depth) + "\n  SubSection \"Display\"\n    Depth " +
         std::to_string(options.depth) + "\n    Virtual " + std::to_string(options.width) + " " +
         std::to_string(options.height) + "\n  EndSubSection\nEndSection\n";
}

// picom as its users run it beside openbox or icewm: no vsync, which Xvfb has none of (the sample
// configuration asks for it).
std::string PicomConfig(Compositing c) {
  // Any value but kPicomGlx gives xrender, so the caller must have made sure that picom is wanted
  // at all.
  return std::string("backend = \"") + (c == Compositing::kPicomGlx ? "glx" : "xrender") +
         "\";\nvsync = false;\n";
}

// The window's ancestor that is a child of the root: the outermost window of its frame.
Window Outermost(Display* d, Window w) {
  const Window root = DefaultRootWindow(d);
  for (;;) {
    Window top = 0, up = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    // A window that is gone gives the root, and one that has not been reparented gives itself.
    // WindowManagerFrames counts neither as a frame.
    if (!XQueryTree(d, w, &top, &up, &children, &n)) return root;
    if (children) XFree(children);
    if (up == root || up == 0) return w;
    w = up;
  }
}

// A window manager may announce itself on the root window before it handles requests, and drop
// what comes in between (openbox does): a window mapped then stays unmapped for good. It is ready
// once a window of ours, mapped (again, if need be), is taken into a frame.
bool WindowManagerFrames(Display* d, std::chrono::milliseconds timeout) {
  const Window root = DefaultRootWindow(d);
  // An ordinary window, without override-redirect, so that mapping it goes through the window
  // manager like an application's.
  const Window probe = XCreateSimpleWindow(d, root, 0, 0, 8, 8, 0, 0, 0);
  Window frame = 0;
  // Framed and in view: a window manager may reparent first and map the frame a moment later.
  const auto framed = [&] {
    frame = Outermost(d, probe);
    XWindowAttributes a{};
    return frame != probe && frame != root && XGetWindowAttributes(d, frame, &a) &&
           a.map_state == IsViewable;
  };
  bool ready = false;
  // Each round maps the probe and gives the window manager 200 ms. If it dropped the request, the
  // probe is still unmapped and the next XMapWindow sends a new one; if the probe is mapped
  // already, the call does nothing.
  for (auto end = std::chrono::steady_clock::now() + timeout;
       !ready && std::chrono::steady_clock::now() < end;) {
    XMapWindow(d, probe);
    XSync(d, False);
    ready = WaitFor(framed, 200ms);
  }
  // The probe goes whether or not it was framed, so that it is not left on the screen under test.
  XDestroyWindow(d, probe);
  XSync(d, False);
  // Its frame goes a moment later; a screen read before then would show it.
  const auto gone = [&] {
    XWindowAttributes a{};
    return !XGetWindowAttributes(d, frame, &a) || a.map_state != IsViewable;
  };
  // ready is tested first, as without a frame the variable may hold the root, which stays viewable
  // and would use up the two seconds for nothing.
  return ready && WaitFor(gone, 2s);
}

}  // namespace

// A copy of background with top pasted in at (left, top_edge); pixels are replaced, not blended.
// top must lie wholly inside background, as nothing is clipped. On a background 100 wide, with
// left 10 and top_edge 20, the first row of top goes to index 20 × 100 + 10 = 2010.
Image Over(const Image& background, const Image& top, int left, int top_edge) {
  Image out = background;
  for (int y = 0; y < top.height; ++y) {
    std::copy_n(top.pixels.begin() + static_cast<std::ptrdiff_t>(y) * top.width, top.width,
                out.pixels.begin() + static_cast<std::ptrdiff_t>(y + top_edge) * out.width + left);
  }
  return out;
}

// The name is the same with and without the compositor; the overload for a Desktop adds that part.
std::string NameOf(WindowManager wm) {
  const WindowManagerCommand* c = CommandOf(wm);
  return c ? c->argv.front() : "none";
}

// Xfwm4 with its own compositor becomes "xfwm4_composited". Mutter with kNone is plain "mutter",
// although its only command has the compositor on.
std::string NameOf(const Desktop& d) {
  switch (d.compositing) {
    case Compositing::kNone:
      return NameOf(d.wm);
    case Compositing::kOwn:
      return NameOf(d.wm) + "_composited";
    case Compositing::kPicomXrender:
      return NameOf(d.wm) + "_picom_xrender";
    case Compositing::kPicomGlx:
      return NameOf(d.wm) + "_picom_glx";
  }
  return NameOf(d.wm);
}

// Translates the window's own corner to root coordinates. The x and y in its attributes would not
// do: they are relative to the parent, which for a framed window is the frame.
Point XServer::ClientOrigin(Window w) {
  Point p;
  Window child = 0;
  XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &p.x, &p.y, &child);
  return p;
}

// The window without its frame, in root coordinates. It must still exist: the result of the
// attributes query is not checked.
Rect XServer::ClientRect(Window w) {
  XWindowAttributes a;
  XGetWindowAttributes(display_, w, &a);
  const Point p = ClientOrigin(w);
  return {p.x, p.y, a.width, a.height};
}

// Grows the client area by the frame the window manager reports. A client at 100,130 of 640x480
// with extents 4, 4, 26, 4 gives 96,104 and 648x510. Without the property the client area itself
// is returned.
Rect XServer::FrameRect(Window w) {
  Rect r = ClientRect(w);
  const auto e = Property(w, "_NET_FRAME_EXTENTS");  // left, right, top, bottom
  if (e.size() == 4) {
    r = {r.x - int(e[0]), r.y - int(e[2]), r.width + int(e[0] + e[1]), r.height + int(e[2] + e[3])};
  }
  return r;
}

// Reads a property of 32-bit items, at most 1024 of them, whatever their type. A missing property,
// one of another format and a vanished window all give an empty list, so callers cannot tell these
// apart.
std::vector<unsigned long> XServer::Property(Window w, const char* name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (XGetWindowProperty(display_, w, AtomOf(display_, name), 0, 1024, False, AnyPropertyType,
                         &type, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands 32-bit items over as longs.
    const auto* v = reinterpret_cast<const unsigned long*>(data);
    items.assign(v, v + count);
  }
  if (data) XFree(data);
  return items;
}

std::vector<std::string> XServer::AtomNames(Window w, const char* name) {
  std::vector<std::string> names;
  for (const unsigned long atom : Property(w, name)) {
    char* n = XGetAtomName(display_, atom);
    // An atom that has no name still takes its place as an empty string, so the names line up with
    // the property's items.
    names.emplace_back(n ? n : "");
    if (n) XFree(n);
  }
  return names;
}

namespace {

// The root window's children in view, with their attributes, bottom first.
std::vector<std::pair<Window, XWindowAttributes>> ViewableChildrenOfRoot(Display* d) {
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  std::vector<std::pair<Window, XWindowAttributes>> shown;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &up, &children, &n)) {
    for (unsigned int i = 0; i < n; ++i) {
      XWindowAttributes a{};
      // A window may be destroyed between the listing and this query; it is then left out.
      if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable)
        shown.emplace_back(children[i], a);
    }
  }
  if (children) XFree(children);
  return shown;
}

}  // namespace

std::vector<Window> XServer::ViewableTopLevels() {
  std::vector<Window> shown;
  for (const auto& [w, a] : ViewableChildrenOfRoot(display_)) {
    // InputOnly windows draw nothing and so are not part of what is shown; InputOnlyOverScreen
    // looks for those.
    if (a.c_class == InputOutput) shown.push_back(w);
  }
  // Ordered by window id, so that lists taken at two moments compare equal when the same windows
  // are up, even if their stacking has changed.
  std::sort(shown.begin(), shown.end());
  return shown;
}

// True when a single input-only window covers the whole screen. One that reaches past the edges
// counts; two that cover half each do not.
bool XServer::InputOnlyOverScreen() {
  const auto shown = ViewableChildrenOfRoot(display_);
  return std::any_of(shown.begin(), shown.end(), [&](const auto& child) {
    const XWindowAttributes& a = child.second;
    return a.c_class == InputOnly && a.x <= 0 && a.y <= 0 && a.x + a.width >= width() &&
           a.y + a.height >= height();
  });
}

// 0 stands both for a root without the property, as when no window manager runs, and for a window
// manager that reports no active window.
Window XServer::ActiveWindow() {
  const auto active = Property(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW");
  return active.empty() ? 0 : active.front();
}

// Asks the window manager for something in the way EWMH lays down: the message goes to the root
// but names w. The two substructure masks are what bring it to the window manager, which selects
// those events on the root.
void XServer::SendToRoot(Window w, const char* message, const std::vector<long>& data) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = AtomOf(display_, message);
  e.xclient.format = 32;
  // A client message holds five longs. Further items are dropped, and missing ones stay 0 from the
  // initialisation of e.
  std::copy_n(data.begin(), std::min<std::size_t>(data.size(), 5), e.xclient.data.l);
  XSendEvent(display_, DefaultRootWindow(display_), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(display_, False);
}

// The property has four numbers for each desktop, and these are the first desktop's. Without it
// the work area is the whole root window.
Rect XServer::WorkArea() {
  const auto area = Property(DefaultRootWindow(display_), "_NET_WORKAREA");
  if (area.size() >= 4) return {int(area[0]), int(area[1]), int(area[2]), int(area[3])};
  return ClientRect(DefaultRootWindow(display_));
}

// Access is checked as a client connects, so connections already open, this one among them, go on
// working. Programs that must reach the display have to be started before this call.
void XServer::RefuseNewClients() {
  XHostAddress local{FamilyLocalHost, 0, nullptr};
  XRemoveHost(display_, &local);
  XEnableAccessControl(display_);
  XSync(display_, False);
}

// Waits out a window manager that is still placing the window. The origin must read the same ten
// times in a row, 30 ms apart, and one move sets the count back to 0. The window has to come to
// rest, since no timeout ends the loop.
Point XServer::SettledOrigin(Window w) {
  Point origin = ClientOrigin(w);
  for (int still = 0; still < 10; std::this_thread::sleep_for(30ms)) {
    const Point now = ClientOrigin(w);
    still = now.x == origin.x && now.y == origin.y ? still + 1 : 0;
    origin = now;
  }
  return origin;
}

std::unique_ptr<XServer> XServer::Start(const XServerOptions& options, std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<XServer> {
    if (error) *error = why;
    return nullptr;
  };
  std::unique_ptr<XServer> x(new XServer());
  x->options_ = options;
  const std::string& dir = x->dir_.path();
  if (dir.empty()) return fail("mkdtemp failed");
  // The runtime directory that Launch hands to programs as XDG_RUNTIME_DIR, open to its owner
  // alone.
  mkdir((dir + "/run").c_str(), 0700);

  // Checked before anything starts, because XorgConfig dereferences the parsed geometry without a
  // test of its own.
  for (const std::string& g : options.outputs) {
    if (!ParseGeometry(g)) return fail("bad output " + g);
  }
  int fds[2];
  if (pipe(fds) != 0) return fail("pipe failed");
  // The server inherits the write end, through which it reports its display number. The read end
  // is the test's and closes as the child executes.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  const std::string size = std::to_string(options.width) + "x" + std::to_string(options.height);
  // Without outputs, Xvfb gives one screen of the size asked for. Outputs with modes of their own
  // need Xorg with the dummy driver. With -displayfd the server picks a free display number
  // itself, so several can run at once, and -noreset keeps its state when the last client leaves.
  if (options.outputs.empty()) {
    x->server_ =
        Process::Start({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                        size + "x" + std::to_string(options.depth), "-noreset", "-nolisten", "tcp"},
                       ChildEnvironment({}), dir + "/xvfb.log");
  } else {
    const std::string config = dir + "/xorg.conf";
    std::ofstream(config) << XorgConfig(options);
    // Not through the Xorg wrapper, which lets only the console's user start a server.
    x->server_ =
        Process::Start({"/usr/lib/xorg/Xorg", "-displayfd", std::to_string(fds[1]), "-config",
                        config, "-noreset", "-nolisten", "tcp", "-logfile", dir + "/xorg.log"},
                       ChildEnvironment({}), dir + "/xorg.out");
  }
  // The test's copy of the write end must go before the read below: while it is open, a server
  // that dies would leave the read waiting instead of ending it.
  close(fds[1]);
  if (x->server_.pid() <= 0) {
    close(fds[0]);
    return fail("cannot start the X server");
  }
  std::string number;
  char c = 0;
  // The number comes as text with a newline, so "99" and a newline become display ":99". If the
  // server ends without writing, the read sees the end of the pipe and number stays empty.
  while (read(fds[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(fds[0]);
  if (number.empty()) return fail("the X server gave no display number: " + x->server_.Output());
  x->display_name_ = ":" + number;

  x->display_ = XOpenDisplay(x->display_name_.c_str());
  if (!x->display_) return fail("cannot open " + x->display_name_);
  // Set before any window is looked at. The handler holds for the whole process, not just for this
  // connection.
  XSetErrorHandler(IgnoreXErrors);
  int event = 0, err = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(x->display_, &event, &err, &major, &minor)) return fail("no XTest");

  const Window root = DefaultRootWindow(x->display_);
  if (!options.xresources.empty()) {
    // Stored on the root before the other programs start, since Xlib clients read the resources as
    // they open the display.
    XChangeProperty(x->display_, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(options.xresources.data()),
                    static_cast<int>(options.xresources.size()));
    XSync(x->display_, False);
  }
  for (std::size_t i = 0; i < options.monitors.size(); ++i) {
    // "WxH+X+Y" in pixels; xrandr wants a physical size too, any will do.
    const std::optional<Rect> r = ParseGeometry(options.monitors[i]);
    if (!r) return fail("bad monitor " + options.monitors[i]);
    const int w = r->width, h = r->height, left = r->x, top = r->y;
    // xrandr wants width/mm x height/mm + left + top: "1920x1080+1920+0" becomes
    // "1920/480x1080/270+1920+0".
    const std::string geometry = std::to_string(w) + "/" + std::to_string(w / 4) + "x" +
                                 std::to_string(h) + "/" + std::to_string(h / 4) + "+" +
                                 std::to_string(left) + "+" + std::to_string(top);
    // The output called screen goes to the first monitor; the others are made without an output.
    if (!x->Run({"xrandr", "--setmonitor", "monitor" + std::to_string(i), geometry,
                 i == 0 ? "screen" : "none"})) {
      return fail("xrandr --setmonitor failed");
    }
  }
  if (!options.monitors.empty() && !x->Run({"xrandr", "--output", "screen", "--primary"})) {
    return fail("xrandr --primary failed");
  }
  const bool own_compositor = options.compositing == Compositing::kOwn;
  if (const WindowManagerCommand* wm = CommandOf(options.window_manager, own_compositor)) {
    if (wm->session_bus) {
      x->bus_ = x->Launch({"dbus-daemon", "--session", "--nofork", "--print-address=1"});
      // The daemon writes its address to standard output, which Output collects. The newline shows
      // that the address is complete and not cut off halfway.
      const bool printed =
          WaitFor([&] { return x->bus_.Output().find('\n') != std::string::npos; });
      if (!printed) return fail("no session bus: " + x->bus_.Output());
      // From here on Launch passes the address on, so the bus must be up before the window manager
      // and what follows it.
      x->bus_address_ = x->bus_.Output().substr(0, x->bus_.Output().find('\n'));
    }
    x->wm_ = x->Launch(wm->argv, wm->env);
    // The property only shows that the window manager has announced itself; WindowManagerFrames
    // then checks that it really handles windows.
    const bool up =
        WaitFor([&] { return !x->Property(root, "_NET_SUPPORTING_WM_CHECK").empty(); }, 10s);
    if (!up || !WindowManagerFrames(x->display_, 10s)) {
      return fail(wm->argv.front() + " did not come up: " + x->wm_.Output());
    }
  }
  if (options.compositing == Compositing::kPicomXrender ||
      options.compositing == Compositing::kPicomGlx) {
    const std::string config = dir + "/picom.conf";
    std::ofstream(config) << PicomConfig(options.compositing);
    x->picom_ = x->Launch({"picom", "--config", config});
  }
  // A compositor is at work once it holds the screen's compositing manager selection.
  if (options.compositing != Compositing::kNone &&
      !WaitFor(
          [&] { return XGetSelectionOwner(x->display_, AtomOf(x->display_, "_NET_WM_CM_S0")); },
          10s)) {
    // Asking openbox for a compositor of its own ends here: CommandOf falls back to its one row,
    // and nothing takes the selection within the ten seconds. Both logs are given, as either
    // program may have been the one meant to take it.
    return fail("no compositor came up: " + x->wm_.Output() + x->picom_.Output());
  }
  if (options.panel != Panel::kNone) {
    // A task bar and nothing else that changes by itself (no clock).
    const std::string config = dir + "/tint2rc";
    // With strut_policy follow_size the panel reserves its 30 pixels at the bottom, which the
    // window manager takes off the work area.
    std::ofstream(config) << "panel_items = T\n"
                             "panel_position = bottom center horizontal\n"
                             "panel_size = 100% 30\n"
                          << (options.panel == Panel::kTop ? "panel_layer = top\n"
                                                           : "panel_layer = normal\n")
                          << "strut_policy = follow_size\n"
                             "taskbar_mode = single_desktop\n";
    x->panel_ = x->Launch({"tint2", "-c", config});
    // Up once the window manager has taken a dock window into its care and shows it.
    const auto shown = [&] {
      for (const unsigned long w : x->Property(root, "_NET_CLIENT_LIST")) {
        // The type list must be the dock type and nothing else. Being in the client list shows
        // that the window manager knows the window, and Viewable that it is on the screen.
        if (x->AtomNames(w, "_NET_WM_WINDOW_TYPE") ==
                std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DOCK"} &&
            Viewable(x->display_, w))
          return true;
      }
      return false;
    };
    if (!WaitFor(shown, 10s)) return fail("tint2 did not come up: " + x->panel_.Output());
  }
  return x;
}

XServer::~XServer() {
  // The test's own connection closes first and the server stops last, so that the programs are
  // stopped while their display is still there. display_ is null when Start failed before opening
  // it.
  if (display_) XCloseDisplay(display_);
  panel_.Stop();
  picom_.Stop();
  wm_.Stop();
  bus_.Stop();
  server_.Stop();
}

Process XServer::Launch(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  const std::string& dir = dir_.path();
  // HOME and the runtime directory lie in the test's temporary directory, so programs neither read
  // nor change the settings of the user who runs the test. The platform is fixed to xcb so that Qt
  // programs come to this X server.
  std::vector<std::string> defaults = {"DISPLAY=" + display_name_,
                                       "QT_QPA_PLATFORM=xcb",
                                       "LC_ALL=C.UTF-8",
                                       "HOME=" + dir,
                                       "XDG_RUNTIME_DIR=" + dir + "/run",
                                       "XAUTHORITY=",
                                       "WAYLAND_DISPLAY=",
                                       "QT_SCALE_FACTOR=",
                                       "QT_SCREEN_SCALE_FACTORS="};
  // Absent while the bus daemon itself is launched, as the address is known only once it has
  // printed it.
  if (!bus_address_.empty()) defaults.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address_);
  return Process::Start(argv, ChildEnvironment(defaults, env),
                        dir_.LogFor(argv.empty() ? "none" : argv[0]));
}

// Blocks until the program ends; true only for exit status 0.
bool XServer::Run(const std::vector<std::string>& argv) {
  return Launch(argv).Wait() == 0;
}

void XServer::MovePointer(int x, int y) {
  // The -1 leaves the pointer on the screen it is on; x and y are root coordinates. XSync returns
  // once the server has processed the motion, so a press that follows lands there.
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  XSync(display_, False);
}

std::optional<Window> XServer::FindWindowByName(const std::string& name) {
  // Depth 3 reaches four levels below the root, which leaves room for the frames around a client.
  return Find(display_, DefaultRootWindow(display_), name, 3);
}

// Waits until the window is in view and has the input focus, itself or through a descendant, so
// that keys sent next reach it. A window that shows but never gets the focus counts as not found;
// the result is then 0.
Window XServer::WaitForWindow(const std::string& name, std::chrono::milliseconds timeout) {
  Window found = 0;
  return WaitFor(
             [&] {
               const auto w = FindWindowByName(name);
               if (!w) return false;
               Window focus = 0;
               int revert = 0;
               XGetInputFocus(display_, &focus, &revert);
               if (!IsAncestorOrSelf(display_, *w, focus)) return false;
               found = *w;
               return true;
             },
             timeout)
             ? found
             : 0;
}

bool XServer::HasWmState(Window w, const char* state) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool has = false;
  if (XGetWindowProperty(display_, w, AtomOf(display_, "_NET_WM_STATE"), 0, 64, False, XA_ATOM,
                         &type, &format, &count, &after, &data) == Success &&
      data) {
    const Atom wanted = AtomOf(display_, state);
    // Xlib returns 32-bit items as an array of longs, which is what Atom is, so the data can be
    // searched in place.
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    has = std::find(atoms, atoms + count, wanted) != atoms + count;
    XFree(data);
  }
  return has;
}

// Leaves the button down, for drags and long presses; a Release of the same button must follow, or
// it stays pressed for later steps.
void XServer::PressOnly(unsigned button, int x, int y) {
  MovePointer(x, y);
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XSync(display_, False);
}

void XServer::Release(unsigned button) {
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

void XServer::PressKey(unsigned long keysym) {
  // Gives the key without its modifiers: a keysym that needs Shift presses the key alone. For
  // combinations there is PressKeys.
  const KeyCode code = XKeysymToKeycode(display_, keysym);
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  XSync(display_, False);
}

// Presses a combination: the keys go down in the order given and stay down, then come up in
// reverse. Alt and F4 give Alt down, F4 down, F4 up, Alt up, so the modifier is held throughout.
void XServer::PressKeys(const std::vector<unsigned long>& keysyms) {
  std::vector<KeyCode> codes;
  for (const unsigned long k : keysyms) {
    codes.push_back(XKeysymToKeycode(display_, k));
    XTestFakeKeyEvent(display_, codes.back(), True, CurrentTime);
    XSync(display_, False);
    std::this_thread::sleep_for(50ms);  // a window manager's key grab sees each on its own
  }
  for (auto c = codes.rbegin(); c != codes.rend(); ++c)
    XTestFakeKeyEvent(display_, *c, False, CurrentTime);
  XSync(display_, False);
}

bool XServer::SetMode(int width, int height) {
  const std::string w = std::to_string(width), h = std::to_string(height), name = w + "x" + h;
  // Made once; a second --newmode of the name fails, which is fine.
  Run({"xrandr", "--newmode", name, "0", w, w, w, w, h, h, h, h});
  // Its result is ignored like that of --newmode; whether the mode could be used shows in the last
  // call, the only one that counts.
  Run({"xrandr", "--addmode", "screen", name});
  return Run({"xrandr", "--output", "screen", "--mode", name});
}

void XServer::Press(unsigned button, int x, int y, std::chrono::milliseconds hold) {
  PressOnly(button, x, y);
  std::this_thread::sleep_for(hold);
  // The pointer is not moved again, so the release happens where the pointer then is.
  Release(button);
}

Image XServer::GrabScreen() {
  // The root's size now: a test may have changed the output's mode since the server started.
  XWindowAttributes root;
  if (!XGetWindowAttributes(display_, DefaultRootWindow(display_), &root)) return {};
  Image out{root.width, root.height, {}};
  // Read from the root window, so the picture holds what the windows on top show, frames and panel
  // included.
  XImage* img = XGetImage(display_, DefaultRootWindow(display_), 0, 0, root.width, root.height,
                          AllPlanes, ZPixmap);
  if (!img) return {};
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  // When the server's pixels already are 32-bit words of the form 0xRRGGBB, rows are copied word
  // by word, which is much faster than a call to XGetPixel for each pixel. Other layouts take the
  // slow path.
  const bool direct = img->bits_per_pixel == 32 && img->red_mask == 0xFF0000 &&
                      img->green_mask == 0xFF00 && img->blue_mask == 0xFF;
  for (int y = 0; y < out.height; ++y) {
    std::uint32_t* row = out.pixels.data() + static_cast<std::size_t>(y) * out.width;
    if (direct) {
      // Rows are found through bytes_per_line, as the server may pad them beyond the picture's
      // width. The top byte of a pixel carries no colour, so both paths set it to opaque.
      const auto* src = reinterpret_cast<const std::uint32_t*>(img->data + y * img->bytes_per_line);
      for (int x = 0; x < out.width; ++x)
        row[x] = src[x] | 0xFF000000u;
    } else {
      for (int x = 0; x < out.width; ++x) {
        row[x] = static_cast<std::uint32_t>(XGetPixel(img, x, y)) | 0xFF000000u;
      }
    }
  }
  XDestroyImage(img);
  return out;
}

std::uint32_t XServer::GrabPixel(int x, int y) {
  XImage* img = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
  // 0 cannot be mistaken for a colour, since a pixel that was read has its top byte set: black is
  // 0xFF000000.
  if (!img) return 0;
  const auto p = static_cast<std::uint32_t>(XGetPixel(img, 0, 0)) | 0xFF000000u;
  XDestroyImage(img);
  return p;
}

bool XServer::WaitForScreen(const Image& expected, std::chrono::milliseconds timeout,
                            long long* mismatches) {
  long long last = -1;
  const bool ok = WaitFor(
      [&] {
        // last keeps the count of the latest grab, so after a timeout the caller learns how far
        // off the final picture was, not the best one seen.
        last = Mismatches(GrabScreen(), expected);
        return last == 0;
      },
      timeout);
  // Written on success too, where it is 0; a caller that does not need the count passes nullptr.
  if (mismatches) *mismatches = last;
  return ok;
}

}  // namespace e2e
