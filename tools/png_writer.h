// A surface as a 24-bit truecolour PNG, written row by row: besides the surface, only the
// encoder's few rows and its compression state are held, whatever the size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "pattern/surface.h"

namespace png_writer {

// Takes the encoded bytes as they come; returning false stops the encoding.
using Sink = std::function<bool(const std::uint8_t* data, std::size_t size)>;

struct Settings {
  int level;     // zlib compression level
  int strategy;  // zlib strategy (Z_DEFAULT_STRATEGY, Z_RLE, ...)
  int filters;   // PNG_FILTER_* flags the encoder may choose from
  int memory;    // zlib memLevel, 1 to 9
};

// The patterns are flat: most rows equal the row above or run in long stretches of one colour.
extern const Settings kFlatImages;

// False when the encoding stopped: because the sink refused (the sink knows why; *error is left
// empty) or because the encoder failed (*error holds its reason).
bool Write(const pattern::Surface& surface, const Sink& sink, const Settings& settings,
           std::string* error);

}  // namespace png_writer
