/*
 * Keeps matrices in order along a series axis and answers questions about their geometry through
 * one reference member, the one with the largest Z range in millimetres. The reference is found on
 * demand and cached as a pointer into the member list, which owns the matrices. HarmoniseZSteps
 * rewrites the members in the reference's Z step, and the global Z range and the summary matrix
 * then compare raw samples on that common scale. After members are changed directly, UpdateSeries
 * brings count, reference, steps, range and summary back into agreement, in an order that matters.
 */
#include "KXMatrix16Series.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>

#include "Archive.h"
#include "DocumentServices.h"
#include "Exceptions.h"
#include "Mask.h"
#include "ModelArchive.h"
#include "UnitFamilies.h"
#include "UnitNormalisation.h"
#include "Units.h"
#include "Utilities.h"

using namespace model_archive;

IMPLEMENT_SERIAL(CKXBaseSeries, CKXObject, VERSIONABLE_SCHEMA | 2)
IMPLEMENT_SERIAL(CKXMatrix16Series, CKXBaseSeries, VERSIONABLE_SCHEMA | 1)

namespace {
// Has to equal the schema in IMPLEMENT_SERIAL for CKXBaseSeries: Serialize falls back on it when
// the archive reports -1, and it decides whether reserved bytes are skipped.
constexpr UINT kBaseSeriesSchema = 2;
constexpr double kMmPerInch = 25.4;
}  // namespace

// ---- CKXBaseSeries ----------------------------------------------------------------------------------

CKXBaseSeries::CKXBaseSeries(int nMemberCount)
    : m_nMemberCount(nMemberCount),
      m_strSeriesAxisName(u"T"),
      m_nSeriesKind(0),
      m_dSeriesStep(1.0),
      m_dSeriesRatio(1.0),
      m_dSeriesOffset(0.0),
      m_bSeriesAbsolute(0),
      m_bZRangeFromMembers(1),
      m_nGlobalZMin(0),
      m_nGlobalZMax(0) {}

// A field added to the class must be added to this list as well, or copies would silently get its
// default.
CKXBaseSeries::CKXBaseSeries(const CKXBaseSeries& other)
    : CKXObject(other),
      m_nMemberCount(other.m_nMemberCount),
      m_strSeriesAxisName(other.m_strSeriesAxisName),
      m_nSeriesKind(other.m_nSeriesKind),
      m_dSeriesStep(other.m_dSeriesStep),
      m_strSeriesStepUnit(other.m_strSeriesStepUnit),
      m_strSeriesLengthUnit(other.m_strSeriesLengthUnit),
      m_dSeriesRatio(other.m_dSeriesRatio),
      m_dSeriesOffset(other.m_dSeriesOffset),
      m_bSeriesAbsolute(other.m_bSeriesAbsolute),
      m_bZRangeFromMembers(other.m_bZRangeFromMembers),
      m_nGlobalZMin(other.m_nGlobalZMin),
      m_nGlobalZMax(other.m_nGlobalZMax) {}

// The order of the fields is the file format, so reading must mirror writing exactly. The axis
// name, the series offset and the absolute flag are not archived; loading leaves them as they
// were.
void CKXBaseSeries::Serialize(CArchive& ar) {
  const int nVersion = GetArchiveDocumentVersion(ar);
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(CKXObject));
    CKXObject::Serialize(ar);
    ar << m_nMemberCount << m_nSeriesKind << m_dSeriesStep << m_strSeriesStepUnit << m_strSeriesLengthUnit
       << m_dSeriesRatio << m_bZRangeFromMembers << m_nGlobalZMin << m_nGlobalZMax;
    WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  // Documents before version 2 carry neither a schema nor a class record here. Their schema stays
  // 1, so the skip of the reserved bytes at the end is left out for them too.
  UINT nSchema = 1;
  if (nVersion >= 2) {
    nSchema = ar.GetObjectSchema();
    if (nSchema == static_cast<UINT>(-1)) nSchema = kBaseSeriesSchema;
    ar.SerializeClass(RUNTIME_CLASS(CKXObject));
  }
  CKXObject::Serialize(ar);
  // The count later sizes the member array in CKXSeries::Serialize, hence the lower bound of 0.
  const LONG nCount = ar.ReadInRange<LONG>(0, INT32_MAX);
  m_nMemberCount = nCount;
  ar >> m_nSeriesKind >> m_dSeriesStep >> m_strSeriesStepUnit >> m_strSeriesLengthUnit >> m_dSeriesRatio >>
      m_bZRangeFromMembers >> m_nGlobalZMin >> m_nGlobalZMax;
  if (nSchema >= 2) SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
}

// The series offset is in the series length unit, so it follows the unit (the step unit and the
// length unit change together).
void CKXBaseSeries::ConvertToImperial(const CComputationContext&) {
  // The step unit alone decides: if it is not a metric length, as with a series over time, step,
  // units and offset all stay untouched.
  if (!IsMetricLengthUnit(m_strSeriesStepUnit)) return;
  ReplaceAngstromByNanometre(m_dSeriesStep, m_dSeriesRatio, m_strSeriesLengthUnit, m_strSeriesStepUnit);
  // Taken before the unit string is overwritten, because the offset is carried over through
  // millimetres: offset times old factor, divided by new factor.
  const double dOldFactor = UnitToMillimetreFactor(m_strSeriesLengthUnit);
  ConvertLengthUnitSystem(m_strSeriesStepUnit);
  ConvertLengthUnitSystem(m_strSeriesLengthUnit);
  // Relies on each metric unit being paired with an imperial one 25.4 times as large: a step of
  // 50.8 becomes 2. Step unit and length unit change by the same factor, so the ratio between them
  // needs no change.
  m_dSeriesStep /= kMmPerInch;
  const double dNewFactor = UnitToMillimetreFactor(m_strSeriesLengthUnit);
  if (dNewFactor != 0.0) m_dSeriesOffset = m_dSeriesOffset * dOldFactor / dNewFactor;
}

void CKXBaseSeries::ConvertToMetric(const CComputationContext&) {
  if (!IsImperialLengthUnit(m_strSeriesStepUnit)) return;
  const double dOldFactor = UnitToMillimetreFactor(m_strSeriesLengthUnit);
  ConvertLengthUnitSystem(m_strSeriesStepUnit);
  ConvertLengthUnitSystem(m_strSeriesLengthUnit);
  m_dSeriesStep *= kMmPerInch;
  const double dNewFactor = UnitToMillimetreFactor(m_strSeriesLengthUnit);
  // With a factor of 0 the division would give infinity or NaN, so the offset then keeps its
  // number.
  if (dNewFactor != 0.0) m_dSeriesOffset = m_dSeriesOffset * dOldFactor / dNewFactor;
}

// ---- CKXSeries ------------------------------------------------------------------------------------

template <class T>
T CKXSeries<T>::GetItemClamped(INT_PTR i) const {
  // An index past the end gives the last member: index 7 of three members reads slot 2. The result
  // can still be null, for a negative index, an empty series or an empty slot.
  const INT_PTR n = m_arrMembers.GetSize();
  if (i < 0 || n == 0) return nullptr;
  return m_arrMembers.GetAt(std::min(i, n - 1));
}

template <class T>
void CKXSeries<T>::Serialize(CArchive& ar) {
  const int nVersion = GetArchiveDocumentVersion(ar);
  if (ar.IsStoring()) {
    m_nMemberCount = static_cast<LONG>(m_arrMembers.GetSize());  // the count written is the count of members
    ar.SerializeClass(RUNTIME_CLASS(CKXBaseSeries));
    CKXBaseSeries::Serialize(ar);
    // Empty slots are written as well, so that the number of objects matches the count already
    // stored.
    for (INT_PTR i = 0; i < m_arrMembers.GetSize(); ++i) ar.WriteObject(m_arrMembers[i]);
    return;
  }
  if (nVersion >= 2) {
    ar.GetObjectSchema();
    ar.SerializeClass(RUNTIME_CLASS(CKXBaseSeries));
  }
  CKXBaseSeries::Serialize(ar);
  // Each member takes at least its two-byte tag.
  ar.CheckRemaining(2ULL * static_cast<ULONGLONG>(m_nMemberCount));
  // RemoveAll drops the pointers without deleting the matrices. The derived Serialize has to free
  // them first, which CKXMatrix16Series does through DeleteMembers.
  m_arrMembers.RemoveAll();
  m_arrMembers.SetSize(m_nMemberCount);
  for (INT_PTR i = 0; i < m_nMemberCount; ++i) {
    CObject* pOb = ar.ReadOwnedObject(RUNTIME_CLASS(CKXMatrix16));
    // The cast is right only while T matches the runtime class requested above, as it does for the
    // one instantiation below.
    m_arrMembers[i] = static_cast<T>(pOb);
  }
}

// The template's bodies live in this source file, so a series of another member type needs its own
// instantiation here.
template class CKXSeries<CKXMatrix16*>;

// ---- CKXMatrix16Series: life ------------------------------------------------------------------------

CKXMatrix16Series::CKXMatrix16Series(const CKXMatrix16Series& other) : CKXSeries<CKXMatrix16*>(other) {
  // Sizing the array first lets every clone go to its original index, and empty slots stay where
  // they were. Cloning keeps the two series from deleting the same matrices.
  m_arrMembers.SetSize(other.m_arrMembers.GetSize());
  for (INT_PTR i = 0; i < other.m_arrMembers.GetSize(); ++i)
    if (const CKXMatrix16* p = other.m_arrMembers[i]) m_arrMembers[i] = static_cast<CKXMatrix16*>(p->Clone());
}

CKXMatrix16Series::~CKXMatrix16Series() { DeleteMembers(); }

// The reference points at one of the members, so it is cleared with them; the summary is a matrix
// of its own and is freed separately. m_nMemberCount is left alone: loading overwrites it, and any
// other caller that keeps the series has to set it.
void CKXMatrix16Series::DeleteMembers() {
  for (INT_PTR i = 0; i < m_arrMembers.GetSize(); ++i) {
    delete m_arrMembers[i];
    m_arrMembers[i] = nullptr;
  }
  m_arrMembers.RemoveAll();
  m_pReference = nullptr;
  m_pSummary.reset();
}

void CKXMatrix16Series::Serialize(CArchive& ar) {
  // Loading into a series that already has members would otherwise lose the only pointers to them.
  if (ar.IsLoading()) DeleteMembers();
  CKXSeries<CKXMatrix16*>::Serialize(ar);
}

// ---- CKXMatrix16Series: questions -------------------------------------------------------------------

BOOL CKXMatrix16Series::IsEqual(const CKXObject* pOther) const {
  const auto* p = dynamic_cast<const CKXMatrix16Series*>(pOther);
  if (p == nullptr) return 0;
  // Steps and ratio are compared exactly, without tolerance. Offset, axis name and global Z range
  // play no part in equality.
  if (m_nMemberCount != p->m_nMemberCount || m_nSeriesKind != p->m_nSeriesKind || m_dSeriesStep != p->m_dSeriesStep ||
      m_strSeriesStepUnit != p->m_strSeriesStepUnit || m_strSeriesLengthUnit != p->m_strSeriesLengthUnit ||
      m_dSeriesRatio != p->m_dSeriesRatio)
    return 0;
  const INT_PTR n = m_arrMembers.GetSize();
  // Two empty series do not count as equal. The loop below treats an empty slot the same way, so a
  // series with a gap is not equal even to its own copy.
  if (n == 0 || n != p->m_arrMembers.GetSize()) return 0;
  for (INT_PTR i = 0; i < n; ++i) {
    const CKXMatrix16* a = m_arrMembers[i];
    const CKXMatrix16* b = p->m_arrMembers[i];
    if (a == nullptr || b == nullptr || !a->IsEqual(b)) return 0;
  }
  return 1;
}

BOOL CKXMatrix16Series::IsValid(BOOL, PFN_USER_MESSAGE) {
  // Equal limits, such as the 0 and 0 of a new series, are taken as a range not yet computed.
  // Filling it in is the only effect here, since the result is 1 in every case.
  if (m_nGlobalZMin == m_nGlobalZMax) RecomputeZRange();
  return 1;
}

int CKXMatrix16Series::GetStudiableType() const {
  // The first slot decides for the whole series: if it is empty the answer is STUDIABLE_NONE, even
  // when later slots hold members.
  const CKXMatrix16* pFirst = GetItemClamped(0);
  if (pFirst == nullptr) return STUDIABLE_NONE;
  return pFirst->m_ny > 1 ? STUDIABLE_SURFACE_SERIES : STUDIABLE_PROFILE_SERIES;
}

UINT CKXMatrix16Series::GetIconID() const {
  const CKXMatrix16* pFirst = GetItemClamped(0);
  if (pFirst == nullptr) return ICON_STUDIABLE;
  return pFirst->m_ny < 2 ? ICON_PROFILE_SERIES : ICON_SURFACE_SERIES;
}

BOOL CKXMatrix16Series::HasNonMeasuredPoints() const {
  for (INT_PTR i = 0; i < m_arrMembers.GetSize(); ++i)
    if (m_arrMembers[i] && m_arrMembers[i]->HasNonMeasuredPoints()) return TRUE;
  return FALSE;
}

CString CKXMatrix16Series::GetZUnitBase() const {
  const CKXMatrix16* pFirst = GetItemClamped(0);
  return pFirst ? pFirst->GetZUnitBase() : CString();
}

// Although const, this may write the cached pointer and, through RefreshReference, the first
// samples of the summary. Without members it returns null and searches again at the next call; the
// getters below then answer -1, 0 or an empty string.
CKXMatrix16* CKXMatrix16Series::EnsureReference() const {
  if (m_pReference == nullptr) RefreshReference();
  return m_pReference;
}

CKXMatrix16* CKXMatrix16Series::GetReferenceMember() const { return EnsureReference(); }

CString CKXMatrix16Series::GetLengthUnit(SHORT nAxis) const {
  // The series axis is described by the series itself and needs no member; the other axes are read
  // from the reference.
  if (nAxis == AXIS_SERIES) return m_strSeriesLengthUnit;
  const CKXMatrix16* r = EnsureReference();
  return r ? r->GetLengthUnit(nAxis) : CString();
}

int CKXMatrix16Series::GetNx() const {
  const CKXMatrix16* r = EnsureReference();
  return r ? r->m_nx : -1;
}

double CKXMatrix16Series::GetXExtent() const {
  const CKXMatrix16* r = EnsureReference();
  return r ? r->GetXExtent() : 0.0;
}

int CKXMatrix16Series::XIndexFromFraction(double f) const {
  const CKXMatrix16* r = EnsureReference();
  return r ? r->XIndexFromFraction(f) : -1;
}

int CKXMatrix16Series::XIndexFromPosition(double x) const {
  const CKXMatrix16* r = EnsureReference();
  return r ? r->XIndexFromPosition(x) : -1;
}

CString CKXMatrix16Series::GetAxisName(SHORT nAxis) const {
  if (nAxis == AXIS_SERIES) return m_strSeriesAxisName;
  const CKXMatrix16* r = EnsureReference();
  return r ? r->GetAxisName(nAxis) : CString();
}

CString CKXMatrix16Series::GetStepUnit(SHORT nAxis) const {
  if (nAxis == AXIS_SERIES) return m_strSeriesStepUnit;
  const CKXMatrix16* r = EnsureReference();
  return r ? r->GetStepUnit(nAxis) : CString();
}

double CKXMatrix16Series::GetStep(SHORT nAxis) const {
  if (nAxis == AXIS_SERIES) return m_dSeriesStep;
  const CKXMatrix16* r = EnsureReference();
  return r ? r->GetStep(nAxis) : 0.0;
}

double CKXMatrix16Series::GetStepInLengthUnits(SHORT nAxis) const {
  // The ratio is the number of step units in one length unit: a step of 500 with a ratio of 1000
  // gives 0.5.
  if (nAxis == AXIS_SERIES) return m_dSeriesStep / m_dSeriesRatio;
  const CKXMatrix16* r = EnsureReference();
  return r ? r->GetStepInLengthUnits(nAxis) : 0.0;
}

double CKXMatrix16Series::GetStepMm(SHORT nAxis) const {
  if (nAxis == AXIS_SERIES) return UnitToMillimetreFactor(m_strSeriesStepUnit) * m_dSeriesStep;
  const CKXMatrix16* r = EnsureReference();
  return r ? r->GetStepMm(nAxis) : 0.0;
}

void CKXMatrix16Series::AddToAll(LONG value) {
  for (INT_PTR i = 0; i < m_arrMembers.GetSize(); ++i)
    if (m_arrMembers[i]) m_arrMembers[i]->AddToAll(value);
}

int CKXMatrix16Series::YIndexFromFraction(double f) const {
  const CKXMatrix16* r = EnsureReference();
  if (r == nullptr) return -1;
  // With 101 rows a fraction of 0.5 gives row 50, and 1.2 is held at row 100. The inner max keeps
  // the upper bound from falling below 0, since std::clamp is undefined for crossed bounds.
  return std::clamp<int>(RoundToLong((r->m_ny - 1) * f), 0, std::max(r->m_ny - 1, 0));
}

int CKXMatrix16Series::YIndexFromPosition(double y) const {
  const CKXMatrix16* r = EnsureReference();
  return r ? r->YIndexFromPosition(y) : -1;
}

int CKXMatrix16Series::GetReferenceNy() const {
  const CKXMatrix16* r = EnsureReference();
  return r ? r->m_ny : -1;
}

INT_PTR CKXMatrix16Series::GetReferencePointCount() const {
  const CKXMatrix16* r = EnsureReference();
  // Widened before the product, because 50000 by 50000 points would overflow an int.
  return r ? static_cast<INT_PTR>(r->m_nx) * r->m_ny : 0;
}

double CKXMatrix16Series::GetYSpan() const {
  const CKXMatrix16* r = EnsureReference();
  return r ? (r->m_ny - 1) * r->m_dYStep : 0.0;
}

double CKXMatrix16Series::GetYExtent() const {
  const CKXMatrix16* r = EnsureReference();
  // The distance runs over the intervals, one fewer than the points. With 101 rows, a step of 0.5
  // and a ratio of 1000, GetYSpan gives 50 in step units and this gives 0.05 in length units.
  return r ? (r->m_ny - 1) / r->m_dYRatio * r->m_dYStep : 0.0;
}

double CKXMatrix16Series::GetYLengthMm() const {
  const CKXMatrix16* r = EnsureReference();
  return r ? r->GetYLengthMm() : 0.0;
}

double CKXMatrix16Series::GetXSpan() const {
  const CKXMatrix16* r = EnsureReference();
  return r ? (r->m_nx - 1) * r->m_dXStep : 0.0;
}

double CKXMatrix16Series::GetXLengthMm() const {
  const CKXMatrix16* r = EnsureReference();
  return r ? r->GetXLengthMm() : 0.0;
}

double CKXMatrix16Series::GetZExtent() const {
  const CKXMatrix16* r = EnsureReference();
  // The series' range is measured with the reference's step, which is meaningful once
  // HarmoniseZSteps has given the members that step. The limits are subtracted as doubles because
  // their difference can exceed 32 bits.
  return r ? r->m_dZStep * (static_cast<double>(m_nGlobalZMax) - m_nGlobalZMin) / r->m_dZRatio : 0.0;
}

double CKXMatrix16Series::GetZRangeMm() const {
  const CKXMatrix16* r = EnsureReference();
  return r ? r->GetStepMm(AXIS_Z) * (static_cast<double>(m_nGlobalZMax) - m_nGlobalZMin) : 0.0;
}

// Reads the ranges stored in the members and does not scan samples, so a member whose samples were
// changed must have had its range recomputed. The first member found seeds the result; otherwise
// the initial 0 could pass for a minimum.
LONG CKXMatrix16Series::GetMembersZMin() const {
  bool bAny = false;
  LONG v = 0;
  for (INT_PTR i = 0; i < m_arrMembers.GetSize(); ++i)
    if (const CKXMatrix16* p = m_arrMembers[i]) {
      v = bAny ? std::min(v, p->m_zMin) : p->m_zMin;
      bAny = true;
    }
  return v;
}

LONG CKXMatrix16Series::GetMembersZMax() const {
  bool bAny = false;
  LONG v = 0;
  for (INT_PTR i = 0; i < m_arrMembers.GetSize(); ++i)
    if (const CKXMatrix16* p = m_arrMembers[i]) {
      v = bAny ? std::max(v, p->m_zMax) : p->m_zMax;
      bAny = true;
    }
  return v;
}

void CKXMatrix16Series::GetHeightRange(double& dLow, double& dMeanOffset, double& dHigh) const {
  dLow = dMeanOffset = dHigh = 0.0;
  bool bAny = false;
  double dSum = 0.0;
  for (INT_PTR i = 0; i < m_arrMembers.GetSize(); ++i) {
    const CKXMatrix16* p = m_arrMembers[i];
    if (p == nullptr) continue;
    // Sample to height in length units: a sample of 2000 with ratio 1000, step 0.5 and offset 3
    // lies at 4. Offsets differ between members, so heights are compared here and not raw samples.
    const double lo = p->m_zMin / p->m_dZRatio * p->m_dZStep + p->m_dZOffset;
    const double hi = p->m_zMax / p->m_dZRatio * p->m_dZStep + p->m_dZOffset;
    dLow = bAny ? std::min(dLow, lo) : lo;
    dHigh = bAny ? std::max(dHigh, hi) : hi;
    dSum += p->m_dZOffset;
    bAny = true;
  }
  if (m_nMemberCount > 0) dMeanOffset = dSum / m_nMemberCount;
}

BOOL CKXMatrix16Series::HasMaskedMember() const {
  if (m_bNoUsableHeights) return TRUE;
  for (INT_PTR i = 0; i < m_arrMembers.GetSize(); ++i) {
    const CKXMatrix16* p = m_arrMembers[i];
    // The mere presence of a mask counts, even if its cells are all measured; HasNonMeasuredPoints
    // puts the question to the members instead.
    if (p && (p->GetMask() || p->HasNoUsableHeights())) return TRUE;
  }
  return FALSE;
}

// ---- CKXMatrix16Series: members ---------------------------------------------------------------------

BOOL CKXMatrix16Series::IsCompatibleMember(const CKXMatrix16* pMatrix) const {
  const CKXMatrix16* pFirst = GetItemClamped(0);
  // A series that is empty, or whose first slot is, accepts anything, null included, which is why
  // InsertProfile tests for null itself.
  if (pFirst == nullptr) return 1;
  if (pMatrix == nullptr) return 0;
  // Z steps may differ at this point, because HarmoniseZSteps aligns them after insertion.
  return pMatrix->m_nx == pFirst->m_nx && pMatrix->m_ny == pFirst->m_ny &&
         IsNearlyEqual(pMatrix->GetStep(AXIS_X), pFirst->GetStep(AXIS_X));
}

BOOL CKXMatrix16Series::InsertProfile(int nIndex, CKXMatrix16* pMatrix) {
  // On FALSE the matrix still belongs to the caller; once inserted it belongs to the series, which
  // will delete it.
  if (nIndex < 0 || pMatrix == nullptr || !IsCompatibleMember(pMatrix)) return FALSE;
  // An index beyond the end leaves empty slots in between: inserting at 5 into two members makes
  // slots 2 to 4 empty and the count 6.
  if (nIndex > m_arrMembers.GetSize()) m_arrMembers.SetSize(nIndex);
  m_arrMembers.InsertAt(nIndex, pMatrix);
  m_nMemberCount = static_cast<LONG>(m_arrMembers.GetSize());
  // May rewrite the samples of the new matrix, or those of the others if the new one becomes the
  // reference. The global range and the summary's full update are left to UpdateSeries.
  HarmoniseZSteps();
  return TRUE;
}

// The removed matrix passes to the caller, who must delete it. Null means either an index out of
// range or a slot that was empty.
CKXMatrix16* CKXMatrix16Series::RemoveProfile(int nIndex) {
  if (nIndex < 0 || nIndex >= m_arrMembers.GetSize()) return nullptr;
  CKXMatrix16* p = m_arrMembers[nIndex];
  m_arrMembers.RemoveAt(nIndex);
  m_nMemberCount = static_cast<LONG>(m_arrMembers.GetSize());
  if (p != nullptr && p == m_pReference) m_pReference = nullptr;
  HarmoniseZSteps();
  return p;
}

void CKXMatrix16Series::InsertEmptySlot(int nIndex) {
  if (nIndex < 0) return;
  if (nIndex > m_arrMembers.GetSize()) m_arrMembers.SetSize(nIndex);
  // An empty slot brings no samples, so steps need no alignment, and the reference stays valid
  // because it is a pointer and not an index.
  m_arrMembers.InsertAt(nIndex, static_cast<CKXMatrix16*>(nullptr));
  m_nMemberCount = static_cast<LONG>(m_arrMembers.GetSize());
}

void CKXMatrix16Series::RemoveNullMembers() {
  // Runs from the end so that a removal shifts only slots already visited. The ignored result is
  // null here, so no matrix is lost.
  for (INT_PTR i = m_arrMembers.GetSize() - 1; i >= 0; --i)
    if (m_arrMembers[i] == nullptr) RemoveProfile(static_cast<int>(i));
}

void CKXMatrix16Series::SetMember(int nIndex, CKXMatrix16* pMatrix) {
  // The slot must already exist, as the array is not grown here. The series takes over the new
  // matrix, and callers follow up with UpdateSeries if steps, range and summary are to match it.
  CKXMatrix16*& slot = m_arrMembers.ElementAt(nIndex);
  // Setting the same pointer again must stop here, or the delete below would leave the slot
  // pointing at freed memory.
  if (slot == pMatrix) return;
  if (slot == m_pReference) m_pReference = nullptr;
  delete slot;
  slot = pMatrix;
}

void CKXMatrix16Series::UpdateSeries() {
  m_nMemberCount = static_cast<LONG>(m_arrMembers.GetSize());
  m_pReference = nullptr;
  // Harmonising comes first because the range compares raw samples, which needs a common step.
  // Rescaling also rounds samples, so the reference is chosen again afterwards, and the summary
  // comes last because it takes up the new range.
  HarmoniseZSteps();
  UpdateReferenceMember();
  RecomputeZRange();
  // Also runs when a summary exists without a reference, so that UpdateSummaryMatrix can discard
  // it.
  if (m_pSummary || m_pReference) UpdateSummaryMatrix();
}

void CKXMatrix16Series::UpdateReferenceMember() { RefreshReference(); }

void CKXMatrix16Series::RefreshReference() const {
  m_pReference = nullptr;
  const INT_PTR n = m_arrMembers.GetSize();
  if (n == 0) return;
  CKXMatrix16* r = m_arrMembers[0];
  for (INT_PTR i = 1; i < n; ++i) {
    CKXMatrix16* p = m_arrMembers[i];
    // The strict comparison keeps the earlier member on a tie: ranges of 0.2, 0.5 and 0.5 mm
    // select index 1. An empty first slot gives way to the first member found.
    if (p && (r == nullptr || MatrixGetZRangeMm(*p) > MatrixGetZRangeMm(*r))) r = p;
  }
  m_pReference = r;
  // The summary carries a Z range in its first two samples. Here it gets the reference's own
  // limits; UpdateSummaryMatrix puts in those of the whole series.
  if (m_pSummary && r && m_pSummary->GetSampleCount() >= 2) {
    m_pSummary->GetSamples()[0] = r->m_zMin;
    m_pSummary->GetSamples()[1] = r->m_zMax;
    m_pSummary->CKXMatrix<LONG>::RecomputeZRange();
  }
}

void CKXMatrix16Series::UpdateSummaryMatrix() {
  if (m_pReference == nullptr) UpdateReferenceMember();
  if (m_pReference == nullptr) {
    m_pSummary.reset();
    return;
  }
  if (!m_pSummary) {
    // The copy supplies size, steps and units. Its mask is dropped so that the two samples
    // carrying the range cannot be marked as not measured.
    m_pSummary = std::make_unique<CKXMatrix16>(*m_pReference);
    m_pSummary->DeleteMask();
  }
  RecomputeZRange();
  CKXMatrix16& s = *m_pSummary;
  std::fill_n(s.GetSamples(), s.GetSampleCount(), 0);
  if (s.GetSampleCount() >= 1) s.GetSamples()[0] = m_nGlobalZMin;
  if (s.GetSampleCount() >= 2) s.GetSamples()[1] = m_nGlobalZMax;
  s.CKXMatrix<LONG>::RecomputeZRange();

  bool bAny = false, bSameOffset = true, bXAbsolute = true, bZAbsolute = true;
  double dOffset = 0.0;
  for (INT_PTR i = 0; i < m_arrMembers.GetSize(); ++i) {
    const CKXMatrix16* p = m_arrMembers[i];
    if (p == nullptr) continue;
    // The summary keeps an X offset only if the members share it exactly: 2, 2, 2 gives 2, while
    // 2, 3 gives 0. In the same way an axis is absolute only if it is so in every member, and the
    // Y flag follows X.
    if (bAny && p->m_dXOffset != dOffset) bSameOffset = false;
    dOffset = bAny ? dOffset : p->m_dXOffset;
    bXAbsolute = bXAbsolute && p->m_bXAbsolute;
    bZAbsolute = bZAbsolute && p->m_bZAbsolute;
    bAny = true;
  }
  if (bAny) {
    s.m_dXOffset = bSameOffset ? dOffset : 0.0;
    s.m_bXAbsolute = s.m_bYAbsolute = bXAbsolute ? 1 : 0;
    s.m_bZAbsolute = bZAbsolute ? 1 : 0;
  }
}

void CKXMatrix16Series::RecomputeZRange() {
  if (m_arrMembers.GetSize() == 0) {
    m_nGlobalZMin = m_nGlobalZMax = 0;
    return;
  }
  // With the flag off, the range was set from elsewhere and must survive; only an empty series
  // resets it regardless.
  if (!m_bZRangeFromMembers) return;
  bool bAny = false;
  LONG lo = 0, hi = 0;
  for (INT_PTR i = 0; i < m_arrMembers.GetSize(); ++i) {
    const CKXMatrix16* p = m_arrMembers[i];
    if (p == nullptr) continue;
    LONG a, b;
    // Takes each member's limits from GetMinMax in raw sample units, so members with different Z
    // steps would give a range without meaning.
    p->GetMinMax(a, b);
    lo = bAny ? std::min(lo, a) : a;
    hi = bAny ? std::max(hi, b) : b;
    bAny = true;
  }
  m_nGlobalZMin = lo;
  m_nGlobalZMax = hi;
}

// Brings samples, Z units and offsets of the members to the scale of the reference. As the
// reference has the largest range in millimetres, the span of another member, counted in the
// reference's steps, does not outgrow it. Rescaling rounds, so a member that had a finer step
// loses resolution for good.
void CKXMatrix16Series::HarmoniseZSteps() {
  if (m_arrMembers.GetSize() == 0) m_pReference = nullptr;
  UpdateReferenceMember();
  if (m_arrMembers.GetSize() < 2 || m_pReference == nullptr) return;
  const CKXMatrix16& r = *m_pReference;
  const double dRefStepMm = r.GetStepMm(AXIS_Z);
  const double dRefLengthFactor = UnitToMillimetreFactor(r.m_strZLengthUnit);
  // Copies, since the reference itself passes through the loop.
  const CString strStepUnit = r.m_strZStepUnit, strLengthUnit = r.m_strZLengthUnit;
  const double dStep = r.m_dZStep, dRatio = r.m_dZRatio;

  for (INT_PTR i = 0; i < m_arrMembers.GetSize(); ++i) {
    CKXMatrix16* p = m_arrMembers[i];
    if (p == nullptr) continue;
    CKXMatrix16& m = *p;
    const double dStepMm = m.GetStepMm(AXIS_Z);
    // Equal steps need no change to the samples. If only the unit strings differ, as with 1 µm and
    // 0.001 mm, the member just takes over the reference's notation below.
    if (IsNearlyEqual(dStepMm, dRefStepMm)) {
      if (m.m_strZStepUnit == strStepUnit) continue;
    } else {
      if (dRefStepMm == 0.0) continue;  // no common scale to bring the samples to
      // The height in millimetres is what stays: sample 6 at 0.001 mm becomes 3 when the reference
      // step is 0.002 mm.
      LONG* s = m.GetSamples();
      for (size_t n = 0, c = m.GetSampleCount(); n < c; ++n) {
        // Toward zero, except that a value a rounding error away from a whole number is that number.
        double v = s[n] / dRefStepMm * dStepMm;
        const double w = std::round(v);
        // 2.9999999 becomes 3, whereas 2.9 becomes 2 and -2.9 becomes -2.
        v = std::fabs(v - w) < 1e-6 ? w : std::trunc(v);
        s[n] = SaturatedLong(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
      }
      LONG lo, hi;
      m.GetMinMax(lo, hi);
      // The stored range still describes the old scale, and the choice of reference and
      // GetMembersZMin would go on using it.
      m.SetZRange(lo, hi);
    }
    // The offset stays the same height in the reference's length unit.
    if (dRefLengthFactor != 0.0)
      m.m_dZOffset = m.m_dZOffset * UnitToMillimetreFactor(m.m_strZLengthUnit) / dRefLengthFactor;
    // Step, units and ratio belong together and are replaced as a set; changing one alone would
    // alter every height computed from the samples.
    m.m_strZStepUnit = strStepUnit;
    m.m_dZStep = dStep;
    m.m_strZLengthUnit = strLengthUnit;
    m.m_dZRatio = dRatio;
  }
}

void CKXMatrix16Series::ComputeMinMaxMeanMatrices(CKXMatrix16** ppMin, CKXMatrix16** ppMax, CKXMatrix16** ppMean,
                                                  BOOL bWithOffsets) {
  // In these cases the caller's pointers and the global range stay as they were.
  if (m_arrMembers.GetSize() == 0 || !m_bZRangeFromMembers) return;
  const CKXMatrix16* pFirst = m_arrMembers[0];
  if (pFirst == nullptr) return;
  const BOOL bMasked = HasMaskedMember();
  const int nx = pFirst->m_nx, ny = pFirst->m_ny;

  std::unique_ptr<CKXMatrix16> out[3];
  for (auto& o : out) {
    // Copies of the first member supply size, steps and units. The offset is cleared because the
    // results are in raw samples, with the members' offsets either added as shifts or ignored.
    o = std::make_unique<CKXMatrix16>(*pFirst);
    o->m_dZOffset = 0.0;
    if (bMasked) {
      if (!o->GetMask()) o->NewMask();
      o->GetMask()->Fill(MASK_MEASURED);
    }
  }

  struct Source {
    const CKXMatrix16* p;
    LONG nShift;
  };
  std::vector<Source> sources;
  for (INT_PTR i = 0; i < m_arrMembers.GetSize(); ++i) {
    const CKXMatrix16* p = m_arrMembers[i];
    // Members of another size (an archive may hold them) cannot be paired point by point.
    if (p == nullptr || p->m_nx != nx || p->m_ny != ny) continue;
    LONG nShift = 0;
    if (bWithOffsets) {
      // Turns the offset into a number of samples: 0.01 with a step of 0.0005 length units shifts
      // by 20. A step of 0 gives infinity or NaN, and the shift is then 0.
      const double d = p->m_dZOffset / p->GetStepInLengthUnits(AXIS_Z);
      nShift = std::isfinite(d) ? SaturatedLong(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0)) : 0;
    }
    sources.push_back({p, nShift});
  }

  auto clamp32 = [](long long v) { return static_cast<LONG>(std::clamp<long long>(v, INT_MIN, INT_MAX)); };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      long long lo = 0, hi = 0, sum = 0, count = 0;
      for (const Source& s : sources) {
        if (bMasked && s.p->GetMask() && s.p->GetMask()->Cell(i, j) != MASK_MEASURED) continue;
        // Added in 64 bits, since shift and sample together can leave the 32-bit range; clamp32
        // brings the results back.
        const long long v = static_cast<long long>(s.nShift) + s.p->At(i, j);
        lo = count ? std::min(lo, v) : v;
        hi = count ? std::max(hi, v) : v;
        sum += v;
        ++count;
      }
      if (count > 0) {
        out[0]->At(i, j) = clamp32(lo);
        out[1]->At(i, j) = clamp32(hi);
        // Integer division rounds the mean toward zero: -3 and -4 give -3.
        out[2]->At(i, j) = clamp32(sum / count);
      } else {
        // No member has a measured value at this point, so it is marked in all three results; the
        // sample beneath is still the first member's.
        for (auto& o : out) {
          if (!o->GetMask()) {
            o->NewMask();
            o->GetMask()->Fill(MASK_MEASURED);
          }
          o->GetMask()->Cell(i, j) = MASK_NOT_MEASURED;
        }
      }
    }

  for (auto& o : out) o->CKXMatrix<LONG>::RecomputeZRange();
  // A side effect on the series: its global range becomes that of the envelope, offset shifts
  // included. RecomputeZRange returns it to the range of the raw samples.
  m_nGlobalZMin = out[0]->m_zMin;
  m_nGlobalZMax = out[1]->m_zMax;
  for (auto& o : out)
    if (o->GetMask() && o->GetMask()->IsUniform(MASK_MEASURED)) o->DeleteMask();

  CKXMatrix16** targets[3] = {ppMin, ppMax, ppMean};
  for (int k = 0; k < 3; ++k) {
    if (targets[k] == nullptr) continue;
    // Each target that is passed must hold null or a heap matrix, since the old one is deleted and
    // the new one then belongs to the caller. Replacing them last leaves the caller's matrices
    // intact if an allocation above throws.
    delete *targets[k];
    *targets[k] = out[k].release();
  }
}

// ---- unit systems ---------------------------------------------------------------------------------

void CKXMatrix16Series::ConvertToImperial(const CComputationContext& context) {
  CKXBaseSeries::ConvertToImperial(context);
  for (INT_PTR i = 0; i < m_arrMembers.GetSize(); ++i)
    if (m_arrMembers[i]) ConvertMatrixToImperial(*m_arrMembers[i], context);
  // The summary is a separate matrix and needs its own conversion; the reference is one of the
  // members and has been converted in the loop.
  if (m_pSummary) ConvertMatrixToImperial(*m_pSummary, context);
}

void CKXMatrix16Series::ConvertToMetric(const CComputationContext& context) {
  CKXBaseSeries::ConvertToMetric(context);
  for (INT_PTR i = 0; i < m_arrMembers.GetSize(); ++i)
    if (m_arrMembers[i]) ConvertMatrixToMetric(*m_arrMembers[i], context);
  if (m_pSummary) ConvertMatrixToMetric(*m_pSummary, context);
}

// ---- free functions -------------------------------------------------------------------------------

double GetSeriesLengthMm(const CKXBaseSeries& s) {
  // Counts intervals, not members: 11 members 0.1 mm apart span 1 mm, and a single one gives 0.
  return UnitToMillimetreFactor(s.m_strSeriesStepUnit) * (s.m_nMemberCount - 1) * s.m_dSeriesStep;
}

// Leaves alone the members and their count as well as the axis name, series offset and absolute
// flag of the destination.
void CopyStudiableInfoToSeries(const CKXBaseSeries& src, CKXBaseSeries& dst) {
  dst.m_strName = src.m_strName;
  dst.m_strFilePath = src.m_strFilePath;
  dst.m_strOperatorName = src.m_strOperatorName;
  dst.m_nAcquisitionType = src.m_nAcquisitionType;
  dst.m_nYear = src.m_nYear;
  dst.m_nMonth = src.m_nMonth;
  dst.m_nDay = src.m_nDay;
  dst.m_nHour = src.m_nHour;
  dst.m_nMinute = src.m_nMinute;
  dst.m_nSecond = src.m_nSecond;
  dst.m_dMeasureDuration = src.m_dMeasureDuration;
  dst.m_strComment = src.m_strComment;
  dst.m_nFlagWord = src.m_nFlagWord;
  dst.m_dGaugeResolution = src.m_dGaugeResolution;
  dst.m_nSeriesKind = src.m_nSeriesKind;
  dst.m_dSeriesStep = src.m_dSeriesStep;
  dst.m_strSeriesStepUnit = src.m_strSeriesStepUnit;
  dst.m_strSeriesLengthUnit = src.m_strSeriesLengthUnit;
  dst.m_dSeriesRatio = src.m_dSeriesRatio;
  dst.m_bZRangeFromMembers = src.m_bZRangeFromMembers;
  // If the flag copied above is set, the destination's next RecomputeZRange replaces these limits
  // with those of its own members.
  dst.m_nGlobalZMin = src.m_nGlobalZMin;
  dst.m_nGlobalZMax = src.m_nGlobalZMax;
}
