// What a Wayland compositor says of itself that Qt 6.4 does not hand on, read on a queue of our
// own on Qt's connection: its outputs' modes (Qt gives only a logical geometry, whose unit differs
// between compositors: mode ÷ scale under sway and kwin, the mode itself under mutter with integer
// scaling) and whether it draws windows' frames.
#pragma once

#include <QSize>
#include <memory>
#include <optional>

class QScreen;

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

}  // namespace toolkit
