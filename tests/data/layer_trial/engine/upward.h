// An engine header that reaches up into the display store.
#pragma once

#include "displays/context.h"
