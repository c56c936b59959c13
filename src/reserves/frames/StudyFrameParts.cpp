#include "StudyFrameParts.h"

#include "Archive.h"
#include "Axis.h"
#include "MetrologyReserve.h"
#include "ShellState.h"
#include "StandardColors.h"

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
