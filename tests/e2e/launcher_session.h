// An X session for end-to-end tests of the launcher: its own Xvfb (a free display number, chosen
// by the server), openbox for real frames, the real executable, real input through XTest and the
// real screen read back with XGetImage.
#pragma once

#include <sys/types.h>

#include <QImage>
#include <QRect>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Xlib's own types, without its macros (which clash with Qt's names).
struct _XDisplay;

namespace e2e {

using Window = unsigned long;
using Atom = unsigned long;
inline constexpr unsigned kLeftButton = 1, kRightButton = 3;

class Process {
 public:
  Process() = default;
  // Starts argv[0] with extra environment entries ("NAME=value").
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env);
  Process(Process&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
  Process& operator=(Process&& other) noexcept;
  ~Process();

  pid_t Pid() const { return pid_; }
  // The exit status once the process has ended by itself within `timeout`; -1 if it was killed
  // by a signal; nullopt if it is still running.
  std::optional<int> Wait(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
};

class Session {
 public:
  // Starts Xvfb with one screen of the given size and openbox on it.
  Session(int width, int height);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  _XDisplay* X() const { return display_; }
  const std::string& Name() const { return name_; }  // ":N"
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Starts a program on this display, in a UTF-8 locale.
  Process Start(const std::string& program);

  // The first viewable top-level client whose _NET_WM_NAME is `title`, waited for.
  std::optional<Window> FindWindow(const std::string& title, std::chrono::milliseconds timeout);
  bool Viewable(Window w);
  // The client area on the screen, and the frame the window manager put around it.
  QRect ClientRect(Window w);
  QRect FrameRect(Window w);

  void Click(int x, int y, unsigned button);
  // Asks the window manager to close the window, as its close box does.
  void Close(Window w);

  QImage Grab(const QRect& area);
  QImage Grab() { return Grab(QRect(0, 0, width_, height_)); }
  // Grabs until `done` accepts the screen or the time is up; returns the last grab.
  QImage GrabUntil(const std::function<bool(const QImage&)>& done,
                   std::chrono::milliseconds timeout, const QRect& area);

 private:
  Atom Intern(const char* name);
  std::vector<unsigned long> Cardinals(Window w, const char* property);

  int width_, height_;
  std::string name_;
  Process server_, manager_;
  _XDisplay* display_ = nullptr;
};

}  // namespace e2e
