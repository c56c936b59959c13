// Which normalisation modes of a study frame suit a studiable: mode 0 (pixels square: same sample
// counts) and mode 1 (same physical lengths); and the way the frames and views ask for a mode.
#pragma once

#include "WinTypes.h"

class CKXObject;
class CWnd;

// Both allowed without a studiable. Mode 0 is refused when one axis has more than 20 times the
// samples of the other; mode 1 when the axes' units are of different families or one length exceeds
// 20 times the other. A refused current mode becomes -1.
void GetPossibleImageNormalizations(const CKXObject* pStudiable, BOOL& bMode0Allowed, int& nCurrentMode,
                                    BOOL& bMode1Allowed);
inline void CheckNormalisationModes(const CKXObject* pStudiable, BOOL& bMode0Allowed, int& nCurrentMode,
                                    BOOL& bMode1Allowed) {
  GetPossibleImageNormalizations(pStudiable, bMode0Allowed, nCurrentMode, bMode1Allowed);
}

// The normalisation dialog lives above the frames and views that open it: the program installs it.
// nSelection is the mode + 1, in and out; FALSE when cancelled or when no dialog is installed.
using PFN_CHOOSE_NORMALISATION = BOOL (*)(int& nSelection, const CKXObject* pStudiable, CWnd* pParent);
void SetNormalisationChooser(PFN_CHOOSE_NORMALISATION pfn);
BOOL ChooseImageNormalisation(int& nSelection, const CKXObject* pStudiable, CWnd* pParent);
