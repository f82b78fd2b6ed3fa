#include "Main.h"

#include <QGuiApplication>
#include <QScreen>

#include "Disp.h"
#include "pattern/types.h"

TfrmMain* frmMain = nullptr;

namespace {

// The form font and its two variants. The form was laid out for a face whose text height is 12
// pixels; where it is missing, the first installed of these metric-compatible faces stands in.
QFont FormFont(int pixelSize, bool bold) {
  QFont font;
  font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"),
                    QStringLiteral("IPAPGothic"), QStringLiteral("VL PGothic"),
                    QStringLiteral("Noto Sans CJK JP")});
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

}  // namespace

TfrmMain::TfrmMain(QWidget* owner) : QWidget(owner) {
  // The pictures live in this library; make sure the linker keeps them.
  Q_INIT_RESOURCE(chirarin);
  ui.setupUi(this);

  // A fixed dialog frame with a close box only: no resizing, minimising or maximising.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFixedSize(592, 373);

  setFont(FormFont(12, false));
  const QFont title = FormFont(16, true);
  for (QLabel* label : {ui.lblClossHatchTitle, ui.lblColorFillTitle, ui.lblGraduationTitle,
                        ui.lblApproximationTitle})
    label->setFont(title);
  ui.lblWarning->setFont(FormFont(15, true));
  QPalette red = ui.lblWarning->palette();
  red.setColor(QPalette::WindowText, QColor(255, 0, 0));
  ui.lblWarning->setPalette(red);

  ui.bbtnClossHatch->setFocus();
}

void TfrmMain::bbtnClossHatchClick() {
  frmDispArea->ShowPattern(pattern::ptClossHatch);
}

void TfrmMain::bbtnColorFillClick() {
  frmDispArea->ShowPattern(pattern::ptColorFill);
}

void TfrmMain::bbtnGraduationClick() {
  frmDispArea->ShowPattern(pattern::ptGraduation);
}

void TfrmMain::bbtnApproximationClick() {
  frmDispArea->ShowPattern(pattern::ptApproximation);
}

void TfrmMain::CentreOnPrimaryScreen() {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QRect frame = frameGeometry();
  move(screen.x() + (screen.width() - frame.width()) / 2,
       screen.y() + (screen.height() - frame.height()) / 2);
}

void TfrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (FShown) return;
  FShown = true;
  CentreOnPrimaryScreen();
}

bool TfrmMain::event(QEvent* event) {
  // A window manager adds its frame only once the window is mapped, before it activates the
  // window: centre again, frame included, the first time.
  if (event->type() == QEvent::WindowActivate && FShown && !FFramed) {
    FFramed = true;
    if (frameGeometry().size() != size()) CentreOnPrimaryScreen();
  }
  return QWidget::event(event);
}
