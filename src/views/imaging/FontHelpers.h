// Fonts of frames and annotations, and the all-non-measured surface that resampling and levelling
// results start from.
#pragma once

#include "WinGdi.h"

class CFont;
class CKXMatrix16;

void FillLogFont(LOGFONT* pLogFont, int nSize, BOOL bItalic, int nAngle, BOOL bBold, BOOL bSansSerif);
BOOL CreateFontFromDesc(CFont* pFont, int nSize, BOOL bBold, BOOL bSansSerif);
// every sample 0 and every mask cell, border included, non-measured; owned by the caller
CKXMatrix16* NewNonMeasuredMatrix(int nx, int ny);
