// Writes the program's pictures into the directory given as the only argument: the four 62 × 62
// button pictures (PNG), the 32 × 32 16-colour application icon (.ico, with its AND mask) and the
// same icon as a PNG for the desktop. Run by hand after a change; the results are committed.
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtEndian>
#include <array>
#include <cstdio>
#include <string_view>

namespace {

constexpr int kPicture = 62;

// Fills (left, top, right, bottom), right and bottom excluded, as the button pictures are made.
void Fill(QImage& image, int left, int top, int right, int bottom, QColor colour) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      image.setPixelColor(x, y, colour);
}

QImage Picture() {
  QImage image(kPicture, kPicture, QImage::Format_RGB32);
  image.fill(Qt::black);
  return image;
}

QImage ClossHatch() {
  QImage image = Picture();
  Fill(image, 2, 2, 59, 59, Qt::white);
  for (int i = 0; i < 14; ++i)
    for (int j = 0; j < 14; ++j)
      Fill(image, 3 + 4 * i, 3 + 4 * j, 6 + 4 * i, 6 + 4 * j, Qt::black);
  return image;
}

QImage ColorFill() {
  QImage image = Picture();
  Fill(image, 2, 2, 59, 59, Qt::white);
  Fill(image, 3, 3, 20, 58, QColor(255, 0, 0));
  Fill(image, 20, 3, 40, 58, QColor(0, 255, 0));
  Fill(image, 40, 3, 58, 58, QColor(0, 0, 255));
  return image;
}

// An S-shaped grey ramp from near-white to near-black, one level per column.
QImage Graduation() {
  static constexpr std::array<int, kPicture> kLevels = {
      253, 251, 248, 246, 243, 240, 237, 234, 230, 227, 223, 219, 215, 211, 207, 203,
      199, 195, 190, 186, 181, 176, 172, 167, 162, 157, 152, 147, 142, 137, 132, 127,
      122, 118, 113, 108, 103, 98,  93,  88,  83,  79,  74,  69,  65,  60,  56,  52,
      48,  43,  40,  36,  32,  28,  25,  21,  18,  15,  12,  9,   7,   4};
  QImage image = Picture();
  for (int x = 0; x < kPicture; ++x)
    Fill(image, x, 0, x + 1, kPicture, QColor(kLevels[x], kLevels[x], kLevels[x]));
  return image;
}

QImage Approximation() {
  QImage image = Picture();
  for (int y = 0; y < kPicture; ++y)
    for (int x = 0; x < kPicture; ++x) {
      const double dx = x + 0.5 - 31, dy = y + 0.5 - 31;
      if (dx * dx + dy * dy <= 30.9 * 30.9) image.setPixelColor(x, y, QColor(64, 64, 64));
    }
  Fill(image, 7, 7, 55, 55, QColor(90, 90, 90));
  return image;
}

// The application icon: a little white monitor, a rounded frame with "ち" inside and a stand
// below, on a transparent ground. '#' is opaque white.
constexpr std::array<std::string_view, 32> kIcon = {
    "................................",  //
    "......####################......",  //
    ".....######################.....",  //
    "....###..................###....",  //
    "....##........##..........##....",  //
    "....##........##..........##....",  //
    "....##....############....##....",  //
    "....##........##..........##....",  //
    "....##.......##...........##....",  //
    "....##.......##.#####.....##....",  //
    "....##......####.....##...##....",  //
    "....##......##........##..##....",  //
    "....##.....##.........##..##....",  //
    "....##................##..##....",  //
    "....##...............##...##....",  //
    "....##.............###....##....",  //
    "....##........#####.......##....",  //
    "....##....................##....",  //
    "....###..................###....",  //
    ".....######################.....",  //
    "......####################......",  //
    "................................",  //
    "..............######............",  //
    "..............######............",  //
    "..........##############........",  //
    "..........##############........",  //
    "................................",  //
    "................................",  //
    "................................",  //
    "................................",  //
    "................................",  //
    "................................",  //
};

bool Opaque(int x, int y) {
  return x < static_cast<int>(kIcon[y].size()) && kIcon[y][x] == '#';
}

QImage IconImage() {
  QImage image(32, 32, QImage::Format_ARGB32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      image.setPixel(x, y, Opaque(x, y) ? 0xFFFFFFFFu : 0u);
  return image;
}

void Put16(QByteArray& out, quint16 v) {
  v = qToLittleEndian(v);
  out.append(reinterpret_cast<const char*>(&v), 2);
}
void Put32(QByteArray& out, quint32 v) {
  v = qToLittleEndian(v);
  out.append(reinterpret_cast<const char*>(&v), 4);
}

// One 32 × 32 image, 4 bits per pixel over the standard 16-colour palette, with its AND mask
// (1 = transparent), rows bottom-up as a Windows bitmap keeps them.
QByteArray IconFile() {
  static constexpr std::array<quint32, 16> kPalette = {
      0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
      0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  constexpr quint8 kWhite = 15;
  constexpr quint32 kXorSize = 32 * 16, kAndSize = 32 * 4;
  constexpr quint32 kImageSize = 40 + 16 * 4 + kXorSize + kAndSize;

  QByteArray out;
  Put16(out, 0);  // icon directory: reserved, type 1 (icon), one image
  Put16(out, 1);
  Put16(out, 1);
  out.append(char(32)).append(char(32)).append(char(16)).append(char(0));
  Put16(out, 1);  // planes
  Put16(out, 4);  // bits per pixel
  Put32(out, kImageSize);
  Put32(out, 6 + 16);
  Put32(out, 40);  // BITMAPINFOHEADER; the height counts the image and its mask
  Put32(out, 32);
  Put32(out, 64);
  Put16(out, 1);
  Put16(out, 4);
  Put32(out, 0);
  Put32(out, kXorSize + kAndSize);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 16);
  Put32(out, 0);
  for (quint32 rgb : kPalette)
    Put32(out, rgb);  // stored as B, G, R, 0
  for (int y = 31; y >= 0; --y)
    for (int x = 0; x < 32; x += 2)
      out.append(char((Opaque(x, y) ? kWhite << 4 : 0) | (Opaque(x + 1, y) ? kWhite : 0)));
  for (int y = 31; y >= 0; --y)
    for (int byte = 0; byte < 4; ++byte) {
      quint8 bits = 0;
      for (int bit = 0; bit < 8; ++bit)
        if (!Opaque(byte * 8 + bit, y)) bits |= 0x80 >> bit;
      out.append(char(bits));
    }
  return out;
}

bool Save(const QImage& image, const QString& path) {
  if (image.save(path, "PNG")) return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <res directory>\n", argv[0]);
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  bool ok = Save(ClossHatch(), dir.filePath("bbtnClossHatch.png")) &&
            Save(ColorFill(), dir.filePath("bbtnColorFill.png")) &&
            Save(Graduation(), dir.filePath("bbtnGraduation.png")) &&
            Save(Approximation(), dir.filePath("bbtnApproximation.png")) &&
            Save(IconImage(), dir.filePath("chirarin.png"));
  QFile ico(dir.filePath("chirarin.ico"));
  ok = ok && ico.open(QIODevice::WriteOnly) && ico.write(IconFile()) == IconFile().size();
  if (!ok) std::fprintf(stderr, "writing the pictures failed\n");
  return ok ? 0 : 1;
}
