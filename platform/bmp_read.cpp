// The BMP reader (in progress).
#include "platform/bmp.h"

namespace velmo {

DibPtr ReadBmpMemory(const uint8_t* data, size_t size, BmpInfo* info, std::string* error) {
  if (error) *error = "BMP reading is not available yet";
  return nullptr;
}

DibPtr ReadBmpFile(const char* path, BmpInfo* info, std::string* error) {
  if (error) *error = "BMP reading is not available yet";
  return nullptr;
}

}  // namespace velmo
