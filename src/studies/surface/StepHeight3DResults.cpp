// The step height between two areas of a surface: the computation from the area masks, the results
// list and the published results.
#include <cmath>
#include <cstring>
#include <vector>

#include "FormFit.h"
#include "AngleFormat.h"
#include "ComputationContext.h"
#include "NumbersPrefs.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ResultManager.h"
#include "SmallMeasurements.h"
#include "StepHeight3DReserve.h"
#include "StudyValueTable.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

namespace {

// Must keep the same bits as the marker SetNoValues writes; otherwise values that were not
// computed would be listed as real numbers.
constexpr double kStepResultNoValue = -8888.0;
constexpr double kStepDegrees = 57.29577951308232;
const CString kStepNoValueText(u"*****");
const CString kStepDegreeUnit(u"\u00B0");

// Absent exactly when the bits are those of the marker.
bool StepHasValue(double v) {
  const double marker = kStepResultNoValue;
  // Comparing bits allows no tolerance: -8888.0 is absent, while -8888.001 and even a NaN count as
  // values.
  return std::memcmp(&v, &marker, sizeof v) != 0;
}

// Heights in the frame's display convention for the kernels.
class CStepZDisplay : public IZDisplayConversion {
 public:
  explicit CStepZDisplay(const CZAxisDisplayPrefs& prefs) : m_prefs(prefs) {}
  double RawToDisplayValue(const CKXMatrix16& studiable, LONG raw) const override {
    return m_prefs.RawToDisplayValue(&studiable, raw);
  }

 private:
  // Held by reference, so the preferences must outlive this object; ComputeResults passes the
  // frame's own and keeps the adapter local.
  const CZAxisDisplayPrefs& m_prefs;
};

// Exactly 0 below a thousandth of a degree.
double SnapStepAngle(double degrees) { return std::fabs(degrees) < 0.001 ? 0.0 : degrees; }

// Must agree with the kPerArea table of UpdateResultsTable. If a value were missing here and shown
// alone, the blank row and the area titles would be neither counted nor written.
bool IsStepPerAreaValue(int nValue) {
  switch (nValue) {
    case C3DStepHeightReserve::VALUE_ORIENTATION:
    case C3DStepHeightReserve::VALUE_INCLINATION:
    case C3DStepHeightReserve::VALUE_ZMIN:
    case C3DStepHeightReserve::VALUE_MEAN_HEIGHT:
    case C3DStepHeightReserve::VALUE_ZMAX:
    case C3DStepHeightReserve::VALUE_XMIN:
    case C3DStepHeightReserve::VALUE_YMIN:
    case C3DStepHeightReserve::VALUE_XMAX:
    case C3DStepHeightReserve::VALUE_YMAX: return true;
    default: return false;
  }
}

}  // namespace

// Measures each area by itself first, then compares the two. Values that cannot be obtained keep
// the marker set at the start, and the list is refreshed from m_dResults at the end.
void C3DStepHeightReserve::ComputeResults() {
  const CKXMatrix16* surface = Surface();
  if (!surface) return;
  const auto fits = [&](const CMask* m) { return m && m->GetNx() == surface->m_nx && m->GetNy() == surface->m_ny; };
  if (!fits(m_pMask1.get()) || !fits(m_pMask2.get())) {
    // Masks of another surface would measure the wrong points: no value until they are rebuilt.
    SetNoValues();
    const CRect rb = GetResultsRect();
    UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
    return;
  }
  CWaitCursor wait;
  SetNoValues();
  // Running out of memory ends the measurement with the values obtained so far; the list below is
  // still updated.
  try {
    const CKXMatrix16* working = surface;
    if (m_bLevel == 1) {
      // The surface is levelled on area 1, with the mask values exchanged as LevelMatrix16 is
      // given them in InitReserve. The exchange is made on a copy, since m_pMask1 is needed
      // unchanged further down.
      CMask reference(*m_pMask1);
      reference.SwapValues(MASK_NOT_MEASURED, MASK_MEASURED);
      m_pLevelled.reset(LevelMatrix16(surface, &reference, 0, 1, 0, CurrentComputationContext()));
      if (!m_pLevelled) return;
      m_pLevelled->CompactZRange(CurrentComputationContext());
      // The display preferences are set from the levelled surface after its range has been
      // compacted, because the heights measured below are converted through them.
      InitZAxisDisplayPrefs(m_pLevelled.get(), *m_pZDisplay);
      working = m_pLevelled.get();
    }
    const double sx = working->GetStepMm(AXIS_X), sy = working->GetStepMm(AXIS_Y), sz = working->GetStepMm(AXIS_Z);
    const CMask* measured = working->GetMask();
    const CStepZDisplay display(*m_pZDisplay);
    double slopes[2][2] = {{0, 0}, {0, 0}};
    bool failed = false;
    for (int area = 0; area < 2; ++area) {
      // Unmeasured points of the surface are taken out of a copy, so the stored mask still
      // describes the area as drawn for the coverage test below.
      CMask copy(*(area == 0 ? m_pMask1 : m_pMask2));
      if (measured && measured->GetNx() == copy.GetNx() && measured->GetNy() == copy.GetNy())
        copy.SetWhereOtherEquals(*measured, MASK_MEASURED, MASK_NOT_MEASURED, nullptr, FALSE);
      double a = 0, b = 0, c = 0;
      // An area without a fitted plane does not stop the other one from getting its mean and
      // extremes, but the differences and the angles are then skipped for both.
      if (!FitPlaneOverMask(working, &copy, MASK_NOT_MEASURED, a, b, c)) {
        failed = true;
        continue;
      }
      slopes[area][0] = a, slopes[area][1] = b;
      m_dResults[R_ZMEAN + area] = MeanRegionHeight(working, &copy, MASK_NOT_MEASURED, display);
      FindRegionExtremes(working, &copy, MASK_NOT_MEASURED, m_dResults[R_XMIN + area], m_dResults[R_YMIN + area],
                         m_dResults[R_ZMIN + area], m_dResults[R_XMAX + area], m_dResults[R_YMAX + area],
                         m_dResults[R_ZMAX + area], display);
    }
    if (!failed) {
      // Without a mask on the surface both areas count as covered. With one, at least one shape of
      // the area must pass the test, so an area without shapes is not covered.
      bool covered[2] = {true, true};
      if (measured) {
        for (int area = 0; area < 2; ++area) {
          const CMask* mask = area == 0 ? m_pMask1.get() : m_pMask2.get();
          covered[area] = false;
          for (auto& s : Shapes(area))
            if (s->HasMarkOutside(measured, mask, MASK_MEASURED)) covered[area] = true;
        }
      }
      double* r = m_dResults;
      if (covered[0] && covered[1]) {
        auto difference = [&](int nOut, double lhs, double rhs) {
          // Area 2 minus area 1: means of 12.5 and 10 give 2.5, and a lower area 2 gives a
          // negative step. If either side is absent, the result stays absent.
          if (StepHasValue(lhs) && StepHasValue(rhs)) r[nOut] = lhs - rhs;
        };
        difference(R_HEIGHT_DIFFERENCE, r[R_ZMEAN + 1], r[R_ZMEAN]);
        difference(R_ZMAX2_ZMEAN1, r[R_ZMAX + 1], r[R_ZMEAN]);
        difference(R_ZMIN2_ZMEAN1, r[R_ZMIN + 1], r[R_ZMEAN]);
        difference(R_ZMAX2_ZMIN1, r[R_ZMAX + 1], r[R_ZMIN]);
      }
      double N[2][3];
      for (int area = 0; area < 2; ++area) {
        // Normal of the fitted plane, scaled by sx * sy so that nothing is divided by a step. The
        // slopes are in height steps per point, and the y component has the opposite sign because
        // the direction is given for a y axis running against the row index.
        N[area][0] = -slopes[area][0] * sz * sy;
        N[area][1] = slopes[area][1] * sz * sx;
        N[area][2] = sx * sy;
      }
      auto norm = [](const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
      if (covered[0] && covered[1]) {
        double d = N[0][0] * N[1][0] + N[0][1] * N[1][1] + N[0][2] * N[1][2];
        // Written as a negated comparison so that a NaN also becomes 0. A negative product becomes
        // 0 too, which limits the angle between the planes to 90 degrees.
        if (!(d > 0)) d = 0;
        // Rounding can lift the quotient of two parallel normals just above 1, where acos would
        // return NaN.
        const double cosine = std::fmin(1.0, d / (norm(N[0]) * norm(N[1])));
        r[R_ANGLE_DIFFERENCE] = SnapStepAngle(std::acos(cosine) * kStepDegrees);
      }
      for (int area = 0; area < 2; ++area) {
        if (!covered[area]) continue;
        const double sine = std::fmin(1.0, N[area][2] / norm(N[area]));
        // The tilt is 90 degrees less the elevation of the normal. With sx = sy = 1, sz = 0.01 and
        // slopes 100 and 0, the normal is (-1, 0, 1): the sine is 0.7071, the tilt 45 degrees and
        // the direction 180 degrees.
        r[R_INCLINATION + area] = SnapStepAngle((1.5707963267948966 - std::asin(sine)) * kStepDegrees);
        // A level plane points nowhere: its direction would be the sign of a rounding error.
        r[R_ORIENTATION + area] =
            r[R_INCLINATION + area] == 0 ? 0.0 : SnapStepAngle(std::atan2(N[area][1], N[area][0]) * kStepDegrees);
      }
    }
  } catch (const std::bad_alloc&) {
  }
  const CRect rb = GetResultsRect();
  UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
}

void C3DStepHeightReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  nColumns = 3;
  nRows = 0;
  bool perArea = false;
  for (int i = 0; i < VALUE_COUNT; ++i)
    if (Visible(i)) {
      ++nRows;
      perArea = perArea || IsStepPerAreaValue(i);
    }
  // The extra rows are the blank one and the one with the area titles. Two visible single values
  // need 2 rows; adding the mean height makes it 3 + 2 = 5.
  if (perArea) nRows += 2;
}

void C3DStepHeightReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  const int rows = ResetResultsList(*this).nRows;
  const CKXMatrix16* surface = Surface();
  if (!surface) return;
  // Opens a cycle that PurgeStaleResults closes: results published in between are renewed, and
  // those of values no longer visible can then be dropped.
  CResultManager* manager = MarkFrameResultsStale(*this);
  const CString zUnit = surface->GetLengthUnit(AXIS_Z), xUnit = surface->GetLengthUnit(AXIS_X),
                yUnit = surface->GetLengthUnit(AXIS_Y);
  int row = 0, column = 0;
  // Fills the table from left to right and moves to the next row after three cells or on a forced
  // break. Cells beyond the counted rows are ignored, so this order has to match
  // GetResultsTableSize.
  auto cell = [&](int id, const CString& text, bool name, bool lineBreak = false) {
    if (m_pListText && row < rows) m_pListText->SetCell(column, row, id, text, name ? 1 : 2, 2);
    if (lineBreak || ++column == 3) column = 0, ++row;
  };
  auto valueText = [&](double v, const CString& unit, bool angle) {
    if (!StepHasValue(v)) return kStepNoValueText;
    return SubstituteMicroSign((angle ? FormatAngleWithPrefs(v) : FormatDisplayValue(v)) + u" " +
                               (angle ? kStepDegreeUnit : unit));
  };
  auto publish = [&](const CString& name, const CString& unit, double v) {
    if (manager) manager->AddResult(m_nReserveId, name, unit, v, CString());
  };
  struct TSingle {
    int nValue;
    int nResult;
    bool bAngle;
  };
  // This order, with the angle last, decides the order of the rows; it differs from that of the
  // descriptors.
  static const TSingle kSingles[] = {{VALUE_HEIGHT_DIFFERENCE, R_HEIGHT_DIFFERENCE, false},
                                     {VALUE_ZMAX2_ZMEAN1, R_ZMAX2_ZMEAN1, false},
                                     {VALUE_ZMIN2_ZMEAN1, R_ZMIN2_ZMEAN1, false},
                                     {VALUE_ZMAX2_ZMIN1, R_ZMAX2_ZMIN1, false},
                                     {VALUE_ANGLE_DIFFERENCE, R_ANGLE_DIFFERENCE, true}};
  for (const TSingle& s : kSingles) {
    if (!Visible(s.nValue)) continue;
    const int id = m_Descriptors[s.nValue]->m_nNameStringId;
    const CString name = LoadStringById(static_cast<UINT>(id));
    cell(id, SubstituteMicroSign(name + u" :"), true);
    cell(id, valueText(m_dResults[s.nResult], zUnit, s.bAngle), false);
    // The empty third cell completes the row; without it the next name would land in the third
    // column.
    cell(-1, CString(), false);
    publish(name, s.bAngle ? kStepDegreeUnit : zUnit, m_dResults[s.nResult]);
  }
  bool perArea = false;
  for (int i = 0; i < VALUE_COUNT; ++i) perArea = perArea || (Visible(i) && IsStepPerAreaValue(i));
  if (perArea) {
    // A forced break in the first column leaves a whole blank row. The empty cell after it puts
    // the two titles above the columns of their areas.
    cell(-1, CString(), false, true);
    cell(-1, CString(), false);
    cell(-1, LoadStringById(IDS_SH3D_AREA1), false);
    cell(-1, LoadStringById(IDS_SH3D_AREA2), false);
  }
  struct TPerArea {
    int nValue;
    int nResult;
    UINT nLabelId;
    const CString* pUnit;
    bool bAngle;
  };
  // Built anew at each call, unlike kSingles, because it points to the unit strings of the current
  // surface, which are locals.
  const TPerArea kPerArea[] = {{VALUE_ORIENTATION, R_ORIENTATION, IDS_SH3D_ORIENTATION, &kStepDegreeUnit, true},
                               {VALUE_INCLINATION, R_INCLINATION, IDS_SH3D_INCLINATION, &kStepDegreeUnit, true},
                               {VALUE_ZMIN, R_ZMIN, IDS_SH3D_ZMIN, &zUnit, false},
                               {VALUE_MEAN_HEIGHT, R_ZMEAN, IDS_SH3D_ZMEAN, &zUnit, false},
                               {VALUE_ZMAX, R_ZMAX, IDS_SH3D_ZMAX, &zUnit, false},
                               {VALUE_XMIN, R_XMIN, IDS_SH3D_XMIN, &xUnit, false},
                               {VALUE_YMIN, R_YMIN, IDS_SH3D_YMIN, &yUnit, false},
                               {VALUE_XMAX, R_XMAX, IDS_SH3D_XMAX, &xUnit, false},
                               {VALUE_YMAX, R_YMAX, IDS_SH3D_YMAX, &yUnit, false}};
  for (const TPerArea& v : kPerArea) {
    if (!Visible(v.nValue)) continue;
    const int id = m_Descriptors[v.nValue]->m_nNameStringId;
    const CString label = LoadStringById(v.nLabelId);
    cell(id, SubstituteMicroSign(label + u" :"), true);
    for (int area = 0; area < 2; ++area) {
      // Per-area results lie in pairs, so R_ZMIN + 0 belongs to area 1 and R_ZMIN + 1 to area 2.
      const double value = m_dResults[v.nResult + area];
      cell(id, valueText(value, *v.pUnit, v.bAngle), false);
      const CString suffix = area == 0 ? u"1)" : u"2)";
      // The published name carries the area number, as in "(1)", which keeps the two areas apart;
      // angles have a space before the bracket and lengths do not.
      publish(label + (v.bAngle ? u" (" : u"(") + suffix, *v.pUnit, value);
    }
  }
  if (manager) manager->PurgeStaleResults(m_nReserveId);
  // The styles chosen for the values in the results dialog.
  if (m_pListText) {
    // The entries point into the descriptors, so they are used at once and not kept.
    std::vector<TValueStyleRef> styles;
    for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i)
      if (m_Descriptors[i]) styles.push_back({m_Descriptors[i]->m_nNameStringId, &m_Descriptors[i]->m_Style});
    m_pListText->CopyValueStyles(styles);
  }
  // The base runs last, when the cells and their styles are complete.
  CMetrologyReserve::UpdateResultsTable(left, top, right, bottom);
}
