/*
 * Measures by how much the developed area of a surface exceeds its horizontal area, over the part
 * of the surface chosen with polygons. When an exclude or include button is released,
 * ReleaseButton has ApplyContour write the polygon into the mask m_pSelection, then rebuilds the
 * image and measures again. The mask outlives the polygon, so exclusions and inclusions build up
 * in the order they are made. The archive holds the polygon, the mask and whether results are
 * shown, but not the areas, which InitReserve computes again.
 */
#include "ComplexityReserve.h"

#include <algorithm>
#include <new>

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
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMenu.h"
#include "KXPalette.h"
#include "KXReserveButton.h"
#include "ListText.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "QuietWaitCursor.h"
#include "ResultManager.h"
#include "SmallMeasurements.h"
#include "SpyLog.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyValueTable.h"
#include "resource.h"

IMPLEMENT_SERIAL(CComplexityReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 12)

namespace {

constexpr size_t kComplexityReservedBytes = 64;
constexpr BYTE kComplexityOutline = 4;
constexpr int kHalfPalette = 125;

const CContourStudyFrame::TValueRow kComplexityValues[CComplexityReserve::VALUE_COUNT] = {
    {IDS_HORIZONTAL_AREA, u"Horizontal Surface"},
    {IDS_DEVELOPED_AREA, u"Developed Surface"},
    {IDS_COMPLEXITY_VALUE, u"Complexity"}};

}  // namespace

CReserve* NewComplexityReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CComplexityReserve(pView, rect, nBankPosition);
}

CComplexityReserve::CComplexityReserve() { InitDefaults(); }

CComplexityReserve::CComplexityReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults();
}

// The order matters: InitDefaults runs after the base fields are copied and so overrides some of
// them, such as the margins, and it clears the drag mode, contour and selection, which are
// therefore taken from o only afterwards. Contour and mask are cloned, so each frame owns its own.
CComplexityReserve::CComplexityReserve(const CComplexityReserve& o) : CStudyFrameOf() {
  o.CopyMetrologyTo(*this);
  InitDefaults();
  m_nDragMode = o.m_nDragMode;
  m_bResultsShown = o.m_bResultsShown;
  if (m_bResultsShown) {
    m_dHorizontalArea = o.m_dHorizontalArea;
    m_dDevelopedArea = o.m_dDevelopedArea;
  }
  if (o.m_pContour) m_pContour = std::make_unique<CSnake>(*o.m_pContour);
  else ResetContour();
  RefreshContourPoints();
  if (o.m_pSelection) m_pSelection = std::make_unique<CMask>(*o.m_pSelection);
}

CComplexityReserve::~CComplexityReserve() = default;

void CComplexityReserve::InitDefaults() {
  SetStudyFrameKind(*this, IDR_COMPLEXITY_TOOLBAR, IDS_COMPLEXITY_SECTION,
                    FRAME_INTERACTIVE | FRAME_ACTIVATABLE | FRAME_NORMALISABLE | FRAME_PREFERRED_VIEW);
  m_nReserved1 = m_nReserved2 = IDS_LEGEND_ISOTROPY;
  m_WithScale = FALSE;
  m_nScaleStripWidth = 62;
  m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 10;
  m_pContour.reset();
  m_ContourPoints.clear();
  m_pSelection.reset();
  m_nDragMode = DRAG_NONE;
  m_bExcludePressed = m_bIncludePressed = FALSE;
  // Filled only when empty, so descriptors that are already there are kept.
  if (m_Descriptors.GetSize() == 0) SetValueDescriptors(m_Descriptors, kComplexityValues);
  ResetResultsList(*this);
  m_nResultsLayout = 1;
}

// Excess of the developed area in percent: 2.0 horizontal and 2.5 developed give 25. A zero area
// means nothing was measured, and NO_VALUE is returned instead of dividing by zero.
double CComplexityReserve::Complexity() const {
  if (m_dHorizontalArea == 0 || m_dDevelopedArea == 0) return NO_VALUE;
  return (m_dDevelopedArea - m_dHorizontalArea) / m_dHorizontalArea * 100.0;
}

double CComplexityReserve::Value(int nValue) const {
  switch (nValue) {
    case VALUE_HORIZONTAL: return m_dHorizontalArea;
    case VALUE_DEVELOPED: return m_dDevelopedArea;
    case VALUE_COMPLEXITY: return Complexity();
    default: return NO_VALUE;
  }
}

// Splits the results rectangle around its centre, leaving 20 pixels at the sides and 20 between
// the buttons: from 0 to 300, exclude spans 20 to 140 and include 160 to 280. Drawing and hit
// testing both use it, so they agree.
CRect CComplexityReserve::GetButtonRect(int nButton, const CRect& results) const {
  const CPoint c = results.CenterPoint();
  if (nButton == BUTTON_EXCLUDE)
    return CRect(results.left + 20, c.y - kButtonHeight / 2, c.x - 10, c.y + kButtonHeight / 2);
  return CRect(c.x + 10, c.y - kButtonHeight / 2, results.right - 20, c.y + kButtonHeight / 2);
}

// ---- life ----

BOOL CComplexityReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  if (!Surface()) return FALSE;
  InvalidateResults();
  UpdateContourLimits();
  // A frame read from an archive may have its results shown while its areas are not stored, so
  // they are measured here.
  if (m_bResultsShown) ComputeResults();
  return TRUE;
}

// Gives a selection of exactly the size of s. A new mask is filled with MASK_MEASURED, meaning
// that every point is analysed. FALSE means memory ran out and there is no selection, so callers
// must test the result before using the mask.
BOOL CComplexityReserve::EnsureSelection(const CKXMatrix16& s) {
  try {
    if (!m_pSelection) {
      m_pSelection = std::make_unique<CMask>(s.m_nx, s.m_ny);
      m_pSelection->Fill(MASK_MEASURED);
    } else if (m_pSelection->GetNx() != s.m_nx || m_pSelection->GetNy() != s.m_ny) {
      SpyLogPrintf(u"CComplexityReserve: selection of %d x %d rebuilt for a surface of %d x %d\n",
                   m_pSelection->GetNx(), m_pSelection->GetNy(), s.m_nx, s.m_ny);
      // Another surface: the whole of it is analysed.
      m_pSelection = std::make_unique<CMask>(s.m_nx, s.m_ny);
      m_pSelection->Fill(MASK_MEASURED);
    }
  } catch (const std::bad_alloc&) {
    m_pSelection.reset();
    return FALSE;
  }
  return TRUE;
}

// Both palettes go into the same image, 125 entries each, the frame's own with offset 0 and the
// photo palette with offset 125.
void CComplexityReserve::ApplyPalettes() {
  if (!m_pImageCache) return;
  if (m_pPalette) ApplyPaletteToDIB(kHalfPalette, m_pPalette, m_pImageCache.get(), kHalfPalette, 0, 0);
  if (CKXPalette* photo = GetDefaultPhotoPalette())
    ApplyPaletteToDIB(kHalfPalette, photo, m_pImageCache.get(), kHalfPalette, 0, kHalfPalette);
}

// Rebuilds the image, not the areas; ComputeResults has to be called separately. It also creates
// the contour and selection when they do not exist. Without a surface or a selection the old image
// stays, and the answer is TRUE all the same.
BOOL CComplexityReserve::InvalidateResults() {
  if (!m_pContour) ResetContour();
  const CKXMatrix16* m = Surface();
  if (!m) return TRUE;
  if (!EnsureSelection(*m)) return TRUE;
  m_pImageCache.reset(MakeSurfaceImageWithMask(m_pZDisplay.get(), 1, 1, nullptr, 0, 0, m, m_pSelection.get(),
                                               MASK_NOT_MEASURED));
  if (m_pImageCache && m->GetMask()) PaintNonMeasuredPoints(m_NMPtsColor, m_pImageCache.get(), m->GetMask());
  ApplyPalettes();
  return TRUE;
}

BOOL CComplexityReserve::SetPalette(CKXPalette* pPalette) {
  if (!pPalette) return FALSE;
  // The new reference is taken before the old one is released: if the same palette is set again,
  // releasing first could drop its last reference.
  ++pPalette->m_nRefCount;
  ReleasePalette();
  m_pPalette = pPalette;
  ApplyPalettes();
  m_nRedrawState = 1;
  return TRUE;
}

// Without a surface the previous areas are kept. If the selection cannot be allocated both areas
// become 0, which Complexity turns into NO_VALUE.
void CComplexityReserve::ComputeResults() {
  const CKXMatrix16* m = Surface();
  if (!m) return;
  {
    CQuietWaitCursor quiet;
    if (EnsureSelection(*m)) {
      ComputeAreasOfHeights(m, m_pSelection.get(), MASK_NOT_MEASURED, m_dHorizontalArea, m_dDevelopedArea);
    } else {
      m_dHorizontalArea = m_dDevelopedArea = 0;
    }
  }
  const CRect rb = GetResultsRect();
  UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
}

BOOL CComplexityReserve::ApplyContour(BOOL bExclude) {
  const CKXMatrix16* m = Surface();
  if (!m || !EnsureSelection(*m)) return FALSE;
  // Brings the point list up to date with the contour before the polygon is filled from it.
  RefreshContourPoints();
  std::unique_ptr<CMask> shape = FillContourMask(*m, MASK_NOT_MEASURED, kComplexityOutline, MASK_MEASURED);
  if (!shape) return FALSE;
  // The outline has its own value in the filled mask; turning it into MASK_NOT_MEASURED makes the
  // border points count as part of the polygon.
  shape->ReplaceWhereOtherEquals(*shape, MASK_NOT_MEASURED, kComplexityOutline);
  // Only points under the polygon change, and the others keep their earlier state. Excluding a
  // large polygon and then including a smaller one inside it leaves a ring excluded; including on
  // a fresh selection changes nothing, as all points are already in.
  m_pSelection->ReplaceWhereOtherEquals(*shape, bExclude ? MASK_NOT_MEASURED : MASK_MEASURED, MASK_NOT_MEASURED);
  return TRUE;
}

// ---- results ----

void CComplexityReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  CMetrologyReserve::GetResultsTableSize(nColumns, nRows);
  nColumns *= 2;
}

CString CComplexityReserve::ValueUnit(int nValue, const CKXMatrix16* m) const {
  if (nValue == VALUE_COMPLEXITY) return u"%";
  // Areas are in the square of the X length unit, so "mm" becomes "mm2".
  return (m ? m->GetLengthUnit(AXIS_X) : CString()) + u"2";
}

// ---- drawing ----

void CComplexityReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  CRect results, image;
  if (!DrawContourStudy(pDC, left, top, right, bottom, results, image)) return;
  for (int b : {BUTTON_EXCLUDE, BUTTON_INCLUDE}) {
    const BOOL pressed = b == BUTTON_EXCLUDE ? m_bExcludePressed : m_bIncludePressed;
    DrawReserveButton(MakeStudyButton(*this, b == BUTTON_EXCLUDE ? IDS_COMPLEXITY_EXCLUDE : IDS_COMPLEXITY_INCLUDE,
                                      pressed, GetContourPointCount() < 3, GetButtonRect(b, results)),
                      pDC);
  }
}

// ---- mouse ----

int CComplexityReserve::ButtonAt(const CPoint& pt) const {
  // No button can be hit while the results are shown.
  if (m_bResultsShown) return -1;
  const CRect results = GetResultsRect();
  for (int b : {BUTTON_EXCLUDE, BUTTON_INCLUDE})
    if (GetButtonRect(b, results).PtInRect(pt)) return b;
  return -1;
}

void CComplexityReserve::PressButton(int nButton) {
  (nButton == BUTTON_EXCLUDE ? m_bExcludePressed : m_bIncludePressed) = TRUE;
}

// The release position is ignored: whichever button was pressed acts, wherever the mouse is let
// go. FALSE means that no button was pressed.
BOOL CComplexityReserve::ReleaseButton(const CPoint&) {
  if (!m_bExcludePressed && !m_bIncludePressed) return FALSE;
  // Read before both flags are cleared, since it decides between excluding and including.
  const BOOL exclude = m_bExcludePressed;
  m_bExcludePressed = m_bIncludePressed = FALSE;
  if (!ApplyContour(exclude)) return TRUE;
  // With fewer than three points there is no polygon to measure, so the results stay as they were
  // and the contour is kept.
  if (GetContourPointCount() > 2) {
    m_bResultsShown = TRUE;
    InvalidateResults();
    ComputeResults();
    // The polygon is spent: the next one starts afresh.
    ResetContour();
  }
  return TRUE;
}

// ---- commands and settings ----

void CComplexityReserve::ContourPasted() {
  // A pasted contour does not touch the selection until a button applies it, so the results are
  // hidden while the areas are measured over the selection as it stands.
  m_bResultsShown = FALSE;
  ComputeResults();
}

std::span<const CContourStudyFrame::TValueRow> CComplexityReserve::GetValueRows() const { return kComplexityValues; }

// ---- archive ----

void CComplexityReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    // Contour, selection, flag and reserved bytes must stay in this order, which the loading
    // branch follows.
    ar.WriteObject(m_pContour.get());
    ar.WriteObject(m_pSelection.get());
    ar << static_cast<LONG>(m_bResultsShown);
    model_archive::WriteZeros(ar, kComplexityReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, 12);
  // Schema 1 has 32 more bytes in front of the contour.
  if (schema == 1) model_archive::SkipBytes(ar, 32, CArchiveException::endOfFile);
  ReadContour(ar);
  ReadMaskPointer(m_pSelection, ar);
  LONG shown = 0;
  ar >> shown;
  m_bResultsShown = shown != 0;
  // These colours follow the flag in two schemas only: schema 10 holds the background, schema 11
  // the background and then the non-measured points. Reading them under another schema would shift
  // everything after them.
  if (schema == 10 || schema == 11) m_BkColor = ReadColourIndex(ar, version);
  if (schema == 11) m_NMPtsColor = ReadColourIndex(ar, version);
  if (schema >= 3) model_archive::SkipBytes(ar, kComplexityReservedBytes, CArchiveException::endOfFile);
  // Older schemas always load with the scale off, whatever the base data said.
  if (schema < 12) m_WithScale = FALSE;
  // The point list is not archived; it is derived from the contour just read.
  RefreshContourPoints();
}
