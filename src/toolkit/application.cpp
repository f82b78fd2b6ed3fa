#include "toolkit/application.h"

#include "toolkit/desktop.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QStyleHints>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace toolkit {

namespace {

// While Qt brings up its platform, inside QApplication's constructor: the standard error output is
// held in a file and Qt's first warning is kept. Should the platform fail, Qt reports it in several
// lines (and Xlib adds its own) and aborts; instead, its first warning, the cause, goes out as one
// line and the process ends with 1. Once the platform is up, what was held goes out as it came.
// Qt's message handler is a plain function, so the one start-up is reached through a static.
class PlatformStart {
 public:
  // Given argc, which it returns, ahead of QApplication's constructor.
  static int& Begin(int& argc, char** argv) {
    The().Hold(argc > 0 ? argv[0] : "");
    return argc;
  }

  static void End() {
    const std::string held = The().Unhold();
    std::fwrite(held.data(), 1, held.size(), stderr);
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

  [[noreturn]] void Fail(const QString& fatal) {
    Unhold();
    const QString cause = (reason_.isEmpty() ? fatal : reason_).trimmed().section(u'\n', 0, 0);
    std::fprintf(stderr, "%s: %s\n", program_.c_str(), cause.trimmed().toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(1);
  }

  static void Message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    PlatformStart& self = The();
    if (type == QtFatalMsg) self.Fail(text);
    if (type != QtDebugMsg && type != QtInfoMsg && self.reason_.isEmpty()) self.reason_ = text;
    if (self.previous_) self.previous_(type, context, text);
  }

  std::string program_;
  QString reason_;
  QtMessageHandler previous_ = nullptr;
  std::FILE* held_ = nullptr;
  int saved_ = -1;
};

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
      if (receiver == main_form_ && event->isAccepted()) quit();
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
  box.exec();
}

}  // namespace toolkit
