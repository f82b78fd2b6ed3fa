#include "png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace png_writer {

// Up turns a row that repeats the one above into zeros, and run-length deflate (for which the level
// does not matter) turns long runs of one byte into a few bits faster than the fastest level runs.
// Searching for longer matches makes the cross-hatch a third smaller and the others hardly at all,
// in twice the time. Run-length deflate uses no hash table, yet zlib sweeps it every 32 KiB: a
// small one (memLevel 4) saves a fifth of the time, and the shorter deflate blocks that come with
// it leave the files as small.
const Settings kFlatImages = {Z_DEFAULT_COMPRESSION, Z_RLE, Filter::kUp, 4};

namespace {

// The compressed data goes out in chunks of this size, the last one shorter: the size that libpng
// writes too, so a file is the same as its.
constexpr std::size_t kChunkData = 8192;

void PutBigEndian(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

// Frames chunks (length, type, data, CRC of type and data) and hands each whole to the sink.
class ChunkWriter {
 public:
  explicit ChunkWriter(const Sink& sink) : sink_(sink), buffer_(12 + kChunkData) {}

  bool Signature() {
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return sink_(kSignature, sizeof kSignature);
  }

  // The data buffer of the next chunk, kChunkData bytes long.
  std::uint8_t* Data() { return buffer_.data() + 8; }

  // Writes the next chunk, of `size` bytes at Data().
  bool Emit(const char (&type)[5], std::size_t size) {
    PutBigEndian(buffer_.data(), static_cast<std::uint32_t>(size));
    std::memcpy(buffer_.data() + 4, type, 4);
    const uLong crc = crc32(crc32(0, nullptr, 0), buffer_.data() + 4, static_cast<uInt>(size + 4));
    PutBigEndian(buffer_.data() + 8 + size, static_cast<std::uint32_t>(crc));
    return sink_(buffer_.data(), size + 12);
  }

 private:
  const Sink& sink_;
  std::vector<std::uint8_t> buffer_;
};

struct Deflate {
  z_stream stream = {};
  int status;
  Deflate(int level, int window_bits, const Settings& settings)
      : status(deflateInit2(&stream, level, Z_DEFLATED, window_bits, settings.memory,
                            settings.strategy)) {}
  Deflate(const Deflate&) = delete;
  Deflate& operator=(const Deflate&) = delete;
  ~Deflate() {
    if (status == Z_OK) deflateEnd(&stream);
  }
};

std::string Reason(int status, const z_stream& stream) {
  if (status == Z_MEM_ERROR) return "not enough memory";
  return stream.msg ? stream.msg : "compression failed (zlib " + std::to_string(status) + ")";
}

// The window that the whole of a small picture's data fits in, as libpng chooses it: zlib sees
// 262 bytes less than its window, and takes no window under 2^9.
int WindowBits(std::size_t data_size) {
  int bits = 15;
  if (data_size <= 16384) {
    while (bits > 9 && data_size + 262 <= (std::size_t{1} << (bits - 1)))
      --bits;
  }
  return bits;
}

// The zlib header of a small picture names the smallest window that holds its data, which a
// decoder may then allocate; zlib itself names the window it was given.
void NarrowHeader(std::uint8_t* header, std::size_t data_size) {
  unsigned cmf = header[0];
  if (data_size > 16384 || (cmf & 0x0F) != 8 || (cmf & 0xF0) > 0x70) return;
  unsigned info = cmf >> 4;
  std::size_t half = std::size_t{1} << (info + 7);
  if (data_size > half) return;
  do {
    half >>= 1;
    --info;
  } while (info > 0 && data_size <= half);
  cmf = (cmf & 0x0F) | (info << 4);
  header[0] = static_cast<std::uint8_t>(cmf);
  unsigned flg = header[1] & 0xE0u;
  flg += 0x1F - ((cmf << 8) + flg) % 0x1F;
  header[1] = static_cast<std::uint8_t>(flg);
}

}  // namespace

bool Write(const pattern::Surface& surface, const Sink& sink, const Settings& settings,
           std::string* error) {
  const auto width = static_cast<std::size_t>(surface.Width());
  const auto height = static_cast<std::size_t>(surface.Height());
  const std::size_t row_bytes = 3 * width;
  const std::size_t data_size = (row_bytes + 1) * height;
  // A single row has none above it to refer to.
  const Filter filter = height == 1 ? Filter::kNone : settings.filter;

  ChunkWriter chunks(sink);
  if (!chunks.Signature()) return false;
  std::uint8_t* header = chunks.Data();
  PutBigEndian(header, static_cast<std::uint32_t>(width));
  PutBigEndian(header + 4, static_cast<std::uint32_t>(height));
  header[8] = 8;   // bits per channel
  header[9] = 2;   // truecolour, no alpha
  header[10] = 0;  // deflate
  header[11] = 0;  // the five row filters
  header[12] = 0;  // not interlaced
  if (!chunks.Emit("IHDR", 13)) return false;

  Deflate compressor(settings.level, WindowBits(data_size), settings);
  if (compressor.status != Z_OK) {
    *error = Reason(compressor.status, compressor.stream);
    return false;
  }
  z_stream& z = compressor.stream;
  z.next_out = chunks.Data();
  z.avail_out = kChunkData;
  bool first_chunk = true;
  // Compresses `size` bytes at `data` (or, with Z_FINISH, the rest) and writes each chunk that
  // fills.
  const auto compress = [&](std::uint8_t* data, std::size_t size, int flush) {
    z.next_in = data;
    z.avail_in = static_cast<uInt>(size);
    for (;;) {
      const int status = deflate(&z, flush);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        *error = Reason(status, z);
        return false;
      }
      const bool done = flush == Z_FINISH ? status == Z_STREAM_END : z.avail_in == 0;
      if (z.avail_out == 0 || (done && flush == Z_FINISH)) {
        const std::size_t filled = kChunkData - z.avail_out;
        if (first_chunk) NarrowHeader(chunks.Data(), data_size);
        first_chunk = false;
        if (!chunks.Emit("IDAT", filled)) return false;
        z.next_out = chunks.Data();
        z.avail_out = kChunkData;
      }
      if (done) return true;
    }
  };

  // Each row: its filter's byte, then the filtered R, G, B bytes of the surface's 0xFFRRGGBB words.
  std::vector<std::uint8_t> row(1 + row_bytes), above(row_bytes, 0), rgb(row_bytes);
  row[0] = static_cast<std::uint8_t>(filter);
  for (std::size_t y = 0; y < height; ++y) {
    const pattern::Pixel* pixels = surface.Row(static_cast<std::int32_t>(y));
    for (std::size_t x = 0; x < width; ++x) {
      rgb[3 * x] = static_cast<std::uint8_t>(pixels[x] >> 16);
      rgb[3 * x + 1] = static_cast<std::uint8_t>(pixels[x] >> 8);
      rgb[3 * x + 2] = static_cast<std::uint8_t>(pixels[x]);
    }
    if (filter == Filter::kUp) {
      std::transform(rgb.begin(), rgb.end(), above.begin(), row.begin() + 1,
                     [](std::uint8_t a, std::uint8_t b) { return std::uint8_t(a - b); });
      std::swap(rgb, above);
    } else {
      std::copy(rgb.begin(), rgb.end(), row.begin() + 1);
    }
    if (!compress(row.data(), row.size(), Z_NO_FLUSH)) return false;
  }
  if (!compress(nullptr, 0, Z_FINISH)) return false;
  return chunks.Emit("IEND", 0);
}

}  // namespace png_writer
