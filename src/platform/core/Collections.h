// The collection classes: arrays, lists and maps with their typed-pointer views.
#pragma once

#include "Array.h"
#include "List.h"
#include "Map.h"
