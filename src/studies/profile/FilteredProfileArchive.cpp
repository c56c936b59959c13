// The filtered profile study in documents: schema 23 written, 1 to 22 read (cut-offs kept in their
// display unit before 22, no parameter list before 10, the waviness switch from 23).
#include <cmath>
#include <memory>

#include "Archive.h"
#include "FilteredProfileReserve.h"
#include "FrameBaseArchive.h"
#include "ModelArchive.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudyFrameArchive.h"
#include "Units.h"

namespace filtered_profile_archive {

constexpr UINT kLatestSchema = 23;
constexpr int kMaxStandardColour = 42;

using study_archive::Fail;
using study_archive::ReadLong;

// The remap of old indexes comes before the range check, so the check judges the index that is
// kept: 43 or -1 after the remap ends the read with badIndex.
int ReadColour(CArchive& ar) {
  int c = ReadLong(ar);
  RemapLegacyColorIndex(c);
  if (c < 0 || c > kMaxStandardColour) Fail(ar, CArchiveException::badIndex);
  return c;
}

}  // namespace filtered_profile_archive

namespace fpa = filtered_profile_archive;

void CFilteredProfileReserve::Serialize(CArchive& ar) {
  const UINT schema = study_archive::SerializeBase<CProfileReserve>(ar, *this, fpa::kLatestSchema, 1,
                                                                    study_archive::EOldSchema::One);
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(m_RoughnessColor) << static_cast<LONG>(m_WavinessColor)
       << static_cast<LONG>(m_bWithPProfile) << static_cast<LONG>(m_bRCurve) << static_cast<LONG>(m_FilterSize)
       << m_FilterSizeValue << static_cast<LONG>(m_FilterType);
    ar.WriteObject(&m_ParamList);
    ar << static_cast<LONG>(m_bCutEnds) << static_cast<LONG>(m_bManageEndEffects) << static_cast<LONG>(m_bWCurve);
    model_archive::WriteZeros(ar, 60);
    return;
  }
  m_RoughnessColor = fpa::ReadColour(ar);
  m_WavinessColor = fpa::ReadColour(ar);
  m_bWithPProfile = fpa::ReadLong(ar) != 0;
  m_bRCurve = fpa::ReadLong(ar) != 0;
  m_FilterSize = fpa::ReadLong(ar);
  if (m_FilterSize < 0 || m_FilterSize > kFreeCutoff) fpa::Fail(ar, CArchiveException::badIndex);
  double value = 0;
  ar >> value;
  if (!std::isfinite(value)) fpa::Fail(ar, CArchiveException::badIndex);
  // From schema 22 the number is in millimetres. An older one is multiplied by the factor of its
  // unit: 800 in µm becomes 800 * 0.001 = 0.8. A unit without a positive factor counts as
  // millimetres.
  if (schema >= 22) {
    m_FilterSizeValue = value;
  } else {
    // stored in the unit of the suggestions of its time
    NormalizeCutoffChoice();
    const double factor = UnitToMillimetreFactor(m_CutoffUnit);
    m_FilterSizeValue = value * (factor > 0 ? factor : 1.0);
  }
  m_FilterType = fpa::ReadLong(ar);
  if (schema >= 10) {
    // ReadObject hands over a new object, so the unique_ptr frees it once its contents are copied
    // into the member; the cast refuses null and other classes alike.
    std::unique_ptr<CObject> read(ar.ReadObject(RUNTIME_CLASS(CParamList)));
    auto* list = dynamic_cast<CParamList*>(read.get());
    if (!list) fpa::Fail(ar, CArchiveException::badClass);
    m_ParamList.Copy(*list);
  }
  if (schema >= 20) m_bCutEnds = fpa::ReadLong(ar) != 0;
  if (schema >= 21) m_bManageEndEffects = fpa::ReadLong(ar) != 0;
  // An archive before schema 23 holds a single switch, so exactly one of the two curves is shown:
  // the waviness whenever the roughness is off.
  m_bWCurve = schema >= 23 ? fpa::ReadLong(ar) != 0 : !m_bRCurve;
  // The waviness switch takes its 4 bytes from the 64 reserved ones, hence 60 from schema 23 on.
  // Writing and skipping must agree, or whatever follows in the archive is read from the wrong
  // place.
  if (schema >= 2) model_archive::SkipBytes(ar, schema >= 23 ? 60 : 64, CArchiveException::endOfFile);
}
