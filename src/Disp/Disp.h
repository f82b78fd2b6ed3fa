// TfrmDispArea, the display area: a frameless, always-on-top window that covers one screen with a
// test pattern, pixel for pixel, and turns mouse presses into the next variant or into closing.
//
// ShowPattern sizes the window to the screen, draws the pattern on imgClient's surface (or, for
// the solid colours, hides the image and shows the background colour) and only then shows the
// window. A left press steps through the group that ShowPattern was given; a right or middle press
// closes, which only hides the window. A left or middle press 300 ms or less after the last
// accepted left press is refused with the alert sound. Colour, surface and FLastClickTime carry
// over from one showing to the next.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "pattern/types.h"
#include "toolkit/clock.h"
#include "toolkit/sound.h"
#include "ui_Disp.h"

class TfrmDispArea : public QWidget {
  Q_OBJECT

 public:
  explicit TfrmDispArea(QWidget* owner = nullptr);
  // With the clock and the alert sound given, as the tests do.
  TfrmDispArea(std::unique_ptr<toolkit::Clock> clock, std::unique_ptr<toolkit::Sound> sound,
               QWidget* owner = nullptr);
  ~TfrmDispArea() override;

  // Shows pattern number n (or the first pattern of group n) over the whole screen; always true.
  // Throws toolkit::Exception, leaving the window as it was, when no surface of the screen's size
  // can be allocated.
  bool ShowPattern(pattern::TPatternType n);

  // The background colour, a packed colour or toolkit::clBtnFace.
  pattern::Color Color() const { return FColor; }
  void SetColor(pattern::Color color);

  // Read-only state, for the tests.
  pattern::TPatternType PatternType() const { return FPatternType; }
  pattern::TPatternType Pattern() const { return FPattern; }
  std::uint32_t LastClickTime() const { return FLastClickTime; }
  bool ImageVisible() const { return !ui.imgClient->isHidden(); }
  const toolkit::Image& Image() const { return *ui.imgClient; }

 signals:
  // Emitted at the end of every ShowPattern, with its number.
  void PatternShown(pattern::TPatternType n);

 public slots:
  void imgClientMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift,
                          int X, int Y);
  void FormMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                     int Y);

 protected:
  // The window's own presses, which it gets only while imgClient is hidden.
  void mousePressEvent(QMouseEvent* event) override;

 private:
  bool ClickIntervalPassed();
  // Records nothing: draws variant v on the surface and asks for the repaint.
  void Draw(pattern::TPatternType v);
  void ShowColor(pattern::Color color);

  Ui::TfrmDispArea ui;
  std::unique_ptr<toolkit::Clock> FClock;
  std::unique_ptr<toolkit::Sound> FSound;
  pattern::TPatternType FPatternType = 0;
  pattern::TPatternType FPattern = pattern::ptNone;
  std::uint32_t FLastClickTime = 0;
  pattern::Color FColor = 0;
};

// The one display area, created at start-up right after the launcher.
extern TfrmDispArea* frmDispArea;
