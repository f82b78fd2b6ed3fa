// TfrmMain, the launcher: the main window, with the four picture buttons that each ask the display
// area for the first pattern of their group, their titles and explanations, and the warning box.
// Everything but the four click handlers is the form (Main.ui).
#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class TfrmMain;
}

class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmMain(QWidget* owner = nullptr);
  ~TfrmMain() override;

 public slots:
  // Bound by name from the form's connections; each makes one call to the display area.
  void bbtnClossHatchClick();
  void bbtnColorFillClick();
  void bbtnGraduationClick();
  void bbtnApproximationClick();

 private:
  // The form, made by uic from Main.ui.
  const std::unique_ptr<Ui::TfrmMain> ui;
};

// The launcher, created first at start-up.
extern TfrmMain* frmMain;
