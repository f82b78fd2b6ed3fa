// TfrmDispArea, the display area: a frameless, always-on-top window that covers one screen with a
// test pattern, pixel for pixel, and turns mouse presses into the next variant or into closing.
// (Interface agreed with the launcher; the implementation fills in the rest.)
#pragma once

#include <QWidget>

#include "pattern/types.h"

class TfrmDispArea : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmDispArea(QWidget* owner = nullptr);
  ~TfrmDispArea() override;

  // Shows pattern number n (or the first pattern of group n) over the whole screen; always true.
  bool ShowPattern(pattern::TPatternType n);

 signals:
  // Emitted at the end of every ShowPattern, with its number.
  void PatternShown(pattern::TPatternType n);
};

// The one display area, created at start-up right after the launcher.
extern TfrmDispArea* frmDispArea;
