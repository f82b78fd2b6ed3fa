// The real program on a real X server with a window manager: the launcher opens centred at its
// size with its pictures, each button fills the screen with its pattern exactly, a right press
// brings the launcher back, and closing the launcher ends the process with 0.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <string>
#include <thread>

#include "launcher_session.h"
#include "pattern/pattern.h"

using namespace std::chrono_literals;

namespace {

// The executable under test, and the directory of the committed pictures.
const std::string g_program = CHIRARIN_PROGRAM;
const QString g_res = QStringLiteral(CHIRARIN_RES);

constexpr int kWidth = 1024, kHeight = 768;

// The whole screen as the engine draws pattern `n` (the first of its group), or as the solid red
// of the colour-fill group.
QImage Expected(pattern::TPatternType n) {
  pattern::Surface surface(kWidth, kHeight);
  pattern::Canvas canvas(surface);
  const pattern::TPatternType first =
      n == pattern::ptColorFill       ? pattern::ptFillRed
      : n == pattern::ptGraduation    ? pattern::ptGraduationHorzWhiteFirst
      : n == pattern::ptApproximation ? pattern::ptApproximationWhite
                                      : n;
  if (pattern::Routine routine = pattern::RoutineFor(first)) {
    routine(canvas, kWidth, kHeight);
  } else {
    canvas.SetBrushColor(pattern::clRed);
    canvas.FillRect(0, 0, kWidth, kHeight);
  }
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      image.setPixel(x, y, surface.At(x, y));
  return image;
}

struct Button {
  const char* name;
  QPoint at;  // in the launcher's client area
  pattern::TPatternType number;
};
constexpr Button kButtons[] = {{"bbtnClossHatch", {16, 16}, pattern::ptClossHatch},
                               {"bbtnColorFill", {16, 104}, pattern::ptColorFill},
                               {"bbtnGraduation", {16, 192}, pattern::ptGraduation},
                               {"bbtnApproximation", {16, 280}, pattern::ptApproximation}};

class Launcher : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = session_.Start(g_program);
    const auto window = session_.FindWindow("ちらりん", 15s);
    ASSERT_TRUE(window) << "no launcher window on " << session_.Name();
    window_ = *window;
    // The launcher is settled once it sits centred in its frame.
    for (int i = 0; i < 200 && !Centred(); ++i)
      std::this_thread::sleep_for(20ms);
  }

  bool Centred() {
    const QRect frame = session_.FrameRect(window_);
    return frame.size() != session_.ClientRect(window_).size() &&
           frame.x() == (kWidth - frame.width()) / 2 && frame.y() == (kHeight - frame.height()) / 2;
  }

  // The part of the launcher that no pointer or focus changes: everything right of the buttons.
  QRect Texts() { return session_.ClientRect(window_).adjusted(90, 0, 0, 0); }

  e2e::Session session_{kWidth, kHeight};
  e2e::Process program_;
  e2e::Window window_ = 0;
};

TEST_F(Launcher, OpensCentredAtItsSizeWithItsPictures) {
  const QRect client = session_.ClientRect(window_);
  EXPECT_EQ(client.size(), QSize(592, 373));
  const QRect frame = session_.FrameRect(window_);
  EXPECT_NE(frame, client) << "openbox put no frame around the launcher";
  EXPECT_EQ(frame.x(), (kWidth - frame.width()) / 2);
  EXPECT_EQ(frame.y(), (kHeight - frame.height()) / 2);

  // Each picture at (2, 2) in its button, its transparent colour showing the face, which is the
  // window's background colour. (A focus frame shows only once the keyboard has moved the focus.)
  const QImage shot = session_.Grab(client);
  const QRgb face = shot.pixel(8, 90);
  for (const Button& b : kButtons) {
    SCOPED_TRACE(b.name);
    const QImage picture = QImage(QDir(g_res).filePath(QString::fromLatin1(b.name) + ".png"))
                               .convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.size(), QSize(62, 62));
    const QRgb transparent = picture.pixel(0, 61);
    QImage expected = picture;
    for (int y = 0; y < 62; ++y)
      for (int x = 0; x < 62; ++x)
        if (picture.pixel(x, y) == transparent) expected.setPixel(x, y, face);
    EXPECT_EQ(shot.copy(QRect(b.at + QPoint(2, 2), QSize(62, 62))), expected);
  }
}

class LauncherButton : public Launcher, public ::testing::WithParamInterface<Button> {};

TEST_P(LauncherButton, ShowsItsPatternAndARightPressBringsTheLauncherBack) {
  const Button& b = GetParam();
  const QImage launcher = session_.Grab(Texts());
  const QPoint centre = session_.ClientRect(window_).topLeft() + b.at + QPoint(32, 32);
  session_.Click(centre.x(), centre.y(), e2e::kLeftButton);

  const QImage expected = Expected(b.number);
  const QRect screen(0, 0, kWidth, kHeight);
  const QImage shown =
      session_.GrabUntil([&](const QImage& s) { return s == expected; }, 10s, screen);
  if (shown != expected) shown.save(QDir::temp().filePath(QString("launcher-%1.png").arg(b.name)));
  ASSERT_TRUE(shown == expected) << "the screen is not the pattern (saved in the temp dir)";

  session_.Click(kWidth / 2, kHeight / 2, e2e::kRightButton);
  const QImage back =
      session_.GrabUntil([&](const QImage& s) { return s == launcher; }, 10s, Texts());
  EXPECT_TRUE(back == launcher) << "the launcher is not in view again";
  EXPECT_FALSE(program_.Wait(0ms)) << "the program ended";
}

INSTANTIATE_TEST_SUITE_P(Buttons, LauncherButton, ::testing::ValuesIn(kButtons),
                         [](const auto& info) { return std::string(info.param.name); });

class LauncherClose : public Launcher, public ::testing::WithParamInterface<bool> {};

TEST_P(LauncherClose, EndsTheProcessWithZero) {
  if (GetParam()) {
    const QPoint centre = session_.ClientRect(window_).topLeft() + QPoint(48, 136);
    session_.Click(centre.x(), centre.y(), e2e::kLeftButton);
    const QImage red = Expected(pattern::ptColorFill);
    ASSERT_TRUE(session_.GrabUntil([&](const QImage& s) { return s == red; }, 10s,
                                   QRect(0, 0, kWidth, kHeight)) == red);
  }
  session_.Close(window_);
  const std::optional<int> status = program_.Wait(10s);
  ASSERT_TRUE(status) << "still running after the launcher was closed";
  EXPECT_EQ(*status, 0);
}

INSTANTIATE_TEST_SUITE_P(Close, LauncherClose, ::testing::Values(false, true),
                         [](const auto& info) {
                           return std::string(info.param ? "WhileAPatternIsShown" : "Launcher");
                         });

}  // namespace
