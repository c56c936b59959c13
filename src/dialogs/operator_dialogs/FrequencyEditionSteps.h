// What the two frequency edition dialogs share on their step lists: the mirror of a shape through
// the zero frequency, and Undo taking a mirrored pair as one step.
#pragma once

#include "LevelOperation.h"

class CMask;
class CSnake;

// The shape mirrored through the zero-frequency cell (cx, cy): point by point, a portion of a ring
// turned to the opposite lobe, a band of a profile's spectrum along X only. A new shape owned by the caller.
CSnake* MirroredShape(const CSnake& shape, double cx, double cy);
// Drops the last step; when it is the mirrored half of a pair (same mode and kind as the step before
// and its mirror), the first half goes too. A lone shaped step (a list stored elsewhere) goes alone.
// The shape of the step dropped first in the list (a clone, the caller's) in *ppShape; FALSE on an
// empty list.
BOOL DropLastEdit(CLevelOpArray& steps, double cx, double cy, CSnake** ppShape);
// The mask holds both included and excluded frequencies.
BOOL IsMixedMask(const CMask* pMask);
