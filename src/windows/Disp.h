// TfrmDispArea on the Windows API: a topmost popup with no frame that covers the monitor of the
// launcher in device pixels (the executable is per-monitor DPI aware) and shows what the display
// area's rules decide: the surface 1:1 with SetDIBitsToDevice straight from its rows, or the
// background colour. Presses go to imgClientMouseDown, the clock is timeGetTime (windows/clock.h)
// and the alert sound MessageBeep(0) (windows/sound.h). A display change while it is shown draws
// the variant in view anew at the new size.
//
// Its window is made by HandleNeeded, which start-up calls once the launcher is up, and at the
// latest by the first ShowPattern: making it before would keep the launcher from the screen.
#pragma once

#include "windows/win32.h"

#include <cstdint>
#include <optional>

#include "pattern/pattern.h"
#include "rules/disp_rules.h"
#include "windows/application.h"
#include "windows/clock.h"
#include "windows/sound.h"
#include "windows/window.h"

class TfrmDispArea final : private rules::DispView {
 public:
  // No window yet: see HandleNeeded.
  explicit TfrmDispArea(windows::Application& app);
  ~TfrmDispArea() override;
  TfrmDispArea(const TfrmDispArea&) = delete;
  TfrmDispArea& operator=(const TfrmDispArea&) = delete;

  // Null until HandleNeeded has made the window.
  HWND Handle() const { return FHandle; }

  // Makes the window, hidden, unless it is made already, and reads the clock once so that its
  // library is loaded before the first press. Throws windows::Exception when the window cannot be
  // made.
  void HandleNeeded();

  // Shows pattern number n (or the first pattern of group n) over the monitor; always true.
  // Throws windows::Exception, leaving the window as it was, when no surface of the monitor's size
  // can be allocated (or when the window cannot be made).
  bool ShowPattern(pattern::TPatternType n) {
    HandleNeeded();
    return FRules.ShowPattern(n);
  }

  // Every press of the left, right or middle button; Sender, Shift, X and Y are not used.
  void imgClientMouseDown(const void* Sender, rules::Button Button, WPARAM Shift, int X, int Y);
  // A press while the image is hidden, passed on unchanged.
  void FormMouseDown(const void* Sender, rules::Button Button, WPARAM Shift, int X, int Y);

  const windows::Application& App() const { return FApp; }
  LRESULT Message(HWND hwnd, UINT message, WPARAM w, LPARAM l);

 private:
  // rules::DispView
  void PrepareScreen(bool surface) override;
  bool RefitScreen(bool surface) override;
  bool HasSurface() const override;
  void CoverScreen() override;
  void SetImageVisible(bool visible) override;
  void SetBackground(pattern::Color color) override;
  void Draw(pattern::Routine routine) override;
  void DrawNow(pattern::Routine routine) override;
  void ShowWindow() override;
  void Close() override;

  // The monitor's rectangle in device pixels.
  static RECT MonitorRect(HWND of);
  // Makes the surface anew at the screen's size unless it has that size already; true when it did.
  bool SetPictureSize(const RECT& screen);
  void Paint();
  void Press(rules::Button button, WPARAM shift, LPARAM at);
  void FitScreen();

  windows::Application& FApp;
  windows::SystemClock FClock;
  windows::SystemSound FSound;
  rules::DispRules FRules{*this, FClock, FSound};
  RECT FScreen{};  // what ShowPattern covers: the monitor chosen by PrepareScreen
  bool FImageVisible = true;
  COLORREF FColor = 0;
  std::optional<pattern::Surface> FSurface;  // imgClient's picture, made at the first drawing
  windows::OwnedWindow FHandle;
};

// The one display area, created at start-up right after the launcher (its window later).
extern TfrmDispArea* frmDispArea;
