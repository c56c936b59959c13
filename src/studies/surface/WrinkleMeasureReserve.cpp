/*
 * Measures the part of a surface enclosed by a contour: horizontal and developed areas, depth,
 * volume and perimeter, with a complexity percentage derived from the two areas. Measure()
 * computes the stored values from the surface and the contour points, then sets m_bMeasured,
 * without which Value() answers NO_VALUE. It runs when the button is released, when a contour is
 * pasted and when a frame already marked as measured is initialised. Serialize() keeps the contour
 * and that mark but writes none of the values itself, so they are computed again in InitReserve().
 */
#include "WrinkleMeasureReserve.h"

#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "FrameBaseArchive.h"
#include "ImageResultsDrawing.h"
#include "NumbersPrefs.h"
#include "GdiObject.h"
#include "HoleVolume.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXReserveButton.h"
#include "ListText.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "ProxyBarGraph.h"
#include "QuietWaitCursor.h"
#include "ResultManager.h"
#include "SmallMeasurements.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyValueTable.h"
#include "Units.h"
#include "resource.h"

// The schema goes up with any change to the block Serialize() writes; its reading branches compare
// against this number.
IMPLEMENT_SERIAL(CWrinkleMeasureReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 12)

namespace {

// Part of the archive layout: written as zeros at the end of the block and skipped on reading from
// schema 6 on, so another size would misplace whatever follows in existing files.
constexpr size_t kWrinkleReservedBytes = 64;
constexpr BYTE kWrinkleOutline = 4;

// The settings pair "Volume" with the depth and "Depth" with the volume, as they always did.
const CContourStudyFrame::TValueRow kWrinkleValues[CWrinkleMeasureReserve::VALUE_COUNT] = {
    {IDS_HORIZONTAL_AREA, u"HorizontalSurface"}, {IDS_DEVELOPED_AREA, u"DevelopedSurface"},
    {IDS_COMPLEXITY_VALUE, u"ComplexityRatio"},  {IDS_WRINKLE_DEPTH, u"Volume"},
    {IDS_WRINKLE_VOLUME, u"Depth"},              {IDS_WRINKLE_PERIMETER, u"Perimeter"}};

// Measure() divides by this factor, so a unit that gives 0 counts as 1 and leaves the value
// unscaled.
double Factor(const CString& unit) {
  const double f = UnitToMillimetreFactor(unit);
  return f != 0 ? f : 1.0;
}

}  // namespace

CReserve* NewWrinkleMeasureReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CWrinkleMeasureReserve(pView, rect, nBankPosition);
}

CWrinkleMeasureReserve::CWrinkleMeasureReserve() { InitDefaults(); }

CWrinkleMeasureReserve::CWrinkleMeasureReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults();
  StartInTrueProportions();
}

// InitDefaults() zeroes the values and resets the drag mode, so the other frame's are copied after
// it. The contour is duplicated because each frame owns its own; the points and the image are
// rebuilt from the copy's own state.
CWrinkleMeasureReserve::CWrinkleMeasureReserve(const CWrinkleMeasureReserve& o) : CStudyFrameOf() {
  o.CopyMetrologyTo(*this);
  InitDefaults();
  m_nDragMode = o.m_nDragMode;
  m_bMeasured = o.m_bMeasured;
  m_dVolume = o.m_dVolume;
  m_dDepth = o.m_dDepth;
  m_dHorizontalArea = o.m_dHorizontalArea;
  m_dDevelopedArea = o.m_dDevelopedArea;
  m_dPerimeter = o.m_dPerimeter;
  m_WithScale = o.m_WithScale;
  if (o.m_pContour) m_pContour = std::make_unique<CSnake>(*o.m_pContour);
  else ResetContour();
  RefreshContourPoints();
  RebuildImage();
}

CWrinkleMeasureReserve::~CWrinkleMeasureReserve() = default;

void CWrinkleMeasureReserve::InitDefaults() {
  m_dVolume = m_dDepth = m_dHorizontalArea = m_dDevelopedArea = m_dPerimeter = 0;
  SetStudyFrameKind(*this, IDR_WRINKLE_TOOLBAR, IDS_WRINKLE_SECTION,
                    FRAME_INTERACTIVE | FRAME_ACTIVATABLE | FRAME_NORMALISABLE | FRAME_PREFERRED_VIEW);
  m_WithScale = FALSE;
  m_nScaleStripWidth = 62;
  m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 10;
  m_nReserved1 = m_nReserved2 = IDS_LEGEND_WRINKLE;
  m_nDragMode = DRAG_NONE;
  // Filled only when empty, so descriptors already present keep their visibility.
  if (m_Descriptors.GetSize() == 0) SetValueDescriptors(m_Descriptors, kWrinkleValues);
  ResetResultsList(*this);
  m_nResultsLayout = 1;
}

// The excess of developed over horizontal area in percent: 2.5 over 2.0 gives 25. A zero area
// would divide by zero, and NO_VALUE is what Measure() leaves when there is no polygon.
double CWrinkleMeasureReserve::Complexity() const {
  if (m_dHorizontalArea == 0 || m_dHorizontalArea == NO_VALUE) return NO_VALUE;
  return (m_dDevelopedArea - m_dHorizontalArea) / m_dHorizontalArea * 100.0;
}

double CWrinkleMeasureReserve::Value(int nValue) const {
  // Before its first measurement the frame holds no values: zeros would pass for a flat wrinkle in
  // the results and the population statistics.
  if (!m_bMeasured) return NO_VALUE;
  switch (nValue) {
    case VALUE_HORIZONTAL: return m_dHorizontalArea;
    case VALUE_DEVELOPED: return m_dDevelopedArea;
    case VALUE_COMPLEXITY: return Complexity();
    case VALUE_DEPTH: return m_dDepth;
    case VALUE_VOLUME: return m_dVolume;
    case VALUE_PERIMETER: return m_dPerimeter;
    default: return NO_VALUE;
  }
}

// ---- life ----

BOOL CWrinkleMeasureReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  if (!Surface()) return FALSE;
  // A frame read from an archive has its mark but no values yet; they need the surface, checked
  // just above.
  if (m_bMeasured) Measure();
  else RefreshResults();
  RebuildImage();
  UpdateContourLimits();
  return TRUE;
}

// Only the image is redone; the values stay as the last Measure() left them.
BOOL CWrinkleMeasureReserve::InvalidateResults() {
  RebuildImage();
  return TRUE;
}

// Without a surface the previous image stays. The non-measured points are painted into the new
// image, so they come after it is made.
BOOL CWrinkleMeasureReserve::RebuildImage() {
  const CKXMatrix16* m = Surface();
  if (!m) return FALSE;
  m_pImageCache.reset(MakeSurfaceImage(m_pZDisplay.get(), 1, 1, nullptr, 0, 0, m));
  if (m_pPalette) SetPalette(m_pPalette);
  if (m_pImageCache && m->GetMask()) PaintNonMeasuredPoints(m_NMPtsColor, m_pImageCache.get(), m->GetMask());
  if (!m_pContour) ResetContour();
  return TRUE;
}

// Returns FALSE without touching the values or the mark when the surface, the contour or the
// filled mask is lacking. Too few points still count as a measurement, one whose values are all
// NO_VALUE.
BOOL CWrinkleMeasureReserve::Measure() {
  const CKXMatrix16* m = Surface();
  if (!m || !m_pContour) return FALSE;
  RefreshContourPoints();
  const int n = static_cast<int>(m_ContourPoints.size());
  if (n <= 2) {
    // No polygon, nothing measured: values of another contour would pass for this one's.
    m_dHorizontalArea = m_dDevelopedArea = m_dDepth = m_dVolume = m_dPerimeter = NO_VALUE;
  } else {
    CQuietWaitCursor quiet;
    std::unique_ptr<CMask> region = FillContourMask(*m, MASK_NOT_MEASURED, kWrinkleOutline, MASK_MEASURED);
    if (!region) return FALSE;
    ComputeAreasOfHeights(m, region.get(), MASK_MEASURED, m_dHorizontalArea, m_dDevelopedArea);
    // The cover whose volume is the larger, the X lines on a tie; nothing below a cover is no wrinkle.
    THoleVolumeResults byColumns, byRows;
    byColumns.SetNoValue();
    byRows.SetNoValue();
    if (!HoleVolumeAlongColumns(m, region.get(), MASK_MEASURED, byColumns)) byColumns = THoleVolumeResults();
    if (!HoleVolumeAlongRows(m, region.get(), MASK_MEASURED, byRows)) byRows = THoleVolumeResults();
    // The marker for no value is an ordinary number and must not enter the comparison of volumes;
    // as 0 it means no void found.
    auto clean = [](double v) { return v == NO_VALUE ? 0.0 : v; };
    const double vx = clean(byColumns.dVoidVolume), vy = clean(byRows.dVoidVolume);
    const THoleVolumeResults& kept = vy > vx ? byRows : byColumns;
    // Volume and perimeter go from millimetres to the X unit, depth to the Z unit, as ValueUnit()
    // labels them. With a factor of 0.001, a depth of 0.05 mm becomes 50 and a volume is divided
    // by 0.001 cubed.
    const double lengthFactor = Factor(m->GetLengthUnit(AXIS_X));
    m_dDepth = clean(kept.dMaxVoidDepth) / Factor(m->GetLengthUnit(AXIS_Z));
    m_dVolume = std::max(vx, vy) / (lengthFactor * lengthFactor * lengthFactor);
    {
      // Contour points are fractions of the surface's extent, and Nx points span Nx - 1 steps: 101
      // points at 0.01 mm make 1 mm, so a move of 0.5 is 0.5 mm. Each axis is scaled before the
      // distance is taken, since the extents may differ.
      const double sx = m->GetStepMm(AXIS_X) * (m->GetNx() - 1), sy = m->GetStepMm(AXIS_Y) * (m->GetNy() - 1);
      double perimeter = 0;
      for (int i = 0; i < n; ++i) {
        const CRealPoint& a = m_ContourPoints[static_cast<size_t>(i)];
        // The modulo joins the last point to the first, closing the outline.
        const CRealPoint& b = m_ContourPoints[static_cast<size_t>((i + 1) % n)];
        perimeter += std::hypot((b.x - a.x) * sx, (b.y - a.y) * sy);
      }
      m_dPerimeter = perimeter / lengthFactor;
    }
  }
  m_pContour->m_bClosed = TRUE;
  // Set before the refresh, as Value() hides the results until then.
  m_bMeasured = TRUE;
  RefreshResults();
  return TRUE;
}

// ---- results ----

void CWrinkleMeasureReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  CMetrologyReserve::GetResultsTableSize(nColumns, nRows);
  nColumns += 1;
}

void CWrinkleMeasureReserve::RefreshResults() {
  const CRect rb = GetResultsRect();
  UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
}

CString CWrinkleMeasureReserve::ValueUnit(int nValue, const CKXMatrix16* m) const {
  const CString x = m ? m->GetLengthUnit(AXIS_X) : CString();
  switch (nValue) {
    case VALUE_HORIZONTAL:
    case VALUE_DEVELOPED: return x + u"2";
    case VALUE_COMPLEXITY: return u"%";
    case VALUE_DEPTH: return m ? m->GetLengthUnit(AXIS_Z) : CString();
    case VALUE_VOLUME: return x + u"3";
    default: return x;
  }
}

// ---- drawing ----

void CWrinkleMeasureReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  CRect results, image;
  if (!DrawContourStudy(pDC, left, top, right, bottom, results, image)) return;
  // A control of the screen: the page printed shows the contour and no button.
  if (pDC->IsPrinting()) return;
  // Disabled below three points, the same limit under which Measure() finds no polygon.
  const TReserveButton button =
      MakeStudyButton(*this, IDS_WRINKLE_MEASURE, m_bButtonPressed, GetContourPointCount() < 3, GetButtonRect(results));
  DrawReserveButton(button, pDC);
  if (button.bDisabled)
    DrawReserveButtonHint(pDC, button.rect, CRect(left, image.bottom, right, bottom),
                          LoadStringById(IDS_WRINKLE_MEASURE_HINT));
}

// ---- mouse ----

// ---- commands and settings ----

void CWrinkleMeasureReserve::ContourPasted() { Measure(); }

void CWrinkleMeasureReserve::ButtonReleased() { Measure(); }

std::span<const CContourStudyFrame::TValueRow> CWrinkleMeasureReserve::GetValueRows() const { return kWrinkleValues; }

// ---- archive ----

void CWrinkleMeasureReserve::Serialize(CArchive& ar) {
  // The order written here is the order read below: frame base, contour, mark, reserved bytes.
  if (ar.IsStoring()) {
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    ar.WriteObject(m_pContour.get());
    ar << static_cast<LONG>(m_bMeasured);
    model_archive::WriteZeros(ar, kWrinkleReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, 12);
  if (schema < 3) model_archive::SkipBytes(ar, 32, CArchiveException::endOfFile);
  ReadContour(ar);
  LONG measured = 0;
  ar >> measured;
  m_bMeasured = measured != 0;
  // Values without a descriptor are ignored.
  auto show = [&](int nValue, LONG flag) {
    if (nValue < m_Descriptors.GetSize() && m_Descriptors[nValue]) m_Descriptors[nValue]->m_bVisible = flag != 0;
  };
  if (schema >= 2 && schema <= 6) {
    LONG flags[5] = {};
    for (LONG& f : flags) ar >> f;
    // The archived order of the flags, not that of the values: 1, 0, 1, 1, 0 shows depth and both
    // areas and hides complexity and volume. The perimeter has no flag here.
    const int order[5] = {VALUE_DEPTH, VALUE_COMPLEXITY, VALUE_HORIZONTAL, VALUE_DEVELOPED, VALUE_VOLUME};
    for (int k = 0; k < 5; ++k) show(order[k], flags[k]);
  }
  // This later flag overrides the complexity flag among the five above.
  if (schema >= 5 && schema <= 6) {
    LONG complexity = 0;
    ar >> complexity;
    show(VALUE_COMPLEXITY, complexity);
  }
  // Schemas 4 to 6 hold background and text colours, 7 to 9 none, 10 and 11 the background alone;
  // 11 adds the colour of non-measured points after it. Every field must be consumed in turn to
  // reach the reserved bytes.
  if (schema < 12) {
    if (schema >= 4 && schema <= 6) {
      m_BkColor = ReadColourIndex(ar, version <= 5 ? version : 5);
      m_nTextColor = ReadColourIndex(ar, version <= 5 ? version : 5);
    } else if (schema == 10 || schema == 11) {
      m_BkColor = ReadColourIndex(ar, version);
    }
  }
  if (schema == 11) m_NMPtsColor = ReadColourIndex(ar, version);
  if (schema >= 6) model_archive::SkipBytes(ar, kWrinkleReservedBytes, CArchiveException::endOfFile);
  if (schema < 12) m_WithScale = FALSE;
  RefreshContourPoints();
}
