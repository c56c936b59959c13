/*
 * Holds helpers that study frames call while loading, copying, drawing and handling commands. The
 * archive readers consume fields in stored order and throw on values out of range, so a caller
 * must call them in the order of the record. The colour helpers work as a chain: IsColourPick
 * recognises a swatch command, CommandOfUpdate traces it to its popup, and TakeColourPick stores
 * the colour.
 */
#include "StudyFrameParts.h"

#include <cmath>

#include "Archive.h"
#include "Axis.h"
#include "CmdUI.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "GdiObject.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "MessageBoxes.h"
#include "MetrologyReserve.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// For loading only. The schema comes before the base's class record, and it is checked before any
// of the base part is read into the frame.
UINT ReadStudyFrameBase(CArchive& ar, CMetrologyReserve& frame, UINT nLatest) {
  const int version = CRectReserve::ArchiveFormatVersion(ar);
  const UINT schema = GetPrefsReadSchema(ar, nLatest);
  if (schema < 1 || schema > nLatest) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
  if (version >= 2) ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
  frame.CMetrologyReserve::Serialize(ar);
  return schema;
}

void ReadAxes(CArchive& ar, TAxisOwners& owners) {
  for (std::unique_ptr<CAxis>* owner : owners) {
    std::unique_ptr<CObject> p(ar.ReadOwnedObject(RUNTIME_CLASS(CAxis)));
    // Ownership passes to the slot, and the axis it held before is destroyed, so pointers to the
    // old axis become invalid.
    if (p) owner->reset(static_cast<CAxis*>(p.release()));
  }
}

void CopyAxes(TConstAxisOwners& from, TAxisOwners& to) {
  // Settings are assigned from axis to axis, so both frames keep their own objects.
  for (int k = 0; k < 4; ++k)
    if (*from[k] && *to[k]) **to[k] = **from[k];
}

int ReadColourIndex(CArchive& ar, int nVersion) {
  LONG v = 0;
  ar >> v;
  int c = v;
  // Renumbering comes before the range check, so the check applies to the current numbering. A
  // negative version skips the renumbering.
  if (nVersion >= 0 && nVersion <= 5) RemapLegacyColorIndex(c);
  if (c < 0 || c > kMaxFrameColorIndex) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  return c;
}

BOOL UpdateProfileGraphAxes(const CZAxisDisplayPrefs& prefs, const CKXMatrix16* m, CAxis& x, CAxis& xf, CAxis& z,
                            CAxis& zf) {
  // Both Z axes start out equal, and the second is then stripped of ticks, arrow, extension and
  // labels; copying after that could bring them back.
  prefs.CopyToAxis(&z);
  prefs.CopyToAxis(&zf);
  zf.m_nPosition = 1;
  zf.m_bMajorTicks = FALSE;
  zf.m_nLabelSide = 1;
  zf.m_bExtension = FALSE;
  zf.m_bArrow = FALSE;
  zf.m_bLabels = FALSE;
  if (!m) return FALSE;
  x.m_strUnit = m->GetLengthUnit(AXIS_X);
  // An offset of 3 and an extent of 10 give 3 to 13 if the profile's X is absolute, and 0 to 10
  // otherwise.
  const double lo = m->m_bXAbsolute ? m->m_dXOffset : 0.0;
  x.m_dMin = xf.m_dMin = lo;
  x.m_dMax = xf.m_dMax = lo + m->GetXExtent();
  xf.m_bMajorTicks = xf.m_bExtension = xf.m_bArrow = xf.m_bLabels = FALSE;
  const bool depths = prefs.m_nDisplayType == 1;
  // The two X axes always take opposite positions: type 1 puts the labelled one at 0 and the plain
  // one at 2, and other types swap them.
  x.m_nPosition = x.m_nLabelSide = depths ? 0 : 2;
  xf.m_nPosition = depths ? 2 : 0;
  return TRUE;
}

// ---- colour picks ----

bool IsColourPick(UINT nID, UINT nSpan) { return nID >= KX_FIRST_AUTO_COMMAND && nID <= KX_FIRST_AUTO_COMMAND + nSpan; }

// A swatch ID outside a CKXMenu is returned unchanged with index -1.
UINT CommandOfUpdate(const CCmdUI& ui, int& nIndex, UINT nSpan) {
  nIndex = -1;
  const auto* menu = dynamic_cast<const CKXMenu*>(ui.m_pMenu);
  if (!IsColourPick(ui.m_nID, nSpan) || !menu) return ui.m_nID;
  nIndex = static_cast<int>(ui.m_nID - KX_FIRST_AUTO_COMMAND);
  return menu->m_nMenuId;
}

// Expects an ID that IsColourPick accepts, as the index is simply its distance from the first
// swatch command. FALSE leaves nColour untouched, so the caller can skip its update.
BOOL TakeColourPick(UINT nID, int& nColour, int nMax, BOOL bWhiteIsNone) {
  const int k = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
  if (k == nColour || k > nMax || (bWhiteIsNone && k == kNoColourEntry)) return FALSE;
  nColour = k;
  return TRUE;
}

// ---- the caption ----

int StudyCaptionHeight() { return g_nInterfaceLanguage == 5 || g_nInterfaceLanguage == 6 ? 11 : 10; }

void DrawStudyCaption(CDC* pDC, const CString& strText, int nColour, const CRect& frame, const CRect& graph,
                      BOOL bBelow, int nHeight) {
  if (!pDC || strText.IsEmpty()) return;
  CFont font;
  font.CreateFont(nHeight > 0 ? nHeight : ScaleYToDeviceDpi(pDC, StudyCaptionHeight()), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                  DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS,
                  LoadStringById(IDS_FONT_FACE_SANS));
  CFont* old = pDC->SelectObject(&font);
  pDC->SetTextColor(GetStandardColor(nColour));
  pDC->SetBkMode(TRANSPARENT);
  const UINT align = pDC->SetTextAlign((bBelow ? TA_BOTTOM : TA_TOP) | TA_CENTER);
  const int gap = ScaleYToDeviceDpi(pDC, 2);
  pDC->ExtTextOut((graph.left + graph.right) / 2, bBelow ? frame.bottom - gap : frame.top + gap, ETO_CLIPPED, &frame,
                  strText, nullptr);
  pDC->SetTextAlign(align);
  // The font must leave the device context before the local CFont is destroyed at the end of the
  // method.
  pDC->SelectObject(old);
}
