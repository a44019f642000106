// A line-art file that holds the whole engine.
#include "engine/engine.h"
#include "lineart/line_art.h"
