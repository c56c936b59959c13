/*
 * Answers questions about a studiable held as a plain CKXObject pointer by finding out whether it
 * is a matrix or a series and running the matching one of two lambdas. The accessors that return a
 * figure or a text go through Dispatch, which relies on the checked casts StudiableAsMatrix16 and
 * StudiableAsSeries; StudiableAddToAll uses the same casts directly, because it writes and returns
 * nothing. The per-axis functions choose inside each lambda with a switch, so a matrix and a
 * series may support different axes. No state is kept between calls.
 */
#include "StudiableAccess.h"

#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "Units.h"

namespace {

bool IsMatrixKind(int nKind) {
  return nKind == STUDIABLE_PROFILE || nKind == STUDIABLE_SURFACE || nKind == STUDIABLE_BINARY_IMAGE ||
         nKind == STUDIABLE_DISC;
}

bool IsSeriesKind(int nKind) { return nKind == STUDIABLE_PROFILE_SERIES || nKind == STUDIABLE_SURFACE_SERIES; }

// Calls fm with the matrix or fs with the series; the neutral value otherwise.
template <class R, class FM, class FS>
R Dispatch(const CKXObject* p, R neutral, FM fm, FS fs) {
  // At most one lambda runs, and p is known to be non-null by then. A lambda may therefore use its
  // reference without checks.
  if (const CKXMatrix16* m = StudiableAsMatrix16(p)) return fm(*m);
  if (const CKXMatrix16Series* s = StudiableAsSeries(p)) return fs(*s);
  return neutral;
}

// Both ends become double before the subtraction because a wide range does not fit a LONG: from
// -2000000000 to 2000000000 the result is 4000000000.
double ZRangeInSamples(LONG zMin, LONG zMax) { return static_cast<double>(zMax) - static_cast<double>(zMin); }

}  // namespace

// Two conditions must hold: the reported kind is a matrix kind and the object really is a
// CKXMatrix16. A CKXMatrix16 that reports some other kind is refused, so a new matrix kind has to
// be added to IsMatrixKind before any accessor here will serve it.
const CKXMatrix16* StudiableAsMatrix16(const CKXObject* p) {
  if (p == nullptr || !IsMatrixKind(p->GetStudiableType())) return nullptr;
  return dynamic_cast<const CKXMatrix16*>(p);
}

CKXMatrix16* StudiableAsMatrix16(CKXObject* p) {
  // The static_cast selects the const overload; without it this function would call itself for
  // ever. Casting const away afterwards is legitimate because the caller handed in a non-const
  // object.
  return const_cast<CKXMatrix16*>(StudiableAsMatrix16(static_cast<const CKXObject*>(p)));
}

const CKXMatrix16Series* StudiableAsSeries(const CKXObject* p) {
  if (p == nullptr || !IsSeriesKind(p->GetStudiableType())) return nullptr;
  return dynamic_cast<const CKXMatrix16Series*>(p);
}

CKXMatrix16Series* StudiableAsSeries(CKXObject* p) {
  return const_cast<CKXMatrix16Series*>(StudiableAsSeries(static_cast<const CKXObject*>(p)));
}

BOOL StudiableHasNonMeasuredPoints(const CKXObject* p) {
  return Dispatch<BOOL>(
      p, FALSE,
      [](const CKXMatrix16& m) -> BOOL {
        // The kind is tested first, so for a binary image the matrix's own flag is not consulted
        // at all.
        return m.GetStudiableType() == STUDIABLE_BINARY_IMAGE ? FALSE : m.HasNonMeasuredPoints();
      },
      [](const CKXMatrix16Series& s) -> BOOL { return s.HasNonMeasuredPoints(); });
}

// The non-const casts are chosen here because p is non-const. An object that is neither matrix nor
// series, or null, is left alone without any report to the caller.
void StudiableAddToAll(CKXObject* p, LONG value) {
  if (CKXMatrix16* m = StudiableAsMatrix16(p))
    m->AddToAll(value);
  else if (CKXMatrix16Series* s = StudiableAsSeries(p))
    s->AddToAll(value);
}

int StudiableGetNx(const CKXObject* p) {
  return Dispatch<int>(
      p, 0, [](const CKXMatrix16& m) { return m.m_nx; }, [](const CKXMatrix16Series& s) { return s.GetNx(); });
}

int StudiableGetNy(const CKXObject* p) {
  return Dispatch<int>(
      p, 0, [](const CKXMatrix16& m) { return m.m_ny; }, [](const CKXMatrix16Series& s) { return s.GetReferenceNy(); });
}

double StudiableGetXExtent(const CKXObject* p) {
  return Dispatch<double>(
      p, 0.0, [](const CKXMatrix16& m) { return m.GetXExtent(); },
      [](const CKXMatrix16Series& s) { return s.GetXExtent(); });
}

double StudiableGetYExtent(const CKXObject* p) {
  // m_ny rows enclose m_ny - 1 intervals. With 101 rows, a step of 0.5 and a ratio of 1 the extent
  // is 100 * 0.5 / 1 = 50.
  return Dispatch<double>(
      p, 0.0, [](const CKXMatrix16& m) { return (m.m_ny - 1) * m.m_dYStep / m.m_dYRatio; },
      [](const CKXMatrix16Series& s) { return s.GetYExtent(); });
}

int StudiableXIndexFromPosition(const CKXObject* p, double d) {
  return Dispatch<int>(
      p, 0, [d](const CKXMatrix16& m) { return m.XIndexFromPosition(d); },
      [d](const CKXMatrix16Series& s) { return s.XIndexFromPosition(d); });
}

int StudiableXIndexFromFraction(const CKXObject* p, double f) {
  return Dispatch<int>(
      p, 0, [f](const CKXMatrix16& m) { return m.XIndexFromFraction(f); },
      [f](const CKXMatrix16Series& s) { return s.XIndexFromFraction(f); });
}

int StudiableYIndexFromPosition(const CKXObject* p, double d) {
  return Dispatch<int>(
      p, 0, [d](const CKXMatrix16& m) { return m.YIndexFromPosition(d); },
      [d](const CKXMatrix16Series& s) { return s.YIndexFromPosition(d); });
}

int StudiableYIndexFromFraction(const CKXObject* p, double f) {
  return Dispatch<int>(
      p, 0, [f](const CKXMatrix16& m) { return m.YIndexFromFraction(f); },
      [f](const CKXMatrix16Series& s) { return s.YIndexFromFraction(f); });
}

double StudiableGetXLengthMm(const CKXObject* p) {
  return Dispatch<double>(
      p, 0.0, [](const CKXMatrix16& m) { return m.GetXLengthMm(); },
      [](const CKXMatrix16Series& s) { return s.GetXLengthMm(); });
}

double StudiableGetYLengthMm(const CKXObject* p) {
  return Dispatch<double>(
      p, 0.0, [](const CKXMatrix16& m) { return m.GetYLengthMm(); },
      [](const CKXMatrix16Series& s) { return s.GetYLengthMm(); });
}

// For a series this takes GetMembersZMin, whereas the Z cases of StudiableGetAxisPointCount and
// StudiableGetAxisExtent read m_nGlobalZMin and m_nGlobalZMax. The neutral 0 cannot be told from a
// real minimum of 0.
LONG StudiableGetZMin(const CKXObject* p) {
  return Dispatch<LONG>(
      p, 0, [](const CKXMatrix16& m) { return m.m_zMin; },
      [](const CKXMatrix16Series& s) { return s.GetMembersZMin(); });
}

LONG StudiableGetZMax(const CKXObject* p) {
  return Dispatch<LONG>(
      p, 0, [](const CKXMatrix16& m) { return m.m_zMax; },
      [](const CKXMatrix16Series& s) { return s.GetMembersZMax(); });
}

double StudiableGetAxisOffset(const CKXObject* p, SHORT nAxis) {
  return Dispatch<double>(
      p, 0.0, [nAxis](const CKXMatrix16& m) { return m.GetAxisOffset(nAxis); },
      [](const CKXMatrix16Series&) { return 0.0; });
}

double StudiableGetStep(const CKXObject* p, SHORT nAxis) {
  return Dispatch<double>(
      p, 0.0, [nAxis](const CKXMatrix16& m) { return m.GetStep(nAxis); },
      [nAxis](const CKXMatrix16Series& s) { return s.GetStep(nAxis); });
}

double StudiableGetStepInLengthUnits(const CKXObject* p, SHORT nAxis) {
  return Dispatch<double>(
      p, 0.0, [nAxis](const CKXMatrix16& m) { return m.GetStepInLengthUnits(nAxis); },
      [nAxis](const CKXMatrix16Series& s) { return s.GetStepInLengthUnits(nAxis); });
}

CString StudiableGetLengthUnit(const CKXObject* p, SHORT nAxis) {
  return Dispatch<CString>(
      p, CString(), [nAxis](const CKXMatrix16& m) { return m.GetLengthUnit(nAxis); },
      [nAxis](const CKXMatrix16Series& s) { return s.GetLengthUnit(nAxis); });
}

CString StudiableGetAxisName(const CKXObject* p, SHORT nAxis) {
  return Dispatch<CString>(
      p, CString(), [nAxis](const CKXMatrix16& m) { return m.GetAxisName(nAxis); },
      [nAxis](const CKXMatrix16Series& s) { return s.GetAxisName(nAxis); });
}

LONGLONG StudiableGetAxisPointCount(const CKXObject* p, SHORT nAxis) {
  // The result type is spelt out because the neutral 0 alone would make R an int and cut the
  // 64-bit Z range down to 32 bits.
  return Dispatch<LONGLONG>(
      p, 0,
      [nAxis](const CKXMatrix16& m) -> LONGLONG {
        switch (nAxis) {
          case AXIS_X:
            return m.m_nx;
          case AXIS_Y:
            return m.m_ny;
          case AXIS_Z:
            // This is a difference, not a count of levels: a flat matrix gives 0. Widening the
            // first operand makes the whole subtraction 64-bit, so opposite extremes do not
            // overflow.
            return static_cast<LONGLONG>(m.m_zMax) - m.m_zMin;
          case AXIS_SERIES:
            return 1;
          default:
            return 0;
        }
      },
      [nAxis](const CKXMatrix16Series& s) -> LONGLONG {
        switch (nAxis) {
          case AXIS_X:
            return s.GetNx();
          case AXIS_Y:
            return s.GetReferenceNy();
          case AXIS_Z:
            return static_cast<LONGLONG>(s.m_nGlobalZMax) - s.m_nGlobalZMin;
          case AXIS_SERIES:
            return s.m_nMemberCount;
          default:
            return 0;
        }
      });
}

// Unlike the point count, which is 1 for a matrix along AXIS_SERIES, the extent there is 0.0, as
// one member encloses no interval.
double StudiableGetAxisExtent(const CKXObject* p, SHORT nAxis) {
  return Dispatch<double>(
      p, 0.0,
      [nAxis](const CKXMatrix16& m) -> double {
        switch (nAxis) {
          case AXIS_X:
            return m.GetXExtent();
          case AXIS_Y:
            // The same quantity as StudiableGetYExtent, but divided before it is multiplied, so
            // the two may differ by rounding and should not be compared for equality.
            return (m.m_ny - 1) / m.m_dYRatio * m.m_dYStep;
          case AXIS_Z:
            return ZRangeInSamples(m.m_zMin, m.m_zMax) * m.m_dZStep / m.m_dZRatio;
          default:
            return 0.0;
        }
      },
      [nAxis](const CKXMatrix16Series& s) -> double {
        switch (nAxis) {
          case AXIS_X:
            return s.GetXExtent();
          case AXIS_Y:
            return s.GetYExtent();
          case AXIS_Z:
            return s.GetStepInLengthUnits(AXIS_Z) * ZRangeInSamples(s.m_nGlobalZMin, s.m_nGlobalZMax);
          case AXIS_SERIES:
            // Members count like rows: five members with a ratio of 2 and a step of 3 give 4 / 2 *
            // 3 = 6.
            return (s.m_nMemberCount - 1) / s.m_dSeriesRatio * s.m_dSeriesStep;
          default:
            return 0.0;
        }
      });
}

// Follows the axis choice of StudiableGetAxisExtent, so a matrix again has 0.0 along AXIS_SERIES,
// but each conversion to millimetres is left to the matrix, the series or a helper.
double StudiableGetAxisLengthMm(const CKXObject* p, SHORT nAxis) {
  return Dispatch<double>(
      p, 0.0,
      [nAxis](const CKXMatrix16& m) -> double {
        switch (nAxis) {
          case AXIS_X:
            return m.GetXLengthMm();
          case AXIS_Y:
            return m.GetYLengthMm();
          case AXIS_Z:
            return MatrixGetZRangeMm(m);
          default:
            return 0.0;
        }
      },
      [nAxis](const CKXMatrix16Series& s) -> double {
        switch (nAxis) {
          case AXIS_X:
            return s.GetXLengthMm();
          case AXIS_Y:
            return s.GetYLengthMm();
          case AXIS_Z:
            return s.GetZRangeMm();
          case AXIS_SERIES:
            return GetSeriesLengthMm(s);
          default:
            return 0.0;
        }
      });
}
