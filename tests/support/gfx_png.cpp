// PNG writer for test pictures; see gfx_png.h. Stored deflate blocks keep it short: the
// files are large but need no compressor.
#include "support/gfx_png.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace velmo::gfx::test {
namespace {

// Builds a complete PNG in memory and writes it to disk in one call. WritePng turns the surface
// into filtered RGB rows, wraps them as a zlib stream of stored blocks, and lets Chunk add length,
// type and checksum to each part. Crc returns its register without the final inversion, which
// Chunk applies. Put32 writes the high byte first, as PNG wants, while the lengths of stored
// blocks go low byte first.
uint32_t Crc(const uint8_t* data, size_t n, uint32_t crc = 0xFFFFFFFFu) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return crc;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// The length counts the data alone, but the checksum covers the type as well, so both are joined
// in body first.
void Chunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data) {
  Put32(file, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  file.insert(file.end(), body.begin(), body.end());
  Put32(file, Crc(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

}  // namespace

bool WritePng(const std::filesystem::path& path, const Surface& s, ColorTable table) {
  if (s.Empty()) return false;
  std::vector<uint8_t> raw;  // filter byte 0, then R, G, B per pixel, per row
  for (int32_t y = 0; y < s.height; ++y) {
    raw.push_back(0);
    const uint8_t* row = s.Row(y);
    for (int32_t x = 0; x < s.width; ++x) {
      if (s.bitsPerPixel == 8) {
        const uint8_t v = row[x];
        // An index beyond the table becomes a grey level, which is also what an empty table gives
        // for every index.
        const uint32_t c = v < table.size() ? table[v] : Rgb(v, v, v);
        raw.push_back(static_cast<uint8_t>(RedOf(c)));
        raw.push_back(static_cast<uint8_t>(GreenOf(c)));
        raw.push_back(static_cast<uint8_t>(BlueOf(c)));
      } else {
        const uint8_t* p = row + static_cast<size_t>(x) * s.BytesPerPixel();
        // Pixels lie in memory as blue, green, red, so they are picked in reverse.
        raw.push_back(p[2]);
        raw.push_back(p[1]);
        raw.push_back(p[0]);
      }
    }
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  for (size_t at = 0; at < raw.size() || at == 0;) {
    // A stored block holds at most 65535 bytes. 100000 bytes become blocks of 65535 and 34465, and
    // the second carries the final flag.
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
    at += n;
    if (n == 0) break;
  }
  uint32_t a = 1, b = 0;
  // Adler-32 runs over the unpacked rows, not over the block headers in z.
  for (uint8_t v : raw) {
    a = (a + v) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);
  std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(s.width));
  Put32(header, static_cast<uint32_t>(s.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(file, "IHDR", header);
  Chunk(file, "IDAT", z);
  Chunk(file, "IEND", {});
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

}  // namespace velmo::gfx::test
