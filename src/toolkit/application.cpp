#include "toolkit/application.h"

#include "toolkit/desktop.h"
#include "toolkit/titlebar.h"
#include "toolkit/wayland.h"

#include <qpa/qplatformbackingstore.h>

#include <QBackingStore>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QStringList>
#include <QStyleHints>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>
#if defined(CHIRARIN_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

namespace toolkit {

namespace {

// While Qt brings up its platform, inside QApplication's constructor and until the program has
// seen that it can show its windows: the standard error output is held in a file and Qt's warnings
// are kept. Should the platform fail, Qt reports it in several lines (and Xlib adds its own) and
// aborts; instead, the cause goes out as one line and the process ends with 1. Once the platform
// is up, what was held goes out as it came. Qt's message handler is a plain function, so the one
// start-up is reached through a static.
class PlatformStart {
 public:
  // Given argc, which it returns, ahead of QApplication's constructor.
  static int& Begin(int& argc, char** argv) {
    // Qt's own window frames are never drawn here: under Wayland the windows ask for the
    // compositor's frames where there are any, and draw a title bar of their own elsewhere
    // (titlebar.h). Told so, Qt's Wayland platform does not bring up EGL, and with it the GL
    // driver (Mesa's, software-rendering where there is no GPU: about 50 MiB and 20 ms at start),
    // only to learn whether it could draw frames itself. A setting of the user's stands.
    setenv("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1", 0);
    The().Hold(argc > 0 ? argv[0] : "");
    The().LoadFontConfigurationAhead();
    return argc;
  }

  static void End() {
    The().font_configuration_ = {};
    const std::string held = The().Unhold();
    std::fwrite(held.data(), 1, held.size(), stderr);
  }

  // The platform is up but cannot show the program's windows: cause goes out as the one line.
  [[noreturn]] static void Refuse(const QString& cause) { The().Stop(cause); }

  // What the platform said first, the cause where it started without what it needs; or otherwise.
  static QString FirstWarning(const QString& otherwise) {
    const QStringList& warnings = The().warnings_;
    return warnings.isEmpty() ? otherwise : warnings.first();
  }

 private:
  static PlatformStart& The() {
    static PlatformStart start;
    return start;
  }

  void Hold(std::string program) {
    program_ = program.substr(program.rfind('/') + 1);
    previous_ = qInstallMessageHandler(&PlatformStart::Message);
    std::fflush(stderr);
    held_ = std::tmpfile();
    saved_ = held_ ? dup(STDERR_FILENO) : -1;
    if (saved_ >= 0) dup2(fileno(held_), STDERR_FILENO);
  }

  // Gives the standard error output back; returns what was held meanwhile.
  std::string Unhold() {
    qInstallMessageHandler(previous_);
    std::string text;
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
    if (held_) {
      std::rewind(held_);
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, held_)) > 0;)
        text.append(buffer, n);
      std::fclose(held_);
      held_ = nullptr;
    }
    return text;
  }

  // The system's font configuration (its files and its cache of the installed fonts), which the
  // first drawing of text would load, on the GUI thread once the window is on its way to the
  // screen, about 3 ms: loaded meanwhile on a thread of its own, while Qt brings up its platform,
  // which has no use for it. The thread does nothing else (no plugin is loaded there), and
  // fontconfig may be started from two threads at once.
  void LoadFontConfigurationAhead() {
#if defined(CHIRARIN_FONTCONFIG)
    font_configuration_ = std::jthread([] { FcInit(); });
#endif
  }

  // Qt's fatal message is its last word: where a plugin said why it failed, that came before (Qt's
  // own fatal message then says only that no platform could be had, or names an effect of it).
  [[noreturn]] void Fail(const QString& fatal) {
    Stop(warnings_.isEmpty() ? fatal : warnings_.last());
  }

  [[noreturn]] void Stop(const QString& cause) {
    Unhold();
    const QString line = cause.trimmed().section(u'\n', 0, 0).trimmed();
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), line.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
  }

  static void Message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    PlatformStart& self = The();
    if (type == QtFatalMsg) self.Fail(text);
    // QStandardPaths warns of the user's folders (an unset XDG_RUNTIME_DIR), which never keep a
    // platform from starting.
    if (type != QtDebugMsg && type != QtInfoMsg && !text.trimmed().isEmpty() &&
        !text.startsWith(QLatin1String("QStandardPaths:"))) {
      self.warnings_.append(text);
    }
    if (self.previous_) self.previous_(type, context, text);
  }

  std::string program_;
  QStringList warnings_;
  QtMessageHandler previous_ = nullptr;
  std::FILE* held_ = nullptr;
  int saved_ = -1;
  std::jthread font_configuration_;  // joined once the platform is up
};

// The depth of a display on which Qt cannot paint a window, or 0. Qt's X11 backing store takes
// the window's format and has none for the indexed colours of an 8-bit display: every paint
// would fail there, and the style's painting through a failed painter crashes. A backing store
// for a window that is never shown tells it before any window is.
int UndrawableDepth() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return 0;
  QWindow probe;
  QBackingStore store(&probe);
  store.resize(QSize(1, 1));
  // The platform's own buffer: at a scale other than 1, QBackingStore's device is made only
  // when a paint begins.
  QPaintDevice* device = store.handle() != nullptr ? store.handle()->paintDevice() : nullptr;
  if (device != nullptr && device->paintEngine() != nullptr) return 0;
  return QGuiApplication::primaryScreen()->depth();
}

}  // namespace

QString TitleFromPath(const QString& path) {
  // Both separators count: the rule is the same for a Windows path as for ours.
  QString name = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
  name.truncate(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
  if (!name.isEmpty()) name = name.left(1).toUpper() + name.mid(1).toLower();
  return name;
}

Application::Application(int& argc, char** argv)
    : QApplication(PlatformStart::Begin(argc, argv), argv),
      title_(TitleFromPath(applicationFilePath())) {
  // A platform may come up without a screen (linuxfb with no framebuffer), and Qt would abort at
  // the first window.
  if (screens().isEmpty()) PlatformStart::Refuse(PlatformStart::FirstWarning("no screen"));
  if (const int depth = UndrawableDepth(); depth != 0) {
    PlatformStart::Refuse(
        QStringLiteral("cannot draw at the display's depth of %1 bits").arg(depth));
  }
  PlatformStart::End();
  // The run ends with the main form, not with the last window: a visible display area must not
  // keep it going.
  setQuitOnLastWindowClosed(false);
  hold_.setSingleShot(true);
  connect(&hold_, &QTimer::timeout, this, &Application::EndHoldIfDone);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    QWidget* pressed = PressedWindow(receiver, event);
    const bool handled = QApplication::notify(receiver, event);
    AfterDispatch(receiver, event, pressed);
    return handled;
  } catch (const std::exception& e) {
    ShowException(e);
    return true;
  } catch (...) {
    // Not ours to handle, and unwinding through Qt is not an option.
    std::terminate();
  }
}

QWidget* Application::PressedWindow(QObject* receiver, QEvent* event) {
  if (event->type() != QEvent::MouseButtonPress || !receiver->isWidgetType()) return nullptr;
  QWidget* window = static_cast<QWidget*>(receiver)->window();
  return window->isVisible() ? window : nullptr;
}

void Application::AfterDispatch(QObject* receiver, QEvent* event, QWidget* pressed) {
  switch (event->type()) {
    case QEvent::Close:
      if (receiver == main_form_ && event->isAccepted()) {
        if (OnWayland()) event->ignore();  // left as it is for the end (see Run)
        quit();
      }
      break;
    case QEvent::Hide:
      // A window of ours that closes while it is active passes the activation to the main form,
      // also where no window manager gives it to another window.
      if (receiver->isWidgetType() && static_cast<QWidget*>(receiver)->isWindow() &&
          receiver != main_form_ && main_form_ && main_form_->isVisible() &&
          (activeWindow() == receiver || activeWindow() == nullptr)) {
        main_form_->activateWindow();
      }
      break;
    case QEvent::MouseButtonPress:
      if (pressed && pressed->isHidden()) HoldPointer();
      break;
    case QEvent::MouseButtonRelease:
      if (holding_ && static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) EndHoldIfDone();
      break;
    default:
      break;
  }
}

bool Application::OnWayland() {
  return platformName().startsWith(QLatin1String("wayland"));
}

void Application::Run() {
  exec();
  if (OnWayland()) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
}

void Application::HoldPointer() {
  if (!main_form_ || !main_form_->isVisible() || !KeepPointer(*main_form_)) return;
  holding_ = true;
  hold_.start(styleHints()->mouseDoubleClickInterval());
}

void Application::EndHoldIfDone() {
  if (!holding_ || hold_.isActive() || mouseButtons() != Qt::NoButton) return;
  holding_ = false;
  if (main_form_) ReleasePointer(*main_form_);
}

void Application::ShowException(const std::exception& e) {
  QMessageBox box(QMessageBox::Critical, title_, QString::fromUtf8(e.what()), QMessageBox::Ok);
  if (WaylandClientSideFrames()) new TitleBar(box);
  box.exec();
}

}  // namespace toolkit
