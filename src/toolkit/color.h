// A form's colour (rules/colors.h: a packed colour or a system colour) as Qt paints it.
#pragma once

#include <QColor>
#include <QPalette>

#include "pattern/types.h"
#include "rules/colors.h"

namespace toolkit {

// The colour to paint for c: a system colour from the palette, any other value by its bytes.
QColor ToQColor(pattern::Color c, const QPalette& palette);

}  // namespace toolkit
