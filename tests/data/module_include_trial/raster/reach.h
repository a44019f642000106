// A raster header that reaches into the engine's output state.
#pragma once

#include "engine/surface.h"
