// A surface as a 24-bit truecolour PNG, written row by row: besides the surface, only the
// encoder's few rows and its compression state are held, whatever the size. The same encoder on
// every system, so each writes the same bytes for the same picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "pattern/surface.h"

namespace png_writer {

// Takes the encoded bytes as they come; returning false stops the encoding.
using Sink = std::function<bool(const std::uint8_t* data, std::size_t size)>;

// The PNG row filters that the encoder applies (one for every row).
enum class Filter : std::uint8_t { kNone = 0, kUp = 2 };

struct Settings {
  int level;      // zlib compression level
  int strategy;   // zlib strategy (Z_DEFAULT_STRATEGY, Z_RLE, ...)
  Filter filter;  // the filter of every row
  int memory;     // zlib memLevel, 1 to 9
};

// The patterns are flat: most rows equal the row above or run in long stretches of one colour.
extern const Settings kFlatImages;

// False when the encoding stopped: because the sink refused (the sink knows why; *error is left
// empty) or because the encoder failed (*error holds its reason).
bool Write(const pattern::Surface& surface, const Sink& sink, const Settings& settings,
           std::string* error);

}  // namespace png_writer
