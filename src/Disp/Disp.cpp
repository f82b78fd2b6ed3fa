// Placeholder until the display area lands: builds, shows nothing.
#include "Disp.h"

TfrmDispArea* frmDispArea = nullptr;

TfrmDispArea::TfrmDispArea(QWidget* owner) : QWidget(owner) {}
TfrmDispArea::~TfrmDispArea() = default;

bool TfrmDispArea::ShowPattern(pattern::TPatternType n) {
  emit PatternShown(n);
  return true;
}
