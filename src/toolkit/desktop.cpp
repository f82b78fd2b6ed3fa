#include "toolkit/desktop.h"

#include <QtGui/private/qhighdpiscaling_p.h>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>
#if CHIRARIN_HAVE_XCB
#include <xcb/xcb.h>
#endif

#include "toolkit/titlebar.h"
#include "toolkit/wayland.h"

namespace toolkit {

namespace {

using namespace std::chrono_literals;

// How long a window manager may take to tell a frame: asked before the window is mapped, those
// that answer do so in 5 to 30 ms; once it is mapped, as soon as it is framed.
constexpr auto kFrameWait = 1s;
constexpr auto kMappedFrameWait = 3s;

#if CHIRARIN_HAVE_XCB

// The X11 side of one top-level window: the properties through which it talks to the window
// manager (ICCCM, EWMH and the Motif hints).
class X11Window {
  template <class T>
  using Reply = std::unique_ptr<T, decltype(&std::free)>;

 public:
  // Nothing unless the program runs under X11.
  static std::optional<X11Window> Of(QWidget& form) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return std::nullopt;
    const auto window = static_cast<xcb_window_t>(form.winId());
    // The root window of the window's screen, which Qt knows without asking the server.
    QScreen* screen = form.windowHandle() ? form.windowHandle()->screen() : nullptr;
    void* root = screen ? qGuiApp->platformNativeInterface()->nativeResourceForScreen(
                              QByteArrayLiteral("rootwindow"), screen)
                        : nullptr;
    if (!root) return std::nullopt;
    return X11Window(c, window, static_cast<xcb_window_t>(reinterpret_cast<quintptr>(root)));
  }

  // What the running window manager tells of a frame, if one runs (EWMH: its check window
  // names itself).
  enum class Manager { kNone, kTellsFrameInAdvance, kTellsFrameWhenMapped };
  Manager WindowManager() const {
    const xcb_atom_t wm_check = Atom("_NET_SUPPORTING_WM_CHECK");
    const auto check = Values(root_, wm_check, XCB_ATOM_WINDOW, 1);
    if (check.size() != 1) return Manager::kNone;
    if (Values(check[0], wm_check, XCB_ATOM_WINDOW, 1) != check)
      return Manager::kNone;  // left behind by one that is gone
    const auto supported = Values(root_, Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
    return std::find(supported.begin(), supported.end(), Atom("_NET_REQUEST_FRAME_EXTENTS")) !=
                   supported.end()
               ? Manager::kTellsFrameInAdvance
               : Manager::kTellsFrameWhenMapped;
  }

  // The frame around the window, in device pixels (_NET_FRAME_EXTENTS), if it is known.
  std::optional<QMargins> FrameExtents() const {
    const auto e = Values(window_, Atom("_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
    if (e.size() != 4) return std::nullopt;
    return QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3]));  // left, right, top, bottom
  }

  // Asks the window manager for the frame that it will put around the window, which is not
  // mapped yet, and waits for the answer.
  std::optional<QMargins> RequestFrameExtents() const {
    SendToRoot("_NET_REQUEST_FRAME_EXTENTS", {});
    const auto end = std::chrono::steady_clock::now() + kFrameWait;
    for (;;) {
      if (auto frame = FrameExtents()) return frame;
      if (std::chrono::steady_clock::now() > end) return std::nullopt;
      std::this_thread::sleep_for(1ms);
    }
  }

  // A frame with a title bar and the close box only; it may be moved and closed, nothing else.
  void SetDialogFunctions() const {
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
    Set(window_, hints, hints, {kFunctions | kDecorations, kMove | kClose, kBorder | kTitle, 0, 0});
  }

  // The client area's top-left corner on the screen, in device pixels.
  QPoint Origin() const {
    const Reply<xcb_translate_coordinates_reply_t> reply(
        xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window_, root_, 0, 0),
                                        nullptr),
        &std::free);
    return reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
  }

  void Move(const QPoint& device) const {
    const std::int32_t at[] = {device.x(), device.y()};
    xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
    xcb_flush(c_);
  }

  void Resize(const QSize& device) const {
    const std::uint32_t size[] = {std::uint32_t(device.width()), std::uint32_t(device.height())};
    xcb_configure_window(c_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(c_);
  }

  // Pointer events for windows of other programs and the desktop come to this window.
  bool GrabPointer() const {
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

  void UngrabPointer() const {
    xcb_ungrab_pointer(c_, XCB_CURRENT_TIME);
    xcb_flush(c_);
  }

  // Asks the window manager to take a state from the mapped window, or to give it one (EWMH's
  // client message, from an application).
  void RequestState(std::string_view name, bool on) const {
    enum : std::uint32_t { kRemove = 0, kAdd = 1, kFromApplication = 1 };
    SendToRoot("_NET_WM_STATE", {on ? kAdd : kRemove, Atom(name), 0, kFromApplication});
  }

  // Adds the states to those the window will be mapped with (Qt adds its own to them).
  void AddStates(std::initializer_list<std::string_view> names) const {
    const xcb_atom_t state = Atom("_NET_WM_STATE");
    auto states = Values(window_, state, XCB_ATOM_ATOM, 64);
    for (std::string_view name : names) {
      if (std::find(states.begin(), states.end(), Atom(name)) == states.end())
        states.push_back(Atom(name));
    }
    Set(window_, state, XCB_ATOM_ATOM, states);
  }

 private:
  X11Window(xcb_connection_t* c, xcb_window_t window, xcb_window_t root)
      : c_(c), window_(window), root_(root) {}

  xcb_atom_t Atom(std::string_view name) const {
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
            nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  // The 32-bit values of a window's property of the given type; none if it is not set.
  std::vector<std::uint32_t> Values(xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
                                    std::uint32_t most) const {
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, property, type, 0, most), nullptr),
        &std::free);
    if (!reply || reply->format != 32 || reply->type != type) return {};
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return {v, v + xcb_get_property_value_length(reply.get()) / 4};
  }

  void Set(xcb_window_t w, xcb_atom_t property, xcb_atom_t type,
           const std::vector<std::uint32_t>& values) const {
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, w, property, type, 32,
                        static_cast<std::uint32_t>(values.size()), values.data());
    xcb_flush(c_);
  }

  void SendToRoot(std::string_view message, std::initializer_list<std::uint32_t> data) const {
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

  xcb_connection_t* c_;
  xcb_window_t window_;
  xcb_window_t root_;
};

#else

// Without X11 support there is no window manager to talk to.
class X11Window {
 public:
  static std::optional<X11Window> Of(QWidget&) { return std::nullopt; }
  enum class Manager { kNone, kTellsFrameInAdvance, kTellsFrameWhenMapped };
  Manager WindowManager() const { return Manager::kNone; }
  std::optional<QMargins> FrameExtents() const { return std::nullopt; }
  std::optional<QMargins> RequestFrameExtents() const { return std::nullopt; }
  void SetDialogFunctions() const {}
  QPoint Origin() const { return {}; }
  void Move(const QPoint&) const {}
  void Resize(const QSize&) const {}
  bool GrabPointer() const { return false; }
  void UngrabPointer() const {}
  void RequestState(std::string_view, bool) const {}
  void AddStates(std::initializer_list<std::string_view>) const {}
};

#endif

// Watches one form's events; owned by the form.
class FormHelper : public QObject {
 public:
  explicit FormHelper(QWidget& form) : QObject(&form), form_(form) {
    form.installEventFilter(this);
  }

 protected:
  QWidget& form_;
};

class DialogFrame final : public FormHelper {
 public:
  using FormHelper::FormHelper;

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
        // Qt says what its window flags allow, which always includes resizing; once the window
        // exists, before it is mapped, the frame's functions are set here, and Qt leaves them.
        if (const auto x11 = X11Window::Of(form_)) x11->SetDialogFunctions();
        break;
      case QEvent::WindowStateChange:
      case QEvent::Resize:
        // Looked at once the window manager's change is complete: a window made full screen gets
        // its state and its size one after the other, and a size asked for in between would
        // become the one to go back to.
        if (!std::exchange(pending_, true)) QTimer::singleShot(0, this, &DialogFrame::TakeBack);
        break;
      default:
        break;
    }
    return false;
  }

 private:
  void TakeBack() {
    pending_ = false;
    if (!form_.isVisible()) return;
    if (form_.windowState() != Qt::WindowNoState) {
      form_.showNormal();  // the window manager gives back the size and place it had
    } else if (form_.size() != form_.minimumSize()) {
      // The size alone: a place asked for along with it (Qt's resize asks for one) could come
      // while the window manager still has the window full screen, and be taken for the one to
      // go back to.
      if (const auto x11 = X11Window::Of(form_)) {
        QWindow& window = *form_.windowHandle();
        x11->Resize(QHighDpi::toNativePixels(form_.minimumSize(), &window));
      } else {
        form_.resize(form_.minimumSize());
      }
    }
  }

  bool pending_ = false;
};

class FirstShowCentre final : public FormHelper {
 public:
  explicit FirstShowCentre(QWidget& form) : FormHelper(form) {
    poll_.setInterval(5);
    connect(&poll_, &QTimer::timeout, this, &FirstShowCentre::FrameCame);
  }

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show && !std::exchange(shown_, true)) {
      Place();
      connect(QGuiApplication::primaryScreen(), &QScreen::geometryChanged, this,
              &FirstShowCentre::ScreenChanged);
    }
    return false;
  }

 private:
  // A screen that changes so that the window is no longer wholly on it (one that shrinks) has
  // it placed again by the same rule, frame included; where it fits, it stays where it is.
  void ScreenChanged() {
    const QRect screen = QGuiApplication::primaryScreen()->handle()->geometry();
    const auto x11 = X11Window::Of(form_);
    if (!x11) {
      if (!screen.contains(form_.frameGeometry())) Place();
      return;
    }
    const auto frame = x11->FrameExtents();
    if (!frame) return;
    const QPoint origin = x11->Origin();
    const QSize client = form_.windowHandle()->handle()->geometry().size();
    const QRect framed(origin.x() - frame->left(), origin.y() - frame->top(),
                       frame->left() + client.width() + frame->right(),
                       frame->top() + client.height() + frame->bottom());
    if (!screen.contains(framed)) x11->Move(Target(*frame));
  }

  // Before the window is mapped.
  void Place() {
    const auto x11 = X11Window::Of(form_);
    if (!x11) {
      // Qt's own idea of the frame, where the window system tells one before the window is shown.
      // (QWidget::setGeometry places the client area; QWidget::move would place a frame that Qt
      // does not know yet.)
      const QRect screen = QGuiApplication::primaryScreen()->geometry();
      const QMargins frame = form_.windowHandle()->frameMargins();
      form_.setGeometry(QRect(Centred(screen, form_.size(), frame), form_.size()));
      return;
    }
    std::optional<QMargins> frame;
    switch (x11->WindowManager()) {
      case X11Window::Manager::kNone:
        frame = QMargins();
        break;
      case X11Window::Manager::kTellsFrameInAdvance:
        frame = x11->RequestFrameExtents();
        break;
      case X11Window::Manager::kTellsFrameWhenMapped:
        break;
    }
    if (frame) {
      // In device pixels. The widget's geometry must agree with the window's, or Qt sets the
      // window back as it maps it: it is the logical geometry that Qt maps to that position.
      QWindow& window = *form_.windowHandle();
      const QRect device(Target(*frame), window.handle()->geometry().size());
      form_.setGeometry(QHighDpi::fromNativePixels(device, &window));
      window.handle()->setGeometry(device);
    } else {
      // The window manager places the window by its own rules, which commonly centre it; should
      // its frame not be in the middle, it is moved there as soon as the frame is known.
      give_up_ = std::chrono::steady_clock::now() + kMappedFrameWait;
      poll_.start();
    }
  }

  void FrameCame() {
    const auto x11 = X11Window::Of(form_);
    const auto frame = x11 ? x11->FrameExtents() : std::nullopt;
    if (!frame && std::chrono::steady_clock::now() < give_up_) return;
    poll_.stop();
    if (frame && x11->Origin() != Target(*frame)) x11->Move(Target(*frame));
  }

  // Where the client area goes, in device pixels, for the window with this frame around it to sit
  // in the middle of the primary screen.
  QPoint Target(const QMargins& frame) const {
    return Centred(QGuiApplication::primaryScreen()->handle()->geometry(),
                   form_.windowHandle()->handle()->geometry().size(), frame);
  }

  // Where the client area goes for the window with its frame to sit in the middle of the screen.
  static QPoint Centred(const QRect& screen, const QSize& client, const QMargins& frame) {
    const int width = frame.left() + client.width() + frame.right();
    const int height = frame.top() + client.height() + frame.bottom();
    return {screen.x() + (screen.width() - width) / 2 + frame.left(),
            screen.y() + (screen.height() - height) / 2 + frame.top()};
  }

  bool shown_ = false;
  QTimer poll_;
  std::chrono::steady_clock::time_point give_up_;
};

class OffTaskbar final : public FormHelper {
 public:
  using FormHelper::FormHelper;

  bool eventFilter(QObject*, QEvent* event) override {
    // A window manager forgets a window's states when it is unmapped: they are set anew for
    // every mapping.
    if (event->type() == QEvent::Show) {
      if (const auto x11 = X11Window::Of(form_)) {
        x11->AddStates({"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
      }
    }
    return false;
  }
};

class Above final : public FormHelper {
 public:
  using FormHelper::FormHelper;

  bool eventFilter(QObject*, QEvent* event) override {
    // Qt maps the window in the above state, but a window manager may put a full-screen window
    // that takes the focus in a layer of its own under that of the panels kept above (xfwm4
    // does, each time), and lift it over them only when the window's above state is set anew.
    if (event->type() == QEvent::WindowActivate) {
      if (const auto x11 = X11Window::Of(form_)) {
        x11->RequestState("_NET_WM_STATE_ABOVE", false);
        x11->RequestState("_NET_WM_STATE_ABOVE", true);
      }
    }
    return false;
  }
};

}  // namespace

void SetDialogFrame(QWidget& form) {
  new DialogFrame(form);
  if (WaylandClientSideFrames()) new TitleBar(form);
}

void CentreOnFirstShow(QWidget& form) {
  new FirstShowCentre(form);
}

void KeepOffTaskbar(QWidget& form) {
  new OffTaskbar(form);
}

void KeepAbove(QWidget& form) {
  new Above(form);
}

void MakeChildOfActiveWindow(QWidget& form) {
  if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return;
  QWidget* active = QApplication::activeWindow();
  if (active == nullptr || active == &form || active->windowHandle() == nullptr) return;
  form.winId();  // the window, made now, to take its parent before it is shown
  form.windowHandle()->setTransientParent(active->windowHandle());
}

bool KeepPointer(QWidget& form) {
  const auto x11 = X11Window::Of(form);
  return x11 && x11->GrabPointer();
}

void ReleasePointer(QWidget& form) {
  if (const auto x11 = X11Window::Of(form)) x11->UngrabPointer();
}

}  // namespace toolkit
