// The distance frame in documents: schema 11 written; 1 to 10 read (the five visible flags of the
// first frames, the type that came with schema 11). The legacy profile measurement frames of older
// documents are replaced by this frame once read.
#include "Archive.h"
#include "DistanceMeasurementReserve.h"
#include "FrameBaseArchive.h"
#include "ModelArchive.h"
#include "ShellState.h"
#include "StudyFrameArchive.h"

namespace {

constexpr UINT kLatestSchema = 11;

}  // namespace

void C2DDistanceMeasurementReserve::Serialize(CArchive& ar) {
  const UINT schema = study_archive::SerializeBase<CProfileMeasureReserve>(ar, *this, kLatestSchema);
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_nNbMeasures) << static_cast<LONG>(m_nType);
    study_archive::SerializeReserved(ar);
    return;
  }
  const LONG measures = study_archive::ReadLong(ar);
  if (measures < 1 || measures > MAX_ARCHIVED_MEASURES) study_archive::Fail(ar, CArchiveException::badIndex);
  int type = TYPE_DISTANCES;
  BOOL flags[5] = {};
  if (schema >= 11) {
    const LONG t = study_archive::ReadLong(ar);
    if (t != TYPE_DISTANCES && t != TYPE_COORDINATES) study_archive::Fail(ar, CArchiveException::badIndex);
    type = t;
  } else if (schema <= 9) {
    for (BOOL& f : flags) {
      const LONG n = study_archive::ReadLong(ar);
      if (n != 0 && n != 1) study_archive::Fail(ar, CArchiveException::badIndex);
      f = n;
    }
  }
  if (schema >= 2) study_archive::SerializeReserved(ar);

  InitDescriptors();
  if (schema <= 9) {
    const int order[5] = {DISTANCE_ANGLE, DISTANCE_HEIGHT, DISTANCE_HORIZONTAL, DISTANCE_OBLIQUE, DISTANCE_SLOPE};
    for (int k = 0; k < 5; ++k) m_Descriptors[order[k]]->m_bVisible = flags[k];
    m_Descriptors[DISTANCE_MEAN_HEIGHT]->m_bVisible = FALSE;
  }
  m_nType = type;
  m_nNbMeasures = measures;
  // A document's bars decide how many pairs there are; its measures stay within them.
  EnsureBarPairs();
  m_bCursorMode = m_nType == TYPE_COORDINATES;
}
