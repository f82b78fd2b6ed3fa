#include "toolkit/application.h"

#include <QMessageBox>
#include <algorithm>

namespace toolkit {

QString TitleFromPath(const QString& path) {
  // Both separators count: the rule is the same for a Windows path as for ours.
  QString name = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
  name.truncate(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
  if (!name.isEmpty()) name = name.left(1).toUpper() + name.mid(1).toLower();
  return name;
}

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), title_(TitleFromPath(applicationFilePath())) {
  // The run ends with the main form, not with the last window: a visible display area must not
  // keep it going.
  setQuitOnLastWindowClosed(false);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    const bool handled = QApplication::notify(receiver, event);
    if (event->type() == QEvent::Close && receiver == main_form_ && event->isAccepted()) quit();
    return handled;
  } catch (const std::exception& e) {
    ShowException(e);
    return true;
  } catch (...) {
    // Not ours to handle, and unwinding through Qt is not an option.
    std::terminate();
  }
}

void Application::ShowException(const std::exception& e) {
  QMessageBox box(QMessageBox::Critical, title_, QString::fromUtf8(e.what()), QMessageBox::Ok);
  box.exec();
}

}  // namespace toolkit
