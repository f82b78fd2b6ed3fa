// TfrmMain on the Windows API: the launcher, built from the form table that is made from Main.ui at
// build time, so it has the texts, fonts, positions and sizes of the Qt launcher. The four picture
// buttons are drawn by the window itself (their picture 2 pixels inside the frame, the lower-left
// pixel's colour showing the button face); the keyboard moves through them as in a dialog.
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

  HWND Handle() const { return handle_; }
  // Places the window in the middle of the primary screen, its frame included.
  void CentreOnPrimaryScreen();

  // Bound by name from the form; each makes one call to the display area.
  void bbtnClossHatchClick();
  void bbtnColorFillClick();
  void bbtnGraduationClick();
  void bbtnApproximationClick();

  const windows::Application& App() const { return app_; }
  LRESULT Message(HWND hwnd, UINT message, WPARAM w, LPARAM l);

 private:
  using Handler = void (TfrmMain::*)();
  struct Component {
    const forms::Component* form;
    HWND handle;
    Handler onClick;
    windows::Picture picture;
  };
  struct FontDeleter {
    void operator()(HFONT font) const { DeleteObject(font); }
  };
  using Font = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

  HFONT FontFor(const forms::Font& font);
  void DrawButton(const DRAWITEMSTRUCT& item) const;
  const Component* ComponentOf(HWND handle) const;

  windows::Application& app_;
  std::vector<Component> components_;
  std::vector<std::pair<forms::Font, Font>> fonts_;
  std::wstring face_;        // the face of every font, chosen at the first
  HWND focus_ = nullptr;     // the button that had the focus last
  bool focus_cues_ = false;  // whether the focus frame shows: once the keyboard has been used
  windows::OwnedWindow handle_;
};

// The launcher, created first at start-up.
extern TfrmMain* frmMain;
