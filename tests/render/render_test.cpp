// chirarin-render run as a process: the PNG it writes decodes to the engine's surface, and bad
// input fails with status 2, one line on stderr and no file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "pattern/pattern.h"

namespace {

struct Result {
  int status;
  QString out, err;
};

Result Render(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(CHIRARIN_RENDER), args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return {-1, {}, {}};
  return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
          QString::fromLocal8Bit(p.readAllStandardError())};
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// --- Good calls --------------------------------------------------------------------------------

struct GoodCase {
  const char* name;
  pattern::Routine routine;  // nullptr: the solid colour below
  std::uint32_t solid;       // 0xRRGGBB
};
std::ostream& operator<<(std::ostream& os, const GoodCase& c) {
  return os << c.name;
}

// The expected picture: the routine's own surface, or the solid colour written out.
std::vector<std::uint32_t> Expected(const GoodCase& c, int w, int h) {
  if (!c.routine) return std::vector<std::uint32_t>(std::size_t(w) * h, 0xFF000000u | c.solid);
  pattern::Surface s(w, h);
  pattern::Canvas canvas(s);
  c.routine(canvas, w, h);
  return {s.Pixels().begin(), s.Pixels().end()};
}

class RenderGood : public ::testing::TestWithParam<GoodCase> {};

TEST_P(RenderGood, PngHoldsExactlyTheSurface) {
  const GoodCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const auto& [w, h] : {std::pair{320, 180}, std::pair{257, 300}, std::pair{1, 1}}) {
    const QString path = dir.filePath(QStringLiteral("out.png"));
    const QString size = QStringLiteral("%1x%2").arg(w).arg(h);
    const Result r = Render({QString::fromLatin1(c.name), size, path});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    // 24-bit: IHDR's bit depth 8 and colour type 2 (truecolour, no alpha).
    const QByteArray png = ReadAll(path);
    ASSERT_GE(png.size(), 26);
    EXPECT_EQ(png.mid(1, 3), QByteArray("PNG"));
    EXPECT_EQ(png.at(24), 8);
    EXPECT_EQ(png.at(25), 2);
    QImage img;
    ASSERT_TRUE(img.loadFromData(png, "PNG"));
    ASSERT_EQ(img.size(), QSize(w, h));
    img = img.convertToFormat(QImage::Format_RGB32);
    const std::vector<std::uint32_t> expected = Expected(c, w, h);
    std::size_t wrong = 0;
    for (int y = 0; y < h; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y));
      for (int x = 0; x < w; ++x)
        wrong += row[x] != expected[std::size_t(y) * w + x];
    }
    EXPECT_EQ(wrong, 0u) << "at " << size.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, RenderGood,
    ::testing::Values(GoodCase{"ptClossHatch", pattern::DrawClossHatch, 0},
                      GoodCase{"crosshatch", pattern::DrawClossHatch, 0},
                      GoodCase{"ptFillRed", nullptr, 0xFF0000},
                      GoodCase{"green", nullptr, 0x008000}, GoodCase{"blue", nullptr, 0x0000FF},
                      GoodCase{"white", nullptr, 0xFFFFFF}, GoodCase{"black", nullptr, 0x000000},
                      GoodCase{"gradation-h-white", pattern::DrawGraduationHorzWhiteFirst, 0},
                      GoodCase{"ptGraduationHorzBlackFirst", pattern::DrawGraduationHorzBlackFirst,
                               0},
                      GoodCase{"gradation-v-white", pattern::DrawGraduationVertWhiteFirst, 0},
                      GoodCase{"gradation-v-black", pattern::DrawGraduationVertBlackFirst, 0},
                      GoodCase{"near-white", pattern::DrawApproximationWhite, 0},
                      GoodCase{"ptApproximationBlack", pattern::DrawApproximationBlack, 0}),
    [](const auto& info) {
      std::string n = info.param.name;
      std::erase(n, '-');
      return n;
    });

TEST(RenderOverwrite, ReplacesAnOlderFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("out.png"));
  ASSERT_EQ(Render({"red", "4x4", path}).status, 0);
  const Result r = Render({"blue", "3x2", path});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  const QImage img(path);
  EXPECT_EQ(img.size(), QSize(3, 2));
  EXPECT_EQ(img.pixel(2, 1), 0xFF0000FFu);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"out.png"});  // no temporary
}

TEST(RenderInfo, HelpAndListExitZero) {
  const Result help = Render({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.contains("PATTERN WIDTHxHEIGHT OUT.png"));
  const Result list = Render({"--list"});
  EXPECT_EQ(list.status, 0);
  for (const char* n : {"ptClossHatch",
                        "crosshatch",
                        "ptFillRed",
                        "red",
                        "ptFillGreen",
                        "green",
                        "ptFillBlue",
                        "blue",
                        "white",
                        "black",
                        "ptGraduationHorzWhiteFirst",
                        "gradation-h-white",
                        "ptGraduationHorzBlackFirst",
                        "gradation-h-black",
                        "ptGraduationVertWhiteFirst",
                        "gradation-v-white",
                        "ptGraduationVertBlackFirst",
                        "gradation-v-black",
                        "ptApproximationWhite",
                        "near-white",
                        "ptApproximationBlack",
                        "near-black"}) {
    EXPECT_TRUE(list.out.contains(QString::fromLatin1(n))) << n;
  }
  EXPECT_EQ(list.out.count('\n'), 12);
}

// --- Bad input ---------------------------------------------------------------------------------

struct BadCase {
  const char* label;
  QStringList args;  // "@" stands for the target path in the temporary directory
  const char* message;
};
std::ostream& operator<<(std::ostream& os, const BadCase& c) {
  return os << c.label;
}

class RenderBad : public ::testing::TestWithParam<BadCase> {};

TEST_P(RenderBad, StatusTwoOneLineAndNoFile) {
  const BadCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QStringList args = c.args;
  for (QString& a : args)
    a.replace(QLatin1String("@"), dir.path());
  const Result r = Render(args);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
  EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.message))) << r.err.toStdString();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

// The same calls with an older file at the target: it is left as it was.
TEST_P(RenderBad, LeavesAnOlderFileAlone) {
  const BadCase& c = GetParam();
  QTemporaryDir dir;
  const QString target = dir.filePath(QStringLiteral("out.png"));
  {
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("older");
  }
  QStringList args = c.args;
  for (QString& a : args)
    a.replace(QLatin1String("@"), dir.path());
  EXPECT_EQ(Render(args).status, 2);
  EXPECT_EQ(ReadAll(target), QByteArray("older"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{"out.png"});
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, RenderBad,
    ::testing::Values(
        BadCase{"UnknownPattern", {"plaid", "10x10", "@/out.png"}, "unknown pattern 'plaid'"},
        BadCase{"PatternNumber", {"7", "10x10", "@/out.png"}, "unknown pattern '7'"},
        BadCase{"NoSeparator", {"red", "1010", "@/out.png"}, "malformed size '1010'"},
        BadCase{"Letters", {"red", "axb", "@/out.png"}, "malformed size 'axb'"},
        BadCase{"Spaces", {"red", " 10x10", "@/out.png"}, "malformed size ' 10x10'"},
        BadCase{"TwoSeparators", {"red", "10x10x10", "@/out.png"}, "malformed size"},
        BadCase{"PlusSign", {"red", "+10x10", "@/out.png"}, "malformed size"},
        BadCase{"Zero", {"red", "0x10", "@/out.png"}, "out of range"},
        BadCase{"Negative", {"red", "10x-3", "@/out.png"}, "out of range"},
        BadCase{"TooWide", {"red", "16385x1", "@/out.png"}, "out of range"},
        BadCase{"Overflow", {"red", "1x99999999999999999999", "@/out.png"}, "out of range"},
        BadCase{"TooFew", {"red", "10x10"}, "got 2 arguments"},
        BadCase{"TooMany", {"red", "10x10", "@/out.png", "more"}, "got 4 arguments"},
        BadCase{"None", {}, "got 0 arguments"},
        BadCase{"NoDirectory", {"red", "10x10", "@/missing/out.png"}, "cannot write"},
        BadCase{"TargetIsDirectory", {"red", "10x10", "@"}, "cannot write"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
