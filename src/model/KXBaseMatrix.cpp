/*
 * Holds the measuring frame of a sampled profile or surface: point counts, the step, offset, units
 * and name of each axis, and an optional mask. An index becomes a position by two routes: step
 * times the step unit's factor gives millimetres, step divided by the axis ratio gives the length
 * unit. They agree while the ratio equals the number of step units in one length unit, which
 * callers of the setters have to keep true. Positions count from the first point, without the axis
 * offset.
 */
#include "KXBaseMatrix.h"

#include <bit>
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <new>

#include "Archive.h"
#include "ByteStream.h"
#include "Exceptions.h"
#include "ComputationContext.h"
#include "Snake.h"
#include "TextHelpers.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Utilities.h"
#include "resource.h"

IMPLEMENT_SERIAL(CKXBaseMatrix, CKXObject, VERSIONABLE_SCHEMA | 20)

namespace {

inline double Factor(const CString& strUnit) { return UnitToMillimetreFactor(strUnit); }

// The inner max keeps the upper bound at 0 for an empty axis, because std::clamp is undefined when
// the upper bound lies below the lower.
inline int LimitIndex(LONG i, int n) { return static_cast<int>(std::clamp<LONG>(i, 0, std::max(n - 1, 0))); }
inline double Clamp01(double f) { return std::clamp(f, 0.0, 1.0); }

}  // namespace

CKXBaseMatrix::CKXBaseMatrix() : CKXBaseMatrix(1, 1) {}

// The counts must be set before SetDefaultAxes, which derives the window from them. A negative
// count trips the assert in a debug build and otherwise becomes 0.
CKXBaseMatrix::CKXBaseMatrix(int nx, int ny) : m_nx(std::max(nx, 0)), m_ny(std::max(ny, 0)) {
  assert(nx >= 0 && ny >= 0);
  SetDefaultAxes();
}

CKXBaseMatrix::CKXBaseMatrix(const CKXBaseMatrix& other)
    : CKXObject(other),
      m_nx(other.m_nx),
      m_ny(other.m_ny),
      m_dXStep(other.m_dXStep),
      m_dYStep(other.m_dYStep),
      m_dZStep(other.m_dZStep),
      m_dXOffset(other.m_dXOffset),
      m_dYOffset(other.m_dYOffset),
      m_dZOffset(other.m_dZOffset),
      m_strXName(other.m_strXName),
      m_strYName(other.m_strYName),
      m_strZName(other.m_strZName),
      m_strXStepUnit(other.m_strXStepUnit),
      m_strYStepUnit(other.m_strYStepUnit),
      m_strZStepUnit(other.m_strZStepUnit),
      m_strXLengthUnit(other.m_strXLengthUnit),
      m_strYLengthUnit(other.m_strYLengthUnit),
      m_strZLengthUnit(other.m_strZLengthUnit),
      m_dXRatio(other.m_dXRatio),
      m_dYRatio(other.m_dYRatio),
      m_dZRatio(other.m_dZRatio),
      m_nWindowFirstColumn(other.m_nWindowFirstColumn),
      m_nWindowLastColumn(other.m_nWindowLastColumn),
      m_nWindowFirstRow(other.m_nWindowFirstRow),
      m_nWindowLastRow(other.m_nWindowLastRow),
      m_bXAbsolute(other.m_bXAbsolute),
      m_bYAbsolute(other.m_bYAbsolute),
      m_bZAbsolute(other.m_bZAbsolute) {
  if (other.m_pMask) m_pMask = std::make_unique<CMask>(*other.m_pMask);
}

CKXBaseMatrix::~CKXBaseMatrix() = default;

// Resets more than the axes: the mask is dropped, the window covers the whole grid again and the
// operator, path, date and comment are cleared. The unit system is the one in the computation
// context at the time of the call.
void CKXBaseMatrix::SetDefaultAxes() {
  m_strXName = u"X";
  m_strYName = u"Y";
  m_strZName = u"Z";
  if (CurrentComputationContext().units.bMetricSystem) {
    m_strXStepUnit = u"\u00B5m";
    m_strYStepUnit = u"\u00B5m";
    m_strZStepUnit = u"nm";
    m_strXLengthUnit = u"mm";
    m_strYLengthUnit = u"mm";
    m_strZLengthUnit = u"\u00B5m";
    // A ratio counts step units per length unit: 1000 µm in a millimetre and, for Z, 1000 nm in a
    // micrometre.
    m_dXRatio = m_dYRatio = m_dZRatio = 1000.0;
  } else {
    m_strXStepUnit = u"\u00B5in";
    m_strYStepUnit = u"\u00B5in";
    m_strZStepUnit = u"\u00B5in";
    m_strXLengthUnit = u"in";
    m_strYLengthUnit = u"in";
    m_strZLengthUnit = u"in";
    m_dXRatio = m_dYRatio = m_dZRatio = 1000000.0;
  }
  m_dXStep = m_dYStep = m_dZStep = 1.0;
  m_dXOffset = m_dYOffset = m_dZOffset = 0.0;
  m_nWindowFirstColumn = 0;
  m_nWindowLastColumn = m_nx - 1;
  m_nWindowFirstRow = 0;
  m_nWindowLastRow = m_ny - 1;
  m_pMask.reset();
  m_bXAbsolute = m_bYAbsolute = m_bZAbsolute = 0;

  m_strOperatorName.Empty();
  m_strFilePath.Empty();
  m_nAcquisitionType = 0;
  m_nYear = m_nMonth = m_nDay = m_nHour = m_nMinute = m_nSecond = 0;
  m_dMeasureDuration = 0.0;
  m_strComment.Empty();
  m_nFlagWord = 1;
}

// ---- axis fields ----------------------------------------------------------------------------------

#define Q_AXIS_FIELD(Type, Name, X, Y, Z)                                      \
  Type* CKXBaseMatrix::Name(SHORT nAxis) {                                      \
    switch (nAxis) {                                                            \
      case AXIS_X: return &X;                                                   \
      case AXIS_Y: return &Y;                                                   \
      case AXIS_Z: return &Z;                                                   \
      default: return nullptr;                                                  \
    }                                                                           \
  }                                                                             \
  const Type* CKXBaseMatrix::Name(SHORT nAxis) const {                          \
    return const_cast<CKXBaseMatrix*>(this)->Name(nAxis);                      \
  }

// Each line makes a pair of overloads returning the address of the axis's member, or null for an
// unknown axis code. The accessors below rest on that null: getters then return 0 or an empty
// string, and setters do nothing.
Q_AXIS_FIELD(double, StepOf, m_dXStep, m_dYStep, m_dZStep)
Q_AXIS_FIELD(double, RatioOf, m_dXRatio, m_dYRatio, m_dZRatio)
Q_AXIS_FIELD(double, OffsetOf, m_dXOffset, m_dYOffset, m_dZOffset)
Q_AXIS_FIELD(CString, NameOf, m_strXName, m_strYName, m_strZName)
Q_AXIS_FIELD(CString, StepUnitOf, m_strXStepUnit, m_strYStepUnit, m_strZStepUnit)
Q_AXIS_FIELD(CString, LengthUnitOf, m_strXLengthUnit, m_strYLengthUnit, m_strZLengthUnit)
#undef Q_AXIS_FIELD

CString CKXBaseMatrix::GetLengthUnit(SHORT nAxis) const {
  const CString* p = LengthUnitOf(nAxis);
  return p ? *p : CString();
}
void CKXBaseMatrix::SetLengthUnit(SHORT nAxis, const CString& str) {
  if (CString* p = LengthUnitOf(nAxis)) *p = str;
}
CString CKXBaseMatrix::GetAxisName(SHORT nAxis) const {
  const CString* p = NameOf(nAxis);
  return p ? *p : CString();
}
void CKXBaseMatrix::SetAxisName(SHORT nAxis, const CString& str) {
  if (CString* p = NameOf(nAxis)) *p = str;
}
CString CKXBaseMatrix::GetStepUnit(SHORT nAxis) const {
  const CString* p = StepUnitOf(nAxis);
  return p ? *p : CString();
}
// Relabels only. The step and the ratio keep their numbers, so a step of 1 µm becomes 1 nm when
// just the unit changes; call SetStep and SetUnitRatio along with it.
void CKXBaseMatrix::SetStepUnit(SHORT nAxis, const CString& str) {
  if (CString* p = StepUnitOf(nAxis)) *p = str;
}
double CKXBaseMatrix::GetStep(SHORT nAxis) const {
  const double* p = StepOf(nAxis);
  return p ? *p : 0.0;
}
double CKXBaseMatrix::GetStepInLengthUnits(SHORT nAxis) const {
  const double* p = StepOf(nAxis);
  return p ? *p / *RatioOf(nAxis) : 0.0;
}
double CKXBaseMatrix::GetStepMm(SHORT nAxis) const {
  const double* p = StepOf(nAxis);
  return p ? Factor(*StepUnitOf(nAxis)) * *p : 0.0;
}
void CKXBaseMatrix::SetStep(SHORT nAxis, double d) {
  if (double* p = StepOf(nAxis)) *p = d;
}
double CKXBaseMatrix::GetUnitRatio(SHORT nAxis) const {
  const double* p = RatioOf(nAxis);
  return p ? *p : 0.0;
}
void CKXBaseMatrix::SetUnitRatio(SHORT nAxis, double d) {
  if (double* p = RatioOf(nAxis)) *p = d;
}
double CKXBaseMatrix::GetAxisOffset(SHORT nAxis) const {
  const double* p = OffsetOf(nAxis);
  return p ? *p : 0.0;
}
void CKXBaseMatrix::SetAxisOffset(SHORT nAxis, double d) {
  if (double* p = OffsetOf(nAxis)) *p = d;
}
double CKXBaseMatrix::GetAxisOffsetMm(SHORT nAxis) const {
  const double* p = OffsetOf(nAxis);
  return p ? Factor(*LengthUnitOf(nAxis)) * *p : 0.0;
}

// ---- kind -----------------------------------------------------------------------------------------

int CKXBaseMatrix::GetStudiableType() const { return m_ny == 1 ? STUDIABLE_PROFILE : STUDIABLE_SURFACE; }
UINT CKXBaseMatrix::GetIconID() const { return m_ny == 1 ? ICON_PROFILE : ICON_SURFACE; }
CKXObject* CKXBaseMatrix::Clone() const { return new CKXBaseMatrix(*this); }

BOOL CKXBaseMatrix::HasNonMeasuredPoints() const {
  return m_pMask && m_pMask->ContainsValue(MASK_NOT_MEASURED);
}

CString CKXBaseMatrix::GetZUnitBase() const { return GetUnitFamilyBaseUnit(m_strZLengthUnit); }

// Tests the point counts, then the lengths, and reports only the first failure. Success can change
// the matrix, since a mask that marks every point as measured is removed.
BOOL CKXBaseMatrix::IsValid(BOOL bShowMessages, PFN_USER_MESSAGE pfnMessage) {
  const UINT nType = MB_OK | MB_ICONERROR;
  if (m_ny == 1 && m_nx < 8) {
    if (bShowMessages) TellUser(pfnMessage, IDS_ERR_PROFILE_TOO_FEW_POINTS, nType, FALSE);
    return 0;
  }
  if (m_ny != 1 && (m_ny < 1 || m_nx <= 1)) {
    if (bShowMessages) TellUser(pfnMessage, IDS_ERR_SURFACE_TOO_FEW_POINTS, nType, FALSE);
    return 0;
  }
  // Written so that a NaN length fails as well.
  if (!(GetXLengthMm() >= 1e-9) || (m_ny > 1 && !(GetYLengthMm() >= 1e-9))) {
    if (bShowMessages) TellUser(pfnMessage, IDS_ERR_STUDIABLE_TOO_SMALL, nType, FALSE);
    return 0;
  }
  // No mask and an all-measured mask mean the same to HasNonMeasuredPoints, but IsEqual tells them
  // apart, so dropping it here brings both to one form.
  if (m_pMask && m_pMask->IsUniform(MASK_MEASURED)) m_pMask.reset();
  return 1;
}

// Compares the sampling frame and the mask, not the axis names, the window, the date or the
// comment. The doubles must match exactly: a rounding difference in a step makes the matrices
// unequal.
BOOL CKXBaseMatrix::IsEqual(const CKXObject* pOther) const {
  const CKXBaseMatrix* p = dynamic_cast<const CKXBaseMatrix*>(pOther);
  if (p == nullptr) return 0;
  if (m_nx != p->m_nx || m_ny != p->m_ny) return 0;
  if (m_dXRatio != p->m_dXRatio || m_dYRatio != p->m_dYRatio || m_dZRatio != p->m_dZRatio) return 0;
  if (m_dXStep != p->m_dXStep || m_dYStep != p->m_dYStep || m_dZStep != p->m_dZStep) return 0;
  if (m_strXStepUnit != p->m_strXStepUnit || m_strYStepUnit != p->m_strYStepUnit ||
      m_strZStepUnit != p->m_strZStepUnit)
    return 0;
  if (m_strXLengthUnit != p->m_strXLengthUnit || m_strYLengthUnit != p->m_strYLengthUnit ||
      m_strZLengthUnit != p->m_strZLengthUnit)
    return 0;
  if (m_dXOffset != p->m_dXOffset || m_dYOffset != p->m_dYOffset || m_dZOffset != p->m_dZOffset) return 0;
  if (m_bXAbsolute != p->m_bXAbsolute || m_bYAbsolute != p->m_bYAbsolute || m_bZAbsolute != p->m_bZAbsolute)
    return 0;
  if (!m_pMask || !p->m_pMask) return !m_pMask && !p->m_pMask;
  return m_pMask->IsEqual(p->m_pMask.get());
}

// ---- copies ---------------------------------------------------------------------------------------

void CKXBaseMatrix::CopyHeader(const CKXBaseMatrix* pOther, BOOL bIdentity) {
  // The counts and the mask stay as they are. The step is copied, not the length, so a header from
  // 101 points at 1 µm (0.1 mm) gives a matrix of 51 points 0.05 mm.
  assert(pOther != nullptr);
  if (pOther == nullptr || pOther == this) return;
  const CKXBaseMatrix& o = *pOther;
  m_dXStep = o.m_dXStep;
  m_dYStep = o.m_dYStep;
  m_dZStep = o.m_dZStep;
  m_strXName = o.m_strXName;
  m_strYName = o.m_strYName;
  m_strZName = o.m_strZName;
  m_strXStepUnit = o.m_strXStepUnit;
  m_strYStepUnit = o.m_strYStepUnit;
  m_strZStepUnit = o.m_strZStepUnit;
  m_strXLengthUnit = o.m_strXLengthUnit;
  m_strYLengthUnit = o.m_strYLengthUnit;
  m_strZLengthUnit = o.m_strZLengthUnit;
  m_dXRatio = o.m_dXRatio;
  m_dYRatio = o.m_dYRatio;
  m_dZRatio = o.m_dZRatio;
  m_dXOffset = o.m_dXOffset;
  m_dYOffset = o.m_dYOffset;
  m_dZOffset = o.m_dZOffset;
  m_bXAbsolute = o.m_bXAbsolute;
  m_bYAbsolute = o.m_bYAbsolute;
  m_bZAbsolute = o.m_bZAbsolute;
  if (bIdentity) {
    // The window is copied as indices without a check against this matrix's counts, so bIdentity
    // suits a target with the same grid.
    m_nWindowFirstColumn = o.m_nWindowFirstColumn;
    m_nWindowLastColumn = o.m_nWindowLastColumn;
    m_nWindowFirstRow = o.m_nWindowFirstRow;
    m_nWindowLastRow = o.m_nWindowLastRow;
    m_nYear = o.m_nYear;
    m_nMonth = o.m_nMonth;
    m_nDay = o.m_nDay;
    m_nHour = o.m_nHour;
    m_nMinute = o.m_nMinute;
    m_nSecond = o.m_nSecond;
    m_dMeasureDuration = o.m_dMeasureDuration;
    m_strFilePath = o.m_strFilePath;
    m_strComment = o.m_strComment;
    m_strOperatorName = o.m_strOperatorName;
    m_dGaugeResolution = o.m_dGaugeResolution;
  }
}

// Swaps the X and Y steps, names, units and ratios; the counts, the window and the mask are not
// touched. Without the copy, a call on itself would overwrite the X step before the Y step could
// take it.
void CKXBaseMatrix::CopyTransposedHeader(const CKXBaseMatrix* pOther) {
  assert(pOther != nullptr);
  if (pOther == nullptr) return;
  const CKXBaseMatrix o(*pOther);  // the other may be this matrix
  m_dXStep = o.m_dYStep;
  m_dYStep = o.m_dXStep;
  m_dZStep = o.m_dZStep;
  m_strXName = o.m_strYName;
  m_strYName = o.m_strXName;
  m_strZName = o.m_strZName;
  m_strXStepUnit = o.m_strYStepUnit;
  m_strYStepUnit = o.m_strXStepUnit;
  m_strZStepUnit = o.m_strZStepUnit;
  m_strXLengthUnit = o.m_strYLengthUnit;
  m_strYLengthUnit = o.m_strXLengthUnit;
  m_strZLengthUnit = o.m_strZLengthUnit;
  m_dXRatio = o.m_dYRatio;
  m_dYRatio = o.m_dXRatio;
  m_dZRatio = o.m_dZRatio;
  m_dXOffset = 0.0;
  m_dYOffset = 0.0;
  m_dZOffset = o.m_dZOffset;
  m_bXAbsolute = o.m_bXAbsolute;
  m_bYAbsolute = o.m_bYAbsolute;
  m_bZAbsolute = o.m_bZAbsolute;
}

namespace {

// Converts the listed texts in place; the comment and the path are not among them. Nothing records
// that it has run, so a second call converts the converted texts again.
template <class Convert>
void ConvertTexts(CKXBaseMatrix& m, Convert convert) {
  CString* texts[] = {&m.m_strName,         &m.m_strOperatorName, &m.m_strXName,         &m.m_strYName,
                      &m.m_strZName,        &m.m_strXStepUnit,    &m.m_strYStepUnit,     &m.m_strZStepUnit,
                      &m.m_strXLengthUnit,  &m.m_strYLengthUnit,  &m.m_strZLengthUnit};
  for (CString* p : texts) convert(*p);
}

}  // namespace

void CKXBaseMatrix::ConvertTextsFromMac() { ConvertTexts(*this, [](CString& s) { ConvertMacTextToAnsi(s); }); }
void CKXBaseMatrix::ConvertTextsFromOem() { ConvertTexts(*this, [](CString& s) { ConvertOemTextToAnsi(s); }); }
void CKXBaseMatrix::ConvertTextsFromTable() {
  ConvertTexts(*this, [](CString& s) { ConvertTableTextToAnsi(s); });
}

// Reads one axis from a packed little-endian record: id at byte 0, name at 12, unit code at 29,
// step at 33, offset at 37, absolute flag at 41. The caller must supply at least 45 bytes, as no
// length is passed in. Ids other than 5, 6 and 7 change nothing.
void CKXBaseMatrix::SetAxisFromRecord(const BYTE* pRecord) {
  assert(pRecord != nullptr);
  if (pRecord == nullptr) return;
  auto u32 = [&](int at) { return static_cast<DWORD>(qbytes::LoadLE<std::uint32_t>(pRecord + at)); };
  auto f32 = [&](int at) { return static_cast<double>(std::bit_cast<float>(qbytes::LoadLE<std::uint32_t>(pRecord + at))); };
  const LONG nId = static_cast<LONG>(u32(0));
  SHORT nAxis;
  switch (nId) {
    case 5: nAxis = AXIS_X; break;
    case 6: nAxis = AXIS_Y; break;
    case 7: nAxis = AXIS_Z; break;
    default: return;
  }
  const LONG nCode = static_cast<LONG>(u32(29));
  // Thrown before any member is written, so a bad unit code leaves the axis as it was.
  if (nCode < 0 || nCode >= UNIT_CODE_COUNT) AfxThrowUserException();

  CString strUnit = u"unknown";
  int nEntries = 0;
  const TUnitCodeName* pNames = GetUnitCodeNames(&nEntries);
  for (int i = 0; i < nEntries; ++i) {
    // Only an entry with factor 1 gives the name, so the values need no scaling. A code in range
    // without such an entry keeps the text "unknown".
    if (pNames[i].nCode == nCode && pNames[i].dFactor == 1.0) {
      strUnit = pNames[i].pszWide;
      break;
    }
  }
  // One byte longer than the field and zeroed, so a name that fills all 17 bytes is still
  // terminated.
  char szName[18] = {};
  std::memcpy(szName, pRecord + 12, 17);

  switch (nAxis) {
    case AXIS_X: m_bXAbsolute = static_cast<BOOL>(u32(41)); break;
    case AXIS_Y: m_bYAbsolute = static_cast<BOOL>(u32(41)); break;
    default: m_bZAbsolute = static_cast<BOOL>(u32(41)); break;
  }
  *OffsetOf(nAxis) = f32(37);
  *StepOf(nAxis) = f32(33);
  *RatioOf(nAxis) = 1.0;
  *LengthUnitOf(nAxis) = strUnit;
  *StepUnitOf(nAxis) = strUnit;
  *NameOf(nAxis) = CString(szName);
}

// ---- geometry -------------------------------------------------------------------------------------

double CKXBaseMatrix::GetXExtent() const { return (m_nx - 1) / m_dXRatio * m_dXStep; }

// With 101 points, 0.254 is 25.4 steps and gives index 25; 1.2 would be index 120 and is held at
// 100.
int CKXBaseMatrix::XIndexFromFraction(double f) const { return LimitIndex(RoundToLong((m_nx - 1) * f), m_nx); }
int CKXBaseMatrix::YIndexFromFraction(double f) const { return LimitIndex(RoundToLong((m_ny - 1) * f), m_ny); }
// Position times ratio is in step units, and dividing by the step gives the index: 0.05 mm × 1000
// / 2 µm = 25. The step must not be 0.
int CKXBaseMatrix::XIndexFromPosition(double x) const {
  return LimitIndex(RoundToLong(x * m_dXRatio / m_dXStep), m_nx);
}
int CKXBaseMatrix::YIndexFromPosition(double y) const {
  return LimitIndex(RoundToLong(y * m_dYRatio / m_dYStep), m_ny);
}
int CKXBaseMatrix::XIndexFromPositionMm(double x) const {
  return LimitIndex(RoundToLong(x / Factor(m_strXLengthUnit) * m_dXRatio / m_dXStep), m_nx);
}
int CKXBaseMatrix::YIndexFromPositionMm(double y) const {
  return LimitIndex(RoundToLong(y / Factor(m_strYLengthUnit) * m_dYRatio / m_dYStep), m_ny);
}

// The n points span n - 1 steps, so 101 points at 1 µm measure 0.1 mm. A single row has a Y length
// of 0, which is why IsValid tests Y on surfaces only.
double CKXBaseMatrix::GetXLengthMm() const { return Factor(m_strXStepUnit) * (m_nx - 1) * m_dXStep; }
double CKXBaseMatrix::GetYLengthMm() const { return Factor(m_strYStepUnit) * (m_ny - 1) * m_dYStep; }

double CKXBaseMatrix::XPositionMmFromIndex(int i) const {
  return Factor(m_strXStepUnit) * m_dXStep * LimitIndex(i, m_nx);
}
double CKXBaseMatrix::YPositionMmFromIndex(int j) const {
  return Factor(m_strYStepUnit) * m_dYStep * LimitIndex(j, m_ny);
}
double CKXBaseMatrix::XPositionMmFromFraction(double f) const {
  return Factor(m_strXStepUnit) * (m_nx - 1) * m_dXStep * Clamp01(f);
}
double CKXBaseMatrix::YPositionMmFromFraction(double f) const {
  return Factor(m_strYStepUnit) * (m_ny - 1) * m_dYStep * Clamp01(f);
}
double CKXBaseMatrix::XPositionFromFraction(double f) const { return Clamp01(f) * (m_nx - 1) / m_dXRatio * m_dXStep; }
double CKXBaseMatrix::YPositionFromFraction(double f) const { return Clamp01(f) * (m_ny - 1) / m_dYRatio * m_dYStep; }
double CKXBaseMatrix::XPositionFromIndex(int i) const { return m_dXStep / m_dXRatio * LimitIndex(i, m_nx); }
double CKXBaseMatrix::YPositionFromIndex(int j) const { return m_dYStep / m_dYRatio * LimitIndex(j, m_ny); }

// A single point would divide by 0, so its fraction is fixed at 0. The cast keeps the division
// from truncating: index 25 of 101 points is 0.25.
double CKXBaseMatrix::XFractionFromIndex(int i) const {
  return m_nx > 1 ? Clamp01(static_cast<double>(i) / (m_nx - 1)) : 0.0;
}
double CKXBaseMatrix::YFractionFromIndex(int j) const {
  return m_ny > 1 ? Clamp01(static_cast<double>(j) / (m_ny - 1)) : 0.0;
}
double CKXBaseMatrix::XFractionFromPosition(double x) const {
  const double dLength = (m_nx - 1) / m_dXRatio * m_dXStep;
  return dLength != 0.0 ? Clamp01(x / dLength) : 0.0;
}
double CKXBaseMatrix::YFractionFromPosition(double y) const {
  const double dLength = (m_ny - 1) / m_dYRatio * m_dYStep;
  return dLength != 0.0 ? Clamp01(y / dLength) : 0.0;
}

double CKXBaseMatrix::XToMm(double v) const { return v * Factor(m_strXLengthUnit); }
double CKXBaseMatrix::YToMm(double v) const { return v * Factor(m_strYLengthUnit); }
double CKXBaseMatrix::ZToMm(double v) const { return v * Factor(m_strZLengthUnit); }
double CKXBaseMatrix::XFromMm(double v) const { return v / Factor(m_strXLengthUnit); }
double CKXBaseMatrix::YFromMm(double v) const { return v / Factor(m_strYLengthUnit); }
double CKXBaseMatrix::ZFromMm(double v) const { return v / Factor(m_strZLengthUnit); }
// Scales a height counted in Z steps, without the Z offset: 500 steps of 1 nm are 0.0005 mm here
// and, with a ratio of 1000, 0.5 µm in ZStepsToLengthUnit.
double CKXBaseMatrix::ZStepsToMm(double n) const { return Factor(m_strZStepUnit) * m_dZStep * n; }
double CKXBaseMatrix::ZStepsToLengthUnit(double n) const { return n * m_dZStep / m_dZRatio; }

// Works in millimetres because X and Y may use different units, then returns the X length unit.
// Fractions are clamped, so a point outside the grid is measured from its edge.
double CKXBaseMatrix::DistanceBetweenFractions(const CRealPoint& a, const CRealPoint& b) const {
  const double dx = XPositionMmFromFraction(a.x) - XPositionMmFromFraction(b.x);
  const double dy = YPositionMmFromFraction(a.y) - YPositionMmFromFraction(b.y);
  return std::sqrt(dx * dx + dy * dy) / Factor(m_strXLengthUnit);
}

// ---- mask -----------------------------------------------------------------------------------------

void CKXBaseMatrix::SetMask(CMask* pMask) {
  // The matrix owns the mask from here on, and null removes the current one. Passing the mask
  // already held must return early, because reset would delete the very object it then keeps.
  if (pMask == m_pMask.get()) return;
  if (pMask && (pMask->GetNx() != m_nx || pMask->GetNy() != m_ny)) {
    assert(!"mask of another size than the matrix");
    // Ownership passes even on refusal: the mask is deleted, the caller's pointer is dead and the
    // former mask stays.
    delete pMask;
    return;
  }
  m_pMask.reset(pMask);
}

int CKXBaseMatrix::NewMask() {
  // The old mask goes first, so both never occupy memory together; if the allocation fails, the
  // matrix ends up with no mask and 0 is returned.
  m_pMask.reset();
  try {
    m_pMask = std::make_unique<CMask>(m_nx, m_ny);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

// Uses one unit per axis for both steps and lengths, which is why the ratios become 1. Offsets
// keep their numbers and are read in the new units from then on.
int CKXBaseMatrix::SetMatrixAxesAndLengths(const CString& strXUnit, const CString& strYUnit,
                                           const CString& strZUnit, double dXLength, double dYLength,
                                           BOOL bKeepZStep, double dZStep) {
  m_strXStepUnit = m_strXLengthUnit = strXUnit;
  m_strYStepUnit = m_strYLengthUnit = strYUnit;
  m_strZStepUnit = m_strZLengthUnit = strZUnit;
  // 101 points over 10 mm give a step of 0.1 mm. An axis with one point has no interval to divide
  // by and keeps its former step.
  if (m_nx > 1) m_dXStep = dXLength / (m_nx - 1);
  if (m_ny > 1) m_dYStep = dYLength / (m_ny - 1);
  // With bKeepZStep the number stays but takes on the new Z unit; it is not converted.
  if (!bKeepZStep) m_dZStep = dZStep;
  m_dXRatio = m_dYRatio = m_dZRatio = 1.0;
  return 1;
}
