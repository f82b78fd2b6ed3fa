#include "png_writer.h"

#include <png.h>
#include <zlib.h>

#include <bit>
#include <csetjmp>

namespace png_writer {

// Up turns a row that repeats the one above into zeros, and run-length deflate (for which the level
// does not matter) turns long runs of one byte into a few bits faster than the fastest level runs.
// Searching for longer matches makes the cross-hatch a third smaller and the others hardly at all,
// in twice the time; trying every filter on every row takes four times as long. Run-length deflate
// uses no hash table, yet zlib sweeps it every 32 KiB: a small one (memLevel 4) saves a fifth of
// the time, and the shorter deflate blocks that come with it leave the files as small.
const Settings kFlatImages = {Z_DEFAULT_COMPRESSION, Z_RLE, PNG_FILTER_UP, 4};

namespace {

struct Session {
  explicit Session(const Sink* s) : sink(s) {}
  const Sink* sink;
  bool sink_refused = false;
  std::string message;  // the encoder's reason, when it failed
};

void OnError(png_structp png, png_const_charp message) {
  auto* session = static_cast<Session*>(png_get_error_ptr(png));
  if (!session->sink_refused) session->message = message;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, std::size_t size) {
  auto* session = static_cast<Session*>(png_get_io_ptr(png));
  if (!(*session->sink)(data, size)) {
    session->sink_refused = true;
    png_error(png, "write refused");
  }
}

void OnFlush(png_structp) {}

struct Encoder {
  png_structp png = nullptr;
  png_infop info = nullptr;
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;
  explicit Encoder(Session* session)
      : png(png_create_write_struct(PNG_LIBPNG_VER_STRING, session, OnError, OnWarning)),
        info(png ? png_create_info_struct(png) : nullptr) {
    if (png) png_set_write_fn(png, session, OnWrite, OnFlush);
  }
  ~Encoder() { png_destroy_write_struct(&png, &info); }
};

// libpng reports a failure by a long jump back into this frame, which therefore holds nothing that
// needs destroying.
bool Encode(png_structp png, png_infop info, const pattern::Surface& surface,
            const Settings& settings) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(surface.Width()),
               static_cast<png_uint_32>(surface.Height()), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, settings.level);
  png_set_compression_strategy(png, settings.strategy);
  png_set_compression_mem_level(png, settings.memory);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filters);
  png_write_info(png, info);
  // The surface's rows go in as they are, 0xFFRRGGBB words: libpng drops the filler byte and
  // orders the channels as it takes each row.
  if constexpr (std::endian::native == std::endian::little) {
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
  } else {
    png_set_filler(png, 0, PNG_FILLER_BEFORE);
  }
  for (std::int32_t y = 0; y < surface.Height(); ++y) {
    png_write_row(png, reinterpret_cast<png_const_bytep>(surface.Row(y)));
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool Write(const pattern::Surface& surface, const Sink& sink, const Settings& settings,
           std::string* error) {
  Session session(&sink);
  Encoder encoder(&session);
  if (!encoder.info) {
    *error = "not enough memory";
    return false;
  }
  if (Encode(encoder.png, encoder.info, surface, settings)) return true;
  *error = session.message;
  return false;
}

}  // namespace png_writer
