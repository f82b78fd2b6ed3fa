// Placeholder until the launcher lands.
#pragma once

#include <QWidget>

class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* owner = nullptr);
};

extern TfrmMain* frmMain;
