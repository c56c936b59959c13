/*
 * Defines the null standard name, built from an all-zero CUuid.
 */
#include "StdNames.h"

const CRodizName STDNAME_NULL{CUuid()};
