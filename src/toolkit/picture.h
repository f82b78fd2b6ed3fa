// The program's pictures (the button pictures and the icon), PNG files embedded as Qt resources,
// decoded by libpng straight from the resource: no image-format plugin is looked for or loaded,
// which the first QImage or QPixmap read from a file would do, each start-up.
#pragma once

#include <QPixmap>

namespace toolkit {

// The picture of the embedded PNG file `resource` (":/name.png"): 32-bit pixels, with an alpha
// channel only where the file has one, as Qt's own reader gives them. A null pixmap when there is
// no such resource or it is no PNG picture. The forms' pixmap function (Main.ui).
QPixmap EmbeddedPicture(const char* resource);

}  // namespace toolkit
