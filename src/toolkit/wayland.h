// What a Wayland compositor says of itself that Qt 6.4 does not hand on, read on a queue of our
// own on Qt's connection: its outputs' modes (Qt gives only a logical geometry, whose unit differs
// between compositors: mode ÷ scale under sway and kwin, the mode itself under mutter with integer
// scaling) and whether it draws windows' frames; and a picture shown 1:1 where Qt cannot show it
// so.
#pragma once

#include <QSize>
#include <functional>
#include <memory>
#include <optional>

#include "pattern/pattern.h"

class QScreen;
class QWidget;

namespace toolkit {

// True when the program runs on a Wayland compositor that leaves every window's frame to the
// client (it offers no xdg-decoration: weston, mutter, gnome-shell); false elsewhere.
bool WaylandClientSideFrames();

class WaylandOutputs {
 public:
  // Binds every output of the compositor the program runs on; knows none elsewhere.
  WaylandOutputs();
  ~WaylandOutputs();
  WaylandOutputs(const WaylandOutputs&) = delete;
  WaylandOutputs& operator=(const WaylandOutputs&) = delete;

  // The current mode of the screen's output in device pixels, after the output's transform (a
  // rotated output's width is its mode's height), as the compositor says it now (one round
  // trip); nothing when the screen is no output of ours or the compositor names no current mode.
  std::optional<QSize> Mode(const QScreen& screen);

 private:
  struct Connection;
  // The bindings live as long as this object: a compositor names them in events to Qt's own
  // surfaces (mutter tells every surface of the client that it entered an output again when the
  // client binds it), which Qt may dispatch at any later time and ignores for outputs not its own.
  std::unique_ptr<Connection> connection_;
};

// A picture on a surface of our own over a window (a subsurface of the window's), whose buffer
// has one pixel for each device pixel: for where Qt 6.4 cannot show a window's picture 1:1. At a
// fractional scale Qt draws for the next whole scale and the compositor shrinks that; where the
// scale does not divide the mode, Qt's window falls short of the output by a pixel, which the
// picture's surface, a unit larger, covers. Presses go through the picture to the window.
class WaylandPicture {
 public:
  using Drawing = std::function<void(pattern::Canvas& canvas, int width, int height)>;

  WaylandPicture();
  ~WaylandPicture();
  WaylandPicture(const WaylandPicture&) = delete;
  WaylandPicture& operator=(const WaylandPicture&) = delete;

  // Where widget covers a full-screen window on Wayland whose own buffer does not have the
  // device size, shows what drawing draws at that size over the window, from its top-left
  // corner, and returns true; the window's own surface must be committed afterwards for a new
  // picture surface to appear. Anywhere else, or when it cannot (a protocol the compositor lacks,
  // no memory), it takes away what it showed and returns false: the window is to show it.
  bool ShowOver(QWidget& widget, QSize device, const Drawing& drawing);
  // Takes the picture away, leaving the window's own surface in view.
  void Hide();
  // Whether a picture is shown over widget's window as its surface now is.
  bool Showing(const QWidget& widget) const;

 private:
  struct State;
  // Binds what the picture needs of the compositor; nothing when one is missing.
  static std::unique_ptr<State> Bind();
  std::unique_ptr<State> state_;  // bound at the first need
  bool unavailable_ = false;      // the compositor lacks what it takes
};

}  // namespace toolkit
