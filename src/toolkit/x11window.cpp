/*
 * Talks to the X server over Qt's own xcb connection to read and write one window's properties,
 * place it, grab the pointer and drive a sync counter. Reads wait for a reply from the server,
 * while writes are queued and flushed at once, because no later reply is there to push them out.
 * Names become atoms through the server, and the property and client-message work goes through a
 * few shared private helpers. Failed reads come back as empty, zero or false instead of throwing.
 */
#include "toolkit/x11window.h"

#include <qpa/qplatformnativeinterface.h>
#include <xcb/sync.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <thread>

namespace toolkit {

namespace {

// xcb hands out replies as malloc'd memory that the caller owns, so the deleter is free; a failed
// request leaves the pointer null.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

}  // namespace

std::optional<X11Window> X11Window::Of(QWidget& form) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  xcb_connection_t* c = x11 ? x11->connection() : nullptr;
  if (!c) return std::nullopt;
  // winId() creates the native window if there is none yet, so it must come before windowHandle()
  // is asked for the screen.
  const auto window = static_cast<xcb_window_t>(form.winId());
  // The root window of the window's screen, which Qt knows without asking the server.
  QScreen* screen = form.windowHandle() ? form.windowHandle()->screen() : nullptr;
  void* root = screen ? qGuiApp->platformNativeInterface()->nativeResourceForScreen(
                            QByteArrayLiteral("rootwindow"), screen)
                      : nullptr;
  if (!root) return std::nullopt;
  return X11Window(c, window, static_cast<xcb_window_t>(reinterpret_cast<quintptr>(root)));
}

X11Window::Manager X11Window::WindowManager() const {
  const xcb_atom_t wm_check = Atom("_NET_SUPPORTING_WM_CHECK");
  const auto check = Values(root_, wm_check, XCB_ATOM_WINDOW, 1);
  if (check.size() != 1) return Manager::kNone;
  // The check window must carry the same property pointing to itself: if the root names 50, window
  // 50 must name 50 as well.
  if (Values(check[0], wm_check, XCB_ATOM_WINDOW, 1) != check)
    return Manager::kNone;  // left behind by one that is gone
  const auto supported = Values(root_, Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
  return std::find(supported.begin(), supported.end(), Atom("_NET_REQUEST_FRAME_EXTENTS")) !=
                 supported.end()
             ? Manager::kTellsFrameInAdvance
             : Manager::kTellsFrameWhenMapped;
}

std::optional<QMargins> X11Window::FrameExtents() const {
  const auto e = Values(window_, Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
  if (e.size() != 4) return std::nullopt;
  // QMargins takes left, top, right, bottom, so the middle values change places: {4, 5, 30, 6}
  // becomes QMargins(4, 30, 5, 6).
  return QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3]));  // left, right, top, bottom
}

// Blocks the calling thread, polling the property about every millisecond. Extents that are
// already set are returned at once, and the property is read before the clock, so even a zero wait
// gets one look.
std::optional<QMargins> X11Window::RequestFrameExtents(std::chrono::milliseconds wait) const {
  SendToRoot("_NET_REQUEST_FRAME_EXTENTS", {});
  const auto end = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (auto frame = FrameExtents()) return frame;
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void X11Window::SetDialogFunctions() const {
  enum : std::uint32_t {
    kFunctions = 1 << 0,
    kDecorations = 1 << 1,
    kMove = 1 << 2,
    kClose = 1 << 5,
    kBorder = 1 << 1,
    kTitle = 1 << 3,
  };
  // flags, functions, decorations, input mode, status
  const xcb_atom_t hints = Atom("_MOTIF_WM_HINTS");
  // The values are 3, 36 (4 + 32), 10 (2 + 8), 0, 0. The hints atom serves as both the property's
  // name and its type.
  Set(window_, hints, hints, {kFunctions | kDecorations, kMove | kClose, kBorder | kTitle, 0, 0});
}

QPoint X11Window::Origin() const {
  const Reply<xcb_translate_coordinates_reply_t> reply(
      xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window_, root_, 0, 0),
                                      nullptr),
      &std::free);
  // A failed request gives (0, 0), which the caller can't tell from a window in the screen's
  // corner.
  return reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
}

void X11Window::Move(const QPoint& device) const {
  const std::int32_t at[] = {device.x(), device.y()};
  xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
  xcb_flush(c_);
}

void X11Window::Resize(const QSize& device) const {
  const std::uint32_t size[] = {std::uint32_t(device.width()), std::uint32_t(device.height())};
  xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
  xcb_flush(c_);
}

// Owner events are on (the 1), so presses over this program's own windows still go to those
// windows. The answer is false when the server refuses, as when another client holds the grab.
bool X11Window::GrabPointer() const {
  const Reply<xcb_grab_pointer_reply_t> reply(
      xcb_grab_pointer_reply(
          c_,
          xcb_grab_pointer(
              c_, 1, window_, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
          nullptr),
      &std::free);
  return reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

void X11Window::UngrabPointer() const {
  xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
  xcb_flush(c_);
}

void X11Window::RequestState(std::string_view name, bool on) const {
  enum : std::uint32_t { kRemove = 0, kAdd = 1, kFromApplication = 1 };
  // Turning a state on sends {1, atom, 0, 1}; the 0 leaves the second state slot empty.
  SendToRoot("_NET_WM_STATE", {on ? kAdd : kRemove, Atom(name), 0, kFromApplication});
}

// Set replaces the whole list, so the present states are read first and written back with the
// missing ones. A name already there, or given twice, is added once.
void X11Window::AddStates(std::initializer_list<std::string_view> names) const {
  const xcb_atom_t state = Atom("_NET_WM_STATE");
  auto states = Values(window_, state, XCB_ATOM_ATOM, 64);
  for (std::string_view name : names) {
    if (std::find(states.begin(), states.end(), Atom(name)) == states.end())
      states.push_back(Atom(name));
  }
  Set(window_, state, XCB_ATOM_ATOM, states);
}

bool X11Window::HasAnyState(std::initializer_list<std::string_view> names) const {
  const auto states = Values(window_, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 64);
  return std::any_of(names.begin(), names.end(), [&](std::string_view name) {
    return std::find(states.begin(), states.end(), Atom(name)) != states.end();
  });
}

namespace {

// Splits the value into a signed high and an unsigned low half: 4294967298 becomes {1, 2}, and -1
// becomes {-1, 4294967295}.
xcb_sync_int64_t SyncValue(std::int64_t value) {
  return {static_cast<std::int32_t>(value >> 32), static_cast<std::uint32_t>(value)};
}

}  // namespace

std::uint32_t X11Window::CreateCounter(std::int64_t value) const {
  const xcb_sync_counter_t counter = xcb_generate_id(c_);
  xcb_sync_create_counter(c_, counter, SyncValue(value));
  xcb_flush(c_);
  return counter;
}

void X11Window::SetCounter(std::uint32_t counter, std::int64_t value) const {
  xcb_sync_set_counter(c_, counter, SyncValue(value));
  xcb_flush(c_);
}

void X11Window::DestroyCounter(std::uint32_t counter) const {
  xcb_sync_destroy_counter(c_, counter);
  xcb_flush(c_);
}

bool X11Window::OfferFrameCounter(std::uint32_t counter) const {
  const xcb_atom_t property = Atom("_NET_WM_SYNC_REQUEST_COUNTER");
  // The basic counter first, as the window managers that know no other read it.
  auto counters = Values(window_, property, XCB_ATOM_CARDINAL, 2);
  if (counters.empty()) return false;
  // Whatever stood second is dropped, so a repeated offer replaces the earlier one: {10, 20} with
  // counter 30 becomes {10, 30}.
  counters.resize(1);
  counters.push_back(counter);
  Set(window_, property, XCB_ATOM_CARDINAL, counters);
  return true;
}

bool X11Window::IsFrameMessage(const void* event) const {
  const auto* message = static_cast<const xcb_client_message_event_t*>(event);
  // The top bit marks events sent by another client, so 161 must count as 33, a client message.
  // These cheap tests come first because Atom asks the server.
  if ((message->response_type & 0x7F) != XCB_CLIENT_MESSAGE || message->window != window_)
    return false;
  return message->type == Atom("_NET_WM_FRAME_DRAWN") ||
         message->type == Atom("_NET_WM_FRAME_TIMINGS");
}

// Waits for the server on each call, as nothing is cached. The 0 lets the server create an atom it
// does not know yet.
std::uint32_t X11Window::Atom(std::string_view name) const {
  const Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(
          c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
          nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::vector<std::uint32_t> X11Window::Values(std::uint32_t w, std::uint32_t property,
                                             std::uint32_t type, std::uint32_t most) const {
  const Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, type, 0, most), nullptr),
      &std::free);
  // An unset property or one of another type yields nothing, so callers need only check the count.
  if (!reply || reply->format != 32 || reply->type != type) return {};
  const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
  // The length is in bytes, four to a value, whereas `most` counts 32-bit values.
  return {v, v + xcb_get_property_value_length(reply.get()) / 4};
}

void X11Window::Set(std::uint32_t w, std::uint32_t property, std::uint32_t type,
                    const std::vector<std::uint32_t>& values) const {
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, property, type, 32,
                      static_cast<std::uint32_t>(values.size()), values.data());
  xcb_flush(c_);
}

// The event names this window but is delivered to the root, where the window manager listens
// through the substructure masks. `data` may hold at most five values; those not given stay zero.
void X11Window::SendToRoot(std::string_view message,
                           std::initializer_list<std::uint32_t> data) const {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window_;
  event.type = Atom(message);
  std::copy(data.begin(), data.end(), event.data.data32);
  xcb_send_event(c_, 0, root_,
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
  xcb_flush(c_);
}

}  // namespace toolkit
