// A process that is one step of a batch (many side by side, none watched by a controlling program):
// it leaves out the shared files of the temporary folder that an interactive run keeps up to date.
#pragma once

#include "WinTypes.h"

BOOL IsBatchProcess();
void SetBatchProcess(BOOL bBatch);
