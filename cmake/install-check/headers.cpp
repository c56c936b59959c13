// The C headers compile as C++ too, alone and with -pedantic.
#include "Brovella.h"
#include "KXCVelk.h"
#include "VelkAPI.h"
