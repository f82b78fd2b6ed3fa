#include "windows/Main.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "forms/main_form.h"
#include "pattern/types.h"
#include "windows/Disp.h"
#include "windows/window.h"

// Still null while the constructor runs: CreateForm sets it after the construction has succeeded.
TfrmMain* frmMain = nullptr;

namespace {

constexpr int kFirstId = 100;  // control ids: kFirstId + the component's index in the form
constexpr UINT kBaseDpi = 96;  // the DPI of the form's pixels
// Where a button's picture lies inside its frame, at 96 DPI, and how far a press moves it.
constexpr int kPictureInset = 2;
constexpr int kPressedShift = 1;
constexpr int kFocusInset = 4;
// A fixed dialog frame with the close box only, and no icon in the title bar.
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | WS_EX_WINDOWEDGE;

// The per-monitor DPI functions of Windows 10 1607 and later, looked up at run time: on Windows 7
// and 8.1 a window has the DPI of the screen, and its frame the screen's metrics.
template <class Function>
Function User32Function(const char* name) {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  return user32 ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name)))
                : nullptr;
}

UINT DpiOf(HWND hwnd) {
  using GetDpiForWindow = UINT(WINAPI*)(HWND);
  static const auto get_dpi = User32Function<GetDpiForWindow>("GetDpiForWindow");
  if (get_dpi != nullptr)
    if (const UINT dpi = get_dpi(hwnd); dpi != 0) return dpi;
  const HDC dc = GetDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(nullptr, dc);
  return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

void AdjustForDpi(RECT* frame, UINT dpi) {
  using AdjustWindowRectExForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = User32Function<AdjustWindowRectExForDpi>("AdjustWindowRectExForDpi");
  if (adjust == nullptr || !adjust(frame, kStyle, FALSE, kExStyle, dpi))
    AdjustWindowRectEx(frame, kStyle, FALSE, kExStyle);
}

// Being called at all means that the face exists; the 0 ends the enumeration at the first match.
int CALLBACK FaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// The first of the forms' faces that is installed.
std::wstring InstalledFace() {
  const HDC dc = GetDC(nullptr);
  // Kept when no face is found, so that CreateFontW still gets a name and GDI picks a substitute.
  std::wstring chosen = windows::Widen(forms::kFaces[0]);
  for (const std::string_view face : forms::kFaces) {
    LOGFONTW query{};
    // With this character set and a face name, the enumeration looks for that face in whatever
    // character sets it has.
    query.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(query.lfFaceName, windows::Widen(face).c_str(), LF_FACESIZE);
    bool found = false;
    EnumFontFamiliesExW(dc, &query, &FaceFound, reinterpret_cast<LPARAM>(&found), 0);
    if (found) {
      chosen = query.lfFaceName;
      break;
    }
  }
  ReleaseDC(nullptr, dc);
  return chosen;
}

// Draws text in r, line under line one em apart (the forms' line box, as the Qt launcher has it;
// the system's line would be the font's cell, a pixel or two taller, and the last line of a label
// would not fit), each line broken before the first character that would not fit the width.
void DrawLines(HDC dc, const RECT& r, std::wstring_view text, int em) {
  const int width = r.right - r.left;
  int y = r.top;
  while (!text.empty() && y < r.bottom) {
    const std::size_t end = std::min(text.find(L'\n'), text.size());  // up to the line break
    int fit = 0;
    SIZE size;
    GetTextExtentExPointW(dc, text.data(), static_cast<int>(end), width, &fit, nullptr, &size);
    // At least one character a line, so that a label narrower than one still goes on.
    const std::size_t shown =
        end == 0 ? 0 : std::clamp<std::size_t>(static_cast<std::size_t>(fit), 1, end);
    ExtTextOutW(dc, r.left, y, ETO_CLIPPED, &r, text.data(), static_cast<UINT>(shown), nullptr);
    text.remove_prefix(shown);
    if (shown == end && !text.empty()) text.remove_prefix(1);  // the line break
    y += em;
  }
}

// A group box hands the colours of its labels to the launcher, which chooses them, and paints its
// inside in the button face: the launcher, which clips its children, does not.
LRESULT CALLBACK GroupBoxProcedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  const auto base = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_CTLCOLORSTATIC || message == WM_DRAWITEM)
    return SendMessageW(GetParent(hwnd), message, w, l);
  if (message == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(reinterpret_cast<HDC>(w), &r, GetSysColorBrush(COLOR_BTNFACE));
    return 1;
  }
  return CallWindowProcW(base, hwnd, message, w, l);
}

}  // namespace

TfrmMain::TfrmMain(windows::Application& app) : FApp(app) {
  const forms::Form& form = forms::kMainForm;
  static constexpr std::pair<std::string_view, Handler> kHandlers[] = {
      {"bbtnClossHatchClick", &TfrmMain::bbtnClossHatchClick},
      {"bbtnColorFillClick", &TfrmMain::bbtnColorFillClick},
      {"bbtnGraduationClick", &TfrmMain::bbtnGraduationClick},
      {"bbtnApproximationClick", &TfrmMain::bbtnApproximationClick},
  };
  windows::RegisterWindowClass<TfrmMain>(app, L"TfrmMain", 0,
                                         reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1),
                                         LoadCursorW(nullptr, IDC_ARROW));
  // Made at the form's size and laid out at its monitor's DPI once it is there.
  const SIZE frame = FrameSize(kBaseDpi);
  FHandle = CreateWindowExW(kExStyle, L"TfrmMain", windows::Widen(form.caption).c_str(), kStyle,
                            form.bounds.left, form.bounds.top, frame.cx, frame.cy, app.Handle(),
                            nullptr, app.Instance(), this);
  if (FHandle == nullptr) throw windows::Exception("The launcher window cannot be created");
  FDpi = DpiOf(FHandle);
  // The window menu holds only Move and Close.
  const HMENU menu = GetSystemMenu(FHandle, FALSE);
  for (UINT command : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE})
    DeleteMenu(menu, command, MF_BYCOMMAND);

  FComponents.reserve(form.components.size());
  for (std::size_t i = 0; i < form.components.size(); ++i) {
    const forms::Component& c = form.components[i];
    Component made{&c, nullptr, nullptr, {}, {}, nullptr};
    const HWND parent = c.parent < 0 ? FHandle : FComponents.at(c.parent).handle;
    const wchar_t* window_class = L"STATIC";
    DWORD control_style = WS_CHILD | WS_VISIBLE;
    switch (c.kind) {
      case forms::Kind::kLabel:
        control_style |= SS_OWNERDRAW;  // its lines one em apart
        break;
      case forms::Kind::kPictureButton:
        window_class = L"BUTTON";
        // BS_NOTIFY: the window hears when a button takes the focus.
        control_style |= BS_OWNERDRAW | BS_NOTIFY | (c.tabStop ? WS_TABSTOP : 0);
        made.picture = windows::LoadPicture(app.Instance(), c.picture);
        break;
      case forms::Kind::kGroupBox:
        window_class = L"BUTTON";
        control_style |= BS_GROUPBOX;
        break;
    }
    for (const auto& [name, handler] : kHandlers)
      if (name == c.onClick) made.onClick = handler;
    if (!c.onClick.empty() && made.onClick == nullptr)
      throw windows::Exception("Handler " + std::string(c.onClick) + " not found");
    made.handle = CreateWindowExW(
        0, window_class, windows::Widen(c.caption).c_str(), control_style, c.bounds.left,
        c.bounds.top, c.bounds.width, c.bounds.height, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstId + i)), app.Instance(), nullptr);
    if (made.handle == nullptr)
      throw windows::Exception("Component " + std::string(c.name) + " cannot be created");
    if (c.kind == forms::Kind::kGroupBox) {
      SetWindowLongPtrW(made.handle, GWLP_USERDATA, GetWindowLongPtrW(made.handle, GWLP_WNDPROC));
      SetWindowLongPtrW(made.handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GroupBoxProcedure));
    }
    FComponents.push_back(std::move(made));
  }
  Layout();
  Resize(nullptr);
  // The tab order is the order of the windowed controls among their siblings.
  HWND after = HWND_TOP;
  for (std::int32_t order = 0; order < static_cast<std::int32_t>(FComponents.size()); ++order) {
    for (const Component& c : FComponents) {
      if (c.form->tabOrder != order || c.form->parent >= 0) continue;
      SetWindowPos(c.handle, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      after = c.handle;
    }
  }
}

// Members go in reverse order, so the window and its controls are destroyed before fonts_ deletes
// the fonts they use.
TfrmMain::~TfrmMain() = default;

int TfrmMain::Scaled(int length) const {
  return MulDiv(length, static_cast<int>(FDpi), static_cast<int>(kBaseDpi));
}

RECT TfrmMain::Scaled(const forms::Rect& r) const {
  return {Scaled(r.left), Scaled(r.top), Scaled(r.left + r.width), Scaled(r.top + r.height)};
}

SIZE TfrmMain::FrameSize(UINT dpi) const {
  const forms::Rect& client = forms::kMainForm.bounds;
  const auto scaled = [&](int length) {
    return MulDiv(length, static_cast<int>(dpi), static_cast<int>(kBaseDpi));
  };
  RECT frame{0, 0, scaled(client.width), scaled(client.height)};
  AdjustForDpi(&frame, dpi);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

void TfrmMain::Resize(const POINT* centre) {
  const forms::Rect& form = forms::kMainForm.bounds;
  const SIZE client{Scaled(form.width), Scaled(form.height)};
  SIZE size = FrameSize(FDpi);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const UINT keep = centre ? 0 : SWP_NOMOVE;
    SetWindowPos(FHandle, nullptr, centre ? centre->x - size.cx / 2 : 0,
                 centre ? centre->y - size.cy / 2 : 0, size.cx, size.cy,
                 keep | SWP_NOZORDER | SWP_NOACTIVATE);
    // The frame may have the metrics of another DPI than the window's (Wine's frames have those
    // of the system's DPI): the client area then keeps its size, and the frame takes the rest.
    RECT got;
    GetClientRect(FHandle, &got);
    if (got.right == client.cx && got.bottom == client.cy) break;
    size.cx += client.cx - got.right;
    size.cy += client.cy - got.bottom;
  }
}

void TfrmMain::Layout() {
  // The new fonts are made while the controls still hold the old ones, which go after.
  std::vector<std::pair<forms::Font, Font>> old_fonts;
  old_fonts.swap(FFonts);
  for (Component& c : FComponents) {
    const RECT r = Scaled(c.form->bounds);
    SetWindowPos(c.handle, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    c.font = FontFor(c.form->font);
    SendMessageW(c.handle, WM_SETFONT, reinterpret_cast<WPARAM>(c.font), TRUE);
  }
  ScalePictures();
}

void TfrmMain::ScalePictures() {
  // A COLORREF packs its colour as the engine's colours do.
  const pattern::Pixel face = pattern::ToPixel(GetSysColor(COLOR_BTNFACE));
  // The picture from the scaled inset to the scaled inset from the far edges.
  for (Component& c : FComponents) {
    if (c.picture.pixels.empty()) continue;
    const int from = Scaled(kPictureInset);
    const int width = Scaled(kPictureInset + c.picture.width) - from;
    const int height = Scaled(kPictureInset + c.picture.height) - from;
    c.shown = windows::Scaled(windows::Masked(c.picture, face), width, height);
    InvalidateRect(c.handle, nullptr, FALSE);
  }
}

HFONT TfrmMain::FontFor(const forms::Font& font) {
  for (const auto& [made_for, made] : FFonts)
    if (made_for == font) return made.get();
  if (FFace.empty()) FFace = InstalledFace();
  Font made(CreateFontW(Scaled(font.height), 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                        FALSE, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, FFace.c_str()));
  if (!made) throw windows::Exception("The form's font cannot be created");
  FFonts.emplace_back(font, std::move(made));
  return FFonts.back().second.get();
}

void TfrmMain::CentreOnPrimaryScreen() {
  RECT r;
  GetWindowRect(FHandle, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  SetWindowPos(FHandle, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

const TfrmMain::Component* TfrmMain::ComponentOf(HWND handle) const {
  for (const Component& c : FComponents)
    if (c.handle == handle) return &c;
  return nullptr;
}

// Reached from WM_COMMAND, like the other three; frmDispArea is set before the message loop
// starts.
void TfrmMain::bbtnClossHatchClick() {
  frmDispArea->ShowPattern(pattern::ptClossHatch);
}

void TfrmMain::bbtnColorFillClick() {
  frmDispArea->ShowPattern(pattern::ptColorFill);
}

void TfrmMain::bbtnGraduationClick() {
  frmDispArea->ShowPattern(pattern::ptGraduation);
}

void TfrmMain::bbtnApproximationClick() {
  frmDispArea->ShowPattern(pattern::ptApproximation);
}

COLORREF TfrmMain::TextColour(const Component* c) {
  const pattern::Color colour = c ? c->form->font.color : forms::clWindowText;
  return colour == forms::clWindowText ? GetSysColor(COLOR_WINDOWTEXT) : colour;
}

void TfrmMain::DrawLabel(const DRAWITEMSTRUCT& item) const {
  const Component* c = ComponentOf(item.hwndItem);
  if (c == nullptr) return;
  FillRect(item.hDC, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
  const HGDIOBJ was = SelectObject(item.hDC, c->font);
  SetTextColor(item.hDC, TextColour(c));
  SetBkMode(item.hDC, TRANSPARENT);
  DrawLines(item.hDC, item.rcItem, windows::Widen(c->form->caption), -Scaled(c->form->font.height));
  SelectObject(item.hDC, was);
}

void TfrmMain::DrawButton(const DRAWITEMSTRUCT& item) const {
  const Component* c = ComponentOf(item.hwndItem);
  if (c == nullptr) return;
  RECT r = item.rcItem;
  const bool pressed = item.itemState & ODS_SELECTED;
  DrawFrameControl(item.hDC, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
  // Every pixel of the lower-left pixel's colour shows the button face.
  const windows::Picture& p = c->shown;
  if (!p.pixels.empty()) {
    const int at = Scaled(kPictureInset) + (pressed ? Scaled(kPressedShift) : 0);
    windows::ShowPixels(item.hDC, at, at, p.width, p.height, p.pixels.data());
  }
  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT) && FFocusCues) {
    RECT focus = item.rcItem;
    InflateRect(&focus, -Scaled(kFocusInset), -Scaled(kFocusInset));
    DrawFocusRect(item.hDC, &focus);
  }
}

LRESULT TfrmMain::Message(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND: {
      if (LOWORD(w) == IDOK) {
        // Enter: no button is the default, so it presses the focused one.
        if (const Component* c = ComponentOf(GetFocus()); c && c->onClick)
          SendMessageW(c->handle, BM_CLICK, 0, 0);
        return 0;
      }
      if (LOWORD(w) == IDCANCEL) return 0;  // Escape presses nothing
      const Component* c = ComponentOf(reinterpret_cast<HWND>(l));
      if (c && HIWORD(w) == BN_CLICKED && c->onClick) (this->*c->onClick)();
      if (c && HIWORD(w) == BN_SETFOCUS) FFocus = c->handle;
      return 0;
    }
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(l);
      if (item.CtlType == ODT_STATIC)
        DrawLabel(item);
      else
        DrawButton(item);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
      const auto dc = reinterpret_cast<HDC>(w);
      SetTextColor(dc, TextColour(ComponentOf(reinterpret_cast<HWND>(l))));
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_ACTIVATE:
      // The first tab stop at first, later the button that last had the focus.
      if (LOWORD(w) != WA_INACTIVE)
        SetFocus(FFocus ? FFocus : GetNextDlgTabItem(hwnd, nullptr, FALSE));
      return 0;
    case WM_CHANGEUISTATE:
      // As in a dialog, the focus frame shows once the keyboard has been used (Wine does not keep
      // this state for its buttons, so the window keeps it itself).
      if (LOWORD(w) == UIS_CLEAR && (HIWORD(w) & UISF_HIDEFOCUS) && !FFocusCues) {
        FFocusCues = true;
        if (const HWND f = GetFocus()) InvalidateRect(f, nullptr, FALSE);
      }
      return DefWindowProcW(hwnd, message, w, l);
    case WM_GETDPISCALEDSIZE: {
      // The size for the new DPI, as Layout makes it (not the frame's size scaled as a whole).
      *reinterpret_cast<SIZE*>(l) = FrameSize(LOWORD(w));
      return TRUE;
    }
    case WM_DPICHANGED: {
      // Laid out anew around the centre it had (the suggested rectangle is not taken as it is).
      RECT was;
      GetWindowRect(hwnd, &was);
      const POINT centre{(was.left + was.right) / 2, (was.top + was.bottom) / 2};
      FDpi = LOWORD(w);
      Layout();
      Resize(&centre);
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    }
    case WM_SYSCOLORCHANGE:
      ScalePictures();  // their transparent colour shows the new face
      return DefWindowProcW(hwnd, message, w, l);
    case WM_CLOSE:
      PostQuitMessage(0);  // closing the main form ends the run
      return 0;
    default:
      return DefWindowProcW(hwnd, message, w, l);
  }
}
