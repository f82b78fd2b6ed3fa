// The launcher's form as the Windows front end gets it, made from Main.ui at build time, against
// the launcher's tables: the window, the fifteen components in creation order with their kinds,
// parents, geometry, fonts, texts character for character, tab order and handlers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "forms/main_form.h"
#include "rules/groups.h"

namespace {

using forms::Component;
using forms::Font;
using forms::Kind;
using forms::kMainForm;

// Heights are negative because they give the pixel size with its sign turned: the launcher's tests
// expect a widget's pixelSize() to be -height, so -12 here means 12 pixels. clWindowText stands
// for the palette's window text colour, not for a fixed RGB value.
constexpr Font kWindowFont{-12, false, forms::clWindowText};
constexpr Font kTitleFont{-16, true, forms::clWindowText};
// The one font of the table with a colour of its own, pure red; only lblWarning uses it.
constexpr Font kWarningFont{-15, true, pattern::RGB(255, 0, 0)};
// A parent is an index into the component list, with -1 for the window itself. 12 is the position
// of GroupBox1 in kExpected, counting from 0, so a row added or removed above it must change this
// number too.
constexpr int kWindow = -1, kGroupBox1 = 12;

// Name, kind, parent, left, top, width, height, font, caption, tab order, tab stop, picture,
// handler.
constexpr Component kExpected[] = {
    {"lblClossHatch",
     Kind::kLabel,
     kWindow,
     {96, 40, 289, 41},
     kWindowFont,
     "縦横の升目を表示し、位置、歪みの調整を手助けします。画面一番外側に１ドットの赤線で淵を描画"
     "していますので、これを目安に画面境界の調整を行ってください。",
     -1,
     false,
     "",
     ""},
    {"lblColorFill",
     Kind::kLabel,
     kWindow,
     {96, 128, 289, 41},
     kWindowFont,
     "原色で塗りつぶし、液晶ドット欠けのチェックや画面の汚れを探す手助けをします。マウスで左クリ"
     "ックするたびに、赤→緑→青→白→黒の順で色を切り替えます。",
     -1,
     false,
     "",
     ""},
    {"lblGraduation",
     Kind::kLabel,
     kWindow,
     {96, 211, 289, 49},
     kWindowFont,
     "無彩色グラデーションを描画し色調整の手助けをします。マウス左クリックするたびに、描画方向を"
     "切り替えます。赤い線が描画された場合、それ以降はすべて同色を意味します。",
     -1,
     false,
     "",
     ""},
    {"lblClossHatchTitle",
     Kind::kLabel,
     kWindow,
     {96, 16, 145, 21},
     kTitleFont,
     "クロスハッチの描画",
     -1,
     false,
     "",
     ""},
    {"lblColorFillTitle",
     Kind::kLabel,
     kWindow,
     {96, 104, 145, 18},
     kTitleFont,
     "原色の描画",
     -1,
     false,
     "",
     ""},
    {"lblGraduationTitle",
     Kind::kLabel,
     kWindow,
     {96, 187, 177, 18},
     kTitleFont,
     "グラデーションの描画",
     -1,
     false,
     "",
     ""},
    {"lblApproximationTitle",
     Kind::kLabel,
     kWindow,
     {96, 275, 177, 18},
     kTitleFont,
     "近似色の描画",
     -1,
     false,
     "",
     ""},
    {"lblApproximation",
     Kind::kLabel,
     kWindow,
     {96, 299, 289, 65},
     kWindowFont,
     "白に近い色、黒に近い色を描画し輝度調整の手助けをします。純粋な白地に白に非常に近い色の円と"
     "正方形を描画します。正方形の方が少し色がくっきり見えるはずです。マウス左クリックで黒に切り"
     "替わります。黒も同様の描画を行います。ギリギリで見える設定がベストです。",
     -1,
     false,
     "",
     ""},
    {"bbtnClossHatch",
     Kind::kPictureButton,
     kWindow,
     {16, 16, 65, 65},
     kWindowFont,
     "",
     0,
     true,
     "bbtnClossHatch",
     "bbtnClossHatchClick"},
    {"bbtnColorFill",
     Kind::kPictureButton,
     kWindow,
     {16, 104, 65, 65},
     kWindowFont,
     "",
     1,
     true,
     "bbtnColorFill",
     "bbtnColorFillClick"},
    {"bbtnGraduation",
     Kind::kPictureButton,
     kWindow,
     {16, 192, 65, 65},
     kWindowFont,
     "",
     2,
     true,
     "bbtnGraduation",
     "bbtnGraduationClick"},
    {"bbtnApproximation",
     Kind::kPictureButton,
     kWindow,
     {16, 280, 65, 65},
     kWindowFont,
     "",
     3,
     true,
     "bbtnApproximation",
     "bbtnApproximationClick"},
    {"GroupBox1", Kind::kGroupBox, kWindow, {392, 8, 193, 121}, kWindowFont, "", 4, false, "", ""},
    {"lblWarning",
     Kind::kLabel,
     kGroupBox1,
     {2, 14, 189, 19},
     kWarningFont,
     "注意：",
     -1,
     false,
     "",
     ""},
    {"lblWarning2",
     Kind::kLabel,
     kGroupBox1,
     {2, 33, 189, 86},
     kWindowFont,
     "画面に原色を表示する処理が含まれます。過去に癲癇（てんかん）を起こした方の使用はご遠慮くだ"
     "さい。安全のため、できるだけ明るい室内で、モニタからなるだけ距離をおいて使用するようにして"
     "ください。",
     -1,
     false,
     "",
     ""},
};

TEST(MainForm, Window) {
  EXPECT_EQ(kMainForm.className, "TfrmMain");
  EXPECT_EQ(kMainForm.caption, "ちらりん");
  // Left, top, width, height. Only the size reaches the screen: the launcher's window test expects
  // 592 × 373 but a centred position, not 246, 575. The outer parentheses keep the macro from
  // splitting the braces at their commas.
  EXPECT_EQ(kMainForm.bounds, (forms::Rect{246, 575, 592, 373}));
  EXPECT_EQ(kMainForm.font, kWindowFont);
}

TEST(MainForm, ComponentsInCreationOrder) {
  // Must be an ASSERT: the loop below indexes the form's components by the length of kExpected,
  // and with a shorter list it would read past the end.
  ASSERT_EQ(kMainForm.components.size(), std::size(kExpected));
  // Rows are paired by position, not looked up by name, so two components that changed places fail
  // here even if each is otherwise right. Order matters because parents are indices.
  for (std::size_t i = 0; i < std::size(kExpected); ++i) {
    const Component& actual = kMainForm.components[i];
    const Component& expected = kExpected[i];
    // Names the row in each failure message. The checks below are EXPECTs, so one run reports
    // every differing field of every component.
    SCOPED_TRACE(expected.name);
    EXPECT_EQ(actual.name, expected.name);
    EXPECT_EQ(actual.kind, expected.kind);
    EXPECT_EQ(actual.parent, expected.parent);
    EXPECT_EQ(actual.bounds, expected.bounds);
    // The font is compared field by field, so that a failure tells which of height, weight or
    // colour differs.
    EXPECT_EQ(actual.font.height, expected.font.height);
    EXPECT_EQ(actual.font.bold, expected.font.bold);
    EXPECT_EQ(actual.font.color, expected.font.color);
    EXPECT_EQ(actual.caption, expected.caption);
    // Labels have -1. The picture buttons have 0 to 3 and GroupBox1 has 4, but its tabStop is
    // false, so it holds a place in the order without taking the focus.
    EXPECT_EQ(actual.tabOrder, expected.tabOrder);
    EXPECT_EQ(actual.tabStop, expected.tabStop);
    EXPECT_EQ(actual.picture, expected.picture);
    EXPECT_EQ(actual.onClick, expected.onClick);
  }
}

// Each group is offered by its picture button, which calls the group's handler; every handler that
// the form binds shows a group.
TEST(MainForm, OffersEveryGroupOnce) {
  for (const rules::Group& group : rules::kGroups) {
    SCOPED_TRACE(group.button);
    // All three conditions must hold for the same component: a button with the right name but
    // another group's handler counts as 0. Counting, rather than finding the first, also catches a
    // second match.
    const auto buttons = std::ranges::count_if(kMainForm.components, [&](const Component& c) {
      return c.name == group.button && c.kind == forms::Kind::kPictureButton &&
             c.onClick == group.handler;
    });
    EXPECT_EQ(buttons, 1);
  }
  // The other direction: the loop above would not notice a component bound to a handler that
  // belongs to no group.
  for (const Component& c : kMainForm.components) {
    // Labels and the group box have an empty handler name and are passed over, which leaves the
    // four picture buttons.
    if (!c.onClick.empty()) {
      EXPECT_NE(rules::GroupHandledBy(c.onClick), nullptr) << c.onClick;
    }
  }
}

}  // namespace
