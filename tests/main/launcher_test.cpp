// The launcher window on the offscreen platform: its form, keyboard, handlers, button pictures,
// and the application object's exception display, title rule and end of the run.
#include <QDir>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPaintEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Disp.h"
#include "Main.h"
#include "forms/main_form.h"
#include "modalbox.h"
#include "pattern/types.h"
#include "rules/groups.h"
#include "toolkit/application.h"
#include "toolkit/exception.h"
#include "toolkit/picture.h"
#include "toolkit/picturebutton.h"
#include "toolkit/titlebar.h"

namespace {

// The four button pictures as their description gives them, pixel by pixel, computed from the
// final picture rather than by painting it in layers.
QRgb ClossHatchPixel(int x, int y) {
  // Lattice lines fall on every fourth pixel from 2, so on 2, 6 and so on up to 58. The last one
  // is also the last white pixel, which closes the grid on the right and at the bottom. Pixel (3,
  // 3) gives 1 % 4 in both directions and stays black.
  const bool insideWhite = x >= 2 && x < 59 && y >= 2 && y < 59;
  const bool onLattice = (x - 2) % 4 == 0 || (y - 2) % 4 == 0;
  return insideWhite && onLattice ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
}

// The order of the tests matters: the black border goes first, then the one-pixel white frame, so
// the band tests see x from 3 to 57. That leaves red 17 columns (3 to 19), green 20 (20 to 39) and
// blue 18 (40 to 57).
QRgb ColorFillPixel(int x, int y) {
  if (x < 2 || x >= 59 || y < 2 || y >= 59) return qRgb(0, 0, 0);
  if (x == 2 || x == 58 || y == 2 || y == 58) return qRgb(255, 255, 255);
  if (x < 20) return qRgb(255, 0, 0);
  if (x < 40) return qRgb(0, 255, 0);
  return qRgb(0, 0, 255);
}

// The row is unnamed because the shade depends on the column alone, but it stays in the signature
// so that the function fits the pointer that Expected() takes. The table has one level for each of
// the 62 columns, so x must lie in 0 to 61.
QRgb GraduationPixel(int x, int) {
  static constexpr int kLevels[62] = {
      253, 251, 248, 246, 243, 240, 237, 234, 230, 227, 223, 219, 215, 211, 207, 203,
      199, 195, 190, 186, 181, 176, 172, 167, 162, 157, 152, 147, 142, 137, 132, 127,
      122, 118, 113, 108, 103, 98,  93,  88,  83,  79,  74,  69,  65,  60,  56,  52,
      48,  43,  40,  36,  32,  28,  25,  21,  18,  15,  12,  9,   7,   4};
  return qRgb(kLevels[x], kLevels[x], kLevels[x]);
}

QRgb ApproximationPixel(int x, int y) {
  // The square must be tested before the circle because its corners reach beyond it: at (7, 7) dx
  // and dy are both -47, and 4418 is over the limit of 3819.
  if (x >= 7 && x < 55 && y >= 7 && y < 55) return qRgb(90, 90, 90);
  // In whole numbers: (2x + 1 − 62)² + (2y + 1 − 62)² ≤ (2 × 30.9)² = 3819.24.
  const int dx = 2 * x - 61, dy = 2 * y - 61;
  // The left side is a whole number, so comparing it with 3819 is the same as comparing it with
  // 3819.24. In column 0 dx² is 3721: row 26 gives 3721 + 81 = 3802 and is grey, row 25 gives 3721
  // + 121 = 3842 and is black.
  return dx * dx + dy * dy <= 3819 ? qRgb(64, 64, 64) : qRgb(0, 0, 0);
}

// Builds a 62 × 62 picture by asking the given function for each pixel. The new image starts with
// undefined contents, so the loops have to cover all of it. Format_RGB32 is the format to which
// pictures() converts what it compares.
QImage Expected(QRgb (*pixel)(int, int)) {
  QImage image(62, 62, QImage::Format_RGB32);
  for (int y = 0; y < 62; ++y)
    for (int x = 0; x < 62; ++x)
      image.setPixel(x, y, pixel(x, y));
  return image;
}

// The launcher is built by uic from the same design as the form's table (forms::kMainForm), which
// the form's own tests check against the design; here the widgets are checked against the table.
const forms::Form& kForm = forms::kMainForm;

QString Text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// The widget class that shows a component of the form.
QString ClassOf(forms::Kind kind) {
  switch (kind) {
    case forms::Kind::kLabel:
      return QStringLiteral("QLabel");
    case forms::Kind::kPictureButton:
      return QStringLiteral("toolkit::PictureButton");
    case forms::Kind::kGroupBox:
      return QStringLiteral("QGroupBox");
  }
  return {};
}

// A font colour of the form: invalid for the window text colour of the palette.
QColor ColourOf(pattern::Color c) {
  if (c == forms::clWindowText) return {};
  return {pattern::RedOf(c), pattern::GreenOf(c), pattern::BlueOf(c)};
}

// The form's components of one kind.
qsizetype CountOf(forms::Kind kind) {
  return std::ranges::count(kForm.components, kind, &forms::Component::kind);
}

// The names of the components that take the focus, in their tab order.
QStringList TabOrder() {
  std::vector<const forms::Component*> stops;
  for (const forms::Component& c : kForm.components)
    if (c.tabStop) stops.push_back(&c);
  std::ranges::sort(stops, {}, &forms::Component::tabOrder);
  QStringList names;
  for (const forms::Component* c : stops)
    names << Text(c->name);
  return names;
}

}  // namespace

class LauncherTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test calls init() before and cleanup() after each test function, and for a data-driven one
  // around each of its rows.
  void init();
  void cleanup();

  void components_data();
  void components();
  void window();
  void fonts();
  void drawnOnceUntilSomethingChanges();

  void keyboard_data();
  void keyboard();
  void escapeDoesNothing();
  void focusComesBack();

  void handlers_data();
  void handlers();

  void pictures_data();
  void pictures();

  void icon();
  void embeddedPictures();

  void exceptionDisplay_data();
  void exceptionDisplay();
  void closingTheMainFormEndsTheRun();

  void title_data();
  void title();

  void ownTitleBar();
  void ownTitleBarOverMessageBox();

 private:
  // Searches the whole tree under the launcher by object name and class together. The result is
  // null when the name is missing or belongs to a widget of another class.
  toolkit::PictureButton* Button(const char* name) const {
    return launcher_->findChild<toolkit::PictureButton*>(QString::fromLatin1(name));
  }

  // The fixture owns both windows. The globals frmMain and frmDispArea hold plain pointers to
  // them, set in init() and cleared in cleanup().
  std::unique_ptr<TfrmMain> launcher_;
  std::unique_ptr<TfrmDispArea> dispArea_;
};

// Each global is set as soon as its window exists, and the launcher is shown after both are in
// place, so handlers started by a test find the two of them. The display area is created but not
// shown here.
void LauncherTest::init() {
  launcher_ = std::make_unique<TfrmMain>();
  frmMain = launcher_.get();
  dispArea_ = std::make_unique<TfrmDispArea>();
  frmDispArea = dispArea_.get();
  launcher_->show();
  launcher_->activateWindow();
  // Keys and focus need an active window, and activation is asynchronous, so the wait is required.
  // If it fails, the test function is not run for this row.
  QVERIFY(QTest::qWaitForWindowActive(launcher_.get()));
}

// The globals are cleared first, so that they do not point at destroyed windows at any time. The
// windows then go in the reverse order of their creation.
void LauncherTest::cleanup() {
  frmDispArea = nullptr;
  frmMain = nullptr;
  dispArea_.reset();
  launcher_.reset();
}

void LauncherTest::components_data() {
  QTest::addColumn<QString>("className");
  QTest::addColumn<QString>("parentName");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<int>("pixelSize");
  QTest::addColumn<bool>("bold");
  QTest::addColumn<QColor>("colour");  // invalid: the window text colour of the palette
  QTest::addColumn<QString>("text");

  for (const forms::Component& c : kForm.components) {
    const std::string name(c.name);
    QTest::newRow(name.c_str())
        << ClassOf(c.kind) << Text(c.parent < 0 ? kForm.className : kForm.components[c.parent].name)
        << QRect(c.bounds.left, c.bounds.top, c.bounds.width, c.bounds.height) << -c.font.height
        << c.font.bold << ColourOf(c.font.color) << Text(c.caption);
  }
}

void LauncherTest::components() {
  QFETCH(QString, className);
  QFETCH(QString, parentName);
  QFETCH(QRect, geometry);
  QFETCH(int, pixelSize);
  QFETCH(bool, bold);
  QFETCH(QColor, colour);
  QFETCH(QString, text);

  // The search is for any QWidget, so a component of the wrong class is still found and then
  // reported by the class name comparison.
  auto* widget = launcher_->findChild<QWidget*>(QString::fromLatin1(QTest::currentDataTag()));
  QVERIFY(widget);
  QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
  QCOMPARE(widget->parentWidget()->objectName(), parentName);
  QCOMPARE(widget->geometry(), geometry);
  QCOMPARE(widget->font().pixelSize(), pixelSize);
  QCOMPARE(widget->font().bold(), bold);
  const QColor expectedColour =
      colour.isValid() ? colour : launcher_->palette().color(QPalette::WindowText);
  QCOMPARE(widget->palette().color(QPalette::WindowText), expectedColour);

  // The text column is compared for labels alone. Buttons and the group box must have no text at
  // all, whatever their row says.
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    QCOMPARE(label->text(), text);
    QVERIFY(label->wordWrap());
    QCOMPARE(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
    QCOMPARE(label->focusPolicy(), Qt::NoFocus);
  } else if (auto* pushButton = qobject_cast<QPushButton*>(widget)) {
    QVERIFY(pushButton->text().isEmpty());
    // With both flags off, a button does not answer Enter through Qt's default-button mechanism,
    // so the Enter rows of handlers() test a separate path.
    QVERIFY(!pushButton->isDefault());
    QVERIFY(!pushButton->autoDefault());
    QCOMPARE(pushButton->focusPolicy(), Qt::StrongFocus);
  } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
    QVERIFY(group->title().isEmpty());
    QCOMPARE(group->focusPolicy(), Qt::NoFocus);
  }
}

void LauncherTest::window() {
  const QSize size(kForm.bounds.width, kForm.bounds.height);
  QCOMPARE(launcher_->objectName(), Text(kForm.className));
  QCOMPARE(launcher_->windowTitle(), Text(kForm.caption));
  QCOMPARE(launcher_->size(), size);
  QCOMPARE(launcher_->minimumSize(), size);
  QCOMPARE(launcher_->maximumSize(), size);
  // A main window: a parentless dialog would be one of the whole program to the window managers.
  QCOMPARE(launcher_->windowType(), Qt::Window);
  const Qt::WindowFlags flags = launcher_->windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
  QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  // The form's components and no others, each named by the form.
  QCOMPARE(launcher_->findChildren<QLabel*>().size(), CountOf(forms::Kind::kLabel));
  QCOMPARE(launcher_->findChildren<toolkit::PictureButton*>().size(),
           CountOf(forms::Kind::kPictureButton));
  QCOMPARE(launcher_->findChildren<QGroupBox*>().size(), CountOf(forms::Kind::kGroupBox));
  // Centred on the primary screen, not at the position stored in the form.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QRect frame = launcher_->frameGeometry();
  QCOMPARE(frame.x(), screen.x() + (screen.width() - frame.width()) / 2);
  QCOMPARE(frame.y(), screen.y() + (screen.height() - frame.height()) / 2);
}

void LauncherTest::fonts() {
  // The form's face, or the first of its substitutes that is installed here.
  QStringList faces;
  for (const std::string_view face : forms::kFaces)
    faces << Text(face);
  for (const QWidget* widget : launcher_->findChildren<QWidget*>()) {
    QVERIFY2(faces.contains(QFontInfo(widget->font()).family()),
             qPrintable(widget->objectName() + ": " + QFontInfo(widget->font()).family()));
    QCOMPARE(QFontInfo(widget->font()).pixelSize(), widget->font().pixelSize());
    // Once the launcher has been drawn, its fonts name that face alone: the one that the list
    // gives, at the same size and weight.
    QFont listed = widget->font();
    listed.setFamilies(faces);
    QCOMPARE(widget->font().families(), QStringList{QFontInfo(listed).family()});
    QCOMPARE(QFontInfo(widget->font()).pixelSize(), QFontInfo(listed).pixelSize());
    QCOMPARE(QFontInfo(widget->font()).bold(), QFontInfo(listed).bold());
  }
  // Those that the form gives no font of their own still take their parent's.
  QVERIFY(!launcher_->findChild<QWidget*>(QStringLiteral("bbtnClossHatch"))
               ->testAttribute(Qt::WA_SetFont));
}

void LauncherTest::drawnOnceUntilSomethingChanges() {
  // Whole drawings of a launcher of its own, counted from before it is shown.
  class WholeDrawings : public QObject {
   public:
    explicit WholeDrawings(QWidget& form) : form_(form) { form.installEventFilter(this); }
    int count = 0;

   protected:
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint &&
          static_cast<QPaintEvent*>(event)->region().contains(form_.rect()))
        ++count;
      return false;
    }

   private:
    QWidget& form_;
  };
  TfrmMain form;
  WholeDrawings drawings(form);
  form.show();
  form.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&form));
  QTRY_VERIFY(drawings.count > 0);
  // Shown, active and drawn: nothing changes from now on, and nothing draws it again (no drawing
  // a moment later, as a timer would).
  const int drawn = drawings.count;
  QTest::qWait(500);
  QCOMPARE(drawings.count, drawn);
}

void LauncherTest::keyboard_data() {
  QTest::addColumn<QStringList>("path");  // the focus after each key, from the start
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  // The form's tab order, from the first, round to it again.
  const QStringList order = TabOrder();
  QStringList forwards = order.mid(1), backwards = order;
  forwards << order.front();
  std::ranges::reverse(backwards);
  QTest::newRow("Tab wraps to the first button")
      << forwards << Qt::KeyboardModifiers(Qt::NoModifier);
  QTest::newRow("Shift+Tab wraps to the last button")
      << backwards << Qt::KeyboardModifiers(Qt::ShiftModifier);
}

void LauncherTest::keyboard() {
  QFETCH(QStringList, path);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QCOMPARE(launcher_->focusWidget()->objectName(), TabOrder().front());
  for (const QString& next : path) {
    QTest::keyClick(launcher_->windowHandle(),
                    modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
    QCOMPARE(launcher_->focusWidget()->objectName(), next);
  }
}

void LauncherTest::escapeDoesNothing() {
  QSignalSpy shown(dispArea_.get(), &TfrmDispArea::PatternShown);
  QTest::keyClick(launcher_->windowHandle(), Qt::Key_Escape);
  // Lets anything that the key posted to the event queue take effect before the checks, which
  // expect that nothing happened.
  QCoreApplication::processEvents();
  QVERIFY(launcher_->isVisible());
  QCOMPARE(shown.count(), 0);
  QCOMPARE(launcher_->focusWidget(), Button("bbtnClossHatch"));
}

// Two Tabs move the focus to the third button. A launcher that put the focus back on its first
// button when activated would fail here, while starting from the first button would not show it.
void LauncherTest::focusComesBack() {
  QTest::keyClick(launcher_->windowHandle(), Qt::Key_Tab);
  QTest::keyClick(launcher_->windowHandle(), Qt::Key_Tab);
  QCOMPARE(launcher_->focusWidget(), Button("bbtnGraduation"));
  QWidget other;
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  launcher_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(launcher_.get()));
  // This asks the application, not the launcher: the application's focus widget is the one in the
  // active window, whereas the launcher remembers its own even while inactive.
  QCOMPARE(QApplication::focusWidget(), Button("bbtnGraduation"));
}

void LauncherTest::handlers_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("input");
  QTest::addColumn<pattern::TPatternType>("number");
  // Each group's button passes the group's number.
  for (const rules::Group& group : rules::kGroups) {
    const std::string button(group.button);
    for (const char* input : {"mouse", "Space", "Enter", "keypad Enter"})
      QTest::addRow("%s by %s", button.c_str(), input)
          << Text(group.button) << QString::fromLatin1(input) << group.number;
  }
}

void LauncherTest::handlers() {
  QFETCH(QString, button);
  QFETCH(QString, input);
  QFETCH(pattern::TPatternType, number);
  auto* target = launcher_->findChild<toolkit::PictureButton*>(button);
  QSignalSpy shown(dispArea_.get(), &TfrmDispArea::PatternShown);
  // The keys below are sent to the window and reach whichever widget has the focus, so the target
  // must have it first. The mouse click addresses the button directly.
  target->setFocus();
  if (input == QLatin1String("mouse")) {
    QTest::mouseClick(target, Qt::LeftButton);
  } else if (input == QLatin1String("Space")) {
    QTest::keyClick(launcher_->windowHandle(), Qt::Key_Space);
  } else if (input == QLatin1String("Enter")) {
    QTest::keyClick(launcher_->windowHandle(), Qt::Key_Return);
  } else {
    // Qt has separate codes for the two Enter keys: Key_Return for the main one and Key_Enter,
    // with the keypad modifier, for this one.
    QTest::keyClick(launcher_->windowHandle(), Qt::Key_Enter, Qt::KeypadModifier);
  }
  QCOMPARE(shown.count(), 1);
  // The first index selects the emission, the second its argument.
  QCOMPARE(shown.at(0).at(0).value<pattern::TPatternType>(), number);
  // A second press while the pattern is up asks again, once more.
  dispArea_->hide();
  // The second press is by mouse in every row. The spy is not cleared in between, so the count
  // goes on to 2 and the new emission is at index 1.
  QTest::mouseClick(target, Qt::LeftButton);
  QCOMPARE(shown.count(), 2);
  QCOMPARE(shown.at(1).at(0).value<pattern::TPatternType>(), number);
}

// The transparent colour of each picture is that of its bottom left pixel. For the gradient it is
// 253, a level that occurs in column 0 alone, so just that one column shows the button face.
void LauncherTest::pictures_data() {
  QTest::addColumn<QImage>("expected");
  QTest::addColumn<QRgb>("transparent");
  QTest::newRow("bbtnClossHatch") << Expected(ClossHatchPixel) << qRgb(0, 0, 0);
  QTest::newRow("bbtnColorFill") << Expected(ColorFillPixel) << qRgb(0, 0, 0);
  QTest::newRow("bbtnGraduation") << Expected(GraduationPixel) << qRgb(253, 253, 253);
  QTest::newRow("bbtnApproximation") << Expected(ApproximationPixel) << qRgb(0, 0, 0);
}

void LauncherTest::pictures() {
  QFETCH(QImage, expected);
  QFETCH(QRgb, transparent);
  const QString name = QString::fromLatin1(QTest::currentDataTag());

  // The picture embedded in the program.
  const QImage stored(QStringLiteral(":/%1.png").arg(name));
  // QImage treats images of different formats as unequal, so both sides are brought to RGB32 and
  // the comparison is about colours.
  QCOMPARE(stored.convertToFormat(QImage::Format_RGB32), expected);

  // The button shows it at (2, 2), with the face wherever it has the transparent colour.
  auto* button = Button(name.toLatin1().constData());
  QCOMPARE(button->glyph().toImage().convertToFormat(QImage::Format_RGB32), expected);
  // Turns the expected picture into what should be seen on screen, by putting the face colour in
  // place of the transparent one.
  QImage face = expected;
  const QRgb faceColour = button->palette().color(QPalette::Button).rgb();
  // If the two colours were the same, the replacement would change nothing and a glyph drawn
  // without transparency would pass as well.
  QVERIFY(faceColour != transparent);
  for (int y = 0; y < face.height(); ++y)
    for (int x = 0; x < face.width(); ++x)
      if (face.pixel(x, y) == transparent) face.setPixel(x, y, faceColour);
  launcher_->setFocus();  // no focus frame over the picture
  const QImage drawn = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Only the 62 × 62 glyph area is compared; the rest of the 65 × 65 button, with its edges,
  // depends on how the button frame is drawn.
  QCOMPARE(drawn.copy(QRect(toolkit::PictureButton::kGlyphOffset, QSize(62, 62))), face);
}

void LauncherTest::icon() {
  // The .ico of the Windows program, read through Qt's ico plugin, is the embedded PNG icon pixel
  // for pixel, and every pixel is opaque white or transparent.
  const QImage ico =
      QImage(QStringLiteral(CHIRARIN_RES "/chirarin.ico")).convertToFormat(QImage::Format_ARGB32);
  const QImage png =
      QImage(QStringLiteral(":/chirarin.png")).convertToFormat(QImage::Format_ARGB32);
  QCOMPARE(ico.size(), QSize(32, 32));
  QCOMPARE(ico, png);
  int opaque = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const QRgb p = ico.pixel(x, y);
      QVERIFY2(p == 0xFFFFFFFFu || qAlpha(p) == 0, qPrintable(QString::number(p, 16)));
      // The comparison adds 0 or 1. After the check above, a pixel whose alpha is not zero is
      // opaque white, so this counts the white pixels.
      opaque += qAlpha(p) != 0;
    }
  // An icon that is wholly transparent or wholly white would pass the pixel checks, so the count
  // must lie strictly between 0 and 1024.
  QVERIFY(opaque > 0 && opaque < 32 * 32);
}

void LauncherTest::embeddedPictures() {
  // Each embedded picture, decoded without Qt's image readers, is the pixmap that Qt reads from
  // the same resource: its size, its format (alpha or not) and every pixel.
  const QStringList names = QDir(QStringLiteral(":/"), QStringLiteral("*.png")).entryList();
  // Also guards the loop below, which would pass without checking anything if the listing were
  // empty.
  QCOMPARE(names.size(), 5);  // the four button pictures and the icon
  for (const QString& name : names) {
    const QString path = QStringLiteral(":/") + name;
    const QImage decoded = toolkit::EmbeddedPicture(path.toLatin1().constData()).toImage();
    const QImage read = QPixmap(path).toImage();
    // Two null images would compare equal, so the reference has to be a real picture before the
    // comparison means anything.
    QVERIFY2(!read.isNull(), qPrintable(name));
    QCOMPARE(decoded.format(), read.format());
    QCOMPARE(decoded, read);
  }
  // A path that is not among the resources gives a null picture.
  QVERIFY(toolkit::EmbeddedPicture(":/no-such-picture.png").isNull());
}

void LauncherTest::exceptionDisplay_data() {
  QTest::addColumn<std::function<void()>>("raise");
  QTest::addColumn<QString>("message");
  QTest::newRow("toolkit::Exception") << std::function<void()>([] {
    throw toolkit::Exception("画面の大きさの画像を確保できません");
  }) << QStringLiteral("画面の大きさの画像を確保できません");
  // The text of std::bad_alloc differs between standard libraries, so the expected message is
  // taken from what() itself.
  QTest::newRow("std::bad_alloc") << std::function<void()>([] { throw std::bad_alloc(); })
                                  << QString::fromLatin1(std::bad_alloc().what());
}

void LauncherTest::exceptionDisplay() {
  QFETCH(std::function<void()>, raise);
  QFETCH(QString, message);
  QSignalSpy shown(dispArea_.get(), &TfrmDispArea::PatternShown);
  auto* button = Button("bbtnColorFill");
  // Runs after the button's own handler, in the same click.
  const auto connection = connect(button, &QPushButton::clicked, this, [raise] { raise(); });

  const std::optional<BoxSeen> box = ModalBoxOf([&] { QTest::mouseClick(button, Qt::LeftButton); });
  // Must come before the lines that dereference the optional. QVERIFY leaves the test function if
  // there was no box.
  QVERIFY(box);
  QCOMPARE(box->text, message);
  QCOMPARE(box->icon, QMessageBox::Critical);
  QCOMPARE(box->standardButtons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QCOMPARE(box->buttons, 1);
  QCOMPARE(box->title, toolkit::App()->Title());
  QVERIFY(box->modal);
  // The button's own handler had finished before the exception was thrown, so its pattern request
  // counts once.
  QCOMPARE(shown.count(), 1);
  // A check that fails earlier skips this line, but the connection then ends with the button,
  // which cleanup() destroys.
  disconnect(connection);

  // The run goes on: the next press works as ever.
  dispArea_->hide();
  // Uses a button that never had the throwing handler. The spy has been counting since the start
  // of the test, so this press is its second emission.
  QTest::mouseClick(Button("bbtnGraduation"), Qt::LeftButton);
  QCOMPARE(shown.count(), 2);
  QCOMPARE(shown.at(1).at(0).value<pattern::TPatternType>(), pattern::ptGraduation);
}

void LauncherTest::closingTheMainFormEndsTheRun() {
  auto* app = toolkit::App();
  app->SetMainForm(launcher_.get());
  // Another top-level window stays visible, as the display area may be.
  QWidget other;
  other.show();
  // Closing another window does not end the run; closing the launcher does, with the other
  // window still up.
  bool otherClosedAndStillRunning = false, otherVisibleAtClose = false;
  // The timers start counting here but fire only once exec() runs the event loop: first this one,
  // then the one at 50 ms. Their context objects drop a pending call if the window is destroyed
  // first.
  QTimer::singleShot(0, &other, [&] { other.close(); });
  QTimer::singleShot(50, launcher_.get(), [&] {
    // Reaching this point at all shows that the loop survived the closing of the other window.
    // That window is then shown again, so that it is up when the launcher closes.
    otherClosedAndStillRunning = !other.isVisible();
    other.show();
    otherVisibleAtClose = other.isVisible();
    launcher_->close();
  });
  QTimer guard;  // fails the test instead of hanging it
  guard.setSingleShot(true);
  // Exit code 1 makes the later comparison with 0 fail, which tells a timeout from a normal end of
  // the run.
  connect(&guard, &QTimer::timeout, app, [app] { app->exit(1); });
  guard.start(5000);
  const int code = app->exec();
  // Done before the checks, because a failing one returns at once and the application would keep a
  // pointer to a launcher that cleanup() destroys.
  app->SetMainForm(nullptr);
  QCOMPARE(code, 0);
  QVERIFY(otherClosedAndStillRunning);
  QVERIFY(otherVisibleAtClose);
}

// The rows fix the rule: take what follows the last slash or backslash, cut it at its first full
// stop, then make the first letter upper case and the others lower case.
void LauncherTest::title_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("title");
  QTest::newRow("Windows path, upper case") << "C:/x/CHIRARIN.EXE"
                                            << "Chirarin";
  QTest::newRow("backslashes") << "C:\\Program Files\\ChiraRin.exe"
                               << "Chirarin";
  // Separates the first full stop from the last: cutting at the last one would give "My.app".
  QTest::newRow("several full stops") << "my.app.exe"
                                      << "My";
  QTest::newRow("no extension") << "/usr/bin/chirarin"
                                << "Chirarin";
  // The directory has to be removed before the cut, since the first full stop of the whole path is
  // inside "v1.2".
  QTest::newRow("dot in a directory") << "/opt/v1.2/chirarin"
                                      << "Chirarin";
  QTest::newRow("digits and symbols") << "/tmp/x11-TOOL_2.bin"
                                      << "X11-tool_2";
  // The first full stop is the first character, so nothing remains and the title is empty.
  QTest::newRow("leading full stop") << "/home/u/.hidden"
                                     << "";
}

void LauncherTest::title() {
  QFETCH(QString, path);
  QFETCH(QString, title);
  QCOMPARE(toolkit::TitleFromPath(path), title);
}

// Where the compositor leaves the frame to the client: the form keeps its own area below the bar,
// every component where the form puts it, and the bar's close box closes the form.
void LauncherTest::ownTitleBar() {
  TfrmMain form;
  std::vector<std::pair<QWidget*, QRect>> before;
  for (QWidget* w : form.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    before.emplace_back(w, w->geometry());
  // The others are in the group box.
  QCOMPARE(before.size(), static_cast<std::size_t>(
                              std::ranges::count(kForm.components, -1, &forms::Component::parent)));

  const auto* bar = new toolkit::TitleBar(form);
  const int h = bar->height();
  QVERIFY(h > 0);
  const int width = kForm.bounds.width, height = kForm.bounds.height;
  QCOMPARE(bar->geometry(), QRect(0, 0, width, h));
  for (const auto& [w, r] : before)
    QCOMPARE(w->geometry(), r.translated(0, h));
  QCOMPARE(form.minimumSize(), QSize(width, height + h));
  QCOMPARE(form.maximumSize(), QSize(width, height + h));
  QVERIFY(form.windowFlags().testFlag(Qt::FramelessWindowHint));

  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form));
  auto* close = bar->findChild<QToolButton*>();
  QVERIFY(close != nullptr);
  QCOMPARE(close->focusPolicy(), Qt::NoFocus);
  QTest::mouseClick(close, Qt::LeftButton);
  QVERIFY(!form.isVisible());
}

// The exception display is laid out by its layout: the bar's room comes above what it holds, the
// box grows by as much, the bar spans the width the box takes, and its close box closes the box.
void LauncherTest::ownTitleBarOverMessageBox() {
  const QString text = QStringLiteral("the display area could not be shown: not enough memory");
  QMessageBox plain(QMessageBox::Critical, QStringLiteral("Chirarin"), text, QMessageBox::Ok);
  QMessageBox box(QMessageBox::Critical, QStringLiteral("Chirarin"), text, QMessageBox::Ok);
  const auto* bar = new toolkit::TitleBar(box);
  plain.show();
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  const int h = bar->height();
  QVERIFY(h > 0);
  QCOMPARE(box.size(), plain.size() + QSize(0, h));
  QCOMPARE(bar->geometry(), QRect(0, 0, box.width(), h));
  const QList<QWidget*> held = box.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  QVERIFY(held.size() > 1);
  for (const QWidget* w : held) {
    if (w != bar && w->isVisible()) QVERIFY2(w->y() >= h, qPrintable(w->objectName()));
  }
  auto* close = bar->findChild<QToolButton*>();
  QVERIFY(close != nullptr);
  QVERIFY(close->geometry().right() < box.width());
  QTest::mouseClick(close, Qt::LeftButton);
  QVERIFY(!box.isVisible());
}

// The application object has to exist before any widget, and it must be toolkit::Application
// because the tests use toolkit::App(). It is declared before the test object and so outlives it.
// qExec() returns the number of failed tests, which makes the exit status 0 when all pass.
int main(int argc, char** argv) {
  toolkit::Application app(argc, argv);
  LauncherTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "launcher_test.moc"
