// The document's dialogs as the document asks for them (DocumentDialogs.h): installed by the program
// at start-up, and by tests that run the document's commands as a user would.
#pragma once

#include "WinTypes.h"

void InstallDocumentDialogs(BOOL bInstall);
