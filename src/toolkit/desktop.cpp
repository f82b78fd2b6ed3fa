#include "toolkit/desktop.h"

#include <QtGui/private/qhighdpiscaling_p.h>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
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
#include <optional>
#include <utility>

#include "toolkit/titlebar.h"
#include "toolkit/wayland.h"
#include "toolkit/x11window.h"

namespace toolkit {

namespace {

using namespace std::chrono_literals;

// How long a window manager may take to tell a frame: asked before the window is mapped, those
// that answer do so in 5 to 30 ms; once it is mapped, as soon as it is framed.
constexpr std::chrono::milliseconds kFrameWait = 1s;
constexpr auto kMappedFrameWait = 3s;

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
        // The size of a state that the window manager has given and Qt not yet told: a size
        // asked for now would be kept as the one to go back to, at the state's place. The
        // state's change comes next, and is taken back as a whole.
        if (x11->HasAnyState({"_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_MAXIMIZED_VERT",
                              "_NET_WM_STATE_MAXIMIZED_HORZ"}))
          return;
        QWindow& window = *form_.windowHandle();
        x11->Resize(QHighDpi::toNativePixels(form_.minimumSize(), &window));
      } else {
        form_.resize(form_.minimumSize());
      }
    }
  }

  bool pending_ = false;
};

// Under mutter, composited, a window's one drawing could go unseen, and the window stay black:
// mutter reads the window's pixmap for a frame of its own (its decoration drawn anew, which marks
// the whole frame as changed), then lets the X server know that it has taken that change in over
// another of its connections, a moment later. A drawing of the window that comes in between falls
// inside what is already marked, so the server tells of nothing new, and mutter's late word then
// clears it unread: the screen keeps what mutter read, the window as it was before its drawing.
// Offered the extended frame counter, odd from before the window is mapped until its first drawing
// has been put into it, mutter does not read the window before then: its first read has the
// drawing. Each mapping is a window taken in anew, with the counter read anew.
class DrawnBeforeShown final : public FormHelper, public QAbstractNativeEventFilter {
 public:
  explicit DrawnBeforeShown(QWidget& form) : FormHelper(form) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~DrawnBeforeShown() override {
    if (counter_ != 0 && window_ && qGuiApp) window_->DestroyCounter(counter_);
  }
  DrawnBeforeShown(const DrawnBeforeShown&) = delete;
  DrawnBeforeShown& operator=(const DrawnBeforeShown&) = delete;

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
        window_ = X11Window::Of(form_);
        if (!window_) break;
        if (counter_ == 0) counter_ = window_->CreateCounter(frame_);
        if (frame_ % 2 == 0) ++frame_;  // odd: a frame begun (still, if the last was never drawn)
        window_->SetCounter(counter_, frame_);
        drawing_ = window_->OfferFrameCounter(counter_);
        break;
      case QEvent::Paint:
        // The form is painted first, its components after it, and the whole put into the window
        // before Qt is back in its event loop, where the counter follows it on the connection.
        if (drawing_ && form_.windowHandle()->isExposed()) {
          drawing_ = false;
          QMetaObject::invokeMethod(this, &DrawnBeforeShown::Drawn, Qt::QueuedConnection);
        }
        break;
      default:
        break;
    }
    return false;
  }

  // The window manager's word on frames drawn, which Qt would warn of as unknown, is for us.
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    return window_ && type == "xcb_generic_event_t" && window_->IsFrameMessage(message);
  }

 private:
  void Drawn() {
    if (frame_ % 2 == 0 || !window_) return;
    ++frame_;  // even: the frame is whole
    window_->SetCounter(counter_, frame_);
  }

  std::optional<X11Window> window_;
  std::uint32_t counter_ = 0;
  std::int64_t frame_ = 0;
  bool drawing_ = false;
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
        frame = x11->RequestFrameExtents(kFrameWait);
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
  new DrawnBeforeShown(form);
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
