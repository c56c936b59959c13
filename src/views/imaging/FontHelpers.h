// Fonts of frames and annotations, described by size, weight and family.
#pragma once

#include "WinGdi.h"

class CFont;

void FillLogFont(LOGFONT* pLogFont, int nSize, BOOL bItalic, int nAngle, BOOL bBold, BOOL bSansSerif);
BOOL CreateFontFromDesc(CFont* pFont, int nSize, BOOL bBold, BOOL bSansSerif);
