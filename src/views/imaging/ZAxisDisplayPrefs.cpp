/*
 * Keeps the bounds, unit and display choices of a Z axis and derives linear mappings of raw
 * samples from them. InitZAxisDisplayPrefs takes the data bounds from a studiable, settles display
 * type and range mode, then brings the user bounds into line; GetMin, GetMax and GetRange select
 * among these by type and mode, and the sample mapping is built on their results. Relative and
 * absolute bounds are held side by side, the absolute pair serving display type 3, so a change to
 * one pair has to be carried to the other by a Sync method. Serialize stores the choices and user
 * bounds but no data bounds, so a loaded object needs a fill first.
 */
#include "ZAxisDisplayPrefs.h"

#include <cmath>

#include "Archive.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "ModelArchive.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Utilities.h"

// Schema 1 brought the five permissions and schema 2 the unit name; Serialize still reads the
// shorter records, so a new field needs a new number.
IMPLEMENT_SERIAL(CZAxisDisplayPrefs, CObject, VERSIONABLE_SCHEMA | 2)

using namespace model_archive;

namespace {
// Zero bytes ending each record; a different count would shift whatever follows in the archive.
constexpr int kReserve = 64;
double Factor(const CString& s) { return UnitToMillimetreFactor(s); }
}  // namespace

// m_bInitialised starts at 0 so that the first fill may choose type and mode; once it is set,
// later fills keep the choices.
CZAxisDisplayPrefs::CZAxisDisplayPrefs()
    : m_dDataMin(0), m_dDataMax(0), m_dAbsDataMin(0), m_dAbsDataMax(0), m_dZOffset(0), m_bAbsoluteAvailable(0),
      m_bRangeFromZero(0), m_bImposedRangePending(0), m_dImposedRange(0), m_nDisplayType(0), m_nRangeMode(2),
      m_dUserMin(0), m_dAbsUserMin(0), m_dUserMax(0), m_dAbsUserMax(0), m_bAllowHeights(1), m_bAllowCentered(1),
      m_bAllowDepths(1), m_bAllowAbsolute(1), m_bAllowAutomatic(1), m_bInitialised(0), m_bFilled(0) {}

void CZAxisDisplayPrefs::ComputeAutomaticRange(double& dTop, double& dRange, double& dBottom) const {
  bool abs = m_nDisplayType == 3;
  double lo = abs ? m_dAbsDataMin : m_dDataMin, hi = abs ? m_dAbsDataMax : m_dDataMax;
  double D = hi - lo;
  double R = RoundForGraduation(D);
  // Stretch from the data's extent to the rounded one. Data from 1 to 3 has D = 2; if that rounds
  // to R = 3, s is 1.5 and the centred bounds become 1.5 and 4.5, again 3 apart. Flat data keeps 1
  // instead of dividing by zero.
  double s = (hi == lo || D == 0) ? 1.0 : R / D;
  if (abs) {
    // Stretching about the Z offset leaves the offset itself in place: with offset 10, data 9 to
    // 11 and s = 1.5 the bounds are 8.5 and 11.5.
    dBottom = m_dZOffset - s * (m_dZOffset - m_dAbsDataMin);
    dTop = m_dZOffset + s * (m_dAbsDataMax - m_dZOffset);
  } else if (m_nDisplayType == 0 || m_nDisplayType == 1) {
    dBottom = 0;
    dTop = R;
  } else {
    dBottom = s * m_dDataMin;
    dTop = s * m_dDataMax;
  }
  dRange = R;
}

double CZAxisDisplayPrefs::GetRange() const {
  switch (m_nRangeMode) {
    case 0: {
      double t, r, b;
      ComputeAutomaticRange(t, r, b);
      return r;
    }
    case 1: return m_nDisplayType == 3 ? m_dAbsUserMax - m_dAbsUserMin : m_dUserMax - m_dUserMin;
    // Full scale takes the relative data even for type 3, as the offset cancels in a difference;
    // with m_bRangeFromZero the range counts from zero up to the maximum.
    case 2: return m_bRangeFromZero ? m_dDataMax : m_dDataMax - m_dDataMin;
    default: return 0;
  }
}

double CZAxisDisplayPrefs::GetMax() const {
  // Heights and depths are counted from 0, so their top equals the range; GetMin returns 0 for
  // them to match.
  if (m_nDisplayType == 0 || m_nDisplayType == 1) return GetRange();
  bool abs = m_nDisplayType == 3;
  switch (m_nRangeMode) {
    case 0: {
      double t, r, b;
      ComputeAutomaticRange(t, r, b);
      return t;
    }
    case 1: return abs ? m_dAbsUserMax : m_dUserMax;
    case 2: return abs ? m_dAbsDataMax : m_dDataMax;
    default: return 0;
  }
}

double CZAxisDisplayPrefs::GetMin() const {
  if (m_nDisplayType != 2 && m_nDisplayType != 3) return 0;
  bool abs = m_nDisplayType == 3;
  switch (m_nRangeMode) {
    case 0: {
      double t, r, b;
      ComputeAutomaticRange(t, r, b);
      return b;
    }
    case 1: return abs ? m_dAbsUserMin : m_dUserMin;
    case 2: return abs ? m_dAbsDataMin : m_dDataMin;
    default: return 0;
  }
}

BOOL CZAxisDisplayPrefs::IsDataInRange() const {
  bool abs = m_nDisplayType == 3;
  double lo = abs ? m_dAbsDataMin : m_dDataMin, hi = abs ? m_dAbsDataMax : m_dDataMax;
  // Two intervals overlap when each begins no later than the other ends; bounds that merely touch
  // count as in range.
  return GetMin() <= hi && GetMax() >= lo;
}

BOOL CZAxisDisplayPrefs::IsDisplayTypeAllowed(int t) const {
  switch (t) {
    case 0: return m_bAllowHeights;
    case 1: return m_bAllowDepths;
    case 2: return m_bAllowCentered;
    case 3: return m_bAllowAbsolute;
    default: return 0;
  }
}

BOOL CZAxisDisplayPrefs::IsRangeModeAllowed(int m) const {
  if (m == 0) return m_bAllowAutomatic;
  return m == 1 || m == 2;
}

// Writes the pair that the display type uses; the other pair keeps its old values until
// SyncUserBounds or SyncAbsoluteBounds is called.
void CZAxisDisplayPrefs::SetUserMin(double d) { (m_nDisplayType == 3 ? m_dAbsUserMin : m_dUserMin) = d; }
void CZAxisDisplayPrefs::SetUserMax(double d) { (m_nDisplayType == 3 ? m_dAbsUserMax : m_dUserMax) = d; }

void CZAxisDisplayPrefs::ScaleUserRangeTo(double x) {
  if (m_nDisplayType != 3) {
    if (m_dUserMax == m_dUserMin) {
      m_dUserMin = m_dDataMin;
      m_dUserMax = m_dDataMax;
    }
    double d = m_dUserMax - m_dUserMin;
    // Still zero when the data is flat too, and then the bounds stay as they are. Otherwise bounds
    // 2 and 6 scaled to 8 become 4 and 12: both are multiplied by 8 / 4, so zero stays fixed.
    if (d != 0) {
      m_dUserMin *= x / d;
      m_dUserMax *= x / d;
    }
    return;
  }
  if (m_dAbsUserMax == m_dAbsUserMin) {
    m_dAbsUserMin = m_dAbsDataMin;
    m_dAbsUserMax = m_dAbsDataMax;
  }
  double d = m_dAbsUserMax - m_dAbsUserMin;
  if (d == 0) return;
  // Here the Z offset is the fixed point: offset 10, bounds 8 and 12, new range 8 give 6 and 14.
  m_dAbsUserMin = m_dZOffset + x / d * (m_dAbsUserMin - m_dZOffset);
  m_dAbsUserMax = m_dZOffset + x / d * (m_dAbsUserMax - m_dZOffset);
}

void CZAxisDisplayPrefs::SyncUserBounds() {
  double dMax = m_dAbsDataMax - m_dDataMax, dMin = m_dAbsDataMin - m_dDataMin;
  double lo = dMin, hi = dMax;
  double mean = (dMax + dMin) / 2;
  // When the shifts at both ends agree to a millionth, the Z offset replaces them and rounding
  // noise stays out of the bounds. Otherwise each end keeps its own: absolute data 9 to 21 over
  // relative 0 to 10 shifts by 9 and 11, so user bounds 2 and 8 become 11 and 19.
  bool near = (dMax == 0 && dMin == 0) || (mean != 0 && std::fabs(dMax - dMin) / std::fabs(mean) < 1e-6);
  if (near) lo = hi = m_dZOffset;
  if (m_nDisplayType == 3) {
    m_dUserMin = m_dAbsUserMin - lo;
    m_dUserMax = m_dAbsUserMax - hi;
  } else {
    m_dAbsUserMin = m_dUserMin + lo;
    m_dAbsUserMax = m_dUserMax + hi;
  }
}

void CZAxisDisplayPrefs::SyncAbsoluteBounds() {
  if (m_nDisplayType == 3) {
    m_dUserMin = m_dAbsUserMin - m_dZOffset;
    m_dUserMax = m_dAbsUserMax - m_dZOffset;
  } else {
    m_dAbsUserMin = m_dUserMin + m_dZOffset;
    m_dAbsUserMax = m_dUserMax + m_dZOffset;
  }
}

// Finds the raw samples at the two ends of the displayed range and lays a line through them to a
// and b. A null matrix or an unusable step leaves scale 1 and offset a.
void CZAxisDisplayPrefs::ComputeSampleMapping(const CKXMatrix16* m, double a, double b, double& dScale,
                                              double& dOffset) const {
  dScale = 1;
  dOffset = a;
  if (!m) return;
  // Takes lengths from the display unit to the matrix's unit; an unusable ratio falls back to 1.
  double F = Factor(m_strUnit) / Factor(m->m_strZLengthUnit);
  if (!std::isfinite(F) || F == 0) F = 1;
  double lo = GetMin() * F, hi = GetMax() * F, r = hi - lo;
  // Height of one raw step in the matrix's unit.
  double q = m->m_dZRatio != 0 ? m->m_dZStep / m->m_dZRatio : 0;
  if (q == 0 || !std::isfinite(q)) return;
  LONG rawLo = 0, rawHi = 0;
  switch (m_nDisplayType) {
    case 0:
      // Heights start at the data's minimum and extend upwards by the range, while depths below
      // start at the maximum and extend downwards. Data -1 to 3 with q = 0.5 at full scale gives
      // raw ends -2 and 6.
      rawLo = RoundToLong(m_dDataMin / q);
      rawHi = RoundToLong(m_dDataMin / q + r / q);
      break;
    case 1:
      rawLo = RoundToLong(m_dDataMax / q - r / q);
      rawHi = RoundToLong(m_dDataMax / q);
      break;
    case 2:
      rawLo = RoundToLong(lo / q);
      rawHi = RoundToLong(hi / q);
      break;
    case 3:
      // Absolute bounds include the Z offset but raw samples do not, so it comes off before the
      // division.
      rawLo = RoundToLong((lo - m->m_dZOffset) / q);
      rawHi = RoundToLong((hi - m->m_dZOffset) / q);
      break;
    default: dScale = 1; dOffset = a; return;
  }
  // Both ends may round to the same sample, which would divide by zero. Converting to double
  // before subtracting keeps distant LONG values from overflowing.
  dScale = rawHi == rawLo ? 1.0 : (b - a) / (double(rawHi) - double(rawLo));
  // the bottom maps to a whatever the unit factor (a - rawLo * scale)
  dOffset = a - rawLo * dScale;
}

double CZAxisDisplayPrefs::RawToDisplayValue(const CKXMatrix16* m, LONG nRaw) const {
  if (!m) return 0;
  double s, o;
  // Depths grow downwards, so the ends are swapped: the highest sample gets 0 and the lowest the
  // full range.
  if (m_nDisplayType == 1) ComputeSampleMapping(m, GetMax(), GetMin(), s, o);
  else ComputeSampleMapping(m, GetMin(), GetMax(), s, o);
  double F = Factor(m_strUnit) / Factor(m->m_strZLengthUnit);
  if (!std::isfinite(F) || F == 0) F = 1;
  return (nRaw * s + o) * F;
}

// Leaves the three imposed-range fields of the target alone, so a range still pending there
// survives; the assignment operator copies those as well.
void CZAxisDisplayPrefs::CopyFrom(const CZAxisDisplayPrefs& o) {
  m_nDisplayType = o.m_nDisplayType;
  m_nRangeMode = o.m_nRangeMode;
  m_dDataMin = o.m_dDataMin;
  m_dDataMax = o.m_dDataMax;
  m_dAbsDataMin = o.m_dAbsDataMin;
  m_dAbsDataMax = o.m_dAbsDataMax;
  m_dZOffset = o.m_dZOffset;
  m_bAbsoluteAvailable = o.m_bAbsoluteAvailable;
  m_bRangeFromZero = o.m_bRangeFromZero;
  m_strUnit = o.m_strUnit;
  m_dUserMin = o.m_dUserMin;
  m_dUserMax = o.m_dUserMax;
  m_dAbsUserMin = o.m_dAbsUserMin;
  m_dAbsUserMax = o.m_dAbsUserMax;
  m_bAllowHeights = o.m_bAllowHeights;
  m_bAllowCentered = o.m_bAllowCentered;
  m_bAllowDepths = o.m_bAllowDepths;
  m_bAllowAbsolute = o.m_bAllowAbsolute;
  m_bAllowAutomatic = o.m_bAllowAutomatic;
  m_bInitialised = o.m_bInitialised;
  m_bFilled = o.m_bFilled;
}

void CZAxisDisplayPrefs::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    double f = Factor(m_strUnit);
    if (!std::isfinite(f) || f == 0) f = 1;
    ar << static_cast<LONG>(m_nDisplayType) << static_cast<LONG>(m_nRangeMode);
    // Bounds go out in the base unit whose name follows them, so 2 µm is stored as 0.002 with mm.
    ar << m_dUserMin * f << m_dUserMax * f << m_dAbsUserMin * f << m_dAbsUserMax * f;
    CString base = GetUnitFamilyBaseUnit(m_strUnit);
    ar << (base.IsEmpty() ? CString(u"NO UNIT") : base);
    ar << static_cast<LONG>(m_bAllowHeights) << static_cast<LONG>(m_bAllowCentered) << static_cast<LONG>(m_bAllowDepths)
       << static_cast<LONG>(m_bAllowAbsolute) << static_cast<LONG>(m_bAllowAutomatic);
    WriteZeros(ar, kReserve);
    return;
  }
  UINT nSchema = ar.GetObjectSchema();
  // Without a schema in the archive the record is read in the present layout.
  if (nSchema == static_cast<UINT>(-1)) nSchema = 2;
  LONG type = 0, mode = 0;
  ar >> type >> mode;
  m_nDisplayType = type;
  m_nRangeMode = mode;
  ar >> m_dUserMin >> m_dUserMax >> m_dAbsUserMin >> m_dAbsUserMax;
  m_strUnit.Empty();
  if (nSchema >= 2) {
    CString u;
    ar >> u;
    if (u != u"NO UNIT") m_strUnit = u;
  }
  if (nSchema >= 1) {
    // The order is that of writing, with centred before depths, which is not the order of the
    // display type numbers.
    LONG f[5];
    for (LONG& v : f) ar >> v;
    m_bAllowHeights = f[0];
    m_bAllowCentered = f[1];
    m_bAllowDepths = f[2];
    m_bAllowAbsolute = f[3];
    m_bAllowAutomatic = f[4];
  }
  // Keeps the next fill from replacing the loaded type and mode with its own first choice.
  m_bInitialised = 1;
  SkipBytes(ar, kReserve, CArchiveException::endOfFile);
}

// ---- filling from a studiable ----

static double ZOf(const CKXMatrix16* m, double raw) { return m->m_dZRatio != 0 ? raw / m->m_dZRatio * m->m_dZStep : 0; }

void InitZAxisDisplayPrefs(const CKXObject* pStudiable, CZAxisDisplayPrefs& p) {
  if (!pStudiable) return;
  const CKXMatrix16* m = nullptr;
  int kind = pStudiable->GetStudiableType();
  if (const auto* m16 = dynamic_cast<const CKXMatrix16*>(pStudiable)) {
    m = m16;
    if (!p.m_bInitialised) {
      p.m_nDisplayType = 2;
      if (kind == STUDIABLE_PROFILE) p.m_nRangeMode = 0;
      else if (kind == STUDIABLE_SURFACE || kind == STUDIABLE_DISC || kind == STUDIABLE_DISC_2) {
        p.m_nRangeMode = 2;
        p.m_nDisplayType = 0;
      }
      if (m->m_bZAbsolute && p.m_bAllowAbsolute) p.m_nDisplayType = 3;
      p.m_bInitialised = 1;
    }
    // A type kept from an earlier fill or an archive may not suit this matrix; without absolute
    // heights it becomes centred.
    if (p.m_nDisplayType == 3 && !m->m_bZAbsolute) p.m_nDisplayType = 2;
    p.m_dAbsDataMin = ZOf(m, m->GetZMin()) + m->m_dZOffset;
    p.m_dAbsDataMax = ZOf(m, m->GetZMax()) + m->m_dZOffset;
    p.m_dZOffset = m->m_dZOffset;
  } else if (const auto* s = dynamic_cast<const CKXMatrix16Series*>(pStudiable)) {
    auto* series = const_cast<CKXMatrix16Series*>(s);
    for (int k = 0; k < 3 && !series->GetSummaryMatrix(); ++k) series->UpdateSummaryMatrix();
    m = series->GetSummaryMatrix();
    if (!p.m_bInitialised) {
      p.m_nDisplayType = (m && m->m_bZAbsolute) ? 3 : 2;
      if (kind == STUDIABLE_PROFILE_SERIES) p.m_nRangeMode = 0;
      else if (kind == STUDIABLE_SURFACE_SERIES) p.m_nRangeMode = 2;
      p.m_bInitialised = 1;
    }
    double lo = 0, hi = 0, off = 0;
    int n = 0;
    for (INT_PTR k = 0; k < series->GetMemberArraySize(); ++k) {
      const CKXMatrix16* mm = series->GetMember(k);
      if (!mm) continue;
      // Member heights are compared with their own offsets added, so the bounds enclose the whole
      // series, while the offset kept is the mean.
      double a = ZOf(mm, mm->GetZMin()) + mm->m_dZOffset, b = ZOf(mm, mm->GetZMax()) + mm->m_dZOffset;
      lo = n ? std::min(lo, a) : a;
      hi = n ? std::max(hi, b) : b;
      off += mm->m_dZOffset;
      ++n;
    }
    if (n) {
      p.m_dAbsDataMin = lo;
      p.m_dAbsDataMax = hi;
      p.m_dZOffset = off / n;
    } else {
      p.m_dAbsDataMin = 0;
      p.m_dZOffset = 0;
    }
  }
  if (!m) {
    p.m_bAbsoluteAvailable = 0;
    p.m_dDataMin = p.m_dDataMax = p.m_dAbsDataMin = p.m_dAbsDataMax = p.m_dZOffset = 0;
    return;
  }
  p.m_bAbsoluteAvailable = m->m_bZAbsolute;
  p.m_bAllowAutomatic = kind == STUDIABLE_PROFILE ? 1 : 0;
  // Runs after the first choice and after loading, so a mode 0 from either source becomes full
  // scale where automatic is not allowed.
  if (!p.m_bAllowAutomatic && p.m_nRangeMode == 0) p.m_nRangeMode = 2;
  // Kept before the unit is overwritten, since the user bounds are still expressed in it.
  CString previous = p.m_strUnit;
  p.m_dDataMin = ZOf(m, m->GetZMin());
  p.m_dDataMax = ZOf(m, m->GetZMax());
  p.m_strUnit = m->m_strZLengthUnit;
  auto userFromData = [&] {
    p.m_dUserMin = p.m_dDataMin;
    p.m_dUserMax = p.m_dDataMax;
    p.m_dAbsUserMin = p.m_dAbsDataMin;
    p.m_dAbsUserMax = p.m_dAbsDataMax;
  };
  if (p.m_bImposedRangePending) {
    // Cleared at once, so the imposed range acts on one fill only.
    p.m_bImposedRangePending = 0;
    double E = ZOf(m, double(m->GetZMax()) - double(m->GetZMin()));
    if (p.m_strImposedRangeUnit != IMPOSED_RANGE_FROM_GRAPHIC_RESERVE) {
      double V = p.m_dImposedRange * Factor(p.m_strImposedRangeUnit) / Factor(p.m_strUnit);
      p.ScaleUserRangeTo(V);
      if (p.m_bAllowAutomatic) {
        double t, R, b;
        p.ComputeAutomaticRange(t, R, b);
        // With E = 2 and R = 3, an imposed 2 selects full scale; 3, 1 or 200 select automatic; 5
        // leaves the mode unchanged.
        if (V == E) p.m_nRangeMode = 2;
        else if (V == R || V < E || V > 50 * E) p.m_nRangeMode = 0;
      }
    } else {
      double W = std::fabs(p.m_dAbsUserMax - p.m_dAbsUserMin);
      // Bounds that miss the data, or whose width is under a fiftieth or over 200 times its
      // extent, give way to full scale.
      if (p.m_dAbsDataMax < p.m_dAbsUserMin || p.m_dAbsUserMax < p.m_dAbsDataMin || W < 0.02 * E || W > 200 * E)
        p.m_nRangeMode = 2;
    }
    p.SyncUserBounds();
  } else if (p.m_nRangeMode != 1) {
    // Outside user mode the user bounds follow the data, so a switch to that mode starts from what
    // the data spans.
    userFromData();
  } else {
    if (!previous.IsEmpty() && GetUnitFamilyBaseUnit(previous) == GetUnitFamilyBaseUnit(p.m_strUnit)) {
      // Same family: the bounds keep their physical size, 0.002 mm becoming 2 µm with k = 1000.
      // Another family has no conversion, so they restart from the data.
      double k = Factor(previous) / Factor(p.m_strUnit);
      p.m_dUserMin *= k;
      p.m_dUserMax *= k;
      p.m_dAbsUserMin *= k;
      p.m_dAbsUserMax *= k;
    } else if (previous.IsEmpty() || GetUnitFamilyBaseUnit(previous) != GetUnitFamilyBaseUnit(p.m_strUnit)) {
      userFromData();
    }
    p.SyncUserBounds();
  }
  p.m_bFilled = 1;
}
