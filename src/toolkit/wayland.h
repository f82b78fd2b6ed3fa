// What a Wayland compositor says of itself that Qt 6.4 does not hand on, read on a queue of our
// own on Qt's connection: its outputs' modes (Qt gives only a logical geometry, whose unit differs
// between compositors: mode ÷ scale under sway and kwin, the mode itself under mutter with integer
// scaling) and whether it draws windows' frames; and a picture shown 1:1 where Qt cannot show it
// so.
#pragma once

#include <QSize>
#include <memory>
#include <optional>

#include "pattern/pattern.h"

class QScreen;
class QWindow;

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
// scale does not divide the mode, Qt's window falls short of the output by a pixel. Presses go
// through the picture to the window.
class WaylandPicture {
 public:
  // Binds what it needs of the compositor the program runs on; shows nothing elsewhere.
  WaylandPicture();
  ~WaylandPicture();
  WaylandPicture(const WaylandPicture&) = delete;
  WaylandPicture& operator=(const WaylandPicture&) = delete;

  // Shows what routine draws at device size over window, from its top-left corner, the window's
  // size being the one the compositor gave it. False when it cannot (not on Wayland, a protocol the
  // compositor lacks, no memory, no surface of the window yet): the caller shows it another way.
  // The window's own surface must be committed afterwards for a new picture surface to appear.
  bool Show(QWindow& window, pattern::Routine routine, QSize device);
  // Takes the picture away, leaving the window's own surface in view.
  void Hide();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace toolkit
