// The page view's dialogs as the view asks for them (PageViewDialogs.h): installed by the program at
// start-up, and by tests that run the view's commands as a user would.
#pragma once

#include "WinTypes.h"

void InstallPageViewDialogs(BOOL bInstall);
