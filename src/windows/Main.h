// TfrmMain on the Windows API: the launcher, built from the form table that is made from Main.ui at
// build time, so it has the texts, fonts, positions and sizes of the Qt launcher. The four picture
// buttons are drawn by the window itself (their picture 2 pixels inside the frame, the lower-left
// pixel's colour showing the button face); the keyboard moves through them as in a dialog.
//
// The form's pixels are those of 96 DPI. At its monitor's DPI every length of the form is scaled by
// DPI/96 as the Qt launcher is at that scale factor: a rectangle by its edges (left, top, right and
// bottom each rounded to the nearest device pixel, halves away from zero), so that the client area
// is the scaled width × height and components that touch at 96 DPI touch, and never overlap,
// scaled; font heights and the pictures' inset the same. The pictures are scaled to their scaled
// rectangles: sharp at whole factors, smooth between them. A move to a monitor of another DPI
// lays the window out anew for it, around the same centre.
#pragma once

#include "windows/win32.h"

#include <memory>
#include <string>
#include <vector>

#include "forms/form.h"
#include "windows/application.h"
#include "windows/picture.h"
#include "windows/window.h"

class TfrmMain {
 public:
  explicit TfrmMain(windows::Application& app);
  ~TfrmMain();
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  HWND Handle() const { return FHandle; }
  // Places the window in the middle of the primary screen, its frame included.
  void CentreOnPrimaryScreen();

  // Bound by name from the form; each makes one call to the display area.
  void bbtnClossHatchClick();
  void bbtnColorFillClick();
  void bbtnGraduationClick();
  void bbtnApproximationClick();

  const windows::Application& App() const { return FApp; }
  LRESULT Message(HWND hwnd, UINT message, WPARAM w, LPARAM l);

 private:
  using Handler = void (TfrmMain::*)();
  struct Component {
    const forms::Component* form;
    HWND handle;
    Handler onClick;
    windows::Picture picture;  // as stored
    windows::Picture shown;    // masked with the face and scaled to the window's DPI
    HFONT font;                // its font at the window's DPI, one of FFonts
  };
  struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
  };
  using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

  // A length of the form at the window's DPI.
  int Scaled(int length) const;
  RECT Scaled(const forms::Rect& r) const;
  // The window's size, frame included, for its client area at dpi.
  SIZE FrameSize(UINT dpi) const;
  // Gives the window the size of its client area at its DPI, around centre (a screen point) or
  // where it is.
  void Resize(const POINT* centre);
  // Sizes and places every component, makes the fonts and pictures, for the window's DPI.
  void Layout();
  void ScalePictures();
  HFONT FontFor(const forms::Font& font);
  static COLORREF TextColour(const Component* c);
  void DrawLabel(const DRAWITEMSTRUCT& item) const;
  void DrawButton(const DRAWITEMSTRUCT& item) const;
  const Component* ComponentOf(HWND handle) const;

  windows::Application& FApp;
  std::vector<Component> FComponents;
  std::vector<std::pair<forms::Font, Font>> FFonts;
  std::wstring FFace;       // the face of every font, chosen at the first
  UINT FDpi = 96;           // the DPI the window is laid out for
  HWND FFocus = nullptr;    // the button that had the focus last
  bool FFocusCues = false;  // whether the focus frame shows: once the keyboard has been used
  windows::OwnedWindow FHandle;
};

// The launcher, created first at start-up.
extern TfrmMain* frmMain;
