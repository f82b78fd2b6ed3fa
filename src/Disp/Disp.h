// TfrmDispArea, the display area: a frameless, always-on-top window that covers one screen with a
// test pattern, pixel for pixel, and turns mouse presses into the next variant or into closing.
//
// What it shows and what a press does are the display area's rules (rules/disp_rules.h), shared
// with the Windows program: this window only carries them out on Qt. ShowPattern sizes the window
// to the screen, draws the pattern on imgClient's surface (or, for the solid colours, hides the
// image and shows the background colour) and only then shows the window; a left press steps
// through the group, a right or middle press closes, which only hides the window.
//
// While shown, the window follows its screen: when the screen changes size or scale, or goes away
// (the window then moves to the primary screen), it covers the screen again and draws the variant
// in view anew at the new device size. The press state does not change.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>

#include "pattern/types.h"
#include "rules/disp_rules.h"
#include "toolkit/clock.h"
#include "toolkit/image.h"
#include "toolkit/screen.h"
#include "toolkit/sound.h"
#include "toolkit/wayland.h"

namespace Ui {
class TfrmDispArea;
}

class TfrmDispArea : public QWidget, private rules::DispView {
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

  // The background colour, a packed colour or rules::clBtnFace.
  pattern::Color Color() const { return FRules.Color(); }
  void SetColor(pattern::Color color) { FRules.SetColor(color); }

  // Read-only state, for the tests.
  pattern::TPatternType PatternType() const { return FRules.PatternType(); }
  pattern::TPatternType Pattern() const { return FRules.Pattern(); }
  std::uint32_t LastClickTime() const { return FRules.LastClickTime(); }
  bool ClickIntervalPassed() { return FRules.ClickIntervalPassed(); }
  bool ImageVisible() const;
  const toolkit::Image& Image() const;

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
  // A change of the window's state (full screen or not) is answered with a frame.
  void changeEvent(QEvent* event) override;
  // The background colour, also where the window's own buffer cannot show every device pixel.
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // rules::DispView
  void PrepareScreen(bool surface) override;
  bool RefitScreen(bool surface) override;
  bool HasSurface() const override;
  void CoverScreen() override;
  void SetImageVisible(bool visible) override;
  void SetBackground(pattern::Color color) override;
  // Draw asks for the repaint, DrawNow sends the picture to the screen before returning; then the
  // variant that a left press would draw next is prepared.
  void Draw(pattern::Routine routine) override;
  void DrawNow(pattern::Routine routine) override;
  void ShowWindow() override;
  void Close() override;
  void PrepareNext();
  // Shows the background colour on a surface of its own where the window's buffer cannot show
  // every device pixel of the screen (toolkit::WaylandPicture) and the image is hidden.
  void ShowBackdrop();

  // Sets the window over the whole of screen s; a shown window that must move leaves the
  // full-screen state first, and its caller takes it again.
  void Place(QScreen& s);

  // A screen changed or went away: FitScreen runs once, from the event loop, for any number of
  // such signals in a row. Run as an event, what it throws reaches the application's guard.
  void ScreenChanged();
  void ScreenRemoved(QScreen* gone);
  void FitScreen();
  void WatchScreen(QScreen* s);

  // The form, made by uic from Disp.ui; the image that covers the window is its imgClient.
  const std::unique_ptr<Ui::TfrmDispArea> ui;
  std::unique_ptr<toolkit::Clock> FClock;
  std::unique_ptr<toolkit::Sound> FSound;
  rules::DispRules FRules;
  toolkit::DeviceSizes FDeviceSizes;
  QSize FDeviceSize;                  // of the screen covered, in device pixels
  toolkit::WaylandPicture FBackdrop;  // the background colour over a window that falls short
  QScreen* FScreen = nullptr;         // what ShowPattern covers, chosen as it begins
  bool FFitPending = false;
  bool FMovedAway = false;  // hidden to leave a screen that went away, to be shown again
};

// The one display area, created at start-up right after the launcher.
extern TfrmDispArea* frmDispArea;
