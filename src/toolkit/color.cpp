/*
 * Resolves system colours through the caller's palette at each call.
 */
#include "toolkit/color.h"

namespace toolkit {

QColor ToQColor(pattern::Color c, const QPalette& palette) {
  if (c == rules::clBtnFace) return palette.color(QPalette::Button);
  // Every flagged value except clBtnFace gets the Window role.
  if (c & rules::clSystemColor) return palette.color(QPalette::Window);
  return QColor(pattern::RedOf(c), pattern::GreenOf(c), pattern::BlueOf(c));
}

}  // namespace toolkit
