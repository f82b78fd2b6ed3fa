// The surface's pixels in the format of a display that does not have 8 bits a channel.
//
// Qt's own conversion from 32-bit pixels to fewer bits a channel drops the low bits, which can
// merge colours that a display of that format tells apart (at 5 bits, 255 and 250 both become 31
// where 250 is nearer 30). Here each channel goes to the nearest level the format has,
// (v × max + 127) / 255 with max the largest level (31, 63, 1023), so that a pattern keeps as many
// of its colours as the display can show.
#pragma once

#include <QImage>

namespace toolkit {

// Whether RoundedTo converts into this format: the packed RGB formats of other than 8 bits a
// channel that Qt's window back ends use (RGB16, RGB555, RGB444, and the 10-bit formats). Others
// are left to Qt, which converts 8-bit channels exactly.
bool RoundsInto(QImage::Format format);

// The picture (32-bit pixels 0xFFRRGGBB: RGB32, or ARGB32 of opaque pixels) in format, which
// RoundsInto, each channel rounded; its device pixel ratio is kept.
QImage RoundedTo(const QImage& picture, QImage::Format format);

}  // namespace toolkit
