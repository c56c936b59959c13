// The distance frame in documents: schema 11 written; 1 to 10 read (the five visible flags of the
// first frames, the type that came with schema 11). The legacy profile measurement frames of older
// documents are replaced by this frame once read.
#include "Archive.h"
#include "DistanceMeasurementReserve.h"
#include "FrameBaseArchive.h"
#include "ModelArchive.h"
#include "ShellState.h"
#include "StudyFrameArchive.h"

namespace distance_archive {

constexpr UINT kLatestSchema = 11;
constexpr size_t kReservedBytes = 64;

using study_archive::Fail;
using study_archive::ReadLong;

}  // namespace distance_archive

using namespace distance_archive;

void C2DDistanceMeasurementReserve::Serialize(CArchive& ar) {
  const UINT schema = study_archive::SerializeBase<CProfileMeasureReserve>(ar, *this, kLatestSchema);
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_nNbMeasures) << static_cast<LONG>(m_nType);
    model_archive::WriteZeros(ar, kReservedBytes);
    return;
  }
  const LONG measures = ReadLong(ar);
  if (measures < 1 || measures > MAX_ARCHIVED_MEASURES) Fail(ar, CArchiveException::badIndex);
  int type = TYPE_DISTANCES;
  BOOL flags[5] = {};
  if (schema >= 11) {
    const LONG t = ReadLong(ar);
    if (t != TYPE_DISTANCES && t != TYPE_COORDINATES) Fail(ar, CArchiveException::badIndex);
    type = t;
  } else if (schema <= 9) {
    for (BOOL& f : flags) {
      const LONG n = ReadLong(ar);
      if (n != 0 && n != 1) Fail(ar, CArchiveException::badIndex);
      f = n;
    }
  }
  if (schema >= 2) model_archive::SkipBytes(ar, kReservedBytes, CArchiveException::endOfFile);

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
