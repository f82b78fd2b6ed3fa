/*
 * Builds the launcher window from the form table and answers its messages. The constructor creates
 * the top window first, then one control for each table entry, looking up its handler by name and
 * storing both in components_. Message finds the control there by window handle and calls its
 * handler, which asks the display area for a pattern. The picture buttons are painted on request
 * from the same list. Fonts are made on first use and shared, while focus_ and focus_cues_ carry
 * the keyboard state from one message to the next.
 */
#include "windows/Main.h"

#include <string_view>
#include <utility>

#include "forms/main_form.h"
#include "pattern/types.h"
#include "windows/Disp.h"
#include "windows/window.h"

// Still null while the constructor runs: CreateForm sets it after the construction has succeeded.
TfrmMain* frmMain = nullptr;

namespace {

// Starting at 100 keeps the ids clear of IDOK (1) and IDCANCEL (2), which Message tests before it
// looks for a control.
constexpr int kFirstId = 100;  // control ids: kFirstId + the component's index in the form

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

// A group box hands the colours of its labels to the launcher, which chooses them, and paints its
// inside in the button face: the launcher, which clips its children, does not.
LRESULT CALLBACK GroupBoxProcedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  // The button's own procedure, which the constructor stores before it installs this one.
  const auto base = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  // The label's handle in l is passed on unchanged, so the launcher can find the label's font
  // colour by it.
  if (message == WM_CTLCOLORSTATIC) return SendMessageW(GetParent(hwnd), message, w, l);
  if (message == WM_ERASEBKGND) {
    RECT r;
    GetClientRect(hwnd, &r);
    FillRect(reinterpret_cast<HDC>(w), &r, GetSysColorBrush(COLOR_BTNFACE));
    return 1;
  }
  return CallWindowProcW(base, hwnd, message, w, l);
}

// Turns 0x00BBGGRR into the pictures' 0xFFRRGGBB: 0x000080FF becomes 0xFFFF8000.
std::uint32_t ToPixel(COLORREF c) {
  return 0xFF000000u | std::uint32_t{GetRValue(c)} << 16 | std::uint32_t{GetGValue(c)} << 8 |
         GetBValue(c);
}

}  // namespace

TfrmMain::TfrmMain(windows::Application& app) : app_(app) {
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
  // A fixed dialog frame with the close box only, and no icon in the title bar.
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  const DWORD ex_style = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | WS_EX_WINDOWEDGE;
  // The form's bounds are the client area. The call moves left and top below zero to make room for
  // the frame, hence the differences in the window's size below.
  RECT frame{0, 0, form.bounds.width, form.bounds.height};
  AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  // Without WS_CHILD the parent argument is the owner. Message already receives messages during
  // this call, while handle_ is null and components_ is empty.
  handle_ = CreateWindowExW(ex_style, L"TfrmMain", windows::Widen(form.caption).c_str(), style,
                            form.bounds.left, form.bounds.top, frame.right - frame.left,
                            frame.bottom - frame.top, app.Handle(), nullptr, app.Instance(), this);
  if (handle_ == nullptr) throw windows::Exception("The launcher window cannot be created");
  // The window menu holds only Move and Close.
  const HMENU menu = GetSystemMenu(handle_, FALSE);
  for (UINT command : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE})
    DeleteMenu(menu, command, MF_BYCOMMAND);

  components_.reserve(form.components.size());
  for (std::size_t i = 0; i < form.components.size(); ++i) {
    const forms::Component& c = form.components[i];
    Component made{&c, nullptr, nullptr, {}};
    // A parent has to stand before its children in the table; at() throws for one that is not made
    // yet.
    const HWND parent = c.parent < 0 ? handle_ : components_.at(c.parent).handle;
    const wchar_t* window_class = L"STATIC";
    DWORD control_style = WS_CHILD | WS_VISIBLE;
    switch (c.kind) {
      case forms::Kind::kLabel:
        control_style |= SS_LEFT | SS_NOPREFIX;
        break;
      // Such a button belongs directly on the launcher: WM_DRAWITEM and WM_COMMAND go to the
      // parent, and GroupBoxProcedure hands on neither.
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
    // No handler name is fine and leaves onClick null; a name that kHandlers lacks ends the
    // construction.
    if (!c.onClick.empty() && made.onClick == nullptr)
      throw windows::Exception("Handler " + std::string(c.onClick) + " not found");
    made.handle = CreateWindowExW(
        0, window_class, windows::Widen(c.caption).c_str(), control_style, c.bounds.left,
        c.bounds.top, c.bounds.width, c.bounds.height, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kFirstId + i)), app.Instance(), nullptr);
    if (made.handle == nullptr)
      throw windows::Exception("Component " + std::string(c.name) + " cannot be created");
    SendMessageW(made.handle, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(c.font)), FALSE);
    if (c.kind == forms::Kind::kGroupBox) {
      // The old procedure is saved first, because the new one reads it from its first message on.
      SetWindowLongPtrW(made.handle, GWLP_USERDATA, GetWindowLongPtrW(made.handle, GWLP_WNDPROC));
      SetWindowLongPtrW(made.handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GroupBoxProcedure));
    }
    components_.push_back(std::move(made));
  }
  // The tab order is the order of the windowed controls among their siblings.
  HWND after = HWND_TOP;
  // One pass for each order value puts every match behind the one before: A, B, C with orders 2,
  // 0, 1 end as B, C, A. Equal orders keep the table's order.
  for (std::int32_t order = 0; order < static_cast<std::int32_t>(components_.size()); ++order) {
    for (const Component& c : components_) {
      if (c.form->tabOrder != order || c.form->parent >= 0) continue;
      SetWindowPos(c.handle, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      after = c.handle;
    }
  }
}

// Members go in reverse order, so the window and its controls are destroyed before fonts_ deletes
// the fonts they use.
TfrmMain::~TfrmMain() = default;

// Equal fonts share one handle, owned by fonts_; callers must not delete it. It stays valid when
// the vector grows.
HFONT TfrmMain::FontFor(const forms::Font& font) {
  for (const auto& [made_for, made] : fonts_)
    if (made_for == font) return made.get();
  if (face_.empty()) face_ = InstalledFace();
  Font made(CreateFontW(font.height, 0, 0, 0, font.bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                        SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                        DEFAULT_PITCH | FF_DONTCARE, face_.c_str()));
  if (!made) throw windows::Exception("The form's font cannot be created");
  fonts_.emplace_back(font, std::move(made));
  return fonts_.back().second.get();
}

void TfrmMain::CentreOnPrimaryScreen() {
  RECT r;
  GetWindowRect(handle_, &r);
  const int width = r.right - r.left, height = r.bottom - r.top;
  // A window 400 wide on a screen 1920 wide goes to x = 760.
  SetWindowPos(handle_, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The pointer leads into components_, which is not changed after the constructor. A null handle,
// as GetFocus may return, finds nothing.
const TfrmMain::Component* TfrmMain::ComponentOf(HWND handle) const {
  for (const Component& c : components_)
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

void TfrmMain::DrawButton(const DRAWITEMSTRUCT& item) const {
  const Component* c = ComponentOf(item.hwndItem);
  if (c == nullptr) return;
  RECT r = item.rcItem;
  const bool pressed = item.itemState & ODS_SELECTED;
  DrawFrameControl(item.hDC, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
  // Every pixel of the lower-left pixel's colour shows the button face.
  const windows::Picture& p = c->picture;
  if (!p.pixels.empty()) {
    // The first pixel of the last row: for 16 × 8 pixels, index 7 × 16 = 112.
    const std::uint32_t transparent = p.pixels[static_cast<std::size_t>(p.height - 1) * p.width];
    const std::uint32_t face = ToPixel(GetSysColor(COLOR_BTNFACE));
    // A copy, so the stored picture keeps its key colour and the next drawing follows a changed
    // system colour.
    std::vector<std::uint32_t> shown(p.pixels);
    for (std::uint32_t& pixel : shown)
      if (pixel == transparent) pixel = face;
    // A pressed button's picture moves one pixel right and down, from 2 to 3.
    const int shift = pressed ? 1 : 0;
    windows::ShowPixels(item.hDC, 2 + shift, 2 + shift, p.width, p.height, shown.data());
  }
  if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT) && focus_cues_) {
    RECT focus = item.rcItem;
    InflateRect(&focus, -4, -4);
    DrawFocusRect(item.hDC, &focus);
  }
}

LRESULT TfrmMain::Message(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_COMMAND: {
      // BM_CLICK comes back as BN_CLICKED, so Enter takes the same path as a mouse click.
      if (LOWORD(w) == IDOK) {
        // Enter: no button is the default, so it presses the focused one.
        if (const Component* c = ComponentOf(GetFocus()); c && c->onClick)
          SendMessageW(c->handle, BM_CLICK, 0, 0);
        return 0;
      }
      if (LOWORD(w) == IDCANCEL) return 0;  // Escape presses nothing
      const Component* c = ComponentOf(reinterpret_cast<HWND>(l));
      if (c && HIWORD(w) == BN_CLICKED && c->onClick) (this->*c->onClick)();
      if (c && HIWORD(w) == BN_SETFOCUS) focus_ = c->handle;
      return 0;
    }
    case WM_DRAWITEM:
      DrawButton(*reinterpret_cast<const DRAWITEMSTRUCT*>(l));
      return TRUE;
    case WM_CTLCOLORSTATIC: {
      const auto dc = reinterpret_cast<HDC>(w);
      const Component* c = ComponentOf(reinterpret_cast<HWND>(l));
      // clWindowText stands for a system colour and is looked up when drawing; other font colours
      // are used as they are.
      const pattern::Color colour = c ? c->form->font.color : forms::clWindowText;
      SetTextColor(dc, colour == forms::clWindowText ? GetSysColor(COLOR_WINDOWTEXT) : colour);
      SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_ACTIVATE:
      // The first tab stop at first, later the button that last had the focus.
      if (LOWORD(w) != WA_INACTIVE)
        SetFocus(focus_ ? focus_ : GetNextDlgTabItem(hwnd, nullptr, FALSE));
      // Not passed on: DefWindowProcW would move the focus to the window itself.
      return 0;
    case WM_CHANGEUISTATE:
      // As in a dialog, the focus frame shows once the keyboard has been used (Wine does not keep
      // this state for its buttons, so the window keeps it itself).
      if (LOWORD(w) == UIS_CLEAR && (HIWORD(w) & UISF_HIDEFOCUS) && !focus_cues_) {
        // Run sends this message at every key press; the flag limits the repaint to the first.
        focus_cues_ = true;
        if (const HWND f = GetFocus()) InvalidateRect(f, nullptr, FALSE);
      }
      return DefWindowProcW(hwnd, message, w, l);
    case WM_CLOSE:
      // The window stays until the destructor; only the message loop ends here.
      PostQuitMessage(0);  // closing the main form ends the run
      return 0;
    default:
      return DefWindowProcW(hwnd, message, w, l);
  }
}
