// The shared library's own unit: everything else comes whole from the static library.
#include "AmbruleExport.h"
