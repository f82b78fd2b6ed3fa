// Colours as the forms hold them: the packed 0x00BBGGRR value of the pattern engine, or a system
// colour. A system colour has the top bit set and names a role of the palette in its low byte, so
// it never equals a colour given by its red, green and blue.
#pragma once

#include <QColor>
#include <QPalette>

#include "pattern/types.h"
#include "rules/colors.h"

namespace toolkit {

using rules::clBtnFace;
using rules::clSystemColor;

// The colour to paint for c: a system colour from the palette, any other value by its bytes.
QColor ToQColor(pattern::Color c, const QPalette& palette);

}  // namespace toolkit
