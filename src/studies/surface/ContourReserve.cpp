/*
 * Hosts a contour window inside a page frame and keeps that window, its settings and a toolbar
 * shared by the contour frames in step with the frame's state. InitReserve checks the profile,
 * makes or carries over the settings, builds the window on them, then applies colours and
 * levelling before the results are registered. Activate and Deactivate switch between the live
 * window and the picture that DoDrawings has the window paint into the page. The window holds a
 * plain pointer to the settings, so it has to be destroyed before they are replaced or freed. The
 * toolbar belongs to the main frame and is reached through two file-level pointers.
 */
#include "ContourReserve.h"

#include <algorithm>
#include <cmath>

#include "ContourWindow.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "DocView.h"
#include "DocWindows.h"
#include "FrameHost.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXToolBar.h"
#include "MessageBoxes.h"
#include "RegistryHelpers.h"
#include "ProfileAccess.h"
#include "SettingsExchange.h"
#include "SpyLog.h"
#include "StandardColors.h"
#include "StudyFrameKind.h"
#include "UnitFamilies.h"
#include "WinApp.h"
#include "resource.h"
#include "Utilities.h"

IMPLEMENT_SERIAL(CContourReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 8)

namespace {

// The drawing toolbar lives with the main frame: it is destroyed with it, never with a frame.
class CContourDrawingBar : public CKXToolBar {
 public:
  ~CContourDrawingBar() override;
  void PostNcDestroy() override { delete this; }
};

CContourDrawingBar* g_pDrawingBar = nullptr;
CFrameWnd* g_pDrawingBarFrame = nullptr;  // the main frame that holds it

// The bar deletes itself in PostNcDestroy when the main frame goes, so the shared pointer is
// cleared here; otherwise the next GetDrawingToolBar would read a freed object.
CContourDrawingBar::~CContourDrawingBar() {
  if (g_pDrawingBar == this) g_pDrawingBar = nullptr;
}

CFrameWnd* MainFrame() {
  CWinApp* app = AfxGetApp();
  return app ? dynamic_cast<CFrameWnd*>(app->m_pMainWnd) : nullptr;
}

}  // namespace

// Rounds the magnitude and puts the sign back, so halves go away from zero: 0.25 x 10 = 2.5 gives
// 3, and -0.25 x 10 gives -3. The 1e-9 lets a product that floating point left just under a half
// still round up. The result is not limited to the profile; callers clamp it.
int ContourIndexOfFraction(double dFraction, int nCount) {
  const double p = dFraction * nCount;
  const double r = std::floor(std::fabs(p) + 0.5 + 1e-9);
  return SaturatedLong(p < 0 ? -r : r);
}

CReserve* NewContourReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CContourReserve(pView, rect, nBankPosition);
}

// Forgets a stale bar without deleting it, since the bar frees itself with its window. After that
// EnsureDrawingToolBar makes a new one on the current main frame.
CKXToolBar* CContourReserve::GetDrawingToolBar() {
  // a bar of a main frame that is gone is not ours to use
  if (g_pDrawingBar && (!g_pDrawingBar->m_hWnd || g_pDrawingBarFrame != MainFrame())) g_pDrawingBar = nullptr;
  return g_pDrawingBar;
}

CContourReserve::CContourReserve() { InitDefaults(); }

CContourReserve::CContourReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults();
}

// The copy gets its own settings but no window; InitReserve builds one for it. InitDefaults runs
// before the members are copied so that it cannot overwrite them.
CContourReserve::CContourReserve(const CContourReserve& o) : CStudyFrameOf() {
  o.CopyMetrologyTo(*this);
  InitDefaults();
  m_SegmentsColor = o.m_SegmentsColor;
  m_bWithAxis = o.m_bWithAxis;
  if (o.m_pSettings) m_pSettings = std::make_unique<CContourWindowSettings>(*o.m_pSettings);
}

CContourReserve::~CContourReserve() {
  // The window reads the settings while it goes.
  m_pContourWindow.reset();
  m_pSettings.reset();
}

void CContourReserve::InitDefaults() {
  SetStudyFrameKind(*this, IDR_CONTOUR_TOOLBAR, IDS_CONTOUR_SECTION,
                    FRAME_INTERACTIVE | FRAME_ACTIVATABLE | FRAME_OWN_VERTICAL_SCALE);
  m_WithScale = FALSE;
}

// Null without a document, with a negative bank position, or when the node's studiable is of
// another class.
CKXMatrix16* CContourReserve::GetProfile() const {
  if (!m_pDocument || m_nBankPosition < 0) return nullptr;
  return dynamic_cast<CKXMatrix16*>(GetNodeStudiable());
}

// ---- the window ----

void CContourReserve::DestroyWindowObject() {
  if (!m_pContourWindow) return;
  // The window empties the dimension table as it goes: the frame keeps its dimensions.
  CQuoteTab* kept = nullptr;
  if (m_pSettings) {
    kept = m_pSettings->m_pQuotes;
    m_pSettings->m_pQuotes = new CQuoteTab;
  }
  m_pContourWindow.reset();
  if (m_pSettings) {
    delete m_pSettings->m_pQuotes;
    m_pSettings->m_pQuotes = kept;
  }
}

CRect CContourReserve::WindowRect() const { return DocWindows().PageToClientRect(m_pView, m_rectInner); }

// bShow only decides whether the move repaints; the window's visibility is set by the ShowWindow
// calls in InitReserve, Activate and Deactivate.
void CContourReserve::PlaceWindow(BOOL bShow) {
  if (!m_pContourWindow || !m_pContourWindow->m_hWnd) return;
  const CRect r = WindowRect();
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
  if (!bShow) flags |= SWP_NOREDRAW;
  m_pContourWindow->SetWindowPos(nullptr, r.left, r.top, r.Width(), r.Height(), flags);
}

BOOL CContourReserve::EnsureDrawingToolBar() {
  if (GetDrawingToolBar()) return TRUE;
  CFrameWnd* main = MainFrame();
  if (!main) {
    m_strMessage = u"No Frame Wnd !";
    return FALSE;
  }
  auto* bar = new CContourDrawingBar;
  if (!bar->CreateEx(main, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP, CRect(0, 0, 0, 0), IDW_CONTOUR_DRAWING_TOOLBAR) ||
      !bar->LoadToolBar(IDR_CONTOUR_DRAWING_TOOLBAR)) {
    // CreateEx may fail before a window exists, while a failed LoadToolBar leaves one. With a
    // window, DestroyWindow ends in PostNcDestroy, which deletes the bar, so a delete here as well
    // would free it twice.
    if (bar->m_hWnd) bar->DestroyWindow();  // deletes it
    else delete bar;
    m_strMessage = u"Echec \u00e0 la cr\u00e9ation de la 2\u00e8me toolbar de CContourReserve !\n";
    return FALSE;
  }
  // Recorded only once creation and loading have both succeeded, so the shared pointer never
  // refers to a half-made bar.
  g_pDrawingBar = bar;
  g_pDrawingBarFrame = main;
  bar->SetWindowText(u"Contour Drawing Toolbar");
  bar->EnableDocking(CBRS_ALIGN_ANY);
  main->DockControlBar(bar, AFX_IDW_DOCKBAR_BOTTOM);
  bar->SetBarStyle(bar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
  bar->SetBorders(2, 2, 2, 2);
  if (!m_bActive) main->ShowControlBar(bar, FALSE, FALSE);
  return TRUE;
}

void CContourReserve::ShowDrawingToolBar(BOOL bShow) {
  CFrameWnd* main = MainFrame();
  CKXToolBar* bar = GetDrawingToolBar();
  if (!bar || !main) return;
  main->ShowControlBar(bar, bShow, FALSE);
  main->RecalcLayout();
}

// Returns TRUE on purpose: InitReserve passes it on, so the frame stays in the document with its
// settings and the reason in m_strMessage. An empty string keeps the message already set, as
// EnsureDrawingToolBar does.
BOOL CContourReserve::FailInit(const CString& strMessage) {
  if (!strMessage.IsEmpty()) m_strMessage = strMessage;
  m_bActivatable = FALSE;
  if (m_bActive && m_pView) {
    ShowDrawingToolBar(FALSE);  // no window to draw in
    DocWindows().ActivateCurrentReserve(m_pView, TRUE);
  }
  DestroyWindowObject();
  return TRUE;
}

void CContourReserve::ApplyColours() {
  if (!m_pSettings) return;
  m_pSettings->m_nElementColor = m_SegmentsColor;
  m_pSettings->m_bShowAxes = m_bWithAxis;
  // With a window the background and curve colours go through it; without one they are written
  // straight to the settings, where a later window finds them.
  if (m_pContourWindow) {
    m_pContourWindow->SetColours(m_BkColor, m_CurveColor);
  } else {
    m_pSettings->m_nBackgroundColor = m_BkColor;
    m_pSettings->m_nProfileColor = m_CurveColor;
  }
}

// Needs settings to exist. The stored indices are clamped to the present profile, then the shape
// is turned by minus the slope's angle: a slope of 0.1 gives about -0.0997 rad. The dimensions
// turn by the same angle, or they would no longer lie on the shape. A slope that is not finite
// updates the reference's ends but turns nothing.
void CContourReserve::ApplyReferenceSegment() {
  CContourWindowSettings& s = *m_pSettings;
  if (!s.m_bLevelled) return;
  CContourAnalysis& a = *s.m_pAnalysis;
  const int last = std::max(0, a.GetPointCount() - 1);
  CSegment& ref = s.m_ReferenceSegment;
  const CSegment rebuilt =
      a.MakeSegment(std::clamp(ref.m_nStartIndex, 0, last), std::clamp(ref.m_nEndIndex, 0, last));
  ref.m_nStartIndex = rebuilt.m_nStartIndex;
  ref.m_nEndIndex = rebuilt.m_nEndIndex;
  ref.m_ptStart = rebuilt.m_ptStart;
  ref.m_ptEnd = rebuilt.m_ptEnd;
  ref.m_strUnit = rebuilt.m_strUnit;
  if (!std::isfinite(rebuilt.m_dSlope)) return;
  const double angle = -std::atan(rebuilt.m_dSlope);
  a.RotateAll(angle);
  for (INT_PTR i = 0; i < s.m_pQuotes->GetSize(); ++i) s.m_pQuotes->ElementAt(i).Rotate(angle);
}

void CContourReserve::PublishResults() {
  if (m_pContourWindow) m_pContourWindow->RegisterResults(FALSE);
}

// FALSE is returned only when the base fails or there is no profile. A profile that cannot be
// studied, or a window or toolbar that cannot be made, ends in FailInit and TRUE.
BOOL CContourReserve::InitReserve() {
  m_strMessage.Empty();
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  CKXMatrix16* profile = GetProfile();
  if (!profile) {
    SpyLogPrintf(u"ERROR: Profil null dans CContourReserve::InitReserve !");
    return FALSE;
  }
  // The analysis keeps its profile by address: settings made on another one are carried over (their
  // old profile may be gone, so it is never read).
  std::unique_ptr<CContourWindowSettings> replaced;
  if (!m_pSettings) {
    m_pSettings = std::make_unique<CContourWindowSettings>(profile);
  } else if (m_pSettings->m_pAnalysis->GetProfile() != profile) {
    // The window still points to the old settings, so it goes before they are moved away. The old
    // settings then live in replaced until the new ones have been built from them.
    DestroyWindowObject();
    replaced = std::move(m_pSettings);
    m_pSettings = std::make_unique<CContourWindowSettings>(*replaced, profile);
  }
  // Covers an initialisation repeated on the same profile; after a change of profile the window is
  // already gone and this returns at once.
  DestroyWindowObject();
  replaced.reset();

  if (profile->HasNonMeasuredPoints()) return FailInit(LoadStringById(IDS_NMP_STUDY_UNUSABLE));
  const CString xUnit = profile->GetLengthUnit(1), zUnit = profile->GetLengthUnit(3);
  if (!IsMetricLengthUnit(xUnit) && !IsImperialLengthUnit(xUnit)) return FailInit(LoadStringById(IDS_CONTOUR_X_UNIT_UNUSABLE));
  if (!IsMetricLengthUnit(zUnit) && !IsImperialLengthUnit(zUnit)) return FailInit(LoadStringById(IDS_CONTOUR_Z_UNIT_UNUSABLE));

  // The object is made even without a view, because DoDrawings and the two render methods can
  // paint through it without a window handle.
  m_pContourWindow = std::make_unique<CContourWindow>(this, m_pSettings.get());
  // Without a view (a document read for printing or by a command) the window comes with the view.
  if (m_pView) {
    if (!m_pContourWindow->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 1, 1), View(m_pView), CContourWindow::kChildId))
      return FailInit(u"Echec de la cr\u00e9ation de CContourWindow dans CContourReserve::InitReserve !");
    PlaceWindow(m_bActive);
    m_pContourWindow->ShowWindow(m_bActive ? SW_SHOW : SW_HIDE);
    if (!EnsureDrawingToolBar()) return FailInit(CString());
    if (!m_bActive) ShowDrawingToolBar(FALSE);
    View(m_pView)->SetFocus();
  }
  ApplyColours();
  // Levelling comes before the results are registered, so that they are taken from the levelled
  // shape.
  ApplyReferenceSegment();
  PublishResults();
  m_bActivatable = TRUE;
  return TRUE;
}

void CContourReserve::MoveHandleTo(int nHandle, int x, int y, CView* pView) {
  CMetrologyReserve::MoveHandleTo(nHandle, x, y, pView);
  PlaceWindow(FALSE);
}

void CContourReserve::MoveTo(const RECT* pRect, CView* pView) {
  CMetrologyReserve::MoveTo(pRect, pView);
  PlaceWindow(FALSE);
}

void CContourReserve::Activate(int nState) {
  CMetrologyReserve::Activate(nState);
  if (!m_bActive || !m_pContourWindow) return;
  // A frame initialised without a view has a window object but no handle yet; the handle is made
  // at the first activation in a view.
  if (!m_pContourWindow->m_hWnd && m_pView) {
    if (!m_pContourWindow->Create(nullptr, nullptr, WS_CHILD, CRect(0, 0, 1, 1), View(m_pView), CContourWindow::kChildId))
      return;
  }
  EnsureDrawingToolBar();
  PlaceWindow(TRUE);
  m_pContourWindow->ShowWindow(SW_SHOW);
  ShowDrawingToolBar(TRUE);
  ShowPropertiesBar();
  m_pContourWindow->SetFocus();
}

int CContourReserve::Deactivate() {
  if (m_pContourWindow && m_pSettings) {
    CContourAnalysis& a = *m_pSettings->m_pAnalysis;
    // Selections are dropped before the window is hidden, because from then on its picture is what
    // the page shows.
    a.UnselectAllSegments();
    a.UnselectAllArcs();
    a.UnselectAllPoints();
    m_pSettings->m_pQuotes->SetAllSelected(FALSE);
    if (m_pContourWindow->m_hWnd) {
      m_pContourWindow->Invalidate(FALSE);
      m_pContourWindow->ShowWindow(SW_HIDE);
    }
    ShowDrawingToolBar(FALSE);
    if (m_pView) View(m_pView)->SetFocus();
  }
  return CMetrologyReserve::Deactivate();
}

void CContourReserve::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (m_BkColor == kNoColour && m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  if (m_pContourWindow) m_pContourWindow->OnKeyDown(nChar, nRepCnt, nFlags);
  if (m_pDocument) m_pDocument->SetModifiedFlag(TRUE);
}

// ---- drawing ----

void CContourReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CRect r(left, top, right, bottom);
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) return;
    r = ScaleRectToDeviceDpi(pDC, left, top, right, bottom);
  }
  if (!m_pContourWindow) {
    pDC->FillSolidRect(&r, RGB(200, 200, 200));
    return;
  }
  if (m_BkColor != kNoColour) pDC->FillSolidRect(&r, GetStandardColor(m_BkColor));
  if (m_bActive && m_pContourWindow->m_hWnd && !pDC->IsPrinting()) return;  // the live window covers it
  // The inner rectangle where the frame is drawn, in screen pixels: the window scales it to a printer.
  CRect inner = m_rectInner;
  // Carries the shift between the frame's own place and where it is drawn: a frame at left 100
  // drawn at 130 moves the inner rectangle by 30.
  inner.OffsetRect(left - m_rect.left, top - m_rect.top);
  const WPARAM dc = reinterpret_cast<WPARAM>(pDC);
  const LPARAM rect = reinterpret_cast<LPARAM>(&inner);
  // Passing the addresses of locals is sound because SendMessage returns only after the window has
  // handled the message.
  if (m_pContourWindow->m_hWnd) m_pContourWindow->SendMessage(CContourWindow::WM_DRAW_INTO, dc, rect);
  else m_pContourWindow->OnDrawInto(dc, rect);
}

HBITMAP CContourReserve::RenderToBitmap(CDC* pDC) {
  if (!pDC || !m_pContourWindow) return nullptr;
  CDC memory;
  if (!memory.CreateCompatibleDC(pDC)) return nullptr;
  const int w = m_rect.Width() + 1, h = m_rect.Height() + 1;
  CBitmap bitmap;
  if (w <= 0 || h <= 0 || !bitmap.CreateCompatibleBitmap(pDC, w, h)) return nullptr;
  CBitmap* old = memory.SelectObject(&bitmap);
  memory.FillSolidRect(0, 0, w, h, RGB(0, 0, 0));
  m_pContourWindow->DrawContents(&memory, CRect(0, 0, w, h));
  // The bitmap must be out of the memory DC before it is detached. The caller then owns the handle
  // and has to delete it.
  memory.SelectObject(old);
  return static_cast<HBITMAP>(bitmap.Detach());
}

HENHMETAFILE CContourReserve::RenderToMetafile(CDC* pDC) {
  if (!pDC || !m_pContourWindow) return nullptr;
  CString description;
  description.Format(u"Reserve n\u00b0%d", m_nReserveId);
  const int w = m_rect.Width(), h = m_rect.Height();
  const int horzRes = pDC->GetDeviceCaps(HORZRES), vertRes = pDC->GetDeviceCaps(VERTRES);
  if (horzRes <= 0 || vertRes <= 0) return nullptr;
  // CreateEnhanced wants its bounds in hundredths of a millimetre. A width of 400 pixels on a
  // device 1920 pixels and 508 mm wide gives 400 x 508 x 100 / 1920 = 10583, or 105.83 mm. The
  // products are taken in 64 bits so that large frames do not overflow.
  const CRect bounds(0, 0, static_cast<int>(static_cast<long long>(w) * pDC->GetDeviceCaps(HORZSIZE) * 100 / horzRes),
                     static_cast<int>(static_cast<long long>(h) * pDC->GetDeviceCaps(VERTSIZE) * 100 / vertRes));
  CMetaFileDC metafile;
  if (!metafile.CreateEnhanced(pDC, nullptr, &bounds, description)) return nullptr;
  m_pContourWindow->DrawContents(&metafile, CRect(0, 0, w, h));
  return metafile.CloseEnhanced();
}

// ---- settings ----

BOOL CContourReserve::ExchangeSettings(CSettingsExchange& x) {
  if (!CMetrologyReserve::ExchangeSettings(x)) return FALSE;
  // a value the archive would not hold gives the default
  x.Colour(u"m_SegmentsColor", m_SegmentsColor, 8, kMaxFrameColorIndex, TRUE);
  if (x.IsLoading()) {
    // Only a stored 1 switches the axes on; a missing value or any other number gives 0.
    m_bWithAxis = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, x.Key(), u"m_bWithAxis", 0) == 1 ? 1 : 0;
    return TRUE;
  }
  // The settings hold the flag the user last toggled, so they win over the frame's copy when they
  // exist.
  const int axis = m_pSettings ? m_pSettings->m_bShowAxes : m_bWithAxis;
  if (axis == 0 || axis == 1) CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, x.Key(), u"m_bWithAxis", axis);
  return TRUE;
}
