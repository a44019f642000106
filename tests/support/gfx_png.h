// A tiny PNG writer for looking at what the drawing tests draw: uncompressed (stored deflate
// blocks), RGB, no dependencies. 8-bit surfaces are written as grey levels of their indices
// unless a colour table is given.
#pragma once

#include <filesystem>

#include "platform/gfx/geometry.h"
#include "platform/gfx/surface.h"

namespace velmo::gfx::test {

bool WritePng(const std::filesystem::path& path, const Surface& surface, ColorTable table = {});

}  // namespace velmo::gfx::test
