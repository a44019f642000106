// The BMP writer: a 14-byte file header, the 40-byte bitmap header, an optional colour table and
// the pixel rows, all little-endian. Files are written through a temporary-free plain stream:
// the callers (captures, tools) name fresh files.
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/bmp.h"

namespace velmo {

namespace {

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutInfoHeader(uint8_t* p, const BitmapInfoHeader& h) {
  Put32(p + 0, h.size);
  Put32(p + 4, static_cast<uint32_t>(h.width));
  Put32(p + 8, static_cast<uint32_t>(h.height));
  Put16(p + 12, h.planes);
  Put16(p + 14, h.bitCount);
  Put32(p + 16, h.compression);
  Put32(p + 20, h.sizeImage);
  Put32(p + 24, static_cast<uint32_t>(h.xPelsPerMeter));
  Put32(p + 28, static_cast<uint32_t>(h.yPelsPerMeter));
  Put32(p + 32, h.clrUsed);
  Put32(p + 36, h.clrImportant);
}

// Writes the file header, bitmap header, tableBytes of table and sizeImage bytes of pixels.
int32_t WriteParts(const char* name, const BitmapInfoHeader& header, const uint8_t* table,
                   uint32_t tableBytes, const uint8_t* pixels) {
  if (name == nullptr) return 0;
  File file(std::fopen(name, "wb"));
  if (!file) return 0;
  uint8_t head[54];
  uint32_t offset = 54 + tableBytes;
  Put16(head, 0x4D42);
  Put32(head + 2, header.sizeImage + offset);
  Put16(head + 6, 0);
  Put16(head + 8, 0);
  Put32(head + 10, offset);
  PutInfoHeader(head + 14, header);
  std::fwrite(head, 1, sizeof head, file.get());
  if (table != nullptr && tableBytes > 0) std::fwrite(table, 1, tableBytes, file.get());
  if (pixels != nullptr && header.sizeImage > 0)
    std::fwrite(pixels, 1, header.sizeImage, file.get());
  return 1;
}

}  // namespace

int32_t WriteBmpFile(const char* name, const Dib* bitmap, const BitmapInfoHeader& header,
                     const RgbQuad* table, const uint8_t* pixels) {
  if (bitmap == nullptr) return 0;
  return WriteParts(name, header, reinterpret_cast<const uint8_t*>(table), table ? 1024 : 0,
                    pixels);
}

int32_t WriteDibFile(const char* name, const Dib& dib) {
  BitmapInfoHeader header = dib.header();
  header.size = 40;
  header.sizeImage = static_cast<uint32_t>(dib.bitsSize());
  uint32_t tableBytes = static_cast<uint32_t>(dib.size() - dib.bitsSize() - 40);
  return WriteParts(name, header, dib.data() + 40, tableBytes, dib.bits());
}

}  // namespace velmo
