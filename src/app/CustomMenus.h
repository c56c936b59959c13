// The user's configuration of the Operators and Studies menus.
#pragma once

#include "WinTypes.h"

// Reads the stored configuration into the program's custom-menu list; FALSE when none is stored.
// No configuration can be stored yet: the menus keep every command.
BOOL LoadCustomMenuConfiguration();
