// Folders of the user's own that other code reads from: the user data folder, and a folder whose
// content the program trusts (it must be the user's alone).
#pragma once

#include "CString.h"
#include "WinTypes.h"

// $XDG_DATA_HOME/quorlands, else ~/.local/share/quorlands; no trailing separator, empty when neither
// variable names an absolute folder. Not created here.
CString QGetUserDataFolder();

// The folder, made with mode 0700 when missing (its parent must exist), then checked as the private
// temporary folder is: a symbolic link, not a folder, another user's, or writable by group or others
// is refused. 0 or a Win32 error code.
DWORD QEnsurePrivateFolder(const CString& strFolder);
