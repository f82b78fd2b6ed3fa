// The application object: a QApplication that catches what a handler throws, shows it in the
// standard exception display and goes on, and ends the run when its main form closes.
//
// Like the toolkit's application object elsewhere, it passes the activation to the main form when
// another window of the program that was active closes, also where no window manager would. And
// a window that closes on a mouse press takes the rest of that click with it: its release, and the
// second press of a double click, go to the main form (which does nothing with them) where they
// would have reached another program's window or the desktop.
//
// A window system that cannot be reached at all (no display, one that refuses the connection, an
// unknown platform, a platform without its device or without a screen) or one that Qt cannot paint
// on (an X display of 8-bit indexed colours) is told in one line on the standard error output,
// before any window, and the process ends with status 1.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <exception>
#include <utility>

namespace toolkit {

// The application's title from the executable's path: the file name without its directory and
// without everything from the first full stop on, its first letter in upper case and every letter
// after it in lower case ("C:/x/CHIRARIN.EXE" → "Chirarin", "my.app.exe" → "My").
QString TitleFromPath(const QString& path);

class Application : public QApplication {
  Q_OBJECT

 public:
  // The program takes no arguments: argc and argv go to Qt (for -platform and the like) only.
  // Does not return when the window system cannot be started (see above).
  Application(int& argc, char** argv);

  // The title taken from the executable's file name. It is kept here rather than set as the
  // display name, because Qt would append a display name to every window title.
  QString Title() const { return title_; }

  // Closing this form ends the run, whatever other windows are still visible.
  void SetMainForm(QWidget* form) { main_form_ = form; }

  // Runs the event loop until the main form is closed. Under Wayland the main form is not hidden
  // when it closes, and the process ends as soon as the loop does, with status 0, its windows
  // never taken down: Qt 6.4.2 may destroy a window's pending frame callback twice when the
  // window is hidden or destroyed while Qt's event thread handles that callback (fixed in Qt
  // 6.4.3), and closing the program must not end it in a crash.
  void Run();

  // Dispatches one event; an exception out of its handler is shown and the run goes on.
  bool notify(QObject* receiver, QEvent* event) override;

  // The standard exception display: a modal message box with the exception's message, the error
  // icon, one OK button and the application's title as caption. Returns when it is dismissed.
  void ShowException(const std::exception& e);

 private:
  static bool OnWayland();
  // The window that a mouse press is about to reach, if it is a shown top-level window.
  static QWidget* PressedWindow(QObject* receiver, QEvent* event);
  void AfterDispatch(QObject* receiver, QEvent* event, QWidget* pressed);
  // Keeps the pointer with the main form until the click that closed a window has ended.
  void HoldPointer();
  void EndHoldIfDone();

  QString title_;
  QPointer<QWidget> main_form_;
  bool holding_ = false;
  QTimer hold_;  // runs for one double-click interval after the closing press
};

// The one application object, or nullptr before it exists.
inline Application* App() {
  return qobject_cast<Application*>(QCoreApplication::instance());
}

// Runs one handler of a window. What it throws is shown in the standard exception display right
// here and the run goes on, so it never unwinds through Qt's event delivery, which does not clean
// up after an exception (Application::notify stays as the last line of defence). Without the
// application object (a plain QApplication) the exception is passed on.
template <class Handler>
void Guarded(Handler&& handler) {
  try {
    std::forward<Handler>(handler)();
  } catch (const std::exception& e) {
    Application* app = App();
    if (app == nullptr) throw;
    app->ShowException(e);
  }
}

}  // namespace toolkit
