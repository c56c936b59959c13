#include "StudyFrameParts.h"

#include "Archive.h"
#include "Axis.h"
#include "KXMatrix16.h"
#include "MetrologyReserve.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "ZAxisDisplayPrefs.h"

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
    if (p) owner->reset(static_cast<CAxis*>(p.release()));
  }
}

void CopyAxes(TConstAxisOwners& from, TAxisOwners& to) {
  for (int k = 0; k < 4; ++k)
    if (*from[k] && *to[k]) **to[k] = **from[k];
}

int ReadColourIndex(CArchive& ar, int nVersion) {
  LONG v = 0;
  ar >> v;
  int c = v;
  if (nVersion >= 0 && nVersion <= 5) RemapLegacyColorIndex(c);
  if (c < 0 || c > kMaxFrameColorIndex) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  return c;
}

BOOL UpdateProfileGraphAxes(const CZAxisDisplayPrefs& prefs, const CKXMatrix16* m, CAxis& x, CAxis& xf, CAxis& z,
                            CAxis& zf) {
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
  const double lo = m->m_bXAbsolute ? m->m_dXOffset : 0.0;
  x.m_dMin = xf.m_dMin = lo;
  x.m_dMax = xf.m_dMax = lo + m->GetXExtent();
  xf.m_bMajorTicks = xf.m_bExtension = xf.m_bArrow = xf.m_bLabels = FALSE;
  const bool depths = prefs.m_nDisplayType == 1;
  x.m_nPosition = x.m_nLabelSide = depths ? 0 : 2;
  xf.m_nPosition = depths ? 2 : 0;
  return TRUE;
}
