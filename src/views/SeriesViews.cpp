/*
 * Shows a series either as a whole, with stacked profiles, envelopes and mean, or one member at a
 * time. The first kind of view keeps its derived matrices and picture between paints: a new series
 * clears m_bComputed, and the next paint runs Recompute before drawing. Its subclasses lay shapes
 * and a mask picture over that result. The stepping view places a slider, two buttons and a
 * position field under a surface image, and its next and previous commands go through one
 * selection method that keeps member, controls and host in step.
 */
#include "SeriesViews.h"

#include <memory>

#include "Axis.h"
#include "CurveDraw.h"
#include "DIB.h"
#include "ObjectView.h"
#include "KXMatrix16Series.h"
#include "Mask.h"
#include "MsgMap.h"
#include "PreviewHost.h"
#include "ProfileView.h"
#include "RectangularSnake.h"
#include "SeriesDrawing.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "SurfaceView.h"
#include "WndDC.h"

namespace {
// Deflating changes a rectangle in place, so a copy is shrunk: 400 by 300 with d = 30 becomes (30,
// 30) to (370, 270).
CRect Inset(const CRect& r, int d) {
  CRect x = r;
  x.DeflateRect(d, d);
  return x;
}
}  // namespace

// ---- CSerieProfileView ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSerieProfileView, CObjectView)
ON_WM_SIZE()
END_MESSAGE_MAP()

CSerieProfileView::CSerieProfileView() = default;

// The envelopes and the picture belong to the view. The series and its summary matrix do not and
// are left alone.
CSerieProfileView::~CSerieProfileView() {
  DeleteEnvelopes();
  delete m_pImage;
}

// The loop runs over the addresses of the pointers so that it can also clear them; a second call
// then deletes nulls, which does nothing.
void CSerieProfileView::DeleteEnvelopes() {
  for (CKXMatrix16** p : {&m_pMax, &m_pMin, &m_pMean, &m_pMaxWithOffsets, &m_pMinWithOffsets, &m_pMeanWithOffsets}) {
    delete *p;
    *p = nullptr;
  }
}

// The two unnamed zoom arguments are ignored: this view shows the full width, so the base class
// gets 1 and 0.0.
BOOL CSerieProfileView::Create(CKXObject* pSeries, int nLeft, int nTop, int nRight, int nBottom, int, double,
                               CWnd* pParent, UINT nID) {
  const BOOL ok = CObjectView::Create(pSeries, nLeft, nTop, nRight, nBottom, 1, 0.0, pParent, nID);
  m_pSeries = dynamic_cast<CKXMatrix16Series*>(pSeries);
  m_rcClient = CRect(0, 0, nRight - nLeft, nBottom - nTop);
  if (m_pSeries && !m_pSeries->GetReferenceMember()) m_pSeries->UpdateReferenceMember();
  // Profiles need a margin of 30 for the axes, while surfaces fill the view up to 1 pixel from its
  // edge. Without a series the margin is 30.
  m_rcPlot = Inset(m_rcClient, m_pSeries && m_pSeries->GetReferenceNy() != 1 ? 1 : 30);
  m_bCreated = TRUE;
  return ok;
}

void CSerieProfileView::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  m_rcClient = CRect(0, 0, cx, cy);
}

CKXObject* CSerieProfileView::GetStudiable() {
  m_pCachedStudiable = m_pSeries;
  return m_pSeries;
}

void CSerieProfileView::SetStudiable(CKXObject* pStudiable, BOOL bRedraw, BOOL bResetZ) {
  m_pSeries = dynamic_cast<CKXMatrix16Series*>(pStudiable);
  // Null or an object of another type ends here, with m_pSeries null and no repaint requested.
  if (!m_pSeries) return;
  if (!m_pSeries->GetSummaryMatrix()) m_pSeries->UpdateSummaryMatrix();
  m_pSummary = m_pSeries->GetSummaryMatrix();
  if (bResetZ && m_pSummary) {
    // With m_bResetZOnRecompute set, Recompute finds the Z range and initialises the settings
    // itself, so the work is not done twice.
    if (!m_bResetZOnRecompute) {
      m_pSeries->RecomputeZRange();
      InitZAxisDisplayPrefs(m_pSeries, m_ZPrefs);
    }
    m_ZPrefs.m_nDisplayType = m_pSummary->m_bZAbsolute ? 3 : 0;
  }
  m_bBlank = FALSE;
  // Leaves the costly part to the next paint, where the drawing methods call Recompute.
  m_bComputed = FALSE;
  if (bRedraw && m_hWnd) Invalidate();
}

// Does not clear m_bComputed, since envelopes and mean do not depend on the selection. The
// selected member is fetched at paint time.
BOOL CSerieProfileView::SelectItem(int nIndex, BOOL bRedraw) {
  if (!m_pSeries || nIndex < -1 || nIndex >= m_pSeries->GetMemberArraySize()) return FALSE;
  m_nSelectedItem = nIndex;
  if (bRedraw && m_hWnd) Invalidate();
  return TRUE;
}

// Called from Recompute with the summary matrix, so the axes keep these values until the next
// recomputation. Without a matrix or without both axes they stay unchanged.
void CSerieProfileView::PrepareAxes(CKXObject* pStudiable) {
  auto* m = dynamic_cast<const CKXMatrix16*>(pStudiable);
  if (!m || !m_pXAxis || !m_pZAxis) return;
  m_ZPrefs.CopyToAxis(m_pZAxis);
  m_pXAxis->m_nOrientation = 1;
  m_pXAxis->m_strUnit = m->GetLengthUnit(1);
  m_pXAxis->m_dMin = m->m_bXAbsolute ? m->m_dXOffset : 0.0;
  m_pXAxis->m_dMax = m_pXAxis->m_dMin + m->GetXExtent();
}

// Rebuilds what the view derives from the series. The order counts: the Z settings must be ready
// before PrepareAxes and the stacked picture use them, and the old envelopes must be deleted
// before their pointers are filled again. Without a series it returns early and m_bComputed stays
// FALSE.
void CSerieProfileView::Recompute() {
  if (!m_pSeries) return;
  m_pSeries->RecomputeZRange();
  m_ZPrefs.m_bInitialised = FALSE;
  if (m_bResetZOnRecompute) InitZAxisDisplayPrefs(m_pSeries, m_ZPrefs);
  if (!m_pSeries->GetSummaryMatrix()) m_pSeries->UpdateSummaryMatrix();
  m_pSummary = m_pSeries->GetSummaryMatrix();
  DeleteEnvelopes();
  // Both variants, without and with offsets, are computed here so that drawing can pick one by
  // display type without another pass.
  m_pSeries->ComputeMinMaxMeanMatrices(&m_pMin, &m_pMax, &m_pMean, FALSE);
  m_pSeries->ComputeMinMaxMeanMatrices(&m_pMinWithOffsets, &m_pMaxWithOffsets, &m_pMeanWithOffsets, TRUE);
  PrepareAxes(m_pSummary);
  delete m_pImage;
  // Cleared because a series of surfaces gets no picture here; its image is made in
  // DrawSurfaceSeries from the selected member.
  m_pImage = nullptr;
  if (!m_pSeries->GetReferenceMember()) m_pSeries->UpdateReferenceMember();
  if (m_pSeries->GetReferenceNy() == 1) {
    CClientDC screen(nullptr);
    // release() passes ownership to m_pImage, which the next Recompute or the destructor deletes.
    m_pImage = DrawSeriesPreview(m_pSeries, &screen, &m_ZPrefs, 4, 6, m_rcPlot.left, m_rcPlot.top, m_rcPlot.right,
                                 m_rcPlot.bottom)
                   .release();
  }
  m_bComputed = TRUE;
}

void CSerieProfileView::DrawEnvelopesAndAxes(CDC* pDC, const CRect& plot) {
  // Display type 3 stands for absolute heights and selects the matrices with offsets.
  const bool absolute = m_ZPrefs.m_nDisplayType == 3;
  auto curve = [&](const CKXMatrix16* m) {
    if (m) DrawCurveWithDefaultStyle(m, 0, pDC, &m_ZPrefs, 0, &plot, 1.0, 0.0);
  };
  if (m_bShowEnvelopes) {
    curve(absolute ? m_pMinWithOffsets : m_pMin);
    curve(absolute ? m_pMaxWithOffsets : m_pMax);
  }
  if (m_bShowMean) curve(absolute ? m_pMeanWithOffsets : m_pMean);
  if (m_pZAxis) {
    m_pZAxis->DrawVertical(pDC, &plot, &m_rcClient, 1, 0.0);
    // The same axis again on the right side, without labels.
    auto copy = std::make_unique<CAxis>();
    *copy = *m_pZAxis;
    // These changes touch the copy alone, so m_pZAxis keeps its own position and labels for the
    // next paint.
    copy->m_nPosition = 1;
    copy->m_nLabelSide = 1;
    copy->m_bLabels = FALSE;
    copy->DrawVertical(pDC, &plot, &m_rcClient, 1, 0.0);
  }
  if (m_pXAxis) m_pXAxis->DrawHorizontal(pDC, &plot, &m_rcClient, 1, 0.0);
}

// Paints from back to front: stacked picture, selected member, then envelopes and axes. Draw calls
// it with a series set, which the code below relies on.
void CSerieProfileView::DrawProfileSeries(CDC* pDC) {
  if (m_bBlank) return;
  if (!m_bComputed) Recompute();
  if (m_pImage)
    m_pImage->DrawInRect(pDC, m_rcPlot.left, m_rcPlot.top, m_rcPlot.right, m_rcPlot.bottom, 1, nullptr, FALSE, 253,
                         SRCCOPY, COLORONCOLOR);
  if (m_nSelectedItem >= 0 && m_pSeries->GetMemberArraySize() > 0) {
    // The series may have become shorter since the selection: item 7 of a series that now has 5
    // members draws member 4.
    const INT_PTR i = std::min<INT_PTR>(m_nSelectedItem, m_pSeries->GetMemberArraySize() - 1);
    if (CKXMatrix16* member = m_pSeries->GetMember(i))
      DrawCurveWithDefaultStyle(member, 0, pDC, &m_ZPrefs, 0, &m_rcPlot, 1.0, 0.0);
  }
  DrawEnvelopesAndAxes(pDC, m_rcPlot);
}

void CSerieProfileView::DrawSurfaceSeries(CDC* pDC) {
  if (m_bBlank) return;
  if (!m_bComputed) Recompute();
  // The image is made anew at each paint while a member is selected. An index out of range is not
  // clamped here; the picture already held, if there is one, is drawn.
  if (m_nSelectedItem >= 0 && m_nSelectedItem < m_pSeries->GetMemberArraySize()) {
    delete m_pImage;
    double zoom[4];
    ResetZoomWindow(zoom);
    m_pImage = MakeSurfaceImage(&m_ZPrefs, 1, 1, zoom, 0.0, 0.0, m_pSeries->GetMember(m_nSelectedItem));
  }
  if (m_pImage)
    m_pImage->DrawInRect(pDC, m_rcPlot.left, m_rcPlot.top, m_rcPlot.right, m_rcPlot.bottom, 1, nullptr, FALSE, 253,
                         SRCCOPY, COLORONCOLOR);
}

void CSerieProfileView::Draw(CDC* pDC) {
  PaintBuffered(pDC, m_rcClient, [&](CDC* dc) {
    const BOOL savedBlank = m_bBlank;
    // A missing series is painted like a blank view. The flag is forced for this paint and
    // restored at the end, so the caller's setting survives.
    if (!m_pSeries) m_bBlank = TRUE;
    if (m_bBlank)
      dc->FillSolidRect(&m_rcClient, GetStandardColor(4));
    else if (m_bWhiteBackground)
      dc->FillSolidRect(&m_rcClient, GetStandardColor(6));
    DrawSunkenBorder(dc, m_rcClient.Width(), m_rcClient.Height());
    if (m_pSeries) {
      // One row per member means profiles; anything else is drawn as surfaces.
      if (m_pSeries->GetReferenceNy() == 1)
        DrawProfileSeries(dc);
      else
        DrawSurfaceSeries(dc);
    }
    m_bBlank = savedBlank;
  });
}

// ---- CSerieProfileViewWithSnake -------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CSerieProfileViewWithSnake, CSerieProfileView)
ON_WM_SIZE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CSerieProfileViewWithSnake::CSerieProfileViewWithSnake() { m_bWhiteBackground = TRUE; }

BOOL CSerieProfileViewWithSnake::PreCreateWindow(CREATESTRUCT& cs) {
  // A class name chosen by the caller is kept; EditingViewClass fills in when there is none.
  if (!cs.lpszClass) cs.lpszClass = EditingViewClass();
  return CWnd::PreCreateWindow(cs);
}

BOOL CSerieProfileViewWithSnake::Create(CKXObject* pSeries, int nLeft, int nTop, int nRight, int nBottom, int, double,
                                        CWnd* pParent, UINT nID) {
  if (!CSerieProfileView::Create(pSeries, nLeft, nTop, nRight, nBottom, 1, 0.0, pParent, nID)) return FALSE;
  // The shapes use a margin of 30 even for surfaces, where m_rcPlot leaves 1 pixel. The rectangle
  // is filled before the shape is built from its address.
  m_rcShapePlot = Inset(m_rcClient, 30);
  auto* snake = new CRectangularSnakeWithFixedHeight(&m_rcShapePlot, 0, 0, 1, 1, CRealPoint(0, 0));
  SetMainSnake(snake);
  snake->SetDefaultPoints();
  return TRUE;
}

void CSerieProfileViewWithSnake::OnSize(UINT nType, int cx, int cy) {
  CSerieProfileView::OnSize(nType, cx, cy);
  // Depends on m_rcClient, which the base handler has just updated.
  m_rcShapePlot = Inset(m_rcClient, 30);
}

void CSerieProfileViewWithSnake::OnDestroy() {
  CWnd::OnDestroy();
  // Ends a drag that was still going on when the window was destroyed.
  m_shapes.CancelDrag();
}

void CSerieProfileViewWithSnake::Draw(CDC* pDC) {
  DrawBuffered(pDC, m_rcClient, [this](CDC* dc) {
    CSerieProfileView::Draw(dc);
    // The base Draw has restored m_bBlank by now, so this tests the view's own setting, not the
    // value forced for a missing series.
    if (!m_bBlank) m_shapes.Draw(dc);
  });
}

// ---- CSerieProfileViewWithSnakeAndMask ------------------------------------------------------------

CSerieProfileViewWithSnakeAndMask::CSerieProfileViewWithSnakeAndMask() { m_bWhiteBackground = FALSE; }

void CSerieProfileViewWithSnakeAndMask::Draw(CDC* pDC) {
  PaintBuffered(pDC, m_rcClient, [&](CDC* dc) {
    // Comes before the mask step because the masked picture is cloned from the m_pImage made
    // there.
    if (!m_bComputed) Recompute();
    if (m_pSeries) {
      dc->FillSolidRect(&m_rcClient, GetStandardColor(6));
      DrawSunkenBorder(dc, m_rcClient.Width(), m_rcClient.Height());
      // Excluded columns of the stacked picture: its background turns to the overlay colour 34.
      if (!m_mask.m_pImage && m_pImage) m_mask.m_pImage = CloneDIB(m_mask.m_pMask, m_pImage, 34);
      // The clone is kept until the mask image is discarded. A series of surfaces has no stacked
      // picture to clone, so this step is then skipped.
      if (m_mask.m_pImage)
        m_mask.m_pImage->DrawInRect(dc, m_rcShapePlot.left, m_rcShapePlot.top, m_rcShapePlot.right,
                                 m_rcShapePlot.bottom, 1, nullptr, FALSE, 253, SRCCOPY, COLORONCOLOR);
      // DrawEnvelopesAndAxes reads the member flag, so the mean is switched off for this one call
      // and the setting put back afterwards.
      const BOOL mean = m_bShowMean;
      m_bShowMean = FALSE;
      DrawEnvelopesAndAxes(dc, m_rcPlot);
      m_bShowMean = mean;
    }
    if (!m_bBlank) m_shapes.Draw(dc);
  });
}

// ---- CSeriesSurfaceView ---------------------------------------------------------------------------

CSeriesSurfaceView::CSeriesSurfaceView() {
  m_slider.m_pView = this;
  m_previous.m_pView = this;
  m_next.m_pView = this;
}

// The controls are children of the parent window, not of this view, so they do not go away with
// the view's own window. The handle test skips those never created or already destroyed.
CSeriesSurfaceView::~CSeriesSurfaceView() {
  for (CWnd* w : {static_cast<CWnd*>(&m_slider), static_cast<CWnd*>(&m_position), static_cast<CWnd*>(&m_previous),
                  static_cast<CWnd*>(&m_next)})
    if (w->m_hWnd) w->DestroyWindow();
}

int CSeriesSurfaceView::GetMemberCount() const {
  return m_pSeries ? static_cast<int>(m_pSeries->GetMemberArraySize()) : 0;
}

BOOL CSeriesSurfaceView::CreateSeries(CKXMatrix16Series* pSeries, int nLeft, int nTop, int nRight, int nBottom,
                                      int nZoomX, int nZoomY, double dStart, CWnd* pParent, UINT nID,
                                      BOOL bFreeDrawing) {
  // A negative index, as left by selecting none, is refused. One that is too large is clamped
  // below: 9 with 4 members becomes 3.
  if (!pSeries || m_nCurrentItem < 0 || pSeries->GetMemberArraySize() == 0) return FALSE;
  const int count = static_cast<int>(pSeries->GetMemberArraySize());
  if (m_nCurrentItem >= count) m_nCurrentItem = count - 1;
  CKXMatrix16* member = pSeries->GetMember(m_nCurrentItem);
  if (!member) return FALSE;
  m_pSeries = pSeries;
  // The lowest 20 pixels are kept free for the row of controls. The single dStart serves both
  // directions.
  if (!CreateWithSnakes(member, nLeft, nTop, nRight, nBottom - 20, nZoomX, nZoomY, dStart, dStart, pParent, nID,
                        bFreeDrawing))
    return FALSE;
  // From the left edge the row holds the previous button (0 to 20), the position field (20 to 70),
  // the next button (70 to 90) and the slider up to the right edge.
  const CRect slider(nLeft + 90, nBottom - 20, nRight, nBottom);
  const CRect previous(nLeft, nBottom - 19, nLeft + 20, nBottom - 1);
  const CRect next(nLeft + 70, nBottom - 19, nLeft + 90, nBottom - 1);
  const CRect position(nLeft + 20, nBottom - 20, nLeft + 70, nBottom);
  m_slider.Create(WS_CHILD | WS_VISIBLE, slider, pParent, IDC_SERIES_SLIDER);
  m_slider.SetRange(0, count - 1);
  m_previous.Create(u"", WS_CHILD | WS_VISIBLE | BS_BITMAP, previous, pParent, IDC_SERIES_PREVIOUS);
  // The bitmap is a member because the button uses its handle without owning it, so it has to live
  // as long as the button shows it.
  if (m_bmpPrevious.LoadBitmap(IDB_PREVIOUS_SURFACE))
    m_previous.SetBitmap(static_cast<HBITMAP>(m_bmpPrevious.m_hObject));
  m_next.Create(u"", WS_CHILD | WS_VISIBLE | BS_BITMAP, next, pParent, IDC_SERIES_NEXT);
  if (m_bmpNext.LoadBitmap(IDB_NEXT_SURFACE)) m_next.SetBitmap(static_cast<HBITMAP>(m_bmpNext.m_hObject));
  m_position.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_CENTER, position, pParent, IDC_SERIES_POSITION);
  // The field takes the font of the parent; a null answer means the system font, and then nothing
  // is sent.
  if (HFONT font = reinterpret_cast<HFONT>(pParent->SendMessage(WM_GETFONT)))
    m_position.SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  CString text;
  // Indices start at 0 but the text counts from 1: item 0 of 5 reads 1/5.
  text.Format(u"%d/%d", m_nCurrentItem + 1, count);
  m_position.SetWindowText(text);
  m_slider.SetPos(m_nCurrentItem);
  return TRUE;
}

// Index -1 clears the shown member and gives the text 0/5 for a series of 5. A refused index
// returns before the controls, the image or the host are touched.
BOOL CSeriesSurfaceView::SelectItem(int nIndex) {
  if (!m_pSeries || nIndex < -1 || nIndex >= GetMemberCount()) return FALSE;
  if (m_slider.m_hWnd) m_slider.SetPos(nIndex);
  m_nCurrentItem = nIndex;
  m_pStudiable = m_pScaleStudiable = nIndex >= 0 ? m_pSeries->GetMember(nIndex) : nullptr;
  m_bImageChanged = TRUE;
  // The held image shows the former member and has to go before the repaint.
  DiscardImage();
  if (m_hWnd) Invalidate();
  CString text;
  text.Format(u"%d/%d", nIndex + 1, GetMemberCount());
  if (m_position.m_hWnd) m_position.SetWindowText(text);
  // Sent last, so that a host reading the view finds the new member, image state and text in
  // place.
  NotifyHost(PREVIEW_AFTER_MEMBER_CHANGE);
  return TRUE;
}

void CSeriesSurfaceView::SelectNext() {
  const int n = GetMemberCount();
  // Wraps around: after item 4 of 5 comes item 0. From -1 it also goes to 0, and an empty series
  // is left alone.
  if (n > 0) SelectItem(m_nCurrentItem + 1 >= n ? 0 : m_nCurrentItem + 1);
}

void CSeriesSurfaceView::SelectPrevious() {
  const int n = GetMemberCount();
  // Wraps the other way: before item 0 of 5 comes item 4, which is also where -1 leads.
  if (n > 0) SelectItem(m_nCurrentItem - 1 < 0 ? n - 1 : m_nCurrentItem - 1);
}

void CSeriesSurfaceView::BuildContextMenu() {
  CSurfaceViewWithSnakeAndMask::BuildContextMenu();
  // Without a shown member the menu keeps just the entries of the base class.
  if (!m_pStudiable) return;
  m_menu.AppendTextItem(MF_SEPARATOR);
  m_menu.AppendTextItem(MF_STRING, ID_SURFACE_NEXT);
  m_menu.AppendTextItem(MF_STRING, ID_SURFACE_PREVIOUS);
  SetMenuItemIcon(&m_menu, ID_SURFACE_NEXT, IDI_NEXT_SURFACE, FALSE);
  SetMenuItemIcon(&m_menu, ID_SURFACE_PREVIOUS, IDI_PREVIOUS_SURFACE, FALSE);
}

// The two stepping commands are handled here and answer TRUE; other identifiers go on to the base
// class, whose answer is returned.
BOOL CSeriesSurfaceView::OnViewCommand(UINT nID) {
  if (nID == ID_SURFACE_NEXT) {
    SelectNext();
    return TRUE;
  }
  if (nID == ID_SURFACE_PREVIOUS) {
    SelectPrevious();
    return TRUE;
  }
  return CSurfaceViewWithSnakeAndMask::OnViewCommand(nID);
}
