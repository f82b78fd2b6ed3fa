// The modal message box that an action opens, looked at and dismissed while it runs, so that a
// test of the exception display neither blocks nor leaves a box behind.
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <optional>

struct BoxSeen {
  QString text;
  QString title;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons standardButtons;
  int buttons = 0;
  bool modal = false;
};

// Runs trigger; the first modal message box that comes up while it runs is described, handed to
// whileOpen (if given) and dismissed with its OK button. nullopt when none came up within 5 s of
// the event loop running.
std::optional<BoxSeen> ModalBoxOf(const std::function<void()>& trigger,
                                  const std::function<void(QMessageBox&)>& whileOpen = {});
