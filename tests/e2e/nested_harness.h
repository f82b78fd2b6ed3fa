// End-to-end harness for the Wayland desktops people use: weston, kwin_wayland, mutter and
// gnome-shell, each nested in an X server of its own (Xvfb, no window manager) whose one window
// stands for the monitor. The program under test runs on the compositor natively; the pointer is
// the X server's (XTest), which the compositor takes as its own; the output is read back from the
// X server in device pixels.
//
//   e2e::NestedOptions options;
//   options.compositor = e2e::Compositor::kKwin;
//   options.scale = 2;
//   auto nested = e2e::NestedCompositor::Start(options);
//   const e2e::Image desktop = nested->GrabOutput();
//   e2e::Process app = nested->Launch({path});
//   nested->Press(e2e::kLeft, 96, 96);
//
// The compositor's window is the X screen's only window, at (0, 0) and of the output's mode, so
// that part of the X screen is the output pixel for pixel; one column beside it lets the pointer
// leave the window and come in again. Compositors refuse to run as root (or want a
// session of their own): a test run as root runs each as nobody, with a runtime directory, a home
// and a session bus of its own (gnome-shell also a system bus); the programs under test stay the
// test's own. Everything started is stopped by the destructor.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"
#include "picture.h"
#include "process.h"

namespace e2e {

enum class Compositor { kWeston, kKwin, kMutter, kGnomeShell };
// "weston", "kwin_wayland", "mutter", "gnome-shell".
std::string NameOf(Compositor c);

struct NestedOptions {
  Compositor compositor = Compositor::kWeston;
  int width = 1920;  // the output's mode, in device pixels
  int height = 1080;
  // mutter and gnome-shell take 1 and 2, weston and kwin also 3, kwin also fractional ones (1.5)
  double scale = 1;
};

class NestedCompositor {
 public:
  // Starts the X server and the compositor on it; once the compositor takes clients, its window
  // covers the screen and its desktop is in view (gnome-shell out of its overview), the pointer
  // rests at the output's centre and the output has stopped changing. nullptr on failure, with
  // the reason in *error.
  static std::unique_ptr<NestedCompositor> Start(const NestedOptions& options,
                                                 std::string* error = nullptr);
  ~NestedCompositor();
  NestedCompositor(const NestedCompositor&) = delete;
  NestedCompositor& operator=(const NestedCompositor&) = delete;

  const NestedOptions& options() const { return options_; }
  // The compositor's log so far.
  std::string Log() const { return compositor_.Output(); }

  // Starts argv as a Wayland client of the compositor, with a UTF-8 locale, a private runtime
  // directory, no X display and extra "NAME=value" entries on top of the test's own environment.
  Process Launch(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

  // At (x, y) of the output, in device pixels.
  void MovePointer(int x, int y);
  void Press(unsigned button, int x, int y, std::chrono::milliseconds hold = 20ms);
  // Presses and releases the key of the keysym (XK_Tab …), for the window under the pointer.
  void PressKey(unsigned long keysym);
  // Presses the left button at from, moves the pointer to to in steps, and releases it there.
  void Drag(Point from, Point to);

  // The output in its device pixels; empty if it cannot be read.
  Image GrabOutput();
  // What the compositor shows of its own that changes without a client's doing (gnome-shell's
  // top bar: its clock, the name of the focused application); empty for the others.
  Rect OwnBar() const;

 private:
  NestedCompositor() = default;
  // argv as the compositor's user, in its session.
  Process StartInSession(std::vector<std::string> argv, const std::vector<std::string>& env,
                         const std::string& log);
  // Runs argv in the compositor's session to its end; its output when it exits with 0.
  std::optional<std::string> RunInSession(const std::vector<std::string>& argv);

  NestedOptions options_;
  std::unique_ptr<XServer> x_;
  TempDir dir_;
  std::vector<std::string> as_user_;  // setpriv … when the test runs as root
  std::vector<std::string> session_env_;
  std::string wayland_socket_;  // its full path
  Window window_ = 0;           // the compositor's, on the X screen
  Process session_bus_;
  Process system_bus_;
  Process compositor_;
};

// Where a launcher button's committed picture (a PNG, its lower-left pixel's colour standing for
// the button's face) is shown on the screen at the integer scale S: the top-left corner of the one
// place that shows it, to within 2S device pixels; nothing when no place or two places apart do.
// Qt scales the picture smoothly, blending each pixel's S × S block with its neighbours: only the
// blocks of pixels whose eight neighbours have their colour are compared. The cross-hatch picture,
// thin lines, has none; the colours' picture, three bars in a frame, has most of its pixels so.
std::optional<Point> FindPicture(const Image& screen, const std::string& png, int scale);

}  // namespace e2e
