// The frame PNG encoder. A chunk of rows is filtered into a worker's buffer and deflated as a
// raw stream ended by a sync flush (the last chunk by the finish), which leaves it on a byte
// boundary, so the chunks' outputs laid end to end after the zlib header form one deflate
// stream; the stream's Adler-32 is combined from the chunks' own. At the levels that search for
// repeats, each chunk starts with the 32 KiB of filtered rows before it as its dictionary, so
// that splitting costs almost nothing in size. Every chunk's bytes are a function of its rows
// alone, whichever thread makes them.
#include "platform/png_encoder.h"

#include <sys/uio.h>
#include <zlib.h>

#include <cerrno>
#include <climits>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "platform/png_filters.h"
#include "platform/unfilled_vector.h"

namespace velmo {

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uInt kWindowBytes = 32768;
// Filtered bytes per chunk: small enough that a frame makes many more chunks than threads
// (a 1920 x 1080 frame makes 90), large enough that a chunk's flush and fresh start are noise.
constexpr size_t kChunkBytes = 65536;
// Longest row a chunk takes (zlib counts a call's input in 32 bits); wider frames are refused.
constexpr size_t kMaxRowBytes = size_t{1} << 30;
// Bytes framing a chunk's data in its IDAT: length and type before, CRC after.
constexpr size_t kIdatFrame = 12;

void PutBig32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Appends a whole PNG chunk: length, type, data, CRC of type and data.
void AppendChunk(std::vector<uint8_t>* out, const char type[4], const uint8_t* data, size_t n) {
  const size_t at = out->size();
  out->resize(at + kIdatFrame + n);
  uint8_t* p = out->data() + at;
  PutBig32(p, static_cast<uint32_t>(n));
  std::memcpy(p + 4, type, 4);
  if (n != 0) std::memcpy(p + 8, data, n);
  PutBig32(p + 8 + n, static_cast<uint32_t>(crc32_z(0, p + 4, 4 + n)));
}

int StrategyFor(int level) {
  return level == 1 ? Z_RLE : Z_DEFAULT_STRATEGY;
}

// The zlib header for a deflate stream with a 32 KiB window; FLEVEL as zlib writes it.
void ZlibHeader(int level, uint8_t out[2]) {
  const int flevel = level < 2 || StrategyFor(level) == Z_RLE ? 0
                     : level < 6                              ? 1
                     : level == 6                             ? 2
                                                              : 3;
  const unsigned cmf = 0x78;
  unsigned flg = static_cast<unsigned>(flevel) << 6;
  flg += 31 - (cmf * 256 + flg) % 31;
  out[0] = static_cast<uint8_t>(cmf);
  out[1] = static_cast<uint8_t>(flg);
}

struct StreamDeleter {
  void operator()(z_stream* s) const {
    deflateEnd(s);
    delete s;
  }
};

}  // namespace

const uint8_t PngEncoder::kTail[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

// How a level filters the rows of a true-colour frame (paletted frames are never filtered:
// their indices are not amounts that a prediction could bring near zero).
enum class RowForm : uint8_t {
  kPacked,    // level 0: stored as they are
  kSub,       // level 1: the Sub filter, made while packing
  kAdaptive,  // levels 2 to 9: the filter of smallest magnitude, row by row
};

// What a frame's chunks share: the frame, the row form and the chunking.
struct PngEncoder::Layout {
  gfx::Surface frame;
  int level = 1;
  bool indexed = false;
  RowForm form = RowForm::kSub;
  bool dictionary = false;  // chunks after the first start from the rows before them
  size_t rowBytes = 0;      // filter byte and pixels
  int32_t rowsPerChunk = 1;
  int32_t chunkCount = 1;
  uint8_t header[2] = {};  // zlib header, carried by the first chunk
};

// A chunk's IDAT, complete but for the last one, whose Adler-32 trailer and CRC come when
// every chunk is done.
struct PngEncoder::Chunk {
  UnfilledVector<uint8_t> idat;
  size_t used = 0;     // bytes of idat in use
  uint32_t adler = 1;  // Adler-32 of the chunk's filtered rows
  size_t rawBytes = 0;
};

// A thread's deflate state and row buffers, kept from frame to frame.
struct PngEncoder::Worker {
  std::unique_ptr<z_stream, StreamDeleter> stream;
  int level = -1;
  UnfilledVector<uint8_t> rows;     // the filtered rows of a chunk and of its dictionary
  UnfilledVector<uint8_t> packed;   // two unfiltered rows: the row and the one above
  UnfilledVector<uint8_t> scratch;  // the adaptive filter's candidates

  void FilterRows(const Layout& layout, int32_t from, int32_t last);

  bool Ready(int wanted) {
    if (stream && level == wanted) return deflateReset(stream.get()) == Z_OK;
    stream.reset();
    auto s = std::make_unique<z_stream>();
    if (deflateInit2(s.get(), wanted, Z_DEFLATED, -15, 8, StrategyFor(wanted)) != Z_OK)
      return false;
    stream.reset(s.release());
    level = wanted;
    return true;
  }
};

// Rows [from, last) of the frame, filtered into `rows` one after another.
void PngEncoder::Worker::FilterRows(const Layout& layout, int32_t from, int32_t last) {
  const size_t n = layout.rowBytes - 1;  // bytes of a row's pixels
  rows.resize(static_cast<size_t>(last - from) * layout.rowBytes);
  if (layout.form == RowForm::kAdaptive && !layout.indexed) {
    packed.resize(2 * n);
    scratch.resize(4 * n);
  }
  uint8_t* out = rows.data();
  for (int32_t y = from; y < last; ++y, out += layout.rowBytes) {
    const uint8_t* row = layout.frame.Row(y);
    if (layout.indexed) {
      out[0] = static_cast<uint8_t>(PngFilter::kNone);
      std::memcpy(out + 1, row, n);
    } else if (layout.form == RowForm::kSub) {
      SubRgbRow(row, layout.frame.width, out);
    } else if (layout.form == RowForm::kPacked) {
      out[0] = static_cast<uint8_t>(PngFilter::kNone);
      PackRgbRow(row, layout.frame.width, out + 1);
    } else {
      // The row above comes packed from the step before, or from the frame for the first.
      uint8_t* here = packed.data() + (y & 1) * n;
      uint8_t* above = packed.data() + ((y + 1) & 1) * n;
      if (y == from && y > 0) PackRgbRow(layout.frame.Row(y - 1), layout.frame.width, above);
      PackRgbRow(row, layout.frame.width, here);
      FilterRowAdaptive(here, y > 0 ? above : nullptr, n, 3, out, scratch.data());
    }
  }
}

PngEncoder::PngEncoder(PngThreads threads) : threads_(std::move(threads)) {
  threads_.count = threads_.run ? std::max(threads_.count, 1) : 1;
}

PngEncoder::~PngEncoder() = default;

bool PngEncoder::Encode(const gfx::Surface& frame, const OutputColour* palette, int level) {
  complete_ = false;
  if (frame.Empty() || (frame.bitsPerPixel != 8 && frame.bitsPerPixel != 32)) return false;
  Layout layout;
  layout.frame = frame;
  layout.level = std::clamp(level, 0, 9);
  layout.indexed = frame.bitsPerPixel == 8;
  layout.form = layout.level == 0   ? RowForm::kPacked
                : layout.level == 1 ? RowForm::kSub
                                    : RowForm::kAdaptive;
  layout.dictionary = layout.level >= 2;
  layout.rowBytes = 1 + static_cast<size_t>(frame.width) * (layout.indexed ? 1 : 3);
  if (layout.rowBytes > kMaxRowBytes) return false;
  layout.rowsPerChunk =
      static_cast<int32_t>(std::clamp<size_t>(kChunkBytes / layout.rowBytes, 1, frame.height));
  layout.chunkCount = (frame.height + layout.rowsPerChunk - 1) / layout.rowsPerChunk;
  ZlibHeader(layout.level, layout.header);

  WriteHead(frame, palette);
  chunks_.resize(static_cast<size_t>(layout.chunkCount));
  const int32_t workers = std::min(threads_.count, layout.chunkCount);
  if (static_cast<int32_t>(workers_.size()) < workers) workers_.resize(workers);

  // Chunks go to whichever worker is free next; their bytes do not depend on which.
  std::atomic<int32_t> next{0};
  std::atomic<bool> failed{false};
  const std::function<void(int32_t)> job = [&](int32_t w) {
    for (int32_t i = next++; i < layout.chunkCount; i = next++)
      if (!CompressChunk(workers_[w], layout, i)) failed = true;
  };
  if (workers > 1)
    threads_.run(workers, job);
  else
    job(0);
  if (failed) return false;
  CloseStream(layout);
  complete_ = true;
  return true;
}

void PngEncoder::WriteHead(const gfx::Surface& frame, const OutputColour* palette) {
  head_.assign(kSignature, kSignature + sizeof kSignature);
  uint8_t ihdr[13];
  PutBig32(ihdr, static_cast<uint32_t>(frame.width));
  PutBig32(ihdr + 4, static_cast<uint32_t>(frame.height));
  ihdr[8] = 8;                                // bits per sample
  ihdr[9] = frame.bitsPerPixel == 8 ? 3 : 2;  // paletted or RGB
  ihdr[10] = ihdr[11] = ihdr[12] = 0;         // deflate, adaptive filters, no interlace
  AppendChunk(&head_, "IHDR", ihdr, sizeof ihdr);
  if (frame.bitsPerPixel != 8) return;
  uint8_t plte[3 * kOutputPaletteSize] = {};
  for (int i = 0; palette != nullptr && i < kOutputPaletteSize; ++i) {
    plte[3 * i] = palette[i].red;
    plte[3 * i + 1] = palette[i].green;
    plte[3 * i + 2] = palette[i].blue;
  }
  AppendChunk(&head_, "PLTE", plte, sizeof plte);
}

bool PngEncoder::CompressChunk(Worker& worker, const Layout& layout, int32_t index) {
  const int32_t first = index * layout.rowsPerChunk;
  const int32_t last = std::min(first + layout.rowsPerChunk, layout.frame.height);
  // The rows before the chunk that its dictionary needs, filtered ahead of its own.
  int32_t from = first;
  if (layout.dictionary && first > 0) {
    const int32_t before =
        static_cast<int32_t>((kWindowBytes + layout.rowBytes - 1) / layout.rowBytes);
    from = std::max(0, first - before);
  }
  worker.FilterRows(layout, from, last);
  const size_t prefix = static_cast<size_t>(first - from) * layout.rowBytes;
  uint8_t* raw = worker.rows.data() + prefix;
  const size_t rawBytes = static_cast<size_t>(last - first) * layout.rowBytes;

  if (!worker.Ready(layout.level)) return false;
  z_stream& z = *worker.stream;
  if (prefix != 0) {
    const uInt n = static_cast<uInt>(std::min<size_t>(prefix, kWindowBytes));
    if (deflateSetDictionary(&z, raw - n, n) != Z_OK) return false;
  }

  Chunk& chunk = chunks_[static_cast<size_t>(index)];
  chunk.adler = static_cast<uint32_t>(adler32_z(1, raw, rawBytes));
  chunk.rawBytes = rawBytes;
  const size_t start = 8 + (index == 0 ? 2 : 0);  // length, type, zlib header
  // Room for the worst case of the deflate, the flush marker and the trailer.
  chunk.idat.resize(
      std::max(chunk.idat.size(), start + deflateBound(&z, rawBytes) + 16 + kIdatFrame));
  if (index == 0) std::memcpy(chunk.idat.data() + 8, layout.header, 2);
  std::memcpy(chunk.idat.data() + 4, "IDAT", 4);

  const bool lastChunk = index == layout.chunkCount - 1;
  z.next_in = raw;
  z.avail_in = static_cast<uInt>(rawBytes);
  size_t used = start;
  for (;;) {
    const size_t room = chunk.idat.size() - used - kIdatFrame;
    z.next_out = chunk.idat.data() + used;
    z.avail_out = static_cast<uInt>(room);
    const int status = deflate(&z, lastChunk ? Z_FINISH : Z_SYNC_FLUSH);
    used += room - z.avail_out;
    if (status == Z_STREAM_ERROR) return false;
    if (lastChunk ? status == Z_STREAM_END : z.avail_out != 0) break;
    chunk.idat.resize(chunk.idat.size() * 2);
  }
  chunk.used = used;
  if (!lastChunk) {
    PutBig32(chunk.idat.data(), static_cast<uint32_t>(used - 8));
    PutBig32(chunk.idat.data() + used,
             static_cast<uint32_t>(crc32_z(0, chunk.idat.data() + 4, used - 4)));
    chunk.used = used + 4;
  }
  return true;
}

// The last chunk takes the stream's Adler-32 and then its own length and CRC.
void PngEncoder::CloseStream(const Layout& layout) {
  uint32_t adler = chunks_[0].adler;
  for (int32_t i = 1; i < layout.chunkCount; ++i)
    adler = static_cast<uint32_t>(
        adler32_combine(adler, chunks_[i].adler, static_cast<z_off_t>(chunks_[i].rawBytes)));
  Chunk& last = chunks_[static_cast<size_t>(layout.chunkCount - 1)];
  uint8_t* p = last.idat.data();
  PutBig32(p + last.used, adler);
  const size_t used = last.used + 4;
  PutBig32(p, static_cast<uint32_t>(used - 8));
  PutBig32(p + used, static_cast<uint32_t>(crc32_z(0, p + 4, used - 4)));
  last.used = used + 4;
}

size_t PngEncoder::Size() const {
  if (!complete_) return 0;
  size_t n = head_.size() + sizeof kTail;
  for (const Chunk& c : chunks_) n += c.used;
  return n;
}

void PngEncoder::AppendTo(std::vector<uint8_t>* out) const {
  if (!complete_) return;
  out->insert(out->end(), head_.begin(), head_.end());
  for (const Chunk& c : chunks_) out->insert(out->end(), c.idat.begin(), c.idat.begin() + c.used);
  out->insert(out->end(), kTail, kTail + sizeof kTail);
}

bool PngEncoder::WriteTo(int fd) const {
  if (!complete_) return false;
  std::vector<iovec> pieces;
  pieces.reserve(chunks_.size() + 2);
  pieces.push_back(iovec{const_cast<uint8_t*>(head_.data()), head_.size()});
  for (const Chunk& c : chunks_)
    pieces.push_back(iovec{const_cast<uint8_t*>(c.idat.data()), c.used});
  pieces.push_back(iovec{const_cast<uint8_t*>(kTail), sizeof kTail});
  size_t next = 0;
  while (next < pieces.size()) {
    const int count = static_cast<int>(std::min<size_t>(pieces.size() - next, IOV_MAX));
    const ssize_t written = writev(fd, pieces.data() + next, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // Past the pieces written whole, and into the one written in part.
    size_t left = static_cast<size_t>(written);
    while (next < pieces.size() && left >= pieces[next].iov_len) left -= pieces[next++].iov_len;
    if (left != 0) {
      pieces[next].iov_base = static_cast<uint8_t*>(pieces[next].iov_base) + left;
      pieces[next].iov_len -= left;
    }
  }
  return true;
}

std::vector<uint8_t> EncodePng(const gfx::Surface& frame, const OutputColour* palette, int level) {
  PngEncoder encoder;
  std::vector<uint8_t> out;
  if (encoder.Encode(frame, palette, level)) encoder.AppendTo(&out);
  return out;
}

}  // namespace velmo
