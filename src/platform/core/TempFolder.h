// The private temporary folder's substitute. The usual folder inside a shared temporary folder
// (/tmp/quorlands-<uid>) must be a folder of ours closed to group and others altogether. When another
// user holds that name first, or it is not private, the program uses quorlands-<uid>-<random> beside
// it, made with mode 0700 (mkdtemp), or rather the first by name of such folders that is already ours
// with mode 0700, so that the name stays put from run to run. A controlling process of the same user
// finds the folder by that same rule.
#pragma once

#include "CString.h"

// The substitute folder in use (ends with '/'), with the usual folder it stands in for; empty when the
// usual folder is used or none can be had.
CString QGetTempFolderSubstitute(CString* pstrUsual = nullptr);
