// The selection shape classes of this library, registered under their archive names, with the base
// drawing installed into the shape base.
#pragma once

#include "EllipticSnake.h"
#include "FrequencyPortionSnake.h"
#include "ObliqueSnakes.h"
#include "PointSnakes.h"
#include "RectangularSnake.h"

// Safe to call more than once.
void RegisterSnakeClasses();
