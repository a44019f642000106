// A raster file that asks the engine through the module interface only.
#include "engine/control_rows.h"
#include "engine/module_host.h"
#include "platform/numeric.h"
