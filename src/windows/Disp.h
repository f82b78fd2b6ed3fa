// TfrmDispArea on the Windows API: a topmost popup with no frame that covers the monitor of the
// launcher in device pixels (the executable is per-monitor DPI aware) and shows what the display
// area's rules decide: the surface 1:1 with SetDIBitsToDevice straight from its rows, or the
// background colour. Presses go to imgClientMouseDown, the clock is timeGetTime and the alert
// sound MessageBeep(0). A display change while it is shown draws the variant in view anew at the
// new size.
#pragma once

#include "windows/win32.h"

#include <cstdint>
#include <optional>

#include "pattern/pattern.h"
#include "rules/disp_rules.h"
#include "windows/application.h"
#include "windows/window.h"

class TfrmDispArea final : private rules::DispView {
 public:
  explicit TfrmDispArea(windows::Application& app);
  ~TfrmDispArea() override;
  TfrmDispArea(const TfrmDispArea&) = delete;
  TfrmDispArea& operator=(const TfrmDispArea&) = delete;

  HWND Handle() const { return handle_; }

  // Shows pattern number n (or the first pattern of group n) over the monitor; always true.
  // Throws windows::Exception, leaving the window as it was, when no surface of the monitor's size
  // can be allocated.
  bool ShowPattern(pattern::TPatternType n) { return FRules.ShowPattern(n); }

  // Every press of the left, right or middle button; Sender, Shift, X and Y are not used.
  void imgClientMouseDown(const void* Sender, rules::Button Button, WPARAM Shift, int X, int Y);
  // A press while the image is hidden, passed on unchanged.
  void FormMouseDown(const void* Sender, rules::Button Button, WPARAM Shift, int X, int Y);

  const windows::Application& App() const { return app_; }
  LRESULT Message(HWND hwnd, UINT message, WPARAM w, LPARAM l);

 private:
  class SystemClock final : public rules::Clock {
   public:
    std::uint32_t Milliseconds() override;
  };
  class SystemSound final : public rules::Sound {
   public:
    void Alert() override;
  };

  // rules::DispView
  void PrepareScreen(rules::Showing showing) override;
  void CoverScreen() override;
  void SetImageVisible(bool visible) override;
  void SetBackground(pattern::Color color) override;
  void Draw(pattern::Routine routine) override;
  void DrawNow(pattern::Routine routine) override;
  void ShowWindow() override;
  void Close() override;

  // The monitor's rectangle in device pixels.
  static RECT MonitorRect(HWND of);
  // Makes the surface anew at width × height unless it has that size already.
  void SetPictureSize(std::int32_t width, std::int32_t height);
  void Paint();
  void Press(rules::Button button, WPARAM shift, LPARAM at);
  void FitScreen();

  windows::Application& app_;
  SystemClock FClock;
  SystemSound FSound;
  rules::DispRules FRules{*this, FClock, FSound};
  RECT FScreen{};  // what ShowPattern covers: the monitor chosen by PrepareScreen
  bool FImageVisible = true;
  COLORREF FColor = 0;
  std::optional<pattern::Surface> FSurface;  // imgClient's picture, made at the first drawing
  windows::OwnedWindow handle_;
};

// The one display area, created at start-up right after the launcher.
extern TfrmDispArea* frmDispArea;
