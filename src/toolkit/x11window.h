// The X11 side of one top-level window: the properties through which it talks to the window
// manager (ICCCM, EWMH and the Motif hints). In a build without X11 (x11window_none.cpp) there is
// never such a window, and the program talks to no window manager.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QSize>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

class QWidget;
struct xcb_connection_t;

namespace toolkit {

class X11Window {
 public:
  // Nothing unless the program runs under X11.
  static std::optional<X11Window> Of(QWidget& form);

  // What the running window manager tells of a frame, if one runs (EWMH: its check window
  // names itself).
  enum class Manager { kNone, kTellsFrameInAdvance, kTellsFrameWhenMapped };
  Manager WindowManager() const;

  // The frame around the window, in device pixels (_NET_FRAME_EXTENTS), if it is known.
  std::optional<QMargins> FrameExtents() const;
  // Asks the window manager for the frame that it will put around the window, which is not
  // mapped yet, and waits for the answer as long as `wait`.
  std::optional<QMargins> RequestFrameExtents(std::chrono::milliseconds wait) const;

  // A frame with a title bar and the close box only; it may be moved and closed, nothing else.
  void SetDialogFunctions() const;

  // The client area's top-left corner on the screen, in device pixels.
  QPoint Origin() const;
  void Move(const QPoint& device) const;
  void Resize(const QSize& device) const;

  // Pointer events for windows of other programs and the desktop come to this window.
  bool GrabPointer() const;
  void UngrabPointer() const;

  // Asks the window manager to take a state from the mapped window, or to give it one (EWMH's
  // client message, from an application).
  void RequestState(std::string_view name, bool on) const;
  // Adds the states to those the window will be mapped with (Qt adds its own to them).
  void AddStates(std::initializer_list<std::string_view> names) const;
  // Whether the window manager has given the window one of the states, as the window's property
  // says now (Qt tells a change of them only once it has read it).
  bool HasAnyState(std::initializer_list<std::string_view> names) const;

  // EWMH's frame synchronisation with the extended counter, which a compositing window manager
  // that takes it (mutter) reads when it takes the window in: while the counter is odd, a frame
  // is being drawn and the window is not read for the screen; once it is even, the frame is whole.
  // The counter is the program's own, made with a value and destroyed by DestroyCounter; the
  // window offers it beside the basic counter that Qt gave it (false where Qt gave none, and
  // nothing is offered).
  std::uint32_t CreateCounter(std::int64_t value) const;
  void SetCounter(std::uint32_t counter, std::int64_t value) const;
  void DestroyCounter(std::uint32_t counter) const;
  bool OfferFrameCounter(std::uint32_t counter) const;
  // Whether an event of Qt's connection (an xcb_generic_event_t) is the window manager's word that
  // a frame of the window has been drawn or when (_NET_WM_FRAME_DRAWN, _NET_WM_FRAME_TIMINGS),
  // which Qt does not know.
  bool IsFrameMessage(const void* event) const;

 private:
  X11Window(xcb_connection_t* c, std::uint32_t window, std::uint32_t root)
      : c_(c), window_(window), root_(root) {}

  std::uint32_t Atom(std::string_view name) const;
  // The 32-bit values of a window's property of the given type; none if it is not set.
  std::vector<std::uint32_t> Values(std::uint32_t w, std::uint32_t property, std::uint32_t type,
                                    std::uint32_t most) const;
  void Set(std::uint32_t w, std::uint32_t property, std::uint32_t type,
           const std::vector<std::uint32_t>& values) const;
  void SendToRoot(std::string_view message, std::initializer_list<std::uint32_t> data) const;

  xcb_connection_t* c_;
  std::uint32_t window_;  // xcb_window_t
  std::uint32_t root_;
};

}  // namespace toolkit
