// The icon resources of the run-time menu items: operators and studies, some by studiable kind
// (1 profile, 2 surface). 0 when the command has none.
#pragma once

#include "WinTypes.h"

UINT GetOperatorCommandIcon(int nKind, UINT nCommand);
UINT GetStudyCommandIcon(UINT nCommand, int nKind);
