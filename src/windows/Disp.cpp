#include "windows/Disp.h"

#include <new>
#include <string>

#include "windows/picture.h"
#include "windows/window.h"

TfrmDispArea* frmDispArea = nullptr;

using namespace pattern;

TfrmDispArea::TfrmDispArea(windows::Application& app) : FApp(app) {
  SetBackground(rules::clBtnFace);
}

void TfrmDispArea::HandleNeeded() {
  if (FHandle != nullptr) return;
  // No CS_DBLCLKS: the second press of a double click is a press of its own. No cursor: nothing
  // on a test pattern may hide a pixel.
  windows::RegisterWindowClass<TfrmDispArea>(FApp, L"TfrmDispArea", 0, nullptr, nullptr);
  FHandle = CreateWindowExW(WS_EX_TOPMOST, L"TfrmDispArea", L"表示領域として使われます", WS_POPUP,
                            268, 11, 630, 423, FApp.Handle(), nullptr, FApp.Instance(), this);
  if (FHandle == nullptr) throw windows::Exception("The display area cannot be created");
  FClock.Milliseconds();
}

TfrmDispArea::~TfrmDispArea() = default;

RECT TfrmDispArea::MonitorRect(HWND of) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  GetMonitorInfoW(MonitorFromWindow(of, MONITOR_DEFAULTTOPRIMARY), &info);
  return info.rcMonitor;
}

bool TfrmDispArea::SetPictureSize(const RECT& screen) {
  const std::int32_t width = screen.right - screen.left, height = screen.bottom - screen.top;
  if (FSurface && FSurface->Width() == width && FSurface->Height() == height) return false;
  try {
    FSurface.reset();  // the old one goes first: two screen-sized surfaces may not fit at once
    FSurface.emplace(width, height);
  } catch (const std::bad_alloc&) {
    throw windows::Exception(rules::SurfaceFailureText(width, height));
  }
  return true;
}

void TfrmDispArea::PrepareScreen(bool surface) {
  // The monitor of the main form, the launcher, whose button asked for the pattern.
  const RECT screen = MonitorRect(FApp.MainForm() ? FApp.MainForm() : FHandle);
  if (surface) SetPictureSize(screen);
  FScreen = screen;
}

bool TfrmDispArea::RefitScreen(bool surface) {
  FScreen = MonitorRect(FHandle);
  return surface && SetPictureSize(FScreen);
}

bool TfrmDispArea::HasSurface() const {
  return FSurface.has_value();
}

void TfrmDispArea::CoverScreen() {
  SetWindowPos(FHandle, HWND_TOPMOST, FScreen.left, FScreen.top, FScreen.right - FScreen.left,
               FScreen.bottom - FScreen.top, SWP_NOACTIVATE);
}

void TfrmDispArea::SetImageVisible(bool visible) {
  FImageVisible = visible;
  if (FHandle) InvalidateRect(FHandle, nullptr, FALSE);
}

void TfrmDispArea::SetBackground(pattern::Color color) {
  FColor = color == rules::clBtnFace ? GetSysColor(COLOR_BTNFACE) : color;
  if (FHandle) InvalidateRect(FHandle, nullptr, FALSE);
}

void TfrmDispArea::Draw(pattern::Routine routine) {
  Canvas canvas(*FSurface);
  routine(canvas, FSurface->Width(), FSurface->Height());
  InvalidateRect(FHandle, nullptr, FALSE);
}

void TfrmDispArea::DrawNow(pattern::Routine routine) {
  Draw(routine);
  UpdateWindow(FHandle);  // painted before the press's time is taken
}

void TfrmDispArea::ShowWindow() {
  // Shown above every window that is not itself topmost, and active; no change when it is.
  ::ShowWindow(FHandle, SW_SHOW);
  SetForegroundWindow(FHandle);
}

void TfrmDispArea::Close() {
  ::ShowWindow(FHandle, SW_HIDE);
  if (FApp.MainForm()) SetForegroundWindow(FApp.MainForm());
}

void TfrmDispArea::Paint() {
  PAINTSTRUCT ps;
  const HDC dc = BeginPaint(FHandle, &ps);
  RECT client;
  GetClientRect(FHandle, &client);
  int covered_width = 0, covered_height = 0;
  if (FImageVisible && FSurface && FSurface->PixelCount() != 0) {
    covered_width = FSurface->Width();
    covered_height = FSurface->Height();
    windows::ShowPixels(dc, 0, 0, covered_width, covered_height, FSurface->Row(0));
  }
  // The background colour wherever the surface does not reach.
  const HBRUSH background = CreateSolidBrush(FColor);
  const RECT right{covered_width, 0, client.right, client.bottom};
  const RECT below{0, covered_height, covered_width, client.bottom};
  FillRect(dc, &right, background);
  FillRect(dc, &below, background);
  DeleteObject(background);
  EndPaint(FHandle, &ps);
}

void TfrmDispArea::imgClientMouseDown(const void*, rules::Button Button, WPARAM, int, int) {
  FRules.MouseDown(Button);
}

void TfrmDispArea::FormMouseDown(const void* Sender, rules::Button Button, WPARAM Shift, int X,
                                 int Y) {
  imgClientMouseDown(Sender, Button, Shift, X, Y);
}

void TfrmDispArea::Press(rules::Button button, WPARAM shift, LPARAM at) {
  const int x = static_cast<short>(LOWORD(at)), y = static_cast<short>(HIWORD(at));
  // The image covers the whole window while it is visible; otherwise the window takes the press.
  if (FImageVisible)
    imgClientMouseDown(this, button, shift, x, y);
  else
    FormMouseDown(this, button, shift, x, y);
}

void TfrmDispArea::FitScreen() {
  if (IsWindowVisible(FHandle)) FRules.ScreenChanged();  // ShowPattern sizes anyway
}

LRESULT TfrmDispArea::Message(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_PAINT:
      Paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_SETCURSOR:
      if (LOWORD(l) == HTCLIENT) {
        SetCursor(nullptr);
        return TRUE;
      }
      break;
    case WM_LBUTTONDOWN:
      Press(rules::Button::kLeft, w, l);
      return 0;
    case WM_RBUTTONDOWN:
      Press(rules::Button::kRight, w, l);
      return 0;
    case WM_MBUTTONDOWN:
      Press(rules::Button::kMiddle, w, l);
      return 0;
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_CLOSE:
      Close();  // a close request from the system only hides the window
      return 0;
    case WM_DISPLAYCHANGE:
    case WM_DPICHANGED:
      FitScreen();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, message, w, l);
}
