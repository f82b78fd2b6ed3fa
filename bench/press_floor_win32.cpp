// The floor of press to visible under Wine: the least a Win32 program can do to change every pixel
// of the screen on a press, as chirarin_press_floor is on X11. It holds the four gradations as
// ready top-down DIBs and answers each left press on its full-screen popup with one
// SetDIBitsToDevice of the next: no drawing, no copy of its own. chirarin_press_bench runs it
// under Wine beside chirarin.exe.
//
//   chirarin_press_floor.exe   (shows the gradation 7, then 8, 9, 10, 7, … per press)
#include <vector>

#include "pattern/pattern.h"
#include "windows/win32.h"

namespace {

struct Frames {
  std::vector<pattern::Surface> cycle;
  std::size_t shown = 0;

  void Show(HDC dc) const {
    const pattern::Surface& s = cycle[shown];
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = s.Width();
    info.bmiHeader.biHeight = -s.Height();  // top-down, as the surface's rows are
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(s.Width()), static_cast<DWORD>(s.Height()), 0, 0,
                      0, static_cast<UINT>(s.Height()), s.Row(0), &info, DIB_RGB_COLORS);
  }
};

LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  auto* frames = reinterpret_cast<Frames*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (message) {
    case WM_LBUTTONDOWN:  // a double click's second press too: the class has no CS_DBLCLKS
      if (frames) {
        frames->shown = (frames->shown + 1) % frames->cycle.size();
        const HDC dc = GetDC(hwnd);
        frames->Show(dc);
        ReleaseDC(hwnd, dc);
      }
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      const HDC dc = BeginPaint(hwnd, &ps);
      if (frames) frames->Show(dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // nothing of its own before the frame
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, w, l);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
  Frames frames;
  for (const pattern::TPatternType v :
       {pattern::ptGraduationHorzWhiteFirst, pattern::ptGraduationHorzBlackFirst,
        pattern::ptGraduationVertWhiteFirst, pattern::ptGraduationVertBlackFirst}) {
    pattern::Surface& s = frames.cycle.emplace_back(width, height);
    pattern::Canvas canvas(s);
    pattern::RoutineFor(v)(canvas, width, height);
  }
  WNDCLASSW c{};
  c.lpfnWndProc = &Procedure;
  c.hInstance = instance;
  c.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  c.lpszClassName = L"floor";
  RegisterClassW(&c);
  const HWND hwnd = CreateWindowExW(WS_EX_TOPMOST, L"floor", L"floor", WS_POPUP, 0, 0, width,
                                    height, nullptr, nullptr, instance, nullptr);
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&frames));
  ShowWindow(hwnd, SW_SHOW);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0)
    DispatchMessageW(&msg);
  return 0;
}
