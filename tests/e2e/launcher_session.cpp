/*
 * Runs programs as child processes and drives them on a private X display. A Session starts Xvfb,
 * learns its display number, connects, then starts openbox and waits for it; Start runs further
 * programs on that display. Windows are found through the properties the window manager publishes,
 * input goes in through XTest, and results are read back as pixels from the root window. Waiting
 * is done by polling against a steady-clock deadline, and a Process ends its child when destroyed.
 */
#include "launcher_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<std::string> environment = env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // The key keeps its '=', so that only whole names match: an inherited "LANG=de" gives "LANG="
    // and is dropped in favour of "LANG=C.UTF-8", while "LANGUAGE=de" stays.
    const std::string key = entry.substr(0, entry.find('=') + 1);
    bool overridden = false;
    for (const std::string& mine : env)
      overridden |= mine.rfind(key, 0) == 0;
    if (!overridden) environment.push_back(entry);
  }
  // These arrays point into the strings of argv and environment, so neither may change until the
  // spawn has returned.
  std::vector<char*> args, envp;
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  for (const std::string& e : environment)
    envp.push_back(const_cast<char*>(e.c_str()));
  args.push_back(nullptr);
  envp.push_back(nullptr);
  if (posix_spawnp(&pid_, args[0], nullptr, nullptr, args.data(), envp.data()) != 0)
    throw std::runtime_error("cannot start " + argv[0]);
}

// Swapping hands any child held here to `other`, whose destructor then ends it.
Process& Process::operator=(Process&& other) noexcept {
  std::swap(pid_, other.pid_);
  return *this;
}

// SIGTERM gives the child two seconds to leave by itself. After SIGKILL the blocking waitpid reaps
// it, so no zombie remains.
Process::~Process() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (!Wait(2s)) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// Polls every 10 ms, at least once even with a zero timeout. A status can be had only once:
// reaping resets pid_, which keeps the destructor from signalling a reused process id, and later
// calls return nullopt.
std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return std::nullopt;
  const auto end = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (Clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

Atom Session::Intern(const char* name) {
  return XInternAtom(display_, name, False);
}

Session::Session(int width, int height) : width_(width), height_(height) {
  // Xvfb writes the display number it chose to the descriptor given by -displayfd.
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe");
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  server_ = Process({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen,
                     "-noreset", "-nolisten", "tcp"},
                    {});
  // With the parent's copy of the write end closed, the read below meets end of file if Xvfb dies
  // early, instead of blocking forever.
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start");
  name_ = ":" + number;
  display_ = XOpenDisplay(name_.c_str());
  if (!display_) throw std::runtime_error("cannot open " + name_);

  manager_ = Process({"openbox"}, {"DISPLAY=" + name_});
  // The window manager is up once it announces itself on the root window.
  const auto end = Clock::now() + 10s;
  while (Cardinals(DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK").empty()) {
    if (Clock::now() > end) throw std::runtime_error("openbox did not start");
    std::this_thread::sleep_for(20ms);
  }
}

// The connection closes while the server still runs. The members then go in reverse order of
// declaration, openbox before Xvfb.
Session::~Session() {
  if (display_) XCloseDisplay(display_);
}

// The caller owns the result and must keep it, as the program ends with it.
Process Session::Start(const std::string& program) {
  return Process({program},
                 {"DISPLAY=" + name_, "LANG=C.UTF-8", "LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=xcb"});
}

// Returns at most 64 values, and none if the property is missing or not of format 32. Any type is
// accepted, so window lists can be read too. Xlib delivers format 32 items as longs, even where a
// long has 64 bits.
std::vector<unsigned long> Session::Cardinals(Window w, const char* property) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display_, w, Intern(property), 0, 64, False, AnyPropertyType, &type,
                         &format, &count, &after, &data) == Success &&
      data && format == 32) {
    const auto* longs = reinterpret_cast<const unsigned long*>(data);
    values.assign(longs, longs + count);
  }
  if (data) XFree(data);
  return values;
}

std::optional<Window> Session::FindWindow(const std::string& title,
                                          std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    // The window manager lists the clients it manages.
    for (unsigned long w : Cardinals(DefaultRootWindow(display_), "_NET_CLIENT_LIST")) {
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      bool match = false;
      // Reads up to 1024 four-byte units, so 4096 bytes of title, compared as raw UTF-8.
      if (XGetWindowProperty(display_, w, Intern("_NET_WM_NAME"), 0, 1024, False,
                             Intern("UTF8_STRING"), &type, &format, &count, &after,
                             &data) == Success &&
          data)
        match = std::string(reinterpret_cast<char*>(data), count) == title;
      if (data) XFree(data);
      if (match && Viewable(w)) return w;
    }
    if (Clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

bool Session::Viewable(Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(display_, w, &a) && a.map_state == IsViewable;
}

QRect Session::ClientRect(Window w) {
  XWindowAttributes a;
  XGetWindowAttributes(display_, w, &a);
  int x = 0, y = 0;
  Window child;
  // The attributes give a position relative to the parent, which may be the frame, so the window's
  // origin is translated to root coordinates.
  XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  return QRect(x, y, a.width, a.height);
}

// Without extents the client area itself is returned. Extents 1, 1, 20, 5 turn a 592x373 client at
// (100, 120) into a 594x398 frame at (99, 100).
QRect Session::FrameRect(Window w) {
  const std::vector<unsigned long> e = Cardinals(w, "_NET_FRAME_EXTENTS");  // l, r, t, b
  const QRect client = ClientRect(w);
  if (e.size() != 4) return client;
  return client.adjusted(-int(e[0]), -int(e[2]), int(e[1]), int(e[3]));
}

void Session::Click(int x, int y, unsigned button) {
  XTestFakeMotionEvent(display_, DefaultScreen(display_), x, y, CurrentTime);
  XSync(display_, False);
  std::this_thread::sleep_for(50ms);
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  XSync(display_, False);
  // Held for a moment, as a hand would: Qt must see the window active first.
  std::this_thread::sleep_for(80ms);
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  XSync(display_, False);
}

// Returns once the server has the request, not once the window is gone.
void Session::Close(Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = Intern("_NET_CLOSE_WINDOW");
  e.xclient.format = 32;
  e.xclient.data.l[0] = CurrentTime;
  e.xclient.data.l[1] = 2;  // from a pager or a user's action
  XSendEvent(display_, DefaultRootWindow(display_), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XSync(display_, False);
}

QImage Session::Grab(const QRect& area) {
  XImage* image = XGetImage(display_, DefaultRootWindow(display_), area.x(), area.y(), area.width(),
                            area.height(), AllPlanes, ZPixmap);
  if (!image) return {};
  // The low 24 bits are copied as they are and the top byte is set to opaque: 0x00FF0000 becomes
  // 0xFFFF0000.
  QImage result(area.width(), area.height(), QImage::Format_RGB32);
  for (int y = 0; y < area.height(); ++y)
    for (int x = 0; x < area.width(); ++x)
      result.setPixel(x, y, 0xFF000000u | (XGetPixel(image, x, y) & 0xFFFFFFu));
  XDestroyImage(image);
  return result;
}

// Grabs at least once. The result does not tell acceptance from timeout, so the caller must check
// it again; `done` may also be given a null image if a grab fails.
QImage Session::GrabUntil(const std::function<bool(const QImage&)>& done,
                          std::chrono::milliseconds timeout, const QRect& area) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    QImage screen = Grab(area);
    if (done(screen) || Clock::now() > end) return screen;
    std::this_thread::sleep_for(30ms);
  }
}

}  // namespace e2e
