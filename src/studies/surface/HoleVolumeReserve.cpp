// The volume of a hole or peak: data, archive, settings, the computation and the results.
#include "HoleVolumeReserve.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Archive.h"
#include "FrameBaseArchive.h"
#include "HoleVolume.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "QuietWaitCursor.h"
#include "ResultManager.h"
#include "CmdTarget.h"
#include "SettingsExchange.h"
#include "StudiableImages.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyValueTable.h"
#include "UnitFamilies.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// Serialize writes this schema and has branches for the older ones. A change to the stored fields
// needs a higher number here, a matching branch there and the new limit in the ReadStudyFrameBase
// call.
IMPLEMENT_SERIAL(CHoleVolumeReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 7)

namespace {

// Written as zeros at the end of the record and skipped when reading from schema 3 on. Changing
// the size would misplace everything that follows in existing files.
constexpr size_t kHoleVolumeReservedBytes = 64;
constexpr BYTE kContourOutline = 4;

struct THoleValueRow {
  UINT nNameId;
  const WCHAR* pszKey;
  UINT nLabelFormatId;
};

// Rows are indexed by the value enumeration, and UpdateResultsTable lists its value pointers and
// units in the same order: surface, volume, maximum, mean. The keys name the visibility entries in
// the settings, so renaming one loses the match with settings already saved.
const THoleValueRow kHoleValues[CHoleVolumeReserve::VALUE_COUNT] = {
    {IDS_HOLE_VALUE_SURFACE, u"Surface", IDS_SURFACE_FORMAT},
    {IDS_HOLE_VALUE_VOLUME, u"Volume", IDS_HOLE_VOLUME_FORMAT},
    {IDS_HOLE_VALUE_MAX_DEPTH, u"MaxDepth/Height", IDS_HOLE_MAX_DEPTH_FORMAT},
    {IDS_HOLE_VALUE_MEAN_DEPTH, u"MeanDepth/Height", IDS_HOLE_MEAN_DEPTH_FORMAT}};

const CString kHoleNoValueText(u"*****");

BOOL IsXYLengthUnit(const CString& unit) { return IsMetricLengthUnit(unit) || IsImperialLengthUnit(unit); }

}  // namespace

CReserve* NewHoleVolumeReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CHoleVolumeReserve(pView, rect, nBankPosition);
}

CHoleVolumeReserve::CHoleVolumeReserve() { InitDefaults(); }

CHoleVolumeReserve::CHoleVolumeReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults();
}

CHoleVolumeReserve::CHoleVolumeReserve(const CHoleVolumeReserve& o) : CStudyFrameOf() {
  // The order counts: InitDefaults resets fields after the base copy, and the study's own fields
  // are copied after that. Copied any earlier, the method, degree and column choices would be
  // overwritten by the defaults.
  o.CopyMetrologyTo(*this);
  InitDefaults();
  m_nMethod = o.m_nMethod;
  m_nDragMode = o.m_nDragMode;
  m_nPolynomDegree = o.m_nPolynomDegree;
  m_bComputed = o.m_bComputed;
  m_bDisplayHoleMeasure = o.m_bDisplayHoleMeasure;
  m_bDisplayPeakMeasure = o.m_bDisplayPeakMeasure;
  m_WithScale = o.m_WithScale;
  // When the source is not computed, the copy keeps the NO_VALUE results from InitDefaults.
  if (m_bComputed) {
    m_dHoleSurface = o.m_dHoleSurface;
    m_dHoleVolume = o.m_dHoleVolume;
    m_dHoleMaxDepth = o.m_dHoleMaxDepth;
    m_dHoleMeanDepth = o.m_dHoleMeanDepth;
    m_dPeakSurface = o.m_dPeakSurface;
    m_dPeakVolume = o.m_dPeakVolume;
    m_dPeakMaxHeight = o.m_dPeakMaxHeight;
    m_dPeakMeanHeight = o.m_dPeakMeanHeight;
    m_strVolumeUnit = o.m_strVolumeUnit;
    m_strSurfaceUnit = o.m_strSurfaceUnit;
    m_strDepthUnit = o.m_strDepthUnit;
  }
  // The contour is duplicated, so dragging points in one frame leaves the other unchanged. The
  // point list is then rebuilt from the copy.
  if (o.m_pContour) m_pContour = std::make_unique<CSnake>(*o.m_pContour);
  RefreshContourPoints();
}

CHoleVolumeReserve::~CHoleVolumeReserve() = default;

void CHoleVolumeReserve::InitDefaults() {
  SetStudyFrameKind(*this, IDR_HOLE_VOLUME_TOOLBAR, IDS_HOLEVOLUME_SECTION,
                    FRAME_INTERACTIVE | FRAME_ACTIVATABLE | FRAME_NORMALISABLE | FRAME_PREFERRED_VIEW |
                    FRAME_OWN_VERTICAL_SCALE);
  m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 10;
  m_WithScale = FALSE;
  m_nScaleStripWidth = 62;
  m_nReserved1 = IDS_HOLE_DESCRIPTION;
  m_nReserved2 = IDS_HOLE_DESCRIPTION_DETAIL;
  m_nMethod = ID_HOLE_Y_LINES;
  m_nDragMode = DRAG_NONE;
  m_bDisplayHoleMeasure = m_bDisplayPeakMeasure = TRUE;
  SetNoValues();
  // Descriptors already present are kept, so the copy constructor, which calls this after copying
  // the base, does not reset which values are visible.
  if (m_Descriptors.GetSize() == 0) SetValueDescriptors(m_Descriptors, kHoleValues);
  m_bShowParameters = TRUE;
}

void CHoleVolumeReserve::SetNoValues() {
  m_dHoleSurface = m_dHoleVolume = m_dHoleMaxDepth = m_dHoleMeanDepth = NO_VALUE;
  m_dPeakSurface = m_dPeakVolume = m_dPeakMaxHeight = m_dPeakMeanHeight = NO_VALUE;
}

// ---- contour ----

int CHoleVolumeReserve::EffectiveMethod() const {
  // The stored method comes from archives and settings without a range check, so anything outside
  // the four commands is computed as a plane. The test relies on the ids running from X lines to
  // polynomial with no foreign id between them.
  return m_nMethod >= ID_HOLE_X_LINES && m_nMethod <= ID_HOLE_POLYNOMIAL ? m_nMethod : ID_HOLE_PLANE;
}

void CHoleVolumeReserve::MarkContourChanged() {
  // Clearing the flag brings the compute button back in place of the list, and opening the contour
  // stops DoDrawings from joining its ends.
  m_bComputed = FALSE;
  if (m_pContour) m_pContour->m_bClosed = FALSE;
}

// ---- life ----

BOOL CHoleVolumeReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  if (!InvalidateResults()) return FALSE;
  // A contour that came from an archive or a copy is kept; only a frame without one gets the
  // default. The limits and the computation follow because both need a contour in place.
  if (!m_pContour) ResetContour();
  UpdateContourLimits();
  ComputeResults();
  return TRUE;
}

// Only the cached image is rebuilt here; the measures are left to ComputeResults. FALSE means
// there is no surface, and InitReserve then stops.
BOOL CHoleVolumeReserve::InvalidateResults() {
  const CKXMatrix16* m = Surface();
  if (!m) return FALSE;
  m_pImageCache.reset(MakeSurfaceImage(m_pZDisplay.get(), 1, 1, nullptr, 0, 0, m));
  if (m_pImageCache && m->GetMask()) PaintNonMeasuredPoints(m_NMPtsColor, m_pImageCache.get(), m->GetMask());
  // The image has just been replaced, so the palette is applied again to reach the new one.
  if (m_pPalette) SetPalette(m_pPalette);
  return TRUE;
}

void CHoleVolumeReserve::ComputeResults() {
  const CKXMatrix16* m = Surface();
  if (!m) return;
  // The values are cleared first, so a contour with fewer than three points ends with NO_VALUE
  // throughout instead of the figures of an earlier contour. m_bComputed is left as the caller set
  // it, except when the mask cannot be allocated.
  SetNoValues();
  RefreshContourPoints();
  const int n = static_cast<int>(m_ContourPoints.size());
  {
    // The inner block ends the quiet cursor and frees the mask before the units are converted and
    // the table is refreshed.
    CQuietWaitCursor quiet;
    std::unique_ptr<CMask> hole;
    try {
      hole = std::make_unique<CMask>(m->m_nx, m->m_ny);
    } catch (const std::bad_alloc&) {
      // This exit skips the table refresh, so the list keeps its former text, but the cleared flag
      // makes DoDrawings show the button instead.
      m_bComputed = FALSE;
      return;
    }
    INT_PTR outside = 0;
    hole->FillShape(MASK_NOT_MEASURED, m_ContourPoints.data(), n, kContourOutline, MASK_MEASURED, outside);
    if (n > 2) {
      THoleVolumeResults r;
      r.SetNoValue();
      switch (EffectiveMethod()) {
        case ID_HOLE_X_LINES: HoleVolumeAlongColumns(m, hole.get(), MASK_MEASURED, r); break;
        case ID_HOLE_Y_LINES: HoleVolumeAlongRows(m, hole.get(), MASK_MEASURED, r); break;
        case ID_HOLE_POLYNOMIAL:
          HoleVolumeUnderForm(m, hole.get(), m_nPolynomDegree, MASK_MEASURED, r, quiet.Progress());
          break;
        // A plane is the form of degree 1, so the stored degree is ignored here. The polynomial
        // method with degree 1 makes the same call.
        default: HoleVolumeUnderForm(m, hole.get(), 1, MASK_MEASURED, r, quiet.Progress()); break;
      }
      // Void below the reference fills the hole column and material above it the peak column; one
      // computation serves both, even if one column is hidden.
      m_dHoleSurface = r.dVoidArea;
      m_dHoleVolume = r.dVoidVolume;
      m_dHoleMaxDepth = r.dMaxVoidDepth;
      m_dHoleMeanDepth = r.dMeanVoidDepth;
      m_dPeakSurface = r.dMaterialArea;
      m_dPeakVolume = r.dMaterialVolume;
      m_dPeakMaxHeight = r.dMaxMaterialHeight;
      m_dPeakMeanHeight = r.dMeanMaterialHeight;
    }
  }
  // The conversion scales the members in place, so it must run exactly once on freshly computed
  // values. A second call would apply the factors again.
  ConvertToDisplayUnits(*m);
  RefreshResults();
}

void CHoleVolumeReserve::ConvertToDisplayUnits(const CKXMatrix16& s) {
  const CString xs = s.GetStepUnit(AXIS_X), ys = s.GetStepUnit(AXIS_Y), zs = s.GetStepUnit(AXIS_Z);
  const CString x = s.GetLengthUnit(AXIS_X), y = s.GetLengthUnit(AXIS_Y), z = s.GetLengthUnit(AXIS_Z);
  // Values are rescaled only if all three axes are in length units. Otherwise the numbers stay as
  // computed and only the unit labels are composed below.
  if (IsXYLengthUnit(xs) && IsXYLengthUnit(ys) && IsLengthUnit(zs)) {
    const BOOL metric = IsMetricLengthUnit(xs);
    // One unit for both columns, chosen by the larger value.
    auto pair = [&](double& hole, double& peak, void (*choose)(double, BOOL, CString&, double&),
                    double (*factor)(const CString&), CString& label, const WCHAR* suffix) {
      // NO_VALUE is recognised by exact comparison, so scaling it would turn it into an ordinary
      // number. If either value is missing, both values and the label stay as they are.
      if (hole == NO_VALUE || peak == NO_VALUE) return;
      CString unit;
      double converted = 0;
      // Only the unit name is used from this call, since the converted value covers just the
      // larger figure. For a hole of 0.5 and a peak of 2 the unit is picked for 2, and both are
      // then multiplied by its factor, which keeps the columns comparable.
      choose(std::max(hole, peak), metric, unit, converted);
      const double f = factor(unit);
      hole *= f;
      peak *= f;
      label = unit + suffix;
    };
    pair(m_dHoleVolume, m_dPeakVolume, &ChooseVolumeUnitForValue, &VolumeUnitFactorFromMm3, m_strVolumeUnit,
         u"\u00B3");
    pair(m_dHoleSurface, m_dPeakSurface, &ChooseAreaUnitForValue, &AreaUnitFactorFromMm2, m_strSurfaceUnit, u"2");
    // Depths and heights take the unit of the Z axis instead of one chosen by size. A single
    // missing value leaves all four unscaled, so they never end up in different units.
    double* depths[4] = {&m_dHoleMaxDepth, &m_dHoleMeanDepth, &m_dPeakMaxHeight, &m_dPeakMeanHeight};
    if (std::none_of(std::begin(depths), std::end(depths), [](const double* v) { return *v == NO_VALUE; })) {
      m_strDepthUnit = z;
      const double f = UnitFactorFromMm(z);
      for (double* v : depths) *v *= f;
    }
    return;
  }
  // Equal units are merged into powers. With X and Y alike the area is a square, and the volume is
  // a cube if Z matches too, otherwise Z times the square.
  if (x == y) {
    m_strSurfaceUnit = FormatStringById(IDS_HOLE_UNIT_SQUARE, x.GetString());
    m_strVolumeUnit = z == x ? FormatStringById(IDS_HOLE_UNIT_CUBE, z.GetString())
                             : FormatStringById(IDS_HOLE_UNIT_BY_SQUARE, z.GetString(), x.GetString());
  } else {
    // With X and Y different, Z can match only one of them, giving X squared by Y or X by Y
    // squared; if it matches neither, all three units are written out.
    m_strSurfaceUnit = FormatStringById(IDS_HOLE_UNIT_PRODUCT, x.GetString(), y.GetString());
    if (z == x)
      m_strVolumeUnit = FormatStringById(IDS_HOLE_UNIT_SQUARE_BY, x.GetString(), y.GetString());
    else if (z == y)
      m_strVolumeUnit = FormatStringById(IDS_HOLE_UNIT_BY_SQUARE, x.GetString(), y.GetString());
    else
      m_strVolumeUnit = FormatStringById(IDS_HOLE_UNIT_TRIPLE, x.GetString(), y.GetString(),
                                         z.GetString());
  }
}

void CHoleVolumeReserve::RefreshResults() {
  const CRect rb = GetResultsRect();
  UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
}

// ---- results ----

void CHoleVolumeReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  CMetrologyReserve::GetResultsTableSize(nColumns, nRows);
  // The base counts are extended by one column for each measure shown and by one row for the
  // headings, which UpdateResultsTable writes in row 0.
  nColumns += (m_bDisplayHoleMeasure ? 1 : 0) + (m_bDisplayPeakMeasure ? 1 : 0);
  nRows += 1;
}

void CHoleVolumeReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  CResultManager* results = BeginResultsTable(*this);
  struct TColumn {
    CString strHeading;
    // Pointers to the members let the row loop treat the hole and peak columns alike. They last
    // only for this call.
    const double* pValues[VALUE_COUNT];
  };
  std::vector<TColumn> shown;
  if (m_bDisplayHoleMeasure)
    shown.push_back({LoadStringById(IDS_HOLE_COLUMN), {&m_dHoleSurface, &m_dHoleVolume, &m_dHoleMaxDepth, &m_dHoleMeanDepth}});
  if (m_bDisplayPeakMeasure)
    shown.push_back(
        {LoadStringById(IDS_PEAK_COLUMN), {&m_dPeakSurface, &m_dPeakVolume, &m_dPeakMaxHeight, &m_dPeakMeanHeight}});
  // The list text may be absent; the results are still handed to the result manager then.
  auto cell = [&](int column, int row, int id, const CString& text) {
    if (m_pListText) m_pListText->SetCell(column, row, id, SubstituteMicroSign(text), 1, 2);
  };
  cell(0, 0, -1, CString());
  for (size_t c = 0; c < shown.size(); ++c) cell(static_cast<int>(c) + 1, 0, -1, shown[c].strHeading);
  const CString* units[VALUE_COUNT] = {&m_strSurfaceUnit, &m_strVolumeUnit, &m_strDepthUnit, &m_strDepthUnit};
  // The row advances only for visible values, so hidden ones leave no gap. With only the first and
  // last values visible, i = 0 fills row 1 and i = 3 fills row 2.
  int row = 1;
  for (int i = 0; i < VALUE_COUNT; ++i) {
    if (!Visible(i)) continue;
    const int id = static_cast<int>(kHoleValues[i].nNameId);
    const CString label = FormatStringById(kHoleValues[i].nLabelFormatId, (*units[i]).GetString());
    cell(0, row, id, label);
    for (size_t c = 0; c < shown.size(); ++c) {
      const double v = *shown[c].pValues[i];
      cell(static_cast<int>(c) + 1, row, id, v == NO_VALUE ? kHoleNoValueText : FormatDisplayValue(v));
      // The column heading is part of the result's name because the label is the same for holes
      // and peaks. The raw value is passed on, so a missing one arrives as NO_VALUE and not as the
      // asterisks shown in the list.
      if (results) results->AddResult(m_nReserveId, shown[c].strHeading + u"-" + label, *units[i], v, CString());
    }
    ++row;
  }
  // This has to follow the loop, once the values still shown have been added again under this
  // frame's id.
  if (results) results->PurgeStaleResults(m_nReserveId);
  CMetrologyReserve::UpdateResultsTable(left, top, right, bottom);
  // The results band takes what its lines need from the image: the contour follows the image.
  UpdateContourLimits();
}

// ---- settings ----

BOOL CHoleVolumeReserve::ExchangeSettings(CSettingsExchange& x) {
  // Settings without a polynomial degree are refused before this study's own fields are touched,
  // though the base part has been exchanged by then.
  if (!CMetrologyReserve::ExchangeSettings(x) || !x.Has(u"m_nPolynomDegree")) return FALSE;
  x.Int(u"m_nPolynomDegree", m_nPolynomDegree, 2);
  x.Int(u"m_nMethod", m_nMethod, 2);
  x.Visibility(m_Descriptors, VALUE_COUNT, [](int i) { return kHoleValues[i].pszKey; }, [](int) { return 1; });
  x.Bool(u"m_bDisplayHoleMeasure", m_bDisplayHoleMeasure, 1);
  x.Bool(u"m_bDisplayPeakMeasure", m_bDisplayPeakMeasure, 1);
  return TRUE;
}

// ---- archive ----

void CHoleVolumeReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    // The reading half below takes the fields in this same order: contour, method, degree,
    // computed flag, the two column flags, reserved bytes. The measures are not stored.
    ar.WriteObject(m_pContour.get());
    ar << static_cast<LONG>(m_nMethod) << static_cast<LONG>(m_nPolynomDegree) << static_cast<LONG>(m_bComputed);
    ar << static_cast<LONG>(m_bDisplayHoleMeasure) << static_cast<LONG>(m_bDisplayPeakMeasure);
    model_archive::WriteZeros(ar, kHoleVolumeReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, 7);
  // Each schema test must consume exactly what that schema wrote, at this position in the stream;
  // otherwise every later field is read from the wrong place.
  if (schema == 1) model_archive::SkipBytes(ar, 32, CArchiveException::endOfFile);
  std::unique_ptr<CSnake> contour = ReadContourObject(ar);
  // Schemas 1 to 6 hold the two colours right after the contour. They have no setting for the
  // scale, so it is switched off.
  if (schema < 7) {
    m_BkColor = ReadColourIndex(ar, version);
    m_nTextColor = ReadColourIndex(ar, version);
    m_WithScale = FALSE;
  }
  LONG method = 0, degree = 0, computed = 0;
  ar >> method >> degree >> computed;
  // Schemas 2 and 3 have a number and a drawing parameter block here that are no longer used; they
  // are read only to move past them.
  if (schema > 1 && schema < 4) {
    LONG skipped = 0;
    ar >> skipped;
    ReadAndDiscardDefineDrawParam(ar);
  }
  if (schema >= 5 && schema < 7) m_NMPtsColor = ReadColourIndex(ar, version);
  // Older files have no column flags, so the frame keeps the values it already has, which
  // InitDefaults sets to both shown.
  if (schema >= 6) {
    LONG hole = 0, peak = 0;
    ar >> hole >> peak;
    m_bDisplayHoleMeasure = hole != 0;
    m_bDisplayPeakMeasure = peak != 0;
  }
  if (schema > 2) model_archive::SkipBytes(ar, kHoleVolumeReservedBytes, CArchiveException::endOfFile);
  m_nMethod = method;
  m_nPolynomDegree = degree;
  m_bComputed = computed != 0;
  // An archive without a contour leaves the present one alone; if there is none, InitReserve
  // creates it.
  if (contour) m_pContour = std::move(contour);
  // The closed state is derived from the computed flag, so an uncomputed contour comes back open.
  if (m_pContour) m_pContour->m_bClosed = m_bComputed;
  RefreshContourPoints();
  // The measures are not in the archive, so a computed frame works them out again from the
  // contour. The points are refreshed beforehand because an uncomputed frame needs them for
  // drawing too.
  if (m_bComputed) ComputeResults();
}
