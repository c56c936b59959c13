/*
 * Shows a measured profile with its segments, arcs, points and dimensions, and lets the user
 * select, create, measure and level them. The settings object owns the analysis, the list of
 * dimensions, the default dimension style and the view; the window borrows it, so it must outlive
 * the window. ToPixel and ToProfile are the two directions of one mapping, and painting, hit tests
 * and panning all rest on it. Clicks set m_bSelected flags, and the commands further down act on
 * whatever carries that flag. Changes to the list of dimensions go through RegisterResults, which
 * renumbers them and keeps the document's results in step.
 */
#include "ContourWindow.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "CmdUI.h"
#include "ContextMenus.h"
#include "ContourTolerancesDlg.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "QuotationGeometry.h"
#include "QuotationSetupDlg.h"
#include "Reserve.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "Resources.h"
#include "Saturated.h"
#include "WinApp.h"
#include "SpyLog.h"
#include "StandardColors.h"
#include "WndDC.h"
#include "resource.h"

namespace {

// Stands in when the screen reports no resolution, so that the divisions by ScreenPpi have a
// positive divisor.
constexpr int kScreenPpi = 96;
// 1 / 25.4: profile coordinates are in millimetres and are turned into inches for the axes alone.
constexpr double kInchesPerMm = 0.03937007874015748;
bool Finite(double d) { return std::isfinite(d); }

// Resource cursors are shared: never destroyed. A missing one falls back to the cross.
HCURSOR ContourCursor(UINT nID) {
  HCURSOR h = ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(nID));
  return h ? h : ::LoadCursor(nullptr, IDC_CROSS);
}

int ScreenPpi(BOOL bHorizontal) {
  HDC h = ::GetDC(nullptr);
  const int n = h ? ::GetDeviceCaps(h, bHorizontal ? LOGPIXELSX : LOGPIXELSY) : 0;
  // A DC taken with GetDC must be given back, or the system slowly runs out of them.
  if (h) ::ReleaseDC(nullptr, h);
  return n > 0 ? n : kScreenPpi;
}

// Screen pixels to the device's: printers get their resolution over the screen's.
int DevicePixels(CDC* pDC, int n) {
  if (!pDC->IsPrinting()) return n;
  // On a 600 dpi printer with a 96 dpi screen, 3 pixels become 3 * 600 / 96 = 18.75, rounded to
  // 19. The minimum of 1 keeps thin pens and gaps from vanishing on coarse devices. The vertical
  // resolution serves both directions.
  return std::max(1, MulDiv(n, pDC->GetDeviceCaps(LOGPIXELSY), ScreenPpi(FALSE)));
}

// Exact on purpose: it recognises the fixed value of CSegment::NoIntersection(), not points that
// lie close together.
bool IsSamePoint(const CRealPoint& a, const CRealPoint& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// settings

CContourWindowSettings::CContourWindowSettings(const CKXMatrix16* pProfile)
    : m_pAnalysis(new CContourAnalysis(pProfile)), m_pQuotes(new CQuoteTab), m_pDefaultQuotation(new CContourQuotation) {
  m_pAnalysis->LoadSettings();
  m_pDefaultQuotation->LoadStyleFromProfile();
  const std::vector<CRealPoint>& pts = m_pAnalysis->m_Points;
  double width = 0, low = 0, high = 0;
  if (!pts.empty()) {
    // The width comes from the first and last samples, so the samples are taken to run in
    // ascending X; the heights need a full pass because their extremes can lie anywhere.
    width = pts.back().x - pts.front().x;
    low = high = pts.front().y;
    for (const CRealPoint& p : pts) {
      low = std::min(low, p.y);
      high = std::max(high, p.y);
    }
  }
  // The view is centred on height 0, and twice the height range leaves a margin around it. Heights
  // from -3 to 5 over a width of 40 give the centre (20, 0) and the extent (40, 16), so Y runs
  // from -8 to 8 when each axis has its own scale.
  m_ptCentre = CRealPoint(width / 2, 0);
  // a flat or single-sample profile still gets a view that can be drawn
  m_Extent = CRealPoint(width > 0 ? width : 1, high > low ? 2 * (high - low) : 1);
}

CContourWindowSettings::CContourWindowSettings(const CContourWindowSettings& other)
    : CObject(), m_pAnalysis(new CContourAnalysis(*other.m_pAnalysis)), m_pQuotes(new CQuoteTab),
      m_pDefaultQuotation(new CContourQuotation(*other.m_pDefaultQuotation)) {
  // The initialisers have already copied the analysis and the default style; CopyFrom brings the
  // colours, the view, the flags and the dimensions.
  CopyFrom(other);
}

CContourWindowSettings::CContourWindowSettings(const CContourWindowSettings& other, const CKXMatrix16* pProfile)
    : CObject(), m_pAnalysis(new CContourAnalysis(pProfile)), m_pQuotes(new CQuoteTab),
      m_pDefaultQuotation(new CContourQuotation(*other.m_pDefaultQuotation)) {
  *m_pAnalysis = *other.m_pAnalysis;
  CopyFrom(other);
}

// Appends the dimensions without clearing m_pQuotes first, so it expects an empty list.
// m_pAnalysis must already hold the copied elements, because the dimensions are bound to it here.
void CContourWindowSettings::CopyFrom(const CContourWindowSettings& other) {
  m_nProfileColor = other.m_nProfileColor;
  m_nBackgroundColor = other.m_nBackgroundColor;
  m_nElementColor = other.m_nElementColor;
  m_nSelectedColor = other.m_nSelectedColor;
  m_nSecondSelectedColor = other.m_nSecondSelectedColor;
  m_ptCentre = other.m_ptCentre;
  m_Extent = other.m_Extent;
  m_bShowSegments = other.m_bShowSegments;
  m_bShowArcs = other.m_bShowArcs;
  m_bShowPoints = other.m_bShowPoints;
  m_nMode = other.m_nMode;
  m_bIsotropic = other.m_bIsotropic;
  m_bShowAxes = other.m_bShowAxes;
  m_bLevelled = other.m_bLevelled;
  m_ReferenceSegment = other.m_ReferenceSegment;
  // The copied analysis already carries the uses of the other's dimensions: the copies are taken
  // detached and bound to our analysis, so that no use is counted twice or on the other's elements.
  for (INT_PTR i = 0; i < other.m_pQuotes->GetSize(); ++i) {
    CContourQuotation& src = other.m_pQuotes->ElementAt(i);
    CContourAnalysis* pOwn = src.GetAnalysis();
    // This changes an object of the const source for the length of one copy. The pointer must be
    // put back straight after, or the other window's dimension would lose its analysis.
    src.SetAnalysis(nullptr);
    CContourQuotation q(src);
    src.SetAnalysis(pOwn);
    q.SetAnalysis(m_pAnalysis);
    m_pQuotes->Add(q);
  }
}

CContourWindowSettings::~CContourWindowSettings() {
  // every analysis leaves its tolerances to the next: the last settings destroyed win
  m_pAnalysis->SaveSettings();
  // Dimensions point to the analysis, so their list is deleted before it and none of them outlives
  // what it points to.
  delete m_pDefaultQuotation;
  delete m_pQuotes;
  delete m_pAnalysis;
}

void CContourWindowSettings::GetView(CRealPoint& centre, CRealPoint& extent) const {
  centre = m_ptCentre;
  extent = m_Extent;
}

void CContourWindowSettings::SetView(const CRealPoint& centre, const CRealPoint& extent) {
  if (!Finite(centre.x) || !Finite(centre.y)) return;
  // The test is written as a negated "inside the range" so that a NaN, for which each comparison
  // is false, is refused as well. A refused view leaves both the old centre and the old extent in
  // place.
  if (!(extent.x >= kMinExtent && extent.x <= kMaxExtent && extent.y >= kMinExtent && extent.y <= kMaxExtent)) return;
  m_ptCentre = centre;
  m_Extent = extent;
}

BOOL CContourWindowSettings::Zoom(double dFactor) {
  // The extent is the visible part of the profile, so a factor below 1 magnifies: 0.9 turns 40 mm
  // across the window into 36 mm. The centre does not move.
  const double w = m_Extent.x * dFactor, h = m_Extent.y * dFactor;
  // the mapping divides by the extents: they stay finite and positive
  if (!(w >= kMinExtent && w <= kMaxExtent && h >= kMinExtent && h <= kMaxExtent)) return FALSE;
  m_Extent = CRealPoint(w, h);
  return TRUE;
}

BOOL CContourWindowSettings::EditTolerances(int nMode, CWnd* pParent) {
  if (!m_pAnalysis) return FALSE;
  CContourAnalysis& a = *m_pAnalysis;
  CContourTolerancesDlg dlg(pParent);
  dlg.m_nSearch = nMode ? 1 : 0;
  // The dialog works on copies, so Cancel leaves the analysis as it was. After OK the new values
  // apply to later searches; nothing is searched again here.
  dlg.m_dTolerance = a.m_dTolerance;
  dlg.m_dShortestSegment = a.m_dShortestSegment;
  dlg.m_dLongestSegment = a.m_dLongestSegment;
  dlg.m_dShortestRadius = a.m_dShortestRadius;
  dlg.m_dLongestRadius = a.m_dLongestRadius;
  if (dlg.DoModal() != IDOK) return FALSE;
  a.m_dTolerance = dlg.m_dTolerance;
  a.m_dShortestSegment = dlg.m_dShortestSegment;
  a.m_dLongestSegment = dlg.m_dLongestSegment;
  a.m_dShortestRadius = dlg.m_dShortestRadius;
  a.m_dLongestRadius = dlg.m_dLongestRadius;
  // Stored at once, so that an analysis created while this one is still open starts with the new
  // values.
  a.SaveSettings();
  return TRUE;
}

BOOL CContourWindowSettings::EditQuotationStyle(CWnd* pParent) {
  CContourQuotation* pFirst = nullptr;
  // The first selected dimension supplies the style shown in the dialog; with none selected the
  // default style is being edited.
  for (INT_PTR i = 0; i < m_pQuotes->GetSize() && !pFirst; ++i)
    if (m_pQuotes->ElementAt(i).m_bSelected) pFirst = &m_pQuotes->ElementAt(i);
  CQuotationSetupDlg dlg(pParent);
  dlg.SetQuotation(pFirst ? *pFirst : *m_pDefaultQuotation);
  if (dlg.DoModal() != IDOK) return FALSE;
  CContourQuotation edited;
  dlg.GetQuotation(edited);
  if (dlg.m_bApplyToAll) {
    // Applying to all ignores the selection and also leaves it as it is, whereas the branch below
    // clears the flag of each dimension it changes.
    for (INT_PTR i = 0; i < m_pQuotes->GetSize(); ++i) m_pQuotes->ElementAt(i).CopyStyleFrom(edited);
  } else if (pFirst) {
    for (INT_PTR i = 0; i < m_pQuotes->GetSize(); ++i) {
      CContourQuotation& q = m_pQuotes->ElementAt(i);
      if (!q.m_bSelected) continue;
      q.CopyStyleFrom(edited);
      q.m_bSelected = FALSE;
    }
  }
  // Also reached after applying to all when nothing was selected: then the existing dimensions and
  // the default both take the style.
  if (!pFirst) {
    *m_pDefaultQuotation = edited;
    // AddQuotation reads its style from the profile and not from m_pDefaultQuotation, so this
    // write is what carries the new default to the next dimension.
    m_pDefaultQuotation->SaveStyleToProfile();
  }
  return TRUE;
}

// Gives dimensions that still carry their own copy of a segment or arc an anchor in the analysis.
// Each element is looked up first and added if the analysis lacks it, so two dimensions on the
// same element can share it.
void CContourWindowSettings::ConvertLegacyQuotations() {
  CContourAnalysis& a = *m_pAnalysis;
  const int count = a.GetPointCount();
  // The element a legacy dimension names, found in the analysis or added hidden; null when its
  // sample indexes lie outside the profile.
  auto bind = [&](CContourObject& legacy, bool bArc) -> CContourObject* {
    // An end index of 0 means that the sample indexes were not filled in; they are then found from
    // the X of the two end points, the height being passed as 0.
    if (legacy.m_nEndIndex == 0) {
      legacy.m_nStartIndex = a.FindNearestPoint(CRealPoint(legacy.m_ptStart.x, 0), FALSE);
      legacy.m_nEndIndex = a.FindNearestPoint(CRealPoint(legacy.m_ptEnd.x, 0), FALSE);
    }
    if (legacy.m_nStartIndex < 0 || legacy.m_nEndIndex < 0 || legacy.m_nStartIndex >= count || legacy.m_nEndIndex >= count)
      return nullptr;
    // an element the analysis lacks joins it hidden, under a new identifier
    auto adopt = [&](auto copy, auto& table) -> CContourObject* {
      copy.m_bVisible = FALSE;
      // The identifier stored with the old dimension could already belong to another element here,
      // so a new one is taken. The use count starts at 0 because the copy is a new element of this
      // table.
      copy.m_nID = a.GetNextID();
      copy.m_nUseCount = 0;
      table.push_back(copy);
      // The address points into the table, so the caller hands it to SetElement before bind is
      // called again and may add another element.
      return &table.back();
    };
    if (bArc) {
      if (CArc* found = a.FindArc(legacy)) return found;
      return adopt(static_cast<CArc&>(legacy), a.m_Arcs);
    }
    if (CSegment* found = a.FindSegment(legacy)) return found;
    return adopt(static_cast<CSegment&>(legacy), a.m_Segments);
  };
  for (INT_PTR i = 0; i < m_pQuotes->GetSize(); ++i) {
    CContourQuotation& q = m_pQuotes->ElementAt(i);
    // A dimension that already has a first element is left alone, so a second call does not
    // convert it twice.
    if (q.GetFirstElement() != 0) continue;
    q.SetAnalysis(m_pAnalysis);
    // Radius and form are measured on an arc, the other kinds on a segment; this also decides
    // which table bind searches and extends.
    const bool bArc = q.m_nKind == CContourQuotation::KIND_RADIUS || q.m_nKind == CContourQuotation::KIND_FORM;
    CContourObject* first = bind(bArc ? static_cast<CContourObject&>(q.m_LegacyArc) : q.m_LegacyFirstSegment, bArc);
    if (!first) continue;
    q.SetElement(1, first);
    // anchors are kept by identifier: the table growing afterwards does not matter
    if (q.m_nKind == CContourQuotation::KIND_ANGLE)
      if (CContourObject* second = bind(q.m_LegacySecondSegment, false)) q.SetElement(2, second);
  }
}

// ---------------------------------------------------------------------------------------------
// window

BEGIN_MESSAGE_MAP(CContourWindow, CWnd)
ON_WM_PAINT()
ON_WM_KEYDOWN()
ON_WM_MOUSEMOVE()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_RBUTTONUP()
ON_WM_MOUSEWHEEL()
ON_WM_MBUTTONDOWN()
ON_MESSAGE(CContourWindow::WM_DRAW_INTO, &CContourWindow::OnDrawInto)
END_MESSAGE_MAP()

CContourWindow::CContourWindow(CReserve* pFrame, CContourWindowSettings* pSettings)
    : m_pFrame(pFrame), m_pSettings(pSettings) {
  InitAxes();
}

CContourWindow::~CContourWindow() {
  // The settings are used here and not deleted, so their owner must destroy the window before
  // them.
  m_pSettings->m_pDefaultQuotation->SaveStyleToProfile();
  m_pSettings->m_pQuotes->RemoveAll();
  // With the list already empty, this marks the window's results stale and adds none back, so the
  // purge removes them from the document.
  RegisterResults(FALSE);
  if (m_hWnd) DestroyWindow();
}

void CContourWindow::InitAxes() {
  // top, bottom: X; left, right: Y. Ticks and labels face inwards so that they stay in the window;
  // only the bottom and left axes are labelled.
  const int positions[4] = {0, 2, 3, 1}, sides[4] = {2, 0, 1, 3};
  // The index order top, bottom, left, right is shared with DrawAxes, whose table has the same
  // four rows and which also takes i < 2 as horizontal. Changing it here means changing it there.
  for (int i = 0; i < 4; ++i) {
    CAxis& a = m_Axes[i];
    a.Reset(i < 2 ? 1 : 0);
    a.m_nPosition = positions[i];
    a.m_nLabelSide = sides[i];
    a.m_bArrow = FALSE;
    a.m_bExtension = FALSE;
    a.m_bGrid = FALSE;
    // A starting value: DrawAxes sets the flag again at each drawing, because a small window has
    // no room for labels.
    a.m_bLabels = i == 1 || i == 2;
  }
}

POINT CContourWindow::ToPixel(const CRealPoint& p, const RECT& rect) const {
  const double w = rect.right - rect.left, h = rect.bottom - rect.top;
  // Pixels per millimetre. With an isotropic view the horizontal scale serves both axes and
  // m_Extent.y plays no part.
  const double sx = w / m_pSettings->m_Extent.x;
  const double sy = m_pSettings->m_bIsotropic ? sx : h / m_pSettings->m_Extent.y;
  // With a rectangle of 800 by 600, a centre of (20, 0) and 40 mm across, the scale is 20, and the
  // point (30, 2) lands on x = 400 + 10 * 20 = 600 and y = 300 - 2 * 20 = 260. The middle is an
  // integer division, done the same way in ToProfile so that the two agree.
  const double x = (rect.left + rect.right) / 2 + (p.x - m_pSettings->m_ptCentre.x) * sx;
  const double y = (rect.top + rect.bottom) / 2 - (p.y - m_pSettings->m_ptCentre.y) * sy;
  // far outside points are clamped so that device coordinates stay in range
  auto clampL = [](double d) { return SaturatedRound(std::clamp(d, -1e8, 1e8)); };
  return POINT{clampL(x), clampL(y)};
}

CRealPoint CContourWindow::ToProfile(POINT pt, const RECT& rect) const {
  const double w = rect.right - rect.left, h = rect.bottom - rect.top;
  // An empty rectangle would give a scale of 0 and a division by it, so the centre of the view is
  // returned instead.
  if (w <= 0 || h <= 0) return m_pSettings->m_ptCentre;
  const double sx = w / m_pSettings->m_Extent.x;
  const double sy = m_pSettings->m_bIsotropic ? sx : h / m_pSettings->m_Extent.y;
  return CRealPoint(m_pSettings->m_ptCentre.x + (pt.x - (rect.left + rect.right) / 2) / sx,
                    m_pSettings->m_ptCentre.y - (pt.y - (rect.top + rect.bottom) / 2) / sy);
}

double CContourWindow::GetShownHeight(const RECT& rect) const {
  const double w = rect.right - rect.left, h = rect.bottom - rect.top;
  // For an isotropic view the height follows from the shape of the window: 40 mm across 800 by 600
  // pixels shows 40 * 600 / 800 = 30 mm. m_Extent.y does not tell what is visible then.
  if (m_pSettings->m_bIsotropic && w > 0) return m_pSettings->m_Extent.x * h / w;
  return m_pSettings->m_Extent.y;
}

// Turns 5 pixels into millimetres, so that elements are equally easy to hit at each zoom: 40 mm
// across 800 pixels gives 0.25 mm. A client area without width returns -1 in place of a division
// by zero.
double CContourWindow::GetHitTolerance() {
  CRect rc;
  GetClientRect(&rc);
  if (rc.Width() == 0) {
    SpyLogPrintf(u"ERROR: CContourWindow::GetHitTolerance(), client area has a width of zero !\n");
    return -1;
  }
  return m_pSettings->m_Extent.x * 5 / rc.Width();
}

void CContourWindow::Zoom(BOOL bIn) {
  // The two factors are not inverse: one step in and one step out leave 0.9 * 1.1 = 0.99 of the
  // extent. At the limits the settings refuse the step and the view stays.
  m_pSettings->Zoom(bIn ? 0.9 : 1.1);
  if (m_hWnd) Invalidate(FALSE);
}

void CContourWindow::ScrollHorizontally(BOOL bForward, BOOL bLarge) {
  // A large step is 5 percent of the visible width and a small one 0.5 percent, so at 40 mm the
  // steps are 2 mm and 0.2 mm, and they shrink as the view is magnified.
  const double d = m_pSettings->m_Extent.x * (bLarge ? 0.05 : 0.005);
  m_pSettings->PanX(bForward ? d : -d);
  if (m_hWnd) Invalidate(FALSE);
}

void CContourWindow::ScrollVertically(BOOL bForward, BOOL bLarge) {
  const double d = m_pSettings->m_Extent.y * (bLarge ? 0.05 : 0.005);
  // Forward lowers the centre of the view, which moves the picture up on the screen.
  m_pSettings->m_ptCentre.y -= bForward ? d : -d;
  if (m_hWnd) Invalidate(FALSE);
}

void CContourWindow::FillView(TQuotationView& view, CDC* pDC, const RECT& rect) const {
  view.ptCentre = m_pSettings->m_ptCentre;
  view.dVisibleWidth = m_pSettings->m_Extent.x;
  view.dVisibleHeight = m_pSettings->m_Extent.y;
  // rcLabels is left empty, which the view takes as the whole of rcClient; DrawContents narrows it
  // afterwards when axes are shown.
  view.rcClient = rect;
  view.bIsotropic = m_pSettings->m_bIsotropic;
  const CNumbersPrefs& numbers = GetNumbersPrefs();
  view.numbers.nSignificantDigits = numbers.m_nSignificantDigits;
  view.numbers.bNoPad = numbers.m_bDeleteLeadingZerosAlways;
  view.SetDevice(pDC);
}

void CContourWindow::DrawPointMarker(CDC* pDC, POINT pt, int nPenWidth, COLORREF colour) const {
  CPen pen(PS_SOLID, nPenWidth, colour);
  CPen* old = pDC->SelectObject(&pen);
  // The arms grow with the pen, so the cross keeps its proportions on a printer, where the pen is
  // many pixels wide.
  const int arm = 3 * nPenWidth;
  pDC->MoveTo(pt.x - arm, pt.y);
  pDC->LineTo(pt.x + arm, pt.y);
  pDC->MoveTo(pt.x, pt.y - arm);
  pDC->LineTo(pt.x, pt.y + arm);
  // GDI does not delete a pen that is still selected, so the old one goes back before the local
  // pen is destroyed. The same holds for the other pens and bitmaps here.
  pDC->SelectObject(old);
}

// Both screen painting and OnDrawInto end here, so the picture is the same in each. What is drawn
// later covers what came before: background, axes, segments, arcs, profile, points, dimensions and
// last the frame's tag.
void CContourWindow::DrawContents(CDC* pDC, const RECT& rect) {
  CContourWindowSettings& s = *m_pSettings;
  const BOOL bActive = m_pFrame && m_pFrame->m_bActive;
  // Index 7 stands for no background: nothing is filled, except that an active frame gets index 6.
  if (s.m_nBackgroundColor != 7) pDC->FillSolidRect(&rect, GetStandardColor(s.m_nBackgroundColor));
  else if (bActive) pDC->FillSolidRect(&rect, GetStandardColor(6));
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;

  RECT tag{0, 0, 0, 0};
  // bTag implies an active frame, so the uses of m_pFrame that depend on it need no further null
  // test.
  const BOOL bTag = bActive && GetFrameIdTagRect(pDC, rect, m_pFrame->m_nReserveId, tag);
  const RECT labels = s.m_bShowAxes ? DrawAxes(pDC, rect, bTag ? &tag : nullptr) : rect;

  const CContourAnalysis& a = *s.m_pAnalysis;
  const COLORREF element = GetStandardColor(s.m_nElementColor), selected = GetStandardColor(s.m_nSelectedColor);
  const int thin = DevicePixels(pDC, 1);
  if (s.m_bShowSegments) {
    auto draw = [&](bool bSelectedPass) {
      CPen pen(PS_SOLID, thin, bSelectedPass ? selected : element);
      CPen* old = pDC->SelectObject(&pen);
      for (const CSegment& seg : a.m_Segments) {
        // The first pass draws each visible segment, selected or not; the second draws the
        // selected ones again on top, so that a neighbour drawn later in the first pass does not
        // hide them.
        if (!seg.m_bVisible || (bSelectedPass && !seg.m_bSelected)) continue;
        const POINT p1 = ToPixel(seg.m_ptStart, rect), p2 = ToPixel(seg.m_ptEnd, rect);
        pDC->MoveTo(p1.x, p1.y);
        pDC->LineTo(p2.x, p2.y);
      }
      pDC->SelectObject(old);
    };
    draw(false);
    draw(true);
  }
  if (s.m_bShowArcs) {
    for (const CArc& arc : a.m_Arcs) {
      if (!arc.m_bVisible) continue;
      // sampled along the sweep so that anisotropic scales draw the ellipse the view shows
      const double a0 = arc.DirectionAngle(arc.m_ptStart);
      // The difference of two angles does not tell which way round the arc runs, so it is brought
      // to the sign of the orientation. From 3.0 to -3.0 it is -6.0; orientation 1 turns this into
      // about 0.28, another orientation keeps -6.0. Equal start and end angles give a full circle.
      double sweep = arc.DirectionAngle(arc.m_ptEnd) - a0;
      if (arc.m_nOrientation == 1) {
        while (sweep <= 0) sweep += 2 * M_PI;
      } else {
        while (sweep >= 0) sweep -= 2 * M_PI;
      }
      constexpr int kSteps = 64;
      // 64 steps need 65 points, the first and the last being the ends of the arc.
      POINT pts[kSteps + 1];
      for (int k = 0; k <= kSteps; ++k) {
        const double t = a0 + sweep * k / kSteps;
        pts[k] = ToPixel(CRealPoint(arc.m_ptCentre.x + arc.m_dRadius * std::cos(t), arc.m_ptCentre.y + arc.m_dRadius * std::sin(t)), rect);
      }
      CPen pen(PS_SOLID, thin, arc.m_bSelected ? selected : element);
      CPen* old = pDC->SelectObject(&pen);
      pDC->Polyline(pts, kSteps + 1);
      pDC->SelectObject(old);
    }
  }
  {
    std::vector<POINT> line;
    // Just a first guess of the capacity: the vector still grows if the line needs more points.
    line.reserve(std::min<size_t>(a.m_Points.size(), static_cast<size_t>(4 * w + 16)));
    for (const CRealPoint& p : a.m_Points) {
      const POINT q = ToPixel(p, rect);
      // A profile often has many samples per pixel; dropping repeats of the same pixel shortens
      // the polyline without changing its look.
      if (!line.empty() && line.back().x == q.x && line.back().y == q.y) continue;
      line.push_back(q);
    }
    // A polyline needs two points, so a profile that falls into a single pixel draws nothing.
    if (line.size() > 1) {
      CPen pen(PS_SOLID, thin, GetStandardColor(s.m_nProfileColor));
      CPen* old = pDC->SelectObject(&pen);
      pDC->Polyline(line.data(), static_cast<int>(line.size()));
      pDC->SelectObject(old);
    }
  }
  if (s.m_bShowPoints) {
    const int thick = DevicePixels(pDC, 2);
    for (const CContourPoint& p : a.m_ContourPoints) DrawPointMarker(pDC, ToPixel(p.m_ptStart, rect), thick, p.m_bSelected ? selected : element);
  }
  TQuotationView view;
  FillView(view, pDC, rect);
  // Must follow FillView, which does not set rcLabels: it keeps the labels of the dimensions off
  // the axes.
  view.rcLabels = labels;
  for (INT_PTR i = 0; i < s.m_pQuotes->GetSize(); ++i) s.m_pQuotes->ElementAt(i).Draw(pDC, view);
  if (bTag) DrawFrameIdTag(pDC, rect, m_pFrame->m_nReserveId);
}

// Draws the border and the four axes and returns the area left for the labels of dimensions. The
// layout depends on the width of the axis labels, so these are computed and measured first, and
// the spans are set from the result.
RECT CContourWindow::DrawAxes(CDC* pDC, const RECT& rect, const RECT* pTag) {
  // The axes span exactly the pixels they are drawn over, so that their graduations match the shape
  // wherever the layout below starts or ends them.
  const BOOL bImperial = !IsMetricSystem();
  const double k = bImperial ? kInchesPerMm : 1;
  // Value of the axis at a pixel column. The two axes are mapped independently, so the row passed
  // along has no influence.
  auto xAt = [&](int x) { return ToProfile(POINT{x, rect.top}, rect).x * k; };
  auto yAt = [&](int y) { return ToProfile(POINT{rect.left, y}, rect).y * k; };
  const int background = m_pSettings->m_nBackgroundColor == 7 ? 6 : m_pSettings->m_nBackgroundColor;
  const int ink = GetContrastColourIndex(background);
  const CString unit = bImperial ? CString(u"in") : CString(u"mm");
  CRect plot(rect);
  // The right and bottom edges of a Windows rectangle lie just outside it; taking one off puts
  // them on the last visible pixels.
  plot.DeflateRect(0, 0, 1, 1);

  // The labels face inwards: the X labels stand on the bottom axis and the Y labels beside the left
  // one. The Y labels end above the row of the X labels, the X labels start right of the column of
  // the Y labels and end, with the unit after the last, inside the window; the top and right axes
  // stop short of the frame's id tag.
  auto widest = [&](CAxis& axis, double dMin, double dMax) {
    // Sets the range of the axis as a side effect, since the graduations depend on it; the drawing
    // loop below overwrites it with the final one.
    axis.m_dMin = dMin;
    axis.m_dMax = dMax;
    int count = 0, first = 0;
    double step = 1;
    axis.ComputeGraduations(count, first, step, FALSE);
    LONG w = 0;
    for (int i = 0; i < count; ++i) w = std::max(w, CAxis::GetLabelExtent(pDC, axis.m_strLabels[i]).cx);
    return static_cast<int>(w);
  };
  const int textH = CAxis::GetLabelExtent(pDC, CString(u"0")).cy;
  const int tick = DevicePixels(pDC, m_Axes[1].m_nMajorTickLength), gap = DevicePixels(pDC, 3);
  // Leaves room under the Y labels for the tick, one and a half text heights and the gap. With a
  // bottom of 599, a tick of 8, text of 16 and a gap of 3 this gives 599 - 8 - 16 - 8 - 3 = 564.
  const int yTop = plot.top + textH, yBottom = plot.bottom - tick - textH - textH / 2 - gap;
  const int yLabels = yBottom > yTop ? widest(m_Axes[2], yAt(yBottom), yAt(yTop)) : 0;
  // Measured over the whole width, because the final span from xLeft to xRight itself depends on
  // this number.
  const int xLabels = widest(m_Axes[1], xAt(plot.left), xAt(plot.right));
  // Half of the widest X label is added beyond the column of the Y labels, so that the first X
  // label does not run into it.
  const int xLeft = plot.left + 3 * tick / 2 + yLabels + gap + xLabels / 2;
  const int xRight = plot.right - xLabels / 2 - CAxis::GetLabelExtent(pDC, u" " + unit).cx - gap;
  // When either direction lacks room, both axes lose their labels and graduate the whole plot.
  const BOOL bLabels = yBottom > yTop && xRight > xLeft;
  // The tag sits in the top right corner: the top axis ends one pixel before it and the right axis
  // starts at its lower edge. The limits keep a tag larger than the plot from turning a span
  // inside out.
  const int topEnd = pTag ? std::max<int>(plot.left, pTag->left - 1) : plot.right;
  const int rightStart = pTag ? std::min<int>(plot.bottom, pTag->bottom) : plot.top;

  // Half a screen pixel in printer dots, at least 1: on 600 dpi against 96 it is 600 / 192 =
  // 3.125, so 3.
  const int width = pDC->IsPrinting() ? std::max(1, MulDiv(1, pDC->GetDeviceCaps(LOGPIXELSY), 2 * ScreenPpi(FALSE))) : 1;
  {
    // the border, whole but for the tag's corner: the labelled axes graduate only a part of it
    CPen pen(PS_SOLID, width, GetStandardColor(ink));
    CPen* old = pDC->SelectObject(&pen);
    pDC->MoveTo(topEnd, plot.top);
    pDC->LineTo(plot.left, plot.top);
    pDC->LineTo(plot.left, plot.bottom);
    pDC->LineTo(plot.right, plot.bottom);
    // LineTo leaves out its end point, so the line aims one pixel further to include rightStart
    // itself.
    pDC->LineTo(plot.right, rightStart - 1);
    pDC->SelectObject(old);
  }
  // One row for each entry of m_Axes, in the same order. Device Y grows downwards, so for the
  // vertical axes the minimum is the value at the lower pixel.
  const struct {
    CRect span;
    double dMin, dMax;
    BOOL bLabels;
  } axes[4] = {
      {CRect(plot.left, plot.top, topEnd, plot.bottom), xAt(plot.left), xAt(topEnd), FALSE},
      {bLabels ? CRect(xLeft, plot.top, xRight, plot.bottom) : plot, xAt(bLabels ? xLeft : plot.left),
       xAt(bLabels ? xRight : plot.right), bLabels},
      {bLabels ? CRect(plot.left, yTop, plot.right, yBottom) : plot, yAt(bLabels ? yBottom : plot.bottom),
       yAt(bLabels ? yTop : plot.top), bLabels},
      {CRect(plot.left, rightStart, plot.right, plot.bottom), yAt(plot.bottom), yAt(rightStart), FALSE},
  };
  for (int i = 0; i < 4; ++i) {
    CAxis& a = m_Axes[i];
    // An axis squeezed to nothing, for instance by a tag as wide as the plot, is left out.
    if (axes[i].span.Width() <= 0 && i < 2) continue;
    if (axes[i].span.Height() <= 0 && i >= 2) continue;
    a.m_nAxisColor = a.m_nTextColor = ink;
    a.m_dMin = axes[i].dMin;
    a.m_dMax = axes[i].dMax;
    a.m_bLabels = axes[i].bLabels;
    a.m_strUnit = unit;
    if (i < 2) a.DrawHorizontal(pDC, &axes[i].span, &rect, 1, 0.0);
    else a.DrawVertical(pDC, &axes[i].span, &rect, 1, 0.0);
  }
  // inside the ticks and the labels
  CRect inside(plot.left + tick + 1, plot.top + tick + 1, plot.right - tick, plot.bottom - tick);
  if (bLabels) {
    inside.left = plot.left + 3 * tick / 2 + yLabels + gap;
    inside.bottom = plot.bottom - tick - textH - 1;
  }
  // In a window too small to leave an inner area the labels may use all of it, as an empty
  // rectangle would give them no place.
  return inside.IsRectEmpty() ? rect : RECT(inside);
}

void CContourWindow::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  if (!dc.IsPrinting()) {
    CDC mem;
    CBitmap bitmap;
    // The picture is made in a bitmap and copied in one go, which avoids flicker. If the DC or the
    // bitmap cannot be created, the window is painted directly below.
    if (mem.CreateCompatibleDC(&dc) && bitmap.CreateCompatibleBitmap(&dc, rc.Width(), rc.Height())) {
      CBitmap* old = mem.SelectObject(&bitmap);
      DrawContents(&mem, rc);
      dc.BitBlt(0, 0, rc.Width(), rc.Height(), &mem, 0, 0, SRCCOPY);
      mem.SelectObject(old);
      return;
    }
  }
  DrawContents(&dc, rc);
}

// Draws the picture into a foreign DC: wParam is a CDC*, lParam a RECT* in screen pixels, and both
// stay the caller's. A null in either draws nothing.
LRESULT CContourWindow::OnDrawInto(WPARAM wParam, LPARAM lParam) {
  CDC* pDC = reinterpret_cast<CDC*>(wParam);
  const RECT* pRect = reinterpret_cast<const RECT*>(lParam);
  if (!pDC || !pRect) return 0;
  CRect target(*pRect);
  if (pDC->IsPrinting()) {
    // The rectangle is scaled by the printer's resolution over the screen's, per axis: at 600
    // against 96 dpi, 960 pixels become 6000 dots, the same size on paper.
    const int sx = ScreenPpi(TRUE), sy = ScreenPpi(FALSE);
    const int px = pDC->GetDeviceCaps(LOGPIXELSX), py = pDC->GetDeviceCaps(LOGPIXELSY);
    target = CRect(MulDiv(target.left, px, sx), MulDiv(target.top, py, sy), MulDiv(target.right, px, sx),
                   MulDiv(target.bottom, py, sy));
  }
  // On screen the picture is made as the window paints itself, in a bitmap of its size, so that the
  // page shows the very pixels the window would (text laid out in device millimetres and turned text
  // depend on the device). Without a background the page must show through: drawn in place.
  if (!pDC->IsPrinting() && m_pSettings->m_nBackgroundColor != 7 && target.Width() > 0 && target.Height() > 0) {
    CDC mem;
    CBitmap bitmap;
    if (mem.CreateCompatibleDC(pDC) && bitmap.CreateCompatibleBitmap(pDC, target.Width(), target.Height())) {
      CBitmap* old = mem.SelectObject(&bitmap);
      DrawContents(&mem, CRect(0, 0, target.Width(), target.Height()));
      pDC->BitBlt(target.left, target.top, target.Width(), target.Height(), &mem, 0, 0, SRCCOPY);
      mem.SelectObject(old);
      return 0;
    }
  }
  CRect clip;
  pDC->GetClipBox(&clip);
  CRgn saved;
  saved.CreateRectRgnIndirect(&clip);
  // The clip rectangle is given in the caller's coordinates, so it must be set before the origin
  // is moved on the next step.
  pDC->IntersectClipRect(&target);
  // drawn at the origin and moved there, so that the page shows the very pixels the window paints
  const CPoint origin = pDC->OffsetViewportOrg(target.left, target.top);
  DrawContents(pDC, CRect(0, 0, target.Width(), target.Height()));
  // OffsetViewportOrg returned the previous origin; restoring it and the clipping lets the caller
  // go on drawing on the page.
  pDC->SetViewportOrg(origin);
  pDC->SelectClipRgn(&saved);
  return 0;
}

int CContourWindow::HitLabel(POINT pt) const {
  // Where labels overlap, the one listed first wins.
  for (INT_PTR i = 0; i < m_pSettings->m_pQuotes->GetSize(); ++i)
    if (::PtInRect(&m_pSettings->m_pQuotes->ElementAt(i).m_rcLabel, pt)) return static_cast<int>(i);
  return -1;
}

// Clears the flags and does not repaint; that is left to the caller.
void CContourWindow::UnselectAll() {
  CContourAnalysis* a = GetAnalysis();
  a->UnselectAllPoints();
  a->UnselectAllArcs();
  a->UnselectAllSegments();
  m_pSettings->m_pQuotes->SetAllSelected(FALSE);
}

void CContourWindow::SetCursorIfChanged(HCURSOR hCursor) {
  if (hCursor == m_hCursor) return;
  m_hCursor = hCursor;
  ::SetCursor(hCursor);
}

void CContourWindow::OnLButtonDown(UINT nFlags, CPoint point) {
  if (GetMode() != MODE_SELECTION) {
    // A segment or arc is created either by press, drag and release or by two clicks.
    // m_bFirstPlaced tells the second click of the latter, which must not replace the point in
    // m_ptPress.
    m_bDragging = TRUE;
    SetCursorIfChanged(ContourCursor(IDC_CONTOUR_NEW_SEGMENT));
    if (!m_bFirstPlaced) {
      m_ptPress = point;
      CRect rc;
      GetClientRect(&rc);
      // The band starts with no width, so nothing is on the screen yet for OnMouseMove to erase.
      m_rcBand = RECT{point.x, 0, point.x, rc.Height()};
    }
  }
  CWnd::OnLButtonDown(nFlags, point);
}

void CContourWindow::OnLButtonUp(UINT nFlags, CPoint point) {
  const int mode = GetMode();
  // a release where the press was leaves the first point placed: the next click ends the creation
  if (mode != MODE_SELECTION && m_bDragging && point.x == m_ptPress.x) {
    m_bFirstPlaced = TRUE;
    // m_bDragging stays TRUE, so the band goes on following the mouse with the button up until the
    // second click.
    return;
  }
  const BOOL bWasDragging = m_bDragging;
  m_bFirstPlaced = FALSE;
  m_bDragging = FALSE;
  // Shift keeps the selection and so lets several elements be collected, as commands on two
  // segments or two points require.
  if (!(nFlags & MK_SHIFT)) {
    UnselectAll();
    Invalidate(FALSE);
  }
  CRect rc;
  GetClientRect(&rc);
  CContourAnalysis* a = GetAnalysis();
  if (mode == MODE_SELECTION) {
    // Labels are tried before elements because they are drawn over them.
    const int label = HitLabel(point);
    if (label >= 0) {
      GetQuotation(label).m_bSelected = TRUE;
      Invalidate(FALSE);
      return;
    }
    const CRealPoint p = ToProfile(point, rc);
    const double tol = GetHitTolerance();
    int i = -1;
    CContourObject* hit = nullptr;
    // The order decides when several elements lie under the pointer: points, then segments, then
    // arcs. A kind that is not shown cannot be hit.
    if (GetShowPoints() && a->HitTestPoint(p, tol, i)) hit = &a->m_ContourPoints[i];
    else if (GetShowSegments() && a->HitTestSegment(p, tol, i)) hit = &a->m_Segments[i];
    else if (GetShowArcs() && a->HitTestArc(p, tol, i)) hit = &a->m_Arcs[i];
    if (hit) {
      // With Shift a click on a selected element takes it out again; without Shift all flags were
      // cleared above, so the toggle selects.
      hit->m_bSelected = !hit->m_bSelected;
      Invalidate(FALSE);
      return;
    }
  } else if (bWasDragging && a->GetPointCount() > 0) {
    // The pixels are mapped to the profile and replaced by the nearest samples, so a new element
    // starts and ends on measured points. The indexes are checked before use because a search may
    // find nothing.
    const int i1 = a->FindNearestPoint(ToProfile(m_ptPress, rc), TRUE);
    const int i2 = a->FindNearestPoint(ToProfile(point, rc), TRUE);
    if (i1 >= 0 && i2 >= 0 && i1 < a->GetPointCount() && i2 < a->GetPointCount()) {
      if (mode == MODE_SEGMENTS) a->AddSegmentBetween(a->m_Points[i1], a->m_Points[i2]);
      else a->AddArcBetween(a->m_Points[i1], a->m_Points[i2]);
    }
    Invalidate(FALSE);
  }
  CWnd::OnLButtonUp(nFlags, point);
}

void CContourWindow::OnMouseMove(UINT nFlags, CPoint point) {
  CRect rc;
  GetClientRect(&rc);
  if (nFlags & MK_MBUTTON) {
    SetCursorIfChanged(::LoadCursor(nullptr, IDC_SIZEALL));
    if ((point.x != m_ptPan.x || point.y != m_ptPan.y) && rc.Width() > 0 && rc.Height() > 0) {
      // The centre moves against the mouse so that the profile follows it: dragging 20 pixels to
      // the right at 40 mm over 800 pixels lowers the centre's X by 1 mm.
      m_pSettings->m_ptCentre.x += (m_ptPan.x - point.x) * m_pSettings->m_Extent.x / rc.Width();
      // Uses the height really shown, since with an isotropic view m_Extent.y would move the
      // picture at another speed than the pointer.
      m_pSettings->m_ptCentre.y += (point.y - m_ptPan.y) * GetShownHeight(rc) / rc.Height();
      m_ptPan = point;
      MSG msg;
      // Moves that queued up during a slow repaint are dropped. Nothing is lost, as the next one
      // carries its own position and is measured from m_ptPan.
      while (::PeekMessage(&msg, m_hWnd, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
      }
      Invalidate(TRUE);
    }
    return;
  }
  const int mode = GetMode();
  if (mode != MODE_SELECTION) {
    SetCursorIfChanged(ContourCursor(mode == MODE_SEGMENTS ? IDC_CONTOUR_NEW_SEGMENT : IDC_CONTOUR_NEW_ARC));
    if (m_bDragging) {
      CClientDC dc(this);
      // DrawFocusRect inverts pixels, so drawing the same rectangle again erases it. The old band
      // must therefore be drawn before m_rcBand changes.
      dc.DrawFocusRect(&m_rcBand);
      m_rcBand.left = std::min(m_ptPress.x, point.x);
      m_rcBand.right = std::max(m_ptPress.x, point.x);
      dc.DrawFocusRect(&m_rcBand);
    }
    return;
  }
  CContourAnalysis* a = GetAnalysis();
  const CRealPoint p = ToProfile(point, rc);
  // The same 5 pixels as GetHitTolerance, worked out here so that a window without width does not
  // write a log line at each move.
  const double tol = rc.Width() > 0 ? m_pSettings->m_Extent.x * 5 / rc.Width() : -1;
  int i = -1;
  HCURSOR h;
  // Tested in the order of OnLButtonUp, so that the cursor announces what a click would take.
  if (HitLabel(point) >= 0) h = ContourCursor(IDC_CONTOUR_ON_LABEL);
  else if (GetShowPoints() && a->HitTestPoint(p, tol, i)) h = ContourCursor(IDC_CONTOUR_ON_POINT);
  else if (GetShowSegments() && a->HitTestSegment(p, tol, i)) h = ContourCursor(IDC_CONTOUR_ON_SEGMENT);
  else if (GetShowArcs() && a->HitTestArc(p, tol, i)) h = ContourCursor(IDC_CONTOUR_ON_ARC);
  else h = ::LoadCursor(nullptr, IDC_ARROW);
  SetCursorIfChanged(h);
}

// Starting point of a pan; OnMouseMove measures from it and moves it along.
void CContourWindow::OnMButtonDown(UINT /*nFlags*/, CPoint point) { m_ptPan = point; }

BOOL CContourWindow::OnMouseWheel(UINT /*nFlags*/, short zDelta, CPoint /*point*/) {
  // One wheel notch of 120 gives 0.9 forwards and 1.1 backwards. The limits matter for a fast
  // spin: 720 would give 0.4 and is held at 0.5, and larger values could reach 0 or below.
  const double f = std::clamp(1.0 - zDelta / 1200.0, 0.5, 1.5);
  m_pSettings->Zoom(f);
  Invalidate(TRUE);
  return TRUE;
}

// Returns a menu resource, 0 for the frame's own menu or -1 for no menu at all. Outside selection
// mode the answer is 0 for each kind.
int CContourWindow::GetElementMenu(int nKind) const {
  if (GetMode() != MODE_SELECTION) return 0;
  switch (nKind) {
    case KIND_POINT: return -1;
    case KIND_SEGMENT: return IDR_CONTOUR_SEGMENT_MENU;
    case KIND_ARC: return IDR_CONTOUR_ARC_MENU;
    case KIND_DIMENSION: {
      for (INT_PTR i = 0; i < m_pSettings->m_pQuotes->GetSize(); ++i) {
        const CContourQuotation& q = m_pSettings->m_pQuotes->ElementAt(i);
        // Dimensions of an angle have their own menu. The first selected one decides, and
        // OnRButtonUp has just made the clicked one the only selected.
        if (q.m_bSelected) return q.m_nKind == CContourQuotation::KIND_ANGLE ? IDR_CONTOUR_ANGLE_MENU : IDR_CONTOUR_QUOTE_MENU;
      }
      return IDR_CONTOUR_QUOTE_MENU;
    }
    default: return 0;
  }
}

void CContourWindow::ShowElementMenu(int nKind, CPoint point) {
  const int menu = GetElementMenu(nKind);
  if (menu < 0) return;
  CPoint screen = point;
  ClientToScreen(&screen);
  // The main window is passed as the menus' owner; it may be null when there is no application
  // object.
  CWnd* pMain = AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr;
  if (menu == 0) {
    if (m_pFrame) m_pFrame->ShowContextMenu(pMain, screen.x, screen.y);
    return;
  }
  TrackContextMenuResource(pMain, screen.x, screen.y, static_cast<UINT>(menu));
}

void CContourWindow::OnRButtonUp(UINT /*nFlags*/, CPoint point) {
  CRect rc;
  GetClientRect(&rc);
  if (rc.Width() == 0 || rc.Height() == 0) return;
  // A right click also gives up a segment or arc that is being dragged.
  m_bDragging = FALSE;
  // Cleared first, so that the commands of the menu act on the clicked item alone.
  UnselectAll();
  if (GetMode() != MODE_SELECTION) {
    ShowElementMenu(KIND_NONE, point);
    return;
  }
  const int label = HitLabel(point);
  if (label >= 0) {
    GetQuotation(label).m_bSelected = TRUE;
    Invalidate(FALSE);
    ShowElementMenu(KIND_DIMENSION, point);
    return;
  }
  CContourAnalysis* a = GetAnalysis();
  const CRealPoint p = ToProfile(point, rc);
  const double tol = GetHitTolerance();
  int i = -1;
  int kind = KIND_NONE;
  CContourObject* hit = nullptr;
  // Each kind belongs to the table that was hit and picks the menu; when nothing is hit, KIND_NONE
  // leads to the frame's menu.
  if (GetShowPoints() && a->HitTestPoint(p, tol, i)) hit = &a->m_ContourPoints[i], kind = KIND_POINT;
  else if (GetShowSegments() && a->HitTestSegment(p, tol, i)) hit = &a->m_Segments[i], kind = KIND_SEGMENT;
  else if (GetShowArcs() && a->HitTestArc(p, tol, i)) hit = &a->m_Arcs[i], kind = KIND_ARC;
  if (hit) {
    hit->m_bSelected = !hit->m_bSelected;
    Invalidate(FALSE);
  }
  ShowElementMenu(kind, point);
}

void CContourWindow::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  // GetKeyState returns a negative value while the key is held down.
  const BOOL bCtrl = ::GetKeyState(VK_CONTROL) < 0, bShift = ::GetKeyState(VK_SHIFT) < 0;
  CContourAnalysis* a = GetAnalysis();
  bool handled = true;
  const bool arrow = nChar == VK_LEFT || nChar == VK_UP || nChar == VK_RIGHT || nChar == VK_DOWN;
  if (bCtrl && arrow) {
    // Left: start back; Up: end forward; Right: start forward; Down: end back
    const BOOL bGrow = nChar == VK_LEFT || nChar == VK_UP;
    const BOOL bAtStart = nChar == VK_LEFT || nChar == VK_RIGHT;
    a->ResizeSelected(bGrow, bAtStart);
  } else {
    switch (nChar) {
      case VK_ESCAPE: UnselectAll(); break;
      case VK_LEFT: ScrollHorizontally(TRUE, bShift); break;
      case VK_RIGHT: ScrollHorizontally(FALSE, bShift); break;
      case VK_UP: ScrollVertically(TRUE, bShift); break;
      case VK_DOWN: ScrollVertically(FALSE, bShift); break;
      case VK_DELETE:
        a->DeleteSelected();
        DeleteSelectedQuotations();
        break;
      case VK_ADD: m_pSettings->Zoom(0.9); break;
      case VK_SUBTRACT: m_pSettings->Zoom(1.1); break;
      default: handled = false;
    }
  }
  // A key that is not used here causes no repaint but still reaches the base class, as the handled
  // ones do.
  if (handled) Invalidate(FALSE);
  CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

// ---------------------------------------------------------------------------------------------
// operations

int CContourWindow::FirstSelectedSegments(CSegment** ppFirst, CSegment** ppSecond) const {
  *ppFirst = *ppSecond = nullptr;
  // Counts at most two selected segments, in table order, and leaves the pointers it does not fill
  // null. They point into the table, so they must not be used after it has changed.
  int n = 0;
  for (CSegment& s : GetAnalysis()->m_Segments) {
    if (!s.m_bSelected) continue;
    (n == 0 ? *ppFirst : *ppSecond) = &s;
    if (++n == 2) break;
  }
  return n;
}

// Builds a dimension of the given kind on the selected elements and adds it to the list. When the
// selection does not suit the kind, it returns before anything is changed.
void CContourWindow::AddQuotation(int nKind) {
  if (nKind < CContourQuotation::KIND_HORIZONTAL || nKind > CContourQuotation::KIND_FORM) {
    SpyLogPrintf(u"ERROR: CContourWindow::AddQuotation(), type que quote inconnu (%d)\n", nKind);
    return;
  }
  CContourAnalysis* a = GetAnalysis();
  CContourQuotation q;
  q.LoadStyleFromProfile();
  q.SetAnalysis(a);
  CContourObject* first = nullptr;
  CContourObject* second = nullptr;
  auto firstSelectedArc = [&]() -> CArc* {
    for (CArc& arc : a->m_Arcs)
      if (arc.m_bSelected) return &arc;
    return nullptr;
  };
  switch (nKind) {
    case CContourQuotation::KIND_ANGLE: {
      CSegment *s1, *s2;
      if (FirstSelectedSegments(&s1, &s2) < 2) return;
      // Put in the order in which they start along the profile, so that the angle does not depend
      // on which segment was created first.
      if (s2->m_nStartIndex < s1->m_nStartIndex) std::swap(s1, s2);
      first = s1, second = s2;
      break;
    }
    case CContourQuotation::KIND_RADIUS:
    case CContourQuotation::KIND_FORM:
      first = firstSelectedArc();
      if (!first) return;
      break;
    case CContourQuotation::KIND_STRAIGHTNESS: {
      CSegment *s1, *s2;
      if (FirstSelectedSegments(&s1, &s2) < 1) return;
      first = s1;
      break;
    }
    // The remaining kinds measure a selected segment or, if there is none, the distance between
    // two selected points.
    default: {
      CSegment *s1, *s2;
      if (FirstSelectedSegments(&s1, &s2) >= 1) {
        first = s1;
        break;
      }
      CContourPoint *p1 = nullptr, *p2 = nullptr;
      for (CContourPoint& p : a->m_ContourPoints) {
        if (!p.m_bSelected) continue;
        if (!p1) p1 = &p;
        else if (!p2) p2 = &p;
      }
      // p2 is filled only after p1, so this one test covers both. A third selected point is
      // ignored.
      if (!p2) return;
      if (p2->m_ptStart.x < p1->m_ptStart.x) std::swap(p1, p2);
      first = p1, second = p2;
    }
  }
  if (nKind == CContourQuotation::KIND_STRAIGHTNESS || nKind == CContourQuotation::KIND_FORM) {
    // Straightness and form are measured now, from the samples, and stored with the dimension.
    // Their two significant digits replace those of the loaded style.
    q.m_dStoredValue = first->GetPeakToValley(a->m_Points);
    q.m_nSignificantDigits = 2;
  }
  first->m_bSelected = FALSE;
  q.SetElement(1, first);
  if (second) {
    second->m_bSelected = FALSE;
    q.SetElement(2, second);
  }
  q.m_nKind = nKind;
  q.m_nLabelBkColor = m_pSettings->m_nBackgroundColor;
  // The number the dimension gets from its place at the end of the list: after three others it is
  // 4. RegisterResults then finds nothing to rename for it.
  q.m_nNumber = GetQuotationCount() + 1;
  m_pSettings->m_pQuotes->Add(q);
  RegisterResults(FALSE);
}

// Renumbers the dimensions from 1 and replaces the window's results in the document: all are
// marked stale, the current ones added again, and what is still stale is purged. Without a
// document or result manager nothing happens, the numbers included.
void CContourWindow::RegisterResults(BOOL bSkipSelected) {
  CKXDocument* pDoc = m_pFrame ? m_pFrame->m_pDocument : nullptr;
  CResultManager* pResults = pDoc ? pDoc->m_pResultManager.get() : nullptr;
  if (!pResults) return;
  const int owner = m_pFrame->m_nReserveId;
  pResults->MarkResultsStale(owner);
  int n = 1;
  for (INT_PTR i = 0; i < GetQuotationCount(); ++i) {
    CContourQuotation& q = GetQuotation(static_cast<int>(i));
    const CString kind = q.GetKindName();
    CString name;
    name.Format(u"Quote %d (%s)", n, kind.GetString());
    CString unit;
    const double value = q.GetValue(unit);
    if (q.m_nNumber != n) {
      // the history follows its dimension to the new number
      if (CResultHolder* taken = pResults->FindResultByName(-owner, name)) {
        taken->m_strLabel = u"TO DELETE";
        taken->m_strIdentifier = u"TO DELETE";
      }
      CString old;
      old.Format(u"Quote %d (%s)", q.m_nNumber, kind.GetString());
      if (CResultHolder* moved = pResults->FindResultByName(-owner, old)) {
        moved->m_strLabel = name;
        moved->m_strIdentifier = name;
      }
    }
    // A dimension left out does not advance n, so the next one takes over its number.
    if (bSkipSelected && q.m_bSelected) continue;
    q.m_nNumber = n++;
    pResults->AddResult(owner, name, unit, value, CString());
  }
  pResults->PurgeStaleResults(owner);
}

void CContourWindow::DeleteSelectedQuotations() {
  // Runs while the selected dimensions are still listed and leaves them out by their flag.
  RegisterResults(TRUE);
  CQuoteTab& tab = *m_pSettings->m_pQuotes;
  // From the end, so that a removal does not shift entries still to be visited.
  for (INT_PTR i = tab.GetSize() - 1; i >= 0; --i)
    if (tab.ElementAt(i).m_bSelected) tab.RemoveAt(i);
}

void CContourWindow::RemoveAllQuotations() {
  m_pSettings->m_pQuotes->RemoveAll();
  RegisterResults(FALSE);
}

void CContourWindow::MakeReferenceSegment() {
  CSegment *s1, *s2;
  if (FirstSelectedSegments(&s1, &s2) < 1) return;
  // The slope is a tangent, so turning by minus its arc tangent makes the segment horizontal: a
  // slope of 1 gives -45 degrees, here in radians.
  const double angle = -std::atan(s1->m_dSlope);
  // The segment is looked up again by its identifier after the rotation, so s1 is not relied on
  // once the analysis has been changed.
  const int id = s1->m_nID;
  GetAnalysis()->RotateAll(angle);
  // Dimensions hold positions of their own and must turn by the same angle, or they would no
  // longer sit on the shape.
  for (INT_PTR i = 0; i < GetQuotationCount(); ++i) GetQuotation(static_cast<int>(i)).Rotate(angle);
  m_pSettings->m_bLevelled = TRUE;
  if (CContourObject* e = GetAnalysis()->FindElementByID(id)) {
    if (auto* seg = dynamic_cast<CSegment*>(e)) {
      // A copy taken after the rotation, so the settings keep the levelled segment even if the
      // element is deleted later.
      m_pSettings->m_ReferenceSegment = *seg;
      seg->m_bSelected = FALSE;
    }
  }
}

double CContourWindow::LevelOnPoints(int nFirst, int nLast, CSegment& reference) {
  // reference keeps the segment as it was before the rotation, with the slope that the angle is
  // taken from.
  reference = GetAnalysis()->MakeSegment(nFirst, nLast);
  const double angle = -std::atan(reference.m_dSlope);
  GetAnalysis()->RotateAll(angle);
  // In radians. Only the analysis has been turned here; the caller gets the angle to turn anything
  // else that must follow.
  return angle;
}

double CContourWindow::AlignOnSlope(double dSlope) {
  const double angle = -std::atan(dSlope);
  GetAnalysis()->RotateAll(angle);
  return angle;
}

BOOL CContourWindow::ExtendSelectedSegments() {
  CSegment *s1, *s2;
  if (FirstSelectedSegments(&s1, &s2) < 2) return FALSE;
  const CRealPoint p = CSegment::Intersect(*s1, *s2);
  // parallel lines meet nowhere: the shape stays as it is
  if (IsSamePoint(p, CSegment::NoIntersection()) || !Finite(p.x) || !Finite(p.y)) return FALSE;
  // The segment that starts first is extended at its end and the other at its start. Lines from
  // (0, 0) to (4, 4) and from (6, 4) to (10, 0) then meet at (5, 5).
  if (s2->m_nStartIndex < s1->m_nStartIndex) std::swap(s1, s2);
  s1->m_ptEnd = p;
  s2->m_ptStart = p;
  s1->m_bSelected = s2->m_bSelected = FALSE;
  return TRUE;
}

BOOL CContourWindow::CreateIntersectionPoint(CRealPoint& point) {
  // Set before any test, so that after a FALSE the caller holds the "no intersection" value and
  // not an old point.
  point = CSegment::NoIntersection();
  CSegment *s1, *s2;
  if (FirstSelectedSegments(&s1, &s2) < 2) return FALSE;
  const CRealPoint p = CSegment::Intersect(*s1, *s2);
  if (IsSamePoint(p, CSegment::NoIntersection()) || !Finite(p.x) || !Finite(p.y)) return FALSE;
  s1->m_bSelected = s2->m_bSelected = FALSE;
  GetAnalysis()->AddPointAt(p);
  point = p;
  return TRUE;
}

// A negative kind skips that table. The numbers differ between the two: the callers below ask for
// the end with 2 for segments but 3 for arcs.
void CContourWindow::CreatePoints(int nSegmentKind, int nArcKind) {
  CContourAnalysis* a = GetAnalysis();
  // only the point table grows: the element tables stay put while we walk them
  if (nSegmentKind >= 0)
    for (const CSegment& s : a->m_Segments)
      if (s.m_bSelected) a->AddPointFromSegment(&s, nSegmentKind);
  if (nArcKind >= 0)
    for (const CArc& arc : a->m_Arcs)
      if (arc.m_bSelected) a->AddPointFromElement(nArcKind, &arc);
  if (m_hWnd) Invalidate(FALSE);
}

void CContourWindow::CreateStartPoints() { CreatePoints(0, 0); }
void CContourWindow::CreateEndPoints() { CreatePoints(2, 3); }
void CContourWindow::CreateSegmentMiddlePoints() { CreatePoints(1, -1); }
void CContourWindow::CreateArcCentrePoints() { CreatePoints(-1, 1); }
void CContourWindow::CreateArcExtremumPoints() { CreatePoints(-1, 2); }

void CContourWindow::SetColours(int nBackground, int nProfile) {
  m_pSettings->m_nBackgroundColor = nBackground;
  m_pSettings->m_nProfileColor = nProfile;
  // Each dimension carries its own copy of the background colour, taken when it was added, so a
  // change has to be passed on to all of them.
  for (INT_PTR i = 0; i < GetQuotationCount(); ++i) GetQuotation(static_cast<int>(i)).m_nLabelBkColor = nBackground;
}

// The first selected dimension decides the state of the menu items; with none selected they are
// left as they are.
void CContourWindow::UpdateQuotationCommandUI(CCmdUI* pCmdUI) {
  for (INT_PTR i = 0; i < GetQuotationCount(); ++i) {
    const CContourQuotation& q = GetQuotation(static_cast<int>(i));
    if (!q.m_bSelected) continue;
    switch (pCmdUI->m_nID) {
      // The menu speaks of the upper side and the field of the lower one, hence the negation.
      case ID_QUOTE_UPPER_SIDE: pCmdUI->SetCheck(!q.m_bLowerSide); break;
      case ID_QUOTE_DISPLAY_UNIT: pCmdUI->SetCheck(q.m_bWithUnits); break;
      case ID_QUOTE_SHARP_ANGLE: pCmdUI->SetRadio(q.m_nAngleType == CContourQuotation::ANGLE_SHARP); break;
      case ID_QUOTE_OPPOSITE_ANGLE: pCmdUI->SetRadio(q.m_nAngleType == CContourQuotation::ANGLE_OPPOSITE); break;
      case ID_QUOTE_WIDE_ANGLE: pCmdUI->SetRadio(q.m_nAngleType == CContourQuotation::ANGLE_WIDE); break;
      default: break;
    }
    return;
  }
}

// Changes the first selected dimension and stops, the same one whose state
// UpdateQuotationCommandUI shows. Side and unit switch over at each call; the three kinds of angle
// replace each other.
void CContourWindow::ToggleQuotationOption(UINT nID) {
  for (INT_PTR i = 0; i < GetQuotationCount(); ++i) {
    CContourQuotation& q = GetQuotation(static_cast<int>(i));
    if (!q.m_bSelected) continue;
    switch (nID) {
      case ID_QUOTE_UPPER_SIDE: q.m_bLowerSide = !q.m_bLowerSide; break;
      case ID_QUOTE_DISPLAY_UNIT: q.m_bWithUnits = !q.m_bWithUnits; break;
      case ID_QUOTE_SHARP_ANGLE: q.m_nAngleType = CContourQuotation::ANGLE_SHARP; break;
      case ID_QUOTE_OPPOSITE_ANGLE: q.m_nAngleType = CContourQuotation::ANGLE_OPPOSITE; break;
      case ID_QUOTE_WIDE_ANGLE: q.m_nAngleType = CContourQuotation::ANGLE_WIDE; break;
      default: break;
    }
    return;
  }
}

void CContourWindow::CopyQuotation(int nIndex, CContourQuotation& target) const { target = GetQuotation(nIndex); }
