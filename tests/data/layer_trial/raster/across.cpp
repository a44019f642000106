// A raster file that reaches across into line art.
#include "lineart/replication.h"
#include "platform/numeric.h"
