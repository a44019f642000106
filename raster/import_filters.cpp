// Import filters (in progress).
#include "raster/import_filters.h"

namespace velmo {

DibPtr ImportGraphicFile(const char* file, std::string* error) {
  if (error) *error = "no import filter";
  return nullptr;
}
void ReleaseImportedDib(DibPtr dib) {}
int32_t FindImportFilter(const char* file, char* path) {
  return 0;
}
const char* ListImportExtensions(int32_t i) {
  return nullptr;
}

}  // namespace velmo
