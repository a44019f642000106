// Row operations shared by the raster modules that paint palette indices into a plane through
// an alpha mask: pixel := (c * a + p * (255 - a)) >> 8 for the painted index c, the mask value a
// and the old pixel p. With an open mask (every a = 255) this is c - 1 for c > 0 and 0 for c = 0.
#pragma once

#include <cstdint>

#include "platform/bmp.h"

namespace velmo {

// True when every pixel of the mask's rows is 255.
bool MaskIsOpen(const Dib& mask);

// dst[i] := (c[i] * a[i] + dst[i] * (255 - a[i])) >> 8 for i < n; a == nullptr means all 255.
void BlendIndexRow(uint8_t* dst, const uint8_t* c, const uint8_t* a, int32_t n);

// v[i] ^= d[i] for i < n.
void XorRow(uint8_t* v, const uint8_t* d, int32_t n);

// v[i] := v[i] mod 236 for i < n (every byte value).
void WrapIndexRow(uint8_t* v, int32_t n);

}  // namespace velmo
