/*
 * Resolves system colours through the given palette and unpacks all others.
 */
#include "toolkit/color.h"

namespace toolkit {

QColor ToQColor(pattern::Color c, const QPalette& palette) {
  if (c == clBtnFace) return palette.color(QPalette::Button);
  // Any system colour other than clBtnFace, tested first, gets the window background.
  if (c & clSystemColor) return palette.color(QPalette::Window);
  return QColor(pattern::RedOf(c), pattern::GreenOf(c), pattern::BlueOf(c));
}

}  // namespace toolkit
