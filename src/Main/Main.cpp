#include "Main.h"

#include <memory>

#include "Disp.h"
#include "forms/form.h"
#include "pattern/types.h"
#include "toolkit/application.h"
#include "toolkit/desktop.h"
#include "toolkit/face.h"
#include "ui_Main.h"

TfrmMain* frmMain = nullptr;

namespace {

// The form's face, and where it is missing, its metric-compatible stand-ins: the first installed
// is the one shown. The form was laid out for a face whose text height is 12 pixels.
QStringList FormFaces() {
  QStringList faces;
  for (const std::string_view face : forms::kFaces)
    faces << QString::fromUtf8(face.data(), static_cast<qsizetype>(face.size()));
  return faces;
}

// The form font and its two variants.
QFont FormFont(int pixelSize, bool bold) {
  QFont font;
  font.setFamilies(FormFaces());
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

// The font that the form gives a widget in its fontHeight, fontBold and fontColor properties (the
// character height in pixels, negative, as the other front end's toolkit has it); a widget without
// them inherits its parent's.
void ApplyFormFont(QWidget& widget) {
  const QVariant height = widget.property("fontHeight");
  if (!height.isValid()) return;
  widget.setFont(FormFont(-height.toInt(), widget.property("fontBold").toBool()));
  if (widget.property("fontColor").toString() == QLatin1String("clRed")) {
    QPalette red = widget.palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    widget.setPalette(red);
  }
}

}  // namespace

TfrmMain::TfrmMain(QWidget* owner) : QWidget(owner), ui(std::make_unique<Ui::TfrmMain>()) {
  // The pictures live in this library; make sure the linker keeps them.
  Q_INIT_RESOURCE(chirarin);
  ui->setupUi(this);

  // The main window, in a fixed dialog frame with a close box only: no resizing, minimising or
  // maximising. (Not a Qt::Dialog: one without a parent is a dialog of the whole program to the
  // window managers, and some keep it above every other window of the program.)
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(592, 373);
  toolkit::SetDialogFrame(*this);
  toolkit::CentreOnFirstShow(*this);

  ApplyFormFont(*this);
  for (QWidget* component : findChildren<QWidget*>())
    ApplyFormFont(*component);
  toolkit::UseInstalledFace(*this, FormFaces());

  ui->bbtnClossHatch->setFocus();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::bbtnClossHatchClick() {
  toolkit::Guarded([] { frmDispArea->ShowPattern(pattern::ptClossHatch); });
}

void TfrmMain::bbtnColorFillClick() {
  toolkit::Guarded([] { frmDispArea->ShowPattern(pattern::ptColorFill); });
}

void TfrmMain::bbtnGraduationClick() {
  toolkit::Guarded([] { frmDispArea->ShowPattern(pattern::ptGraduation); });
}

void TfrmMain::bbtnApproximationClick() {
  toolkit::Guarded([] { frmDispArea->ShowPattern(pattern::ptApproximation); });
}
