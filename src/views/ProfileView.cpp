/*
 * Paints one profile as a curve between two axes, with subclasses that add movable shapes, a mask
 * picture under the curve, or a bar spectrum. Setters store state and invalidate the window;
 * painting then configures the axes from the current profile, draws the curve or bars and puts the
 * shapes on top. The zoom window, n divisions and a start fraction x, is shared by axis, curve,
 * mask picture and shapes, so a change has to reach them together.
 */
#include "ProfileView.h"

#include "Axis.h"
#include "CurveDraw.h"
#include "DIB.h"
#include "KXMatrix16.h"
#include "Mask.h"
#include "MsgMap.h"
#include "ProfilePlots.h"
#include "RectangularSnake.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "SurfaceView.h"
#include "WndDC.h"

namespace {

const CKXMatrix16* AsProfile(const CKXObject* p) { return dynamic_cast<const CKXMatrix16*>(p); }
}  // namespace

// ---- CProfileView ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CProfileView, CObjectView)
ON_WM_SIZE()
END_MESSAGE_MAP()

CProfileView::CProfileView() { m_nCurveColor = 10; }
CProfileView::~CProfileView() = default;

BOOL CProfileView::Create(CKXObject* pStudiable, int nLeft, int nTop, int nRight, int nBottom, int nZoomDivisions,
                          double dZoomStart, CWnd* pParent, UINT nID) {
  const BOOL ok = CObjectView::Create(pStudiable, nLeft, nTop, nRight, nBottom, nZoomDivisions, dZoomStart, pParent,
                                      nID);
  m_dZoomStart = dZoomStart;
  m_nZoomDivisions = nZoomDivisions;
  m_pStudiable = m_pReferenceStudiable = pStudiable;
  m_bCreated = TRUE;
  m_rcClient = CRect(0, 0, nRight - nLeft, nBottom - nTop);
  if (pStudiable) ResetZSettings();
  return ok;
}

// The general initialisation comes first because the two assignments after it override its
// choices. A studiable that is not a CKXMatrix16 gets display type 0.
void CProfileView::ResetZSettings() {
  InitZAxisDisplayPrefs(m_pStudiable, m_ZPrefs);
  auto* m = AsProfile(m_pStudiable);
  m_ZPrefs.m_nDisplayType = m && m->m_bZAbsolute ? 3 : 0;
  m_ZPrefs.m_nRangeMode = 2;
}

CKXObject* CProfileView::GetStudiable() {
  m_pCachedStudiable = m_pStudiable;
  return m_pStudiable;
}

// The pointer is stored and read again when painting, so the object must outlive its use here.
// Null is accepted: the Z settings stay as they were and the next paint is blank.
void CProfileView::SetStudiable(CKXObject* pStudiable, BOOL bRedraw, BOOL bResetZ) {
  m_pStudiable = m_pReferenceStudiable = pStudiable;
  if (bResetZ && pStudiable) ResetZSettings();
  m_bBlank = FALSE;
  if (bRedraw && m_hWnd) Invalidate(TRUE);
}

void CProfileView::SetZoomWindow(int n, double x) {
  // The visible part is 1/n wide and must end within the profile: n = 4 allows x from 0 to 0.75, n
  // = 1 only x = 0. Otherwise the old window stays.
  if (n <= 0 || x < 0 || x > 1.0 - 1.0 / n) return;
  m_nZoomDivisions = n;
  m_dZoomStart = x;
  if (m_hWnd) Invalidate(TRUE);
}

void CProfileView::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  m_rcClient = CRect(0, 0, cx, cy);
}

void CProfileView::PrepareAxes(CKXObject* pStudiable) {
  auto* m = AsProfile(pStudiable);
  if (!m || !m_pXAxis || !m_pZAxis) return;
  m_ZPrefs.CopyToAxis(m_pZAxis);
  m_pXAxis->m_nOrientation = 1;
  m_pXAxis->m_strUnit = m->GetLengthUnit(1);
  m_pXAxis->m_dMin = m->m_bXAbsolute ? m->m_dXOffset : 0.0;
  // The index window includes its last column: a whole profile's window is as wide as nx and keeps
  // the whole extent.
  double extent = m->GetXExtent();
  const int width = m->m_nWindowLastColumn - m->m_nWindowFirstColumn + 1;
  // Columns 100 to 199 of 1000 give width 100 and a tenth of the extent. The cast matters, as
  // integer division would give 0.
  if (width > 0 && width != m->GetNx() && m->GetNx() > 0) extent *= static_cast<double>(width) / m->GetNx();
  m_pXAxis->m_dMax = m_pXAxis->m_dMin + extent;
}

// Zoom acts along X alone, so the Z axis gets the fixed window 1, 0.0.
void CProfileView::DrawAxesAndCurve(CDC* pDC, const CRect& plot) {
  if (m_bZAxis && m_pZAxis) m_pZAxis->DrawVertical(pDC, &plot, &m_rcClient, 1, 0.0);
  if (m_bXAxis && m_pXAxis) m_pXAxis->DrawHorizontal(pDC, &plot, &m_rcClient, m_nZoomDivisions, m_dZoomStart);
  auto* m = AsProfile(m_pStudiable);
  if (m_bZoomedCurve)
    DrawCurveWithDefaultStyle(m, m_nCurveColor, pDC, &m_ZPrefs, 0, &plot, m_nZoomDivisions, m_dZoomStart);
  else
    DrawProfileCurve(m, pDC, m_nCurveColor, &m_ZPrefs, m_pXAxis ? m_pXAxis->m_nOrientation : 1, &plot);
}

void CProfileView::DrawPlot(CDC* pDC) {
  const BOOL blank = m_bBlank || !m_pStudiable;
  pDC->FillSolidRect(&m_rcClient, GetStandardColor(blank ? 4 : 6));
  if (m_bFrame) DrawBlackFrame(pDC, m_rcClient);
  if (m_bBorder) DrawSunkenBorder(pDC, m_rcClient.Width(), m_rcClient.Height());
  if (!blank) {
    PrepareAxes(m_pStudiable);
    DrawAxesAndCurve(pDC, ProfilePlotRect(m_rcClient));
  }
}

void CProfileView::Draw(CDC* pDC) {
  PaintBuffered(pDC, m_rcClient, [&](CDC* dc) {
    DrawPlot(dc);
  });
}

// ---- CProfileViewWithSnake ------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CProfileViewWithSnake, CProfileView)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CProfileViewWithSnake::CProfileViewWithSnake() { m_bFrame = FALSE; }

CProfileViewWithSnake::~CProfileViewWithSnake() = default;

BOOL CProfileViewWithSnake::PreCreateWindow(CREATESTRUCT& cs) {
  if (!cs.lpszClass) cs.lpszClass = EditingViewClass();
  return CWnd::PreCreateWindow(cs);
}

BOOL CProfileViewWithSnake::Create(CKXObject* pStudiable, int nLeft, int nTop, int nRight, int nBottom, int n,
                                   double x, CWnd* pParent, UINT nID) {
  if (!CProfileView::Create(pStudiable, nLeft, nTop, nRight, nBottom, n, x, pParent, nID)) return FALSE;
  // Filled before the shape is built from its address. A 400 by 300 view gives a plot from (50,
  // 35) to (370, 270).
  m_rcPlot = CRect(50, 35, (nRight - nLeft) - 30, (nBottom - nTop) - 30);
  auto* snake = new CRectangularSnakeWithFixedHeight(&m_rcPlot, 0, 0, n, 1, CRealPoint(x, 0.0));
  SetMainSnake(snake);
  snake->SetDefaultPoints();
  return TRUE;
}

void CProfileViewWithSnake::OnSize(UINT nType, int cx, int cy) {
  CProfileView::OnSize(nType, cx, cy);
  // Reads m_rcClient, so the base handler has to update it first.
  m_rcPlot = ProfilePlotRect(m_rcClient);
}

void CProfileViewWithSnake::OnDestroy() {
  CWnd::OnDestroy();
  m_shapes.CancelDrag();
}

void CProfileViewWithSnake::SetZoomWindow(int n, double x) {
  // Tested here too, because the shapes must not receive a window that the view refuses.
  if (n <= 0 || x < 0 || x > 1.0 - 1.0 / n) return;
  m_nZoomDivisions = n;
  m_dZoomStart = x;
  m_shapes.SetZoomWindow(n, x);
  if (m_hWnd) Invalidate(TRUE);
}

void CProfileViewWithSnake::Draw(CDC* pDC) {
  DrawBuffered(pDC, m_rcClient, [this](CDC* dc) {
    // The qualified call matters: a plain Draw would come back to this override without end. The
    // shapes follow so that they lie over the curve.
    CProfileView::Draw(dc);
    DrawSnakes(dc);
  });
}

// ---- CProfileViewWithSnakeAndMask -----------------------------------------------------------------

void CProfileViewWithSnakeAndMask::SetZoomWindow(int n, double x) {
  if (n <= 0 || x < 0 || x > 1.0 - 1.0 / n) return;
  // The mask picture was built for the old zoom. Discarding it after the range test keeps it when
  // the request is refused.
  DiscardMaskImage();
  CProfileViewWithSnake::SetZoomWindow(n, x);
}

void CProfileViewWithSnakeAndMask::Draw(CDC* pDC) {
  PaintBuffered(pDC, m_rcClient, [&](CDC* dc) {
    dc->FillSolidRect(&m_rcClient, GetStandardColor(m_pStudiable ? 6 : 4));
    if (m_bBorder) DrawSunkenBorder(dc, m_rcClient.Width(), m_rcClient.Height());
    if (m_pStudiable) {
      PrepareAxes(m_pStudiable);
      // Built at the first paint that needs it, then reused until discarded. Its colours are set
      // at that moment, so a later change of m_nMaskColor shows only after DiscardMaskImage.
      if (!m_mask.m_pImage && m_mask.m_pMask) {
        const CMask* mask = m_mask.m_pMask;
        // Width() is right minus left, so one is added to cover both edge pixels: 50 to 370 gives
        // 321 columns.
        m_mask.m_pImage = MakeMaskOverlayImage(mask, m_rcPlot.Width() + 1, m_rcPlot.Height() + 1, m_nZoomDivisions, 1,
                                               m_dZoomStart, 0.0);
        if (m_mask.m_pImage) {
          m_mask.m_pImage->SetColorTableEntry(0, m_nMaskColor);
          m_mask.m_pImage->SetColorTableEntry(249, 6);
        }
      }
      if (m_mask.m_pImage)
        m_mask.m_pImage->DrawInRect(dc, m_rcPlot.left, m_rcPlot.top, m_rcPlot.right, m_rcPlot.bottom, 1, nullptr, FALSE,
                                 253, SRCCOPY, COLORONCOLOR);
      DrawAxesAndCurve(dc, m_rcPlot);
    }
    DrawSnakes(dc);
  });
}

// ---- CSpectrumProfileView -------------------------------------------------------------------------

void CSpectrumProfileView::SetupAxes(CKXObject* pStudiable) {
  auto* m = AsProfile(pStudiable);
  if (!m || !m_pXAxis || !m_pZAxis) return;
  InitZAxisDisplayPrefs(pStudiable, m_ZPrefs);
  m_ZPrefs.m_nRangeMode = 2;
  m_ZPrefs.m_nDisplayType = m_bDecibels ? 1 : 0;
  const int nx = m->GetNx();
  m_pXAxis->m_strUnit.Empty();
  // Integer halves put zero in the middle: nx = 512 and nx = 513 both give -256 to 256.
  m_pXAxis->m_dMin = -(nx / 2);
  m_pXAxis->m_dMax = nx / 2;
  m_pXAxis->m_bArrow = FALSE;
  m_pXAxis->m_bExtension = FALSE;
  m_pXAxis->m_bLabels = TRUE;
  // With Z from 1000 to 3000, a ratio of 2 and a step of 0.5, the extent is 500. A zero ratio
  // gives 0 instead of a division by zero.
  const double extent =
      m->m_dZRatio != 0 ? (static_cast<double>(m->GetZMax()) - m->GetZMin()) / m->m_dZRatio * m->m_dZStep : 0.0;
  // Decibels end at 0, so an extent of 80 gives -80 to 0; the linear scale gives 0 to 80.
  if (m_bDecibels) {
    m_pZAxis->m_strUnit = u"dBc";
    m_pZAxis->m_dMin = -extent;
    m_pZAxis->m_dMax = 0;
  } else {
    m_pZAxis->m_strUnit = m->GetLengthUnit(3);
    m_pZAxis->m_dMin = 0;
    m_pZAxis->m_dMax = extent;
  }
  m_pZAxis->m_bArrow = TRUE;
  m_pZAxis->m_bExtension = TRUE;
  m_pZAxis->m_bLabels = TRUE;
}

void CSpectrumProfileView::Draw(CDC* pDC) {
  PaintBuffered(pDC, m_rcClient, [&](CDC* dc) {
    dc->FillSolidRect(&m_rcClient, GetStandardColor(m_pStudiable ? 6 : 4));
    if (m_bBorder) DrawSunkenBorder(dc, m_rcClient.Width(), m_rcClient.Height());
    if (auto* m = AsProfile(m_pStudiable)) {
      SetupAxes(m_pStudiable);
      if (m_bZAxis) m_pZAxis->DrawVertical(dc, &m_rcPlot, &m_rcClient, 1, 0.0);
      if (m_bXAxis) m_pXAxis->DrawHorizontal(dc, &m_rcPlot, &m_rcClient, m_nZoomDivisions, m_dZoomStart);
      // Half a column as a fraction of the width, 0.001 for 500 columns, shifts the start of the
      // bars against that of the axis.
      const double half = m->GetNx() > 0 ? 0.5 / m->GetNx() : 0.0;
      DrawSpectrumBars(m, dc, &m_rcPlot, m_mask.m_pMask, 9, 32, &m_ZPrefs, TRUE, m_nZoomDivisions, m_dZoomStart + half);
    }
    DrawSnakes(dc);
  });
}
