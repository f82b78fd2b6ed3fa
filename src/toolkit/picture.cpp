#include "toolkit/picture.h"

#include <png.h>
#include <QByteArray>
#include <QImage>
#include <QResource>
#include <QString>
#include <QSysInfo>
#include <cstddef>

namespace toolkit {

namespace {

// Qt's 32-bit formats hold a pixel as one 0xAARRGGBB word, in the machine's byte order.
constexpr auto kPixelFormat =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

QImage Decode(const QByteArray& bytes) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.constData(),
                                        static_cast<std::size_t>(bytes.size()))) {
    return {};
  }
  const bool alpha = png.format & PNG_FORMAT_FLAG_ALPHA;
  png.format = kPixelFormat;  // opaque pixels get alpha 255, as RGB32 wants them
  QImage image(static_cast<int>(png.width), static_cast<int>(png.height),
               alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  if (image.isNull()) {
    png_image_free(&png);
    return {};
  }
  // Frees what libpng holds, whatever the outcome.
  if (!png_image_finish_read(&png, nullptr, image.bits(),
                             static_cast<png_int_32>(image.bytesPerLine()), nullptr)) {
    return {};
  }
  return image;
}

}  // namespace

QPixmap EmbeddedPicture(const char* resource) {
  const QResource file(QString::fromLatin1(resource));
  if (!file.isValid()) return {};
  return QPixmap::fromImage(Decode(file.uncompressedData()));
}

}  // namespace toolkit
