// chirarin-render run as a process: the PNG it writes decodes to the engine's surface; bad input
// fails with status 2 and a failed write with status 1, each with one line on stderr, leaving the
// target as it was; streams are written into and files replaced whole, keeping their mode (on
// Windows their attributes); names in any script; the largest surface in about its own memory.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pattern/pattern.h"

extern char** environ;

namespace {

// Whether the renderer under test is a Windows build, run under Wine.
#ifdef CHIRARIN_WINE_COMMAND
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

// How the renderer is started beyond its arguments.
struct Options {
  std::function<void()> in_child;  // runs in the child before the renderer starts
  QString stdout_file;             // standard output appended to this file, not a pipe
  QString working_directory;
};

struct Result {
  int status;  // -1: did not exit normally; -2: could not be started
  QByteArray out;
  QString err;
};

Result Render(const QStringList& args, const Options& options = {}) {
  QProcess p;
  if (options.in_child) p.setChildProcessModifier(options.in_child);
  if (!options.stdout_file.isEmpty()) {
    p.setStandardOutputFile(options.stdout_file, QIODevice::Append);
  }
  if (!options.working_directory.isEmpty()) p.setWorkingDirectory(options.working_directory);
  p.start(QStringLiteral(CHIRARIN_RENDER), args);
  if (!p.waitForStarted(60000)) return {-2, {}, p.errorString()};
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return {-1, {}, {}};
  return {p.exitCode(), p.readAllStandardOutput(),
          QString::fromLocal8Bit(p.readAllStandardError())};
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes, mode_t mode) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  f.close();
  ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode), 0);
}

struct stat Status(const QString& path) {
  struct stat st = {};
  lstat(QFile::encodeName(path).constData(), &st);
  return st;
}

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System |
                                QDir::Hidden);
}

// The account a test run by root gives the renderer where root's powers would hide a refusal.
struct Account {
  uid_t uid;
  gid_t gid;
};
std::optional<Account> Nobody() {
  const passwd* pw = getpwnam("nobody");
  if (!pw) return std::nullopt;
  return Account{pw->pw_uid, pw->pw_gid};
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
pattern::Surface Expected(const GoodCase& c, int w, int h) {
  pattern::Surface s(w, h);
  if (!c.routine) {
    std::ranges::fill(s.Pixels(), 0xFF000000u | c.solid);
    return s;
  }
  pattern::Canvas canvas(s);
  c.routine(canvas, w, h);
  return s;
}

// Checks that `png` is a 24-bit PNG of exactly the pattern's surface at w × h.
void ExpectPicture(const QByteArray& png, const GoodCase& c, int w, int h) {
  // 24-bit: IHDR's bit depth 8 and colour type 2 (truecolour, no alpha).
  ASSERT_GE(png.size(), 26);
  EXPECT_EQ(png.mid(1, 3), QByteArray("PNG"));
  EXPECT_EQ(png.at(24), 8);
  EXPECT_EQ(png.at(25), 2);
  QImage img;
  ASSERT_TRUE(img.loadFromData(png, "PNG"));
  ASSERT_EQ(img.size(), QSize(w, h));
  img = img.convertToFormat(QImage::Format_RGB32);
  const pattern::Surface expected = Expected(c, w, h);
  std::size_t wrong = 0;
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(img.constScanLine(y));
    const pattern::Pixel* want = expected.Row(y);
    for (int x = 0; x < w; ++x)
      wrong += row[x] != want[x];
  }
  EXPECT_EQ(wrong, 0u) << "at " << w << "x" << h;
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
    ExpectPicture(ReadAll(path), c, w, h);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, RenderGood,
    ::testing::Values(
        GoodCase{"ptClossHatch", pattern::DrawClossHatch, 0},
        GoodCase{"crosshatch", pattern::DrawClossHatch, 0},
        GoodCase{"ptFillRed", nullptr, 0xFF0000}, GoodCase{"green", nullptr, 0x008000},
        GoodCase{"blue", nullptr, 0x0000FF}, GoodCase{"white", nullptr, 0xFFFFFF},
        GoodCase{"black", nullptr, 0x000000},
        GoodCase{"gradation-h-white", pattern::DrawGraduationHorzWhiteFirst, 0},
        GoodCase{"ptGraduationHorzBlackFirst", pattern::DrawGraduationHorzBlackFirst, 0},
        GoodCase{"gradation-v-white", pattern::DrawGraduationVertWhiteFirst, 0},
        GoodCase{"gradation-v-black", pattern::DrawGraduationVertBlackFirst, 0},
        GoodCase{"near-white", pattern::DrawApproximationWhite, 0},
        GoodCase{"ptApproximationBlack", pattern::DrawApproximationBlack, 0},
        // Names and aliases in any case.
        GoodCase{"RED", nullptr, 0xFF0000}, GoodCase{"ptfillgreen", nullptr, 0x008000},
        GoodCase{"Near-Black", pattern::DrawApproximationBlack, 0},
        GoodCase{"PTGRADUATIONVERTWHITEFIRST", pattern::DrawGraduationVertWhiteFirst, 0}),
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
    EXPECT_TRUE(list.out.contains(n)) << n;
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
        BadCase{"One", {"red"}, "got 1 argument "},
        BadCase{"TooMany", {"red", "10x10", "@/out.png", "more"}, "got 4 arguments"},
        BadCase{"None", {}, "got 0 arguments"},
        BadCase{"EmptyTarget", {"red", "10x10", ""}, "empty output path"}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Options ---------------------------------------------------------------------------------

TEST(RenderOptions, UnknownOptionIsNamedWithTheUsageLine) {
  QTemporaryDir dir;
  for (const char* option : {"--bogus", "-x", "--List"}) {
    const Result r = Render({"red", QString::fromLatin1(option), "10x10", dir.filePath("out.png")});
    EXPECT_EQ(r.status, 2) << option;
    EXPECT_TRUE(r.out.isEmpty()) << option;
    EXPECT_EQ(r.err, QStringLiteral("chirarin-render: unknown option %1\n"
                                    "usage: chirarin-render PATTERN WIDTHxHEIGHT OUT.png\n")
                         .arg(QString::fromLatin1(option)));
    EXPECT_EQ(Entries(dir.path()), QStringList{}) << option;
  }
}

TEST(RenderOptions, DoubleDashEndsTheOptions) {
  QTemporaryDir dir;
  Options options;
  options.working_directory = dir.path();
  const Result r = Render({"--", "blue", "3x2", "-x.png"}, options);
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  ExpectPicture(ReadAll(dir.filePath("-x.png")), GoodCase{"blue", nullptr, 0x0000FF}, 3, 2);
}

// "/?" asks for help on Windows, where no file can have that name; elsewhere it is a path, and so
// an operand. After "--" it is an operand everywhere.
TEST(RenderOptions, SlashQuestionMarkIsHelpOnlyOnWindows) {
  const Result help = Render({"--help"});
  ASSERT_EQ(help.status, 0);
  const Result slash = Render({"/?"});
  if (kWindows) {
    EXPECT_EQ(slash.status, 0);
    EXPECT_EQ(slash.out, help.out);
    EXPECT_TRUE(slash.err.isEmpty()) << slash.err.toStdString();
  } else {
    EXPECT_EQ(slash.status, 2);
    EXPECT_TRUE(slash.out.isEmpty());
    EXPECT_TRUE(slash.err.contains("got 1 argument ")) << slash.err.toStdString();
  }
  const Result operand = Render({"--", "/?"});
  EXPECT_EQ(operand.status, 2);
  EXPECT_TRUE(operand.out.isEmpty());
  EXPECT_TRUE(operand.err.contains("got 1 argument ")) << operand.err.toStdString();
}

// --- Names beyond ASCII ------------------------------------------------------------------------

// A name in any script reaches the file system as it is, whatever the system's code pages, and a
// message shows it as it is.
struct NameCase {
  const char* label;
  const char* name;  // in UTF-8, in the temporary folder; a folder in it is made first
};
std::ostream& operator<<(std::ostream& os, const NameCase& c) {
  return os << c.label;
}

class RenderNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(RenderNames, WrittenAndReplacedUnderTheName) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString name = QString::fromUtf8(GetParam().name);
  const QString path = dir.filePath(name);
  const QString folder = QFileInfo(path).path();
  ASSERT_TRUE(QDir().mkpath(folder));
  const Result r = Render({"crosshatch", "257x300", path});
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
  EXPECT_EQ(Entries(folder), QStringList{QFileInfo(path).fileName()});
  ExpectPicture(ReadAll(path), GoodCase{"crosshatch", pattern::DrawClossHatch, 0}, 257, 300);

  const Result again = Render({"blue", "3x2", path});
  ASSERT_EQ(again.status, 0) << again.err.toStdString();
  EXPECT_EQ(Entries(folder), QStringList{QFileInfo(path).fileName()});
  ExpectPicture(ReadAll(path), GoodCase{"blue", nullptr, 0x0000FF}, 3, 2);
}

TEST_P(RenderNames, NamedAsItIsWhenItCannotBeWritten) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The folder is missing.
  const QString path =
      dir.filePath(QString::fromUtf8(GetParam().name) + "/" + QString::fromUtf8(GetParam().name));
  const Result r = Render({"red", "4x4", path});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.err.startsWith("chirarin-render: cannot write '" + path + "': "))
      << r.err.toStdString();
  EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
  EXPECT_EQ(Entries(dir.path()), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(Scripts, RenderNames,
                         ::testing::Values(NameCase{"Japanese", "テスト画像.png"},
                                           NameCase{"Accented", "Café crème, été – Ångström.png"},
                                           NameCase{"OutsideTheBasicPlane", "𠮷野家 🎨.png"},
                                           NameCase{"InAJapaneseFolder", "写真/縦横テスト.png"}),
                         [](const auto& info) { return std::string(info.param.label); });

// --- The largest surface -----------------------------------------------------------------------

// The peak resident memory of one run of the renderer, in KiB, as the kernel counts it for the
// process (under Wine, the Windows program is that process: the launcher and Wine's loader hand it
// on by exec); -1 when the run failed, with its standard error in *err.
long PeakKiB(const QStringList& args, const QString& err_file, QString* err) {
  std::vector<std::string> strings{CHIRARIN_RENDER};
  for (const QString& a : args)
    strings.push_back(QFile::encodeName(a).toStdString());
  std::vector<char*> argv;
  for (std::string& s : strings)
    argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const QByteArray err_name = QFile::encodeName(err_file);
  posix_spawn_file_actions_addopen(&actions, 2, err_name.constData(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  *err = QString::fromUtf8(ReadAll(err_file));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return usage.ru_maxrss;
}

// At the largest size the renderer holds the surface and little else: the encoder takes it row by
// row. Its own footprint (the runtime's, and under Wine Wine's) is that of a run at 1 × 1.
TEST(RenderLarge, LargestSurfaceInAboutOneSurfaceOfMemory) {
  constexpr int kSide = 16384;
  constexpr long kSurfaceKiB = long{kSide} * kSide * sizeof(pattern::Pixel) / 1024;
  constexpr long kLittleKiB = 32 * 1024;
  // Built with AddressSanitizer (as this test then is too), the renderer also holds the
  // sanitizer's shadow: one byte for each eight of the surface.
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kShadowKiB = kSurfaceKiB / 8;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  constexpr long kShadowKiB = kSurfaceKiB / 8;
#else
  constexpr long kShadowKiB = 0;
#endif
#else
  constexpr long kShadowKiB = 0;
#endif
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString err;
  const long base =
      PeakKiB({"crosshatch", "1x1", dir.filePath("small.png")}, dir.filePath("err"), &err);
  ASSERT_GT(base, 0) << err.toStdString();
  const QString large = dir.filePath("large.png");
  const long peak =
      PeakKiB({"crosshatch", QStringLiteral("%1x%1").arg(kSide), large}, dir.filePath("err"), &err);
  ASSERT_GT(peak, 0) << err.toStdString();
  EXPECT_TRUE(err.isEmpty()) << err.toStdString();
  // The count is of the process that drew: it held the whole surface.
  EXPECT_GE(peak, kSurfaceKiB);
  EXPECT_LE(peak - base, kSurfaceKiB + kShadowKiB + kLittleKiB)
      << "peak " << peak / 1024 << " MiB, of which " << base / 1024 << " MiB at 1x1";
  QImageReader::setAllocationLimit(2 * kSurfaceKiB / 1024);
  ExpectPicture(ReadAll(large), GoodCase{"crosshatch", pattern::DrawClossHatch, 0}, kSide, kSide);
}

#ifdef CHIRARIN_WINE_COMMAND
// --- Windows -----------------------------------------------------------------------------------

// The Windows program writes the very bytes of the Linux one: the same encoder with the same zlib.
TEST(RenderWindows, SameBytesAsTheLinuxRenderer) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const char* pattern : {"crosshatch", "red", "gradation-h-white", "gradation-v-black",
                              "near-white", "near-black"}) {
    for (const char* size : {"1x1", "257x300", "1920x1080"}) {
      const QString windows = dir.filePath("windows.png");
      const Result r = Render({pattern, size, windows});
      ASSERT_EQ(r.status, 0) << r.err.toStdString();
      QProcess linux_renderer;
      const QString native = dir.filePath("linux.png");
      linux_renderer.start(QStringLiteral(CHIRARIN_RENDER_NATIVE), {pattern, size, native});
      ASSERT_TRUE(linux_renderer.waitForFinished(60000));
      ASSERT_EQ(linux_renderer.exitCode(), 0);
      const QByteArray expected = ReadAll(native);
      ASSERT_FALSE(expected.isEmpty());
      EXPECT_TRUE(ReadAll(windows) == expected) << pattern << " " << size;
    }
  }
}

// What a terminal shows of `bytes`: without its control sequences (ESC [ ... letter; Wine's console
// hides and shows the cursor and clears the rest of a line) and carriage returns.
QByteArray Printed(const QByteArray& bytes) {
  QByteArray out;
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !std::isalpha(static_cast<unsigned char>(bytes[i])))
        ++i;
    } else if (bytes[i] != '\r') {
      out.append(bytes[i]);
    }
  }
  return out;
}

// On a console, a message shows a name as it is, whatever the console's code page: the console here
// is Wine's on a terminal of this system, whose characters Wine turns into the terminal's UTF-8.
// (Bytes written to a console would be taken in its code page, and the name would be garbled.)
TEST(RenderWindows, ConsoleShowsTheNameAsItIs) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QString::fromUtf8("ない/テスト画像 été.png"));
  std::vector<std::string> strings{CHIRARIN_RENDER, "red", "4x4", path.toStdString()};
  std::vector<char*> argv;
  for (std::string& a : strings)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  int terminal = -1;
  winsize wide = {};  // wide enough that the line is not wrapped
  wide.ws_row = 25;
  wide.ws_col = 1000;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, &wide);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Until the renderer's message has come whole, or nothing holds the terminal any more.
  QByteArray raw, shown;
  char buffer[4096];
  for (ssize_t n; !shown.contains("chirarin-render: ") || !shown.endsWith('\n');) {
    n = read(terminal, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    raw.append(buffer, n);
    shown = Printed(raw);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  const QByteArray line = shown.mid(shown.indexOf("chirarin-render: "));
  EXPECT_EQ(line.toStdString(),
            QStringLiteral("chirarin-render: cannot write '%1': Path not found\n")
                .arg(path)
                .toStdString());
}

// Runs a program of Wine's own (attrib) in the renderer's prefix; its standard output.
QString RunWine(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(CHIRARIN_WINE_COMMAND), args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return {};
  return QString::fromUtf8(p.readAllStandardOutput());
}

QString WindowsName(const QString& path) {
  return "Z:" + QString(path).replace('/', '\\');
}

// The attributes that attrib shows for a file, as letters in its order ("A  H" is "AH").
QString Attributes(const QString& path) {
  const QString name = WindowsName(path);
  const QString line = RunWine({"attrib", name}).trimmed();
  const qsizetype at = line.indexOf(name);
  if (at < 0) return QStringLiteral("(attrib: %1)").arg(line);
  return line.left(at).remove(' ');
}

// An older file's attributes stay with the picture that replaces it; a read-only file is one the
// renderer may not write, refused as on other systems, and stays as it was.
struct AttributeCase {
  const char* label;
  std::vector<const char*> set;  // attrib's switches, one call each
  bool refused;
};
std::ostream& operator<<(std::ostream& os, const AttributeCase& c) {
  return os << c.label;
}

class RenderAttributes : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(RenderAttributes, KeptWhenReplacedAndReadOnlyRefused) {
  const AttributeCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("out.png");
  ASSERT_NO_FATAL_FAILURE(WriteFile(path, "older", 0644));
  for (const char* flag : c.set) {
    RunWine({"attrib", QString::fromLatin1(flag), WindowsName(path)});
  }
  const QString before = Attributes(path);
  for (const char* flag : c.set) {
    ASSERT_TRUE(before.contains(QChar(flag[1]).toUpper())) << before.toStdString();
  }
  const Result r = Render({"crosshatch", "257x300", path});
  if (c.refused) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              QStringLiteral("chirarin-render: cannot write '%1': Access denied\n").arg(path));
    EXPECT_EQ(ReadAll(path), QByteArray("older"));
  } else {
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    ExpectPicture(ReadAll(path), GoodCase{"crosshatch", pattern::DrawClossHatch, 0}, 257, 300);
  }
  EXPECT_EQ(Attributes(path), before);
  EXPECT_EQ(Entries(dir.path()), QStringList{"out.png"});
}

INSTANTIATE_TEST_SUITE_P(Targets, RenderAttributes,
                         ::testing::Values(AttributeCase{"Hidden", {"+h"}, false},
                                           AttributeCase{"System", {"+s"}, false},
                                           AttributeCase{"HiddenSystem", {"+h", "+s"}, false},
                                           AttributeCase{"ReadOnly", {"+r"}, true},
                                           AttributeCase{"ReadOnlyHidden", {"+r", "+h"}, true}),
                         [](const auto& info) { return std::string(info.param.label); });
#endif

// --- Failing writes ----------------------------------------------------------------------------

// Each failing write gives status 1 and one line naming the target with the system's reason, and
// leaves what was there as it was: an older file with its bytes and mode, a device a device, and
// no file of the renderer's anywhere in the folder.
struct FailCase {
  const char* label;
  const char* target;  // "@" stands for the temporary folder
  const char* reason;
  mode_t older = 0;   // an older file "@/out.png" with this mode; 0: none
  mode_t folder = 0;  // the folder's mode; 0: as made
  enum Limit { kNoLimit, kSizeLimit, kSizeLimitSignalDefault } limit = kNoLimit;
  bool unprivileged = false;  // when the tests run as root, the renderer runs as nobody
};
std::ostream& operator<<(std::ostream& os, const FailCase& c) {
  return os << c.label;
}

// Big enough to cross the file-size limit: near-white at this size takes over 20 KiB as PNG.
constexpr char kLimitedPattern[] = "near-white";
constexpr char kLimitedSize[] = "2000x2000";
constexpr rlim_t kFileSizeLimit = 16 * 1024;

class RenderFailingWrite : public ::testing::TestWithParam<FailCase> {};

TEST_P(RenderFailingWrite, StatusOneReasonAndTargetAsItWas) {
  const FailCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString older = dir.filePath("out.png");
  if (c.older) {
    ASSERT_NO_FATAL_FAILURE(WriteFile(older, "older", c.older));
  }

  Options options;
  if (c.unprivileged && geteuid() == 0) {
    const std::optional<Account> nobody = Nobody();
    if (!nobody) GTEST_SKIP() << "root, and no account 'nobody' to show the refusal with";
    ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    options.in_child = [id = *nobody] {
      if (setgroups(0, nullptr) != 0 || setgid(id.gid) != 0 || setuid(id.uid) != 0) _exit(125);
    };
  }
  if (c.limit != FailCase::kNoLimit) {
    QTemporaryDir unlimited;
    const QString whole = unlimited.filePath("whole.png");
    ASSERT_EQ(Render({kLimitedPattern, kLimitedSize, whole}).status, 0);
    ASSERT_GT(QFileInfo(whole).size(), qint64(kFileSizeLimit)) << "the limit would not be met";
    options.in_child = [ignore = c.limit == FailCase::kSizeLimit] {
      const rlimit limit{kFileSizeLimit, kFileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
      if (ignore) signal(SIGXFSZ, SIG_IGN);
    };
  }
  // Put back on leaving so that the folder can be removed.
  struct FolderMode {
    QByteArray path;
    ~FolderMode() { chmod(path.constData(), 0700); }
  } restore{QFile::encodeName(dir.path())};
  if (c.folder) {
    ASSERT_EQ(chmod(restore.path.constData(), c.folder), 0);
  }

  QString target = QString::fromLatin1(c.target);
  target.replace(QLatin1String("@"), dir.path());
  const struct stat before = Status(target);
  const Result r = Render({kLimitedPattern, kLimitedSize, target}, options);
  if (r.status == -2 && options.in_child)
    GTEST_SKIP() << "the renderer cannot be started as nobody";

  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.isEmpty());
  EXPECT_EQ(r.err, QStringLiteral("chirarin-render: cannot write '%1': %2\n")
                       .arg(target, QString::fromLatin1(c.reason)));
  const struct stat after = Status(target);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(Entries(dir.path()), c.older ? QStringList{"out.png"} : QStringList{});
  if (c.older) {
    EXPECT_EQ(ReadAll(older), QByteArray("older"));
    EXPECT_EQ(Status(older).st_mode & 07777, c.older);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RenderFailingWrite,
    ::testing::Values(
        // The file-size limit stands in for a full disk, which a test cannot make.
        FailCase{"FileSizeLimit", "@/out.png", "File too large", 0, 0, FailCase::kSizeLimit},
        FailCase{"FileSizeLimitOverOlder", "@/out.png", "File too large", 0640, 0,
                 FailCase::kSizeLimit},
        FailCase{"FileSizeLimitSignalNotIgnored", "@/out.png", "File too large", 0, 0,
                 FailCase::kSizeLimitSignalDefault},
        FailCase{"DevFull", "/dev/full", "No space left on device"},
        FailCase{"MissingFolder", "@/missing/out.png", "No such file or directory"},
        FailCase{"ThroughAFile", "@/out.png/x.png", "Not a directory", 0644},
        FailCase{"TargetIsFolder", "@", "Is a directory"},
        // Root may write any file: as root, the renderer runs as nobody in a folder open to all,
        // so the refusal is the renderer's own and not the folder's.
        FailCase{"ReadOnlyFile", "@/out.png", "Permission denied", 0444, 0777, FailCase::kNoLimit,
                 true},
        FailCase{"ReadOnlyFolder", "@/out.png", "Permission denied", 0666, 0555, FailCase::kNoLimit,
                 true},
        FailCase{"ReadOnlyFolderNewFile", "@/out.png", "Permission denied", 0, 0555,
                 FailCase::kNoLimit, true}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Targets written into ----------------------------------------------------------------------

// Standard output, a FIFO and names of a held descriptor get the bytes as they come; nothing is
// replaced. A regular file behind standard output is written at its own position (appended here),
// after what it held.
struct StreamCase {
  const char* label;
  const char* target;  // "@" stands for the temporary folder
  enum Via { kPipe, kAppendedFile, kFifo } via;
};
std::ostream& operator<<(std::ostream& os, const StreamCase& c) {
  return os << c.label;
}

class RenderStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(RenderStream, WrittenIntoNotReplaced) {
  const StreamCase& c = GetParam();
  const GoodCase picture{"crosshatch", pattern::DrawClossHatch, 0};
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString target = QString::fromLatin1(c.target);
  target.replace(QLatin1String("@"), dir.path());
  const QString file = dir.filePath("stdout");
  const QString fifo = dir.filePath("fifo");
  const QString link = dir.filePath("fd1");
  ASSERT_EQ(symlink("/proc/self/fd/1", QFile::encodeName(link).constData()), 0);
  ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  Options options;
  if (c.via == StreamCase::kAppendedFile) {
    ASSERT_NO_FATAL_FAILURE(WriteFile(file, "older", 0644));
    options.stdout_file = file;
  }
  // The renderer opens the FIFO and waits for its reader; the reader is this thread.
  std::future<QByteArray> from_fifo = std::async(std::launch::async, [&] {
    QByteArray bytes;
    if (c.via != StreamCase::kFifo) return bytes;
    const int fd = open(QFile::encodeName(fifo).constData(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t n; fd >= 0 && (n = read(fd, buffer, sizeof buffer)) > 0;)
      bytes.append(buffer, n);
    if (fd >= 0) close(fd);
    return bytes;
  });
  const struct stat before = Status(target);
  const Result r = Render({"crosshatch", "257x300", target}, options);
  if (c.via == StreamCase::kFifo) {
    // Should the renderer never have opened the FIFO, the reader is still waiting for a writer.
    const int fd = open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) close(fd);
  }
  const QByteArray fifo_bytes = from_fifo.get();
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

  switch (c.via) {
    case StreamCase::kPipe:
      ExpectPicture(r.out, picture, 257, 300);
      break;
    case StreamCase::kAppendedFile: {
      const QByteArray bytes = ReadAll(file);
      EXPECT_TRUE(bytes.startsWith("older"));
      ExpectPicture(bytes.mid(5), picture, 257, 300);
      break;
    }
    case StreamCase::kFifo:
      ExpectPicture(fifo_bytes, picture, 257, 300);
      break;
  }
  EXPECT_EQ(Status(target).st_mode, before.st_mode);
  EXPECT_TRUE(S_ISLNK(Status(link).st_mode));
  EXPECT_TRUE(S_ISFIFO(Status(fifo).st_mode));
  EXPECT_EQ(Entries(dir.path()),
            (c.via == StreamCase::kAppendedFile ? QStringList{"fd1", "fifo", "stdout"}
                                                : QStringList{"fd1", "fifo"}));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RenderStream,
    ::testing::Values(StreamCase{"DashIntoPipe", "-", StreamCase::kPipe},
                      StreamCase{"DevStdoutIntoPipe", "/dev/stdout", StreamCase::kPipe},
                      StreamCase{"DashIntoFile", "-", StreamCase::kAppendedFile},
                      StreamCase{"DevFdIntoFile", "/dev/fd/1", StreamCase::kAppendedFile},
                      // As /dev/stdout is, but a link of the test's own: were the link replaced,
                      // nothing of the system's would be.
                      StreamCase{"LinkToDescriptorIntoFile", "@/fd1", StreamCase::kAppendedFile},
                      StreamCase{"Fifo", "@/fifo", StreamCase::kFifo}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Files replaced ----------------------------------------------------------------------------

// A regular file is replaced whole and keeps its mode and owner; a new one follows the umask; a
// symbolic link stays a link and the file it leads to is replaced.
struct ReplaceCase {
  const char* label;
  const char* target;  // in the temporary folder
  const char* file;    // the file that holds the picture afterwards
  mode_t older;        // an older `file` with this mode; 0: none
  mode_t mode;         // the mode of `file` afterwards, the renderer's umask 027
};
std::ostream& operator<<(std::ostream& os, const ReplaceCase& c) {
  return os << c.label;
}

class RenderReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(RenderReplace, WholeFileWithItsModeAndOwner) {
  const ReplaceCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath(QString::fromLatin1(c.file));
  const QString target = dir.filePath(QString::fromLatin1(c.target));
  uid_t uid = geteuid();
  gid_t gid = getegid();
  if (c.older) {
    ASSERT_NO_FATAL_FAILURE(WriteFile(file, "older", c.older));
    // Root can hand the older file to someone else, whom the new one must then belong to.
    const std::optional<Account> nobody = Nobody();
    if (uid == 0 && nobody) {
      ASSERT_EQ(chown(QFile::encodeName(file).constData(), nobody->uid, nobody->gid), 0);
      uid = nobody->uid;
      gid = nobody->gid;
    }
  }
  const bool link = target != file;
  if (link) {
    ASSERT_EQ(symlink(c.file, QFile::encodeName(target).constData()), 0);
  }
  Options options;
  options.in_child = [] { umask(027); };
  const Result r = Render({"crosshatch", "257x300", target}, options);
  ASSERT_EQ(r.status, 0) << r.err.toStdString();
  EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
  ExpectPicture(ReadAll(file), GoodCase{"crosshatch", pattern::DrawClossHatch, 0}, 257, 300);
  const struct stat st = Status(file);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, c.mode);
  EXPECT_EQ(st.st_uid, uid);
  EXPECT_EQ(st.st_gid, gid);
  EXPECT_EQ(S_ISLNK(Status(target).st_mode), link);
  QStringList names{QString::fromLatin1(c.file)};
  if (link) names.prepend(QString::fromLatin1(c.target));
  EXPECT_EQ(Entries(dir.path()), names);  // no temporary left
}

INSTANTIATE_TEST_SUITE_P(
    Targets, RenderReplace,
    ::testing::Values(ReplaceCase{"KeepsMode", "out.png", "out.png", 0604, 0604},
                      ReplaceCase{"NewFollowsUmask", "out.png", "out.png", 0, 0640},
                      ReplaceCase{"ThroughLink", "link", "real.png", 0640, 0640},
                      ReplaceCase{"ThroughDanglingLink", "link", "real.png", 0, 0640}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
