// The application object: a QApplication that catches what a handler throws, shows it in the
// standard exception display and goes on, and ends the run when its main form closes.
#pragma once

#include <QApplication>
#include <QPointer>
#include <QString>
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
  Application(int& argc, char** argv);

  // The title taken from the executable's file name. It is kept here rather than set as the
  // display name, because Qt would append a display name to every window title.
  QString Title() const { return title_; }

  // Closing this form ends the run, whatever other windows are still visible.
  void SetMainForm(QWidget* form) { main_form_ = form; }

  // Dispatches one event; an exception out of its handler is shown and the run goes on.
  bool notify(QObject* receiver, QEvent* event) override;

  // The standard exception display: a modal message box with the exception's message, the error
  // icon, one OK button and the application's title as caption. Returns when it is dismissed.
  void ShowException(const std::exception& e);

 private:
  QString title_;
  QPointer<QWidget> main_form_;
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
