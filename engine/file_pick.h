// Picking one file of a data-folder pattern for a module: at random from the engine's
// generator, or in turn through one counter shared by every module.
#pragma once

#include <cstdint>

namespace velmo {

struct Engine;

// 1 and a match chosen at random or in turn (the context's shared counter); 0 and an empty
// buffer when nothing matches.
int32_t PickFile(Engine& ctx, const char* pattern, char* buffer, int32_t atRandom);

}  // namespace velmo
