// The display area's rules, written once for both front ends and free of any toolkit: what
// ShowPattern records, draws or shows and in which order, how a press is handled, the three cycles
// of a left press, the 300 ms rule on the millisecond clock and what carries over from one showing
// to the next. A front end's TfrmDispArea holds one DispRules, turns its platform's input into
// ShowPattern and MouseDown, and carries out what the rules ask of it through DispView.
//
//   ShowPattern(n): the window prepares the screen (and a surface of its size if one is needed),
//   FPatternType = n, FPattern = ptNone, the window covers the screen, the image is shown, then by
//   n: a routine draws (its variant recorded first), or the image is hidden and the background
//   takes a solid colour, or nothing; then the window is shown.
//
//   MouseDown(button): right closes; a left or middle press within 300 ms of the last accepted
//   left press sounds the alert and changes nothing; left steps through the cycle of FPatternType
//   (2 by the colour, 6 and 11 by FPattern) and records the clock after drawing; middle closes.
#pragma once

#include <cstdint>
#include <string>

#include "pattern/pattern.h"
#include "rules/colors.h"

namespace rules {

// The millisecond clock: an unsigned 32-bit count of milliseconds since the system started. It
// wraps after about 49.7 days, so differences are taken modulo 2^32.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint32_t Milliseconds() = 0;
};

// The alert sound, for a press that comes too soon.
class Sound {
 public:
  virtual ~Sound() = default;
  virtual void Alert() = 0;
};

enum class Button { kLeft, kRight, kMiddle };

// What ShowPattern(n) needs of the surface.
enum class Showing {
  kColor,    // a solid colour: the image is hidden, no surface is needed
  kDrawing,  // a routine draws over the whole surface
  kAsItIs,   // the surface shows what was last drawn on it, if anything
};

// What the rules ask of the window that shows them.
class DispView {
 public:
  virtual ~DispView() = default;
  // Chooses the screen to cover (the active window's) and, with `surface`, makes sure of a
  // surface of that screen's size in device pixels. Called first, so that whatever it throws
  // leaves everything as it was.
  virtual void PrepareScreen(bool surface) = 0;
  // Takes the size that the screen the window covers has now (the window's own screen, changed,
  // or the one it was moved to when its own went away) and, with `surface`, makes sure of a
  // surface of that size. True when the surface was made anew and must be drawn again. Throws as
  // PrepareScreen does.
  virtual bool RefitScreen(bool surface) = 0;
  // Whether a surface has been made (at the first drawing).
  virtual bool HasSurface() const = 0;
  // Sizes the window to the chosen screen and places it at its top-left corner.
  virtual void CoverScreen() = 0;
  virtual void SetImageVisible(bool visible) = 0;
  // The background colour, a packed colour or a system colour (clBtnFace at the start).
  virtual void SetBackground(pattern::Color color) = 0;
  // Draws with the routine over the whole surface, then repaints it. DrawNow, for a press, has
  // the drawing on its way to the screen before it returns: a press is handled to its end before
  // its time is taken.
  virtual void Draw(pattern::Routine routine) = 0;
  virtual void DrawNow(pattern::Routine routine) = 0;
  // Makes the window visible and active, above other windows; no change if it already is.
  virtual void ShowWindow() = 0;
  // Hides the window; the launcher is active again.
  virtual void Close() = 0;
};

// The message of the toolkit's exception when no surface of width × height pixels can be had.
std::string SurfaceFailureText(std::int32_t width, std::int32_t height);

class DispRules {
 public:
  // The click interval: a press this many milliseconds or less after the last accepted left press
  // is refused.
  static constexpr std::uint32_t kClickInterval = 300;

  DispRules(DispView& view, Clock& clock, Sound& sound)
      : FView(view), FClock(clock), FSound(sound) {}

  // Shows pattern number n, or the first pattern of group n; any number is handled. Always true.
  bool ShowPattern(pattern::TPatternType n);
  void MouseDown(Button button);
  // The screen that the shown window covers has changed size or scale, or the window was moved
  // off a screen that went away: the window covers its screen again, with the variant in view
  // drawn anew at the new size; nothing else changes. Where no surface of the new size can be
  // had, the window closes rather than show a pattern that no longer fits, and the failure goes
  // on to the caller.
  void ScreenChanged();
  // Whether more than kClickInterval milliseconds have passed since FLastClickTime.
  bool ClickIntervalPassed();

  pattern::TPatternType PatternType() const { return FPatternType; }
  pattern::TPatternType Pattern() const { return FPattern; }
  std::uint32_t LastClickTime() const { return FLastClickTime; }
  pattern::Color Color() const { return FColor; }
  bool ImageVisible() const { return FImageVisible; }
  // The window's background colour, which the colour cycle moves on.
  void SetColor(pattern::Color color);
  // The drawn variant that the image shows now (what to draw again when the screen changes), or
  // ptNone while the image is hidden or shows nothing that the rules drew for this showing.
  pattern::TPatternType VariantInView() const;
  // The variant that a left press would draw now (what the window may prepare ahead), or ptNone.
  pattern::TPatternType NextVariant() const;

  // The variant that ShowPattern(n) draws (a group draws its first member), or ptNone.
  static pattern::TPatternType DrawnBy(pattern::TPatternType n);
  static Showing ShowingFor(pattern::TPatternType n);

 private:
  void ShowColor(pattern::Color color);
  void Draw(pattern::TPatternType variant);

  DispView& FView;
  Clock& FClock;
  Sound& FSound;
  pattern::TPatternType FPatternType = 0;
  pattern::TPatternType FPattern = pattern::ptNone;
  std::uint32_t FLastClickTime = 0;
  pattern::Color FColor = clBtnFace;
  bool FImageVisible = true;
};

}  // namespace rules
