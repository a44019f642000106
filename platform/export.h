// What libvelmo.so shows to the programs that link it. The library is built with hidden
// visibility; a declaration marked VELMO_EXPORT (a function, a variable or a whole class) is
// the only kind the programs (velmo, sonivar, the configuration sheet, setup, video output) can
// reach; scripts/check_exports.cmake (the ExportedSymbols test) refuses any other export.
#pragma once

#define VELMO_EXPORT __attribute__((visibility("default")))
