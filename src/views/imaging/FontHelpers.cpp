/*
 * Turns a size, weight and family into a LOGFONT, from which CreateFontFromDesc makes an upright,
 * unrotated font.
 */
#include "FontHelpers.h"

#include "GdiObject.h"
#include "MessageBoxes.h"
#include "resource.h"

void FillLogFont(LOGFONT* lf, int nSize, BOOL bItalic, int nAngle, BOOL bBold, BOOL bSansSerif) {
  if (!lf) return;
  *lf = LOGFONT{};
  // A negative height asks GDI for character height, without internal leading.
  lf->lfHeight = -nSize;
  // GDI counts tenths of a degree: 90 becomes 900.
  lf->lfEscapement = nAngle * 10;
  lf->lfWeight = bBold ? FW_BOLD : FW_NORMAL;
  lf->lfItalic = static_cast<BYTE>(bItalic);
  lf->lfCharSet = DEFAULT_CHARSET;
  lf->lfOutPrecision = OUT_TT_PRECIS;
  lf->lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf->lfQuality = PROOF_QUALITY;
  lf->lfPitchAndFamily = bSansSerif ? FF_SWISS : FF_ROMAN;
  CString face = LoadStringById(bSansSerif ? IDS_FONT_FACE_SANS : IDS_FONT_FACE_SERIF);
  // Stopping one short keeps the terminating zero from the cleared structure.
  for (int k = 0; k < face.GetLength() && k < LF_FACESIZE - 1; ++k) lf->lfFaceName[k] = face[k];
}

BOOL CreateFontFromDesc(CFont* pFont, int nSize, BOOL bBold, BOOL bSansSerif) {
  if (!pFont) return FALSE;
  LOGFONT lf;
  FillLogFont(&lf, nSize, FALSE, 0, bBold, bSansSerif);
  pFont->CreateFontIndirect(&lf);
  return pFont->m_hObject != nullptr;
}
