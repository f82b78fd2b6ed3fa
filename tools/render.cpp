// chirarin-render: one pattern at a given size as a 24-bit PNG, drawn by the same engine as the
// display area and written without a window.
//
//   chirarin-render PATTERN WIDTHxHEIGHT OUT.png
//   chirarin-render --list | --help
//
// Bad input exits with status 2 after one line on stderr; the target is written through a
// temporary beside it, so a failure leaves no partial file and an older file as it was.
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QString>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "pattern/pattern.h"

namespace {

constexpr int kBadInput = 2;
constexpr int kFailed = 1;
constexpr std::int64_t kMaxSide = 16384;

struct Entry {
  std::string_view name;
  std::string_view alias;
  std::string_view description;
  pattern::Routine routine;  // nullptr: a solid colour
  pattern::Color solid;
};

constexpr Entry kPatterns[] = {
    {"ptClossHatch", "crosshatch", "black squares on a white grid, black margin, red frame",
     pattern::DrawClossHatch, 0},
    {"ptFillRed", "red", "the whole surface red (255, 0, 0)", nullptr, pattern::clRed},
    {"ptFillGreen", "green", "the whole surface green (0, 128, 0)", nullptr, pattern::clGreen},
    {"ptFillBlue", "blue", "the whole surface blue (0, 0, 255)", nullptr, pattern::clBlue},
    {"", "white", "the whole surface white", nullptr, pattern::clWhite},
    {"", "black", "the whole surface black", nullptr, pattern::clBlack},
    {"ptGraduationHorzWhiteFirst", "gradation-h-white", "256 grey columns, white at the left",
     pattern::DrawGraduationHorzWhiteFirst, 0},
    {"ptGraduationHorzBlackFirst", "gradation-h-black", "256 grey columns, white at the right",
     pattern::DrawGraduationHorzBlackFirst, 0},
    {"ptGraduationVertWhiteFirst", "gradation-v-white", "256 grey rows, white at the top",
     pattern::DrawGraduationVertWhiteFirst, 0},
    {"ptGraduationVertBlackFirst", "gradation-v-black", "256 grey rows, white at the bottom",
     pattern::DrawGraduationVertBlackFirst, 0},
    {"ptApproximationWhite", "near-white", "near-white circle and square on white",
     pattern::DrawApproximationWhite, 0},
    {"ptApproximationBlack", "near-black", "near-black circle and square on black",
     pattern::DrawApproximationBlack, 0},
};

constexpr char kUsage[] =
    "usage: chirarin-render PATTERN WIDTHxHEIGHT OUT.png\n"
    "       chirarin-render --list | --help\n"
    "Draws PATTERN at WIDTH x HEIGHT pixels (each 1 to 16384) and writes it to OUT.png as a\n"
    "24-bit PNG. PATTERN is a name or alias from --list. Exit status: 0 written, 2 bad input,\n"
    "1 other failure.\n";

int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "chirarin-render: %s\n", message.c_str());
  return status;
}

const Entry* Find(std::string_view name) {
  for (const Entry& e : kPatterns) {
    if (name == e.name || name == e.alias) return &e;
  }
  return nullptr;
}

void List() {
  for (const Entry& e : kPatterns) {
    const std::string names =
        e.name.empty() ? std::string(e.alias) : std::string(e.name) + ", " + std::string(e.alias);
    std::printf("%-48s %.*s\n", names.c_str(), static_cast<int>(e.description.size()),
                e.description.data());
  }
}

struct Size {
  std::int32_t width, height;
};

// "WIDTHxHEIGHT" in plain decimal digits, an optional minus sign only so that negative sides are
// reported as out of range rather than as malformed.
std::optional<std::int64_t> Number(std::string_view s) {
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || end != s.data() + s.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) return s.front() == '-' ? -1 : kMaxSide + 1;
  if (ec != std::errc()) return std::nullopt;
  return v;
}

int Run(int argc, char** argv) {
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--list") {
    List();
    return 0;
  }
  if (argc != 4) {
    return Fail(kBadInput, "expected PATTERN WIDTHxHEIGHT OUT.png, got " +
                               std::to_string(argc - 1) + " arguments (see --help)");
  }
  const std::string_view name = argv[1], size_arg = argv[2];
  const std::string out = argv[3];

  const Entry* entry = Find(name);
  if (!entry) return Fail(kBadInput, "unknown pattern '" + std::string(name) + "' (see --list)");

  const auto x = size_arg.find('x');
  const auto w = x == std::string_view::npos ? std::nullopt : Number(size_arg.substr(0, x));
  const auto h = x == std::string_view::npos ? std::nullopt : Number(size_arg.substr(x + 1));
  if (!w || !h) {
    return Fail(kBadInput, "malformed size '" + std::string(size_arg) + "', expected WIDTHxHEIGHT");
  }
  if (*w < 1 || *w > kMaxSide || *h < 1 || *h > kMaxSide) {
    return Fail(kBadInput,
                "size '" + std::string(size_arg) + "' out of range: each side must be 1 to 16384");
  }
  if (out.empty()) return Fail(kBadInput, "empty output path");
  const Size size{static_cast<std::int32_t>(*w), static_cast<std::int32_t>(*h)};

  pattern::Surface surface(size.width, size.height);
  pattern::Canvas canvas(surface);
  if (entry->routine) {
    entry->routine(canvas, size.width, size.height);
  } else {
    canvas.SetBrushColor(entry->solid);
    canvas.FillRect(0, 0, size.width, size.height);
  }
  // The surface rows are RGB32 as they stand: wrap them, and convert once to 24 bits for writing.
  const QImage view(reinterpret_cast<const uchar*>(surface.Pixels().data()), size.width,
                    size.height, static_cast<qsizetype>(surface.Stride()), QImage::Format_RGB32);
  const QImage rgb = view.convertToFormat(QImage::Format_RGB888);
  if (rgb.isNull()) return Fail(kFailed, "not enough memory for " + std::string(size_arg));

  QSaveFile file(QString::fromLocal8Bit(out));
  if (!file.open(QIODevice::WriteOnly)) {
    return Fail(kBadInput, "cannot write '" + out + "': " + file.errorString().toStdString());
  }
  QImageWriter writer(&file, "png");
  if (!writer.write(rgb)) {
    file.cancelWriting();
    return Fail(kFailed, "cannot write '" + out + "': " + writer.errorString().toStdString());
  }
  if (!file.commit()) {
    return Fail(kFailed, "cannot write '" + out + "': " + file.errorString().toStdString());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return Fail(kFailed, "not enough memory");
  }
}
