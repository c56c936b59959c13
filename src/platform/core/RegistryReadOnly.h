// A store that a run may read but never change: for processes started side by side on one profile
// (batch runs), which must neither race on it nor leave it different from how they found it.
#pragma once

#include <string>

#include "WinTypes.h"

// While set, changes to the stores (values, keys, deletions) apply to this process's copy in memory
// only: the files, their lock files and their folder are never written or created. The first change
// dropped so is reported once through pfnReport (the store's path), or on the standard error.
using PFN_REGISTRY_WRITE_DROPPED = void (*)(const std::string& strStorePath);
void QRegistrySetReadOnly(BOOL bReadOnly, PFN_REGISTRY_WRITE_DROPPED pfnReport = nullptr);
BOOL QRegistryIsReadOnly();
