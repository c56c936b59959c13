// Installs the window layer's message box as the shell's message-box hook (the application does it
// at start when the run is not automated).
#pragma once

void KXInstallMessageBoxHook();
