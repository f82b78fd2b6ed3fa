/*
 * A timer started before the trigger fires inside the modal box's own event loop, where it records
 * the box and closes it so that the blocked trigger can return.
 */
#include "modalbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTimer>

std::optional<BoxSeen> ModalBoxOf(const std::function<void()>& trigger,
                                  const std::function<void(QMessageBox&)>& whileOpen) {
  std::optional<BoxSeen> seen;
  QTimer poll;
  int tries = 0;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      if (++tries > 500) poll.stop();
      return;
    }
    // Stopped before whileOpen, which may run events and would otherwise let a second tick handle
    // the same box.
    poll.stop();
    seen = BoxSeen{box->text(),
                   box->windowTitle(),
                   box->icon(),
                   box->standardButtons(),
                   static_cast<int>(box->buttons().size()),
                   box->isModal()};
    if (whileOpen) whileOpen(*box);
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) {
      ok->click();
    } else {
      box->reject();
    }
  });
  poll.start(10);
  trigger();
  return seen;
}
