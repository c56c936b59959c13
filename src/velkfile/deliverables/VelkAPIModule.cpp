// The VelkAPI shared library: the exported functions of the surface-file library, taken whole from
// q_velkfile. The version script beside this file keeps every other symbol local, so the library
// carries its own copy of the platform core without clashing with its host's.
#include "VelkAPI.h"

static_assert(VELK_FUNCTION_TABLE_SIZE == 27 * sizeof(void*));
