// The spectrum export both frequency frames share: every Fourier component of the studiable to a
// tab-separated text file chosen in the save dialog.
#pragma once

#include "WinTypes.h"

class CKXMatrix16;
class CMetrologyReserve;
class CWnd;

// bProfile leaves out the three Y columns. The name comes from the save dialog only; the dialog
// starts on the file last written. FALSE on cancel or failure (the failure shown and logged).
BOOL ExportSpectrumComponents(const CKXMatrix16* pStudiable, BOOL bProfile, CWnd* pOwner);
// The same for the surface or profile the frame studies, over the frame's view; FALSE without one.
BOOL ExportFrameSpectrum(const CMetrologyReserve& frame, BOOL bProfile);
