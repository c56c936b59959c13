// The shared library's own unit: the rest comes whole from the static library.
#include "DeviceRequest.h"
