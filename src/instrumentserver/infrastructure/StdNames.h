// The exported standard names of the instrument server.
#pragma once

#include "RodizName.h"

AMBRULE_API extern const CRodizName STDNAME_NULL;
