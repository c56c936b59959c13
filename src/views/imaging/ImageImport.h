// Bitmaps turned into surfaces or profiles (picture import).
#pragma once

#include "CString.h"

class CDIB;
class CKXMatrix16;
class CKXObject;
class CWnd;

// r, g, b in 0..1; standard 0 NTSC, 1 PAL, 2 component; conversion 0 luminance, 1 red, 2 green, 3 blue layer
double RGBToLayerValue(double r, double g, double b, int nStandard, int nConversion);
void FillMatrixFromDIB(CKXMatrix16* pMatrix, const CDIB* pDIB, int nConversion, int nStandard);
void FillMatrixFromDIBIndices(const CDIB* pDIB, CKXMatrix16* pMatrix);
// null when refused (below 8 bits), out of memory or constant
CKXMatrix16* MakeStudiableFromDIB(const CDIB* pDIB, const CString& strXUnit, const CString& strYUnit,
                                  const CString& strZUnit, double dXLength, double dYLength, double dZStep);
CKXMatrix16* MakeStudiableFromDIBIndices(const CDIB* pDIB, const CString& strXUnit, const CString& strYUnit,
                                         const CString& strZUnit, double dXLength, double dYLength, double dZStep);
// 1 with the studiable handed over, 3 on failure, or the result of a cancelled dialog
int ImportImageAsStudiable(const CDIB* pDIB, CKXObject*& pStudiable, CWnd* pParent);
