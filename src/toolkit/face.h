// A form's fonts name a list of faces, of which the first that is installed is the one shown.
// Qt, given the list, tries the faces in turn wherever it sets text, and every face that is not
// installed costs a search of all fonts for stand-ins, for each script of the text: several
// milliseconds over the launcher's texts, the first time they are drawn. This finds the face once
// and has the form's fonts name it alone. It reads the font database, which the first drawing of
// any text does anyway, and so it waits until the form is about to be drawn for the first time:
// after its window has gone to the screen.
#pragma once

#include <QStringList>

class QWidget;

namespace toolkit {

// Before the form is first drawn: each font set on it or its components that names exactly
// `faces` names instead the first of them that is installed (the first of them where none is).
// The face drawn stays the same, and so do the sizes and weights.
void UseInstalledFace(QWidget& form, QStringList faces);

}  // namespace toolkit
