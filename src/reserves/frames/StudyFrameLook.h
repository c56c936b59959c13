// What a study frame sets first among its defaults: its own toolbar and the settings section its looks
// are kept under, and the margins of its graph within the frame.
#pragma once

#include "WinTypes.h"

class CMetrologyReserve;
class CReserve;

void SetStudyToolbarAndSection(CReserve& frame, int nToolbarId, UINT nSettingsSectionId);
// In pixels at 96 dpi.
void SetGraphMargins(CMetrologyReserve& frame, int nLeft, int nTop, int nRight, int nBottom);
