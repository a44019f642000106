// Internal to plane composition: which kernels ComposePlanes runs, so that tests can run the
// portable and the wide kernels on the same scenes and compare their bytes.
#pragma once

#include <cstdint>

#include "engine/compose.h"
#include "engine/palette.h"
#include "platform/gfx/surface.h"

namespace velmo {

enum class ComposePath {
  kBest,      // the widest the processor has (CpuHasAvx512Vbmi, CpuHasAvx2), else kPortable
  kPortable,  // baseline x86-64 (SSE2) or plain C++
  kAvx2,      // AVX2 index preparation and BMI2 bit extraction
  kAvx512,    // AVX-512 byte permutes: channel tables in registers, 64 pixels per step
};

// True when `path` can run on this processor, whether or not kBest would choose it.
bool ComposePathAvailable(ComposePath path);

// ComposePlanes through the given kernels; a path that cannot run here does nothing.
void ComposePlanesVia(ComposePath path, const gfx::Surface* const planes[],
                      const PlanePalette* const palettes[], int count, ComposeMode mode,
                      gfx::Surface& out, ComposeCache* cache = nullptr);

// The wide kernels, for ComposePlanesVia only: `width` x `height` already clipped, `mode`
// fitted to `count`, `out` 24 or 32 bits per pixel. Returns false (out untouched) when this
// build has no wide kernels.
bool ComposePlanesAvx2(const gfx::Surface* const planes[], const PlanePalette* const palettes[],
                       int count, ComposeMode mode, int32_t width, int32_t height,
                       gfx::Surface& out, ComposeCache* cache = nullptr);

// The same with the AVX-512 kernels (ComposePath::kAvx512); false when this build has none.
bool ComposePlanesAvx512(const gfx::Surface* const planes[], const PlanePalette* const palettes[],
                         int count, ComposeMode mode, int32_t width, int32_t height,
                         gfx::Surface& out, ComposeCache* cache = nullptr);

// The wide presentation of PresentPlane into a 32-bit `out`, `width` x `height` already
// clipped. Returns false (out untouched) for other outputs or when this build has none.
bool PresentPlaneAvx2(const gfx::Surface& plane, const uint32_t lookup[256], int32_t width,
                      int32_t height, gfx::Surface& out);

// dst[i] = src[columns[i]] for i < count, columns non-decreasing and each below srcWidth: eight
// pixels at a time through one permute where their sources lie within eight neighbours.
// Returns false (dst untouched) when this build has no wide kernels.
bool StretchRowAvx2(const uint32_t* src, int32_t srcWidth, const int32_t* columns, int32_t count,
                    uint32_t* dst);

}  // namespace velmo
