// A window's form as a table: what a front end without Qt's uic builds the launcher from. The table
// is made at build time from the Qt Designer form (Main.ui) by ui-to-form.cmake, so both front ends
// show the same texts, fonts, positions and sizes. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "pattern/types.h"
#include "rules/colors.h"

namespace forms {

// A font colour is a packed 0x00BBGGRR colour or a system colour (rules/colors.h).
using rules::clWindowText;

// The forms' face, "ＭＳ Ｐゴシック", and where it is not installed the first installed of these
// metric-compatible ones (IPAPGothic has its proportional kana and its 1.0 em line box).
inline constexpr std::string_view kFaces[] = {"ＭＳ Ｐゴシック", "MS PGothic", "IPAPGothic",
                                              "VL PGothic", "Noto Sans CJK JP"};

enum class Kind { kLabel, kPictureButton, kGroupBox };

struct Rect {
  std::int32_t left, top, width, height;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Font {
  std::int32_t height;  // as the toolkit's Font.Height: negative, the character height in pixels
  bool bold;
  pattern::Color color;
  friend bool operator==(const Font&, const Font&) = default;
};

struct Component {
  std::string_view name;
  Kind kind;
  std::int32_t parent;  // index of the parent component, or -1 for the window itself
  Rect bounds;          // in the parent's client area
  Font font;
  std::string_view caption;  // a label's text; empty for the others
  std::int32_t tabOrder;     // among the windowed controls, or -1 for a label
  bool tabStop;
  std::string_view picture;  // a picture button's picture: its resource name
  std::string_view onClick;  // the handler bound by name, or empty
};

struct Form {
  std::string_view className;
  std::string_view caption;
  Rect bounds;  // the stored position and the client area's size
  Font font;
  std::span<const Component> components;  // in creation order
};

}  // namespace forms
