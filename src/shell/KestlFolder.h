// The wafer profiler's root folder, shared by its file imports and by the save of the documents
// they build.
#pragma once

#include "CString.h"

// $QUORLANDS_KESTL when set, else "kestl" in the user data folder; ends with '/'. Empty when neither
// can be named.
CString GetKestlFolder();
// Where the save of a document built by a stress import proposes to put it: "StressDiff/" below the
// profiler's root. Empty when the root cannot be named.
CString GetStressDiffFolder();
