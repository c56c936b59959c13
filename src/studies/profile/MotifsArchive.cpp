// The motifs study in documents: schema 11 written, 1 to 10 read. Schema 1 holds the computed motifs
// and values; later ones only the settings (A and B in µm before 5), the method from 6 and its
// options in 11. The depth discrimination switch lives, inverted, in the first bytes of the closing
// reserve block, so that older documents' zeros read as on.
#include <cmath>
#include <memory>

#include "Archive.h"
#include "FrameBaseArchive.h"
#include "KXMatrix16.h"
#include "ModelArchive.h"
#include "Motifs.h"
#include "MotifsReserve.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudyFrameArchive.h"

namespace motifs_archive {

constexpr UINT kLatestSchema = 11;
constexpr int kMaxStandardColour = 42;
constexpr int kReserveBytes = 64;

using study_archive::Fail;
using study_archive::ReadLong;

// NaN and infinity go to Fail as a bad index, because the numbers read here later serve as limits,
// percentages and radii in the computation.
double ReadFinite(CArchive& ar) {
  double d = 0;
  ar >> d;
  if (!std::isfinite(d)) Fail(ar, CArchiveException::badIndex);
  return d;
}

// An old colour index is remapped before the range test, so the test judges the index that will
// really be used. 0 and 42 are both accepted.
int ReadColour(CArchive& ar) {
  int c = ReadLong(ar);
  RemapLegacyColorIndex(c);
  if (c < 0 || c > kMaxStandardColour) Fail(ar, CArchiveException::badIndex);
  return c;
}

// An absent object gives null, which callers accept as "not computed". The plain CObject pointer
// keeps ownership until the cast has succeeded, so an object of the wrong class is still deleted
// when Fail throws.
template <class T>
std::unique_ptr<T> ReadOwned(CArchive& ar) {
  std::unique_ptr<CObject> read(ar.ReadObject(nullptr));
  if (!read) return nullptr;
  auto* p = dynamic_cast<T*>(read.get());
  if (!p) Fail(ar, CArchiveException::badClass);
  read.release();
  return std::unique_ptr<T>(p);
}

}  // namespace motifs_archive

namespace ma = motifs_archive;

void CMotifsReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CProfileReserve>(ar, *this);
    ar << static_cast<LONG>(m_nMotifsColor) << static_cast<LONG>(m_nSupEnveloppeColor)
       << static_cast<LONG>(m_bViewRMotifs) << static_cast<LONG>(m_bViewSupEnveloppe)
       << static_cast<LONG>(m_bViewPProfile) << static_cast<LONG>(m_bViewParameters) << m_dLimitA << m_dLimitB
       << m_dDiscrimination << static_cast<LONG>(m_bUseSegmentation) << static_cast<LONG>(m_bLimitMotifsWidth)
       << static_cast<LONG>(m_bUseTotalHeightAsReference) << static_cast<LONG>(m_bUseMorphologicalEnvelope)
       << m_dEnvelopeRadius << static_cast<LONG>(m_nErosionType) << m_dOutlierRadius;
    // Written as 0 for on and 1 for off. This LONG takes 4 bytes of the 64-byte block, so 60 zeros
    // follow.
    ar << static_cast<LONG>(m_bUseDepthDiscrimination ? 0 : 1);
    model_archive::WriteZeros(ar, ma::kReserveBytes - 4);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  // the schema is read whatever the document's version
  UINT schema = ar.GetObjectSchema();
  // MFC answers -1 when no schema is pending. The call has to come before SerializeClass, which
  // puts the base class's schema in its place.
  if (schema == static_cast<UINT>(-1)) schema = ma::kLatestSchema;
  if (schema < 1 || schema > ma::kLatestSchema) ma::Fail(ar, CArchiveException::badSchema);
  if (version >= 2) ar.SerializeClass(RUNTIME_CLASS(CProfileReserve));
  CProfileReserve::Serialize(ar);
  // Results from an earlier state go before the reading: schema 1 fills them again below, later
  // schemas leave them empty until the next computation.
  DeleteComputed();
  ClearValues();
  if (schema == 1) {
    m_pRMotifProfile = ma::ReadOwned<CKXMatrix16>(ar);
    m_pUpperEnvelope = ma::ReadOwned<CKXMatrix16>(ar);
    m_pRMotifs = ma::ReadOwned<CMotifs>(ar);
    m_pWMotifs = ma::ReadOwned<CMotifs>(ar);
  }
  m_nMotifsColor = ma::ReadColour(ar);
  m_nSupEnveloppeColor = ma::ReadColour(ar);
  m_bViewRMotifs = ma::ReadLong(ar) != 0;
  m_bViewSupEnveloppe = ma::ReadLong(ar) != 0;
  m_bViewPProfile = ma::ReadLong(ar) != 0;
  m_bViewParameters = ma::ReadLong(ar) != 0;
  // A stored 2 means 2 mm in schema 1, and a stored 800 means 0.8 mm in schema 2. Schemas 3 and 4
  // hold the same µm as doubles.
  if (schema <= 2) {
    // whole mm in the first schema, whole µm in the second
    const double unit = schema == 1 ? 1.0 : 0.001;
    m_dLimitA = ma::ReadLong(ar) * unit;
    m_dLimitB = ma::ReadLong(ar) * unit;
  } else {
    const double unit = schema <= 4 ? 0.001 : 1.0;
    m_dLimitA = ma::ReadFinite(ar) * unit;
    m_dLimitB = ma::ReadFinite(ar) * unit;
  }
  if (schema == 1) {
    m_dR = ma::ReadFinite(ar);
    m_dRx = ma::ReadFinite(ar);
    m_dPt = ma::ReadFinite(ar);
    m_dW = ma::ReadFinite(ar);
    m_dWx = ma::ReadFinite(ar);
    m_dWte = ma::ReadFinite(ar);
    // AR and AW are not in schema 1 and stay at NO_VALUE. Without a bound profile an empty one is
    // made, so that GetStudiable still returns a profile.
    if (!dynamic_cast<const CKXMatrix16*>(GetNodeStudiable())) m_pMotifProfile.reset(static_cast<CKXMatrix16*>(RUNTIME_CLASS(CKXMatrix16)->CreateObject()));
    return;
  }
  // In these schemas the reserve block stands between the limits and the method; schema 11 has it
  // at the end.
  if (schema >= 4 && schema <= 10) model_archive::SkipBytes(ar, ma::kReserveBytes, CArchiveException::endOfFile);
  if (schema >= 6) {
    m_dDiscrimination = ma::ReadFinite(ar);
    m_bUseSegmentation = ma::ReadLong(ar) != 0;
  }
  // Set before the return, so that schemas 2 to 10 read as on.
  m_bUseDepthDiscrimination = TRUE;
  if (schema < 11) return;
  m_bLimitMotifsWidth = ma::ReadLong(ar) != 0;
  m_bUseTotalHeightAsReference = ma::ReadLong(ar) != 0;
  m_bUseMorphologicalEnvelope = ma::ReadLong(ar) != 0;
  m_dEnvelopeRadius = ma::ReadFinite(ar);
  m_nErosionType = ma::ReadLong(ar);
  m_dOutlierRadius = ma::ReadFinite(ar);
  m_bUseDepthDiscrimination = ma::ReadLong(ar) == 0;
  model_archive::SkipBytes(ar, ma::kReserveBytes - 4, CArchiveException::endOfFile);
}
