/*
 * Shows the volume parameters of a surface as a frame: the bearing curve with coloured zones, two
 * draggable ratio limits and a results table. InitReserve computes the curve from the document's
 * surface, ComputeResults derives the four values from curve and limits, and DoDrawings paints
 * from the same curve, so a null curve, which stands for a flat surface, is a state each of them
 * handles. After a drag or the dialog the values are computed again. Vmp, Vmc, Vvc, Vvv is the
 * order shared by the parallel arrays and the archive.
 */
#include "VolumeParametersReserve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ArealKernels.h"
#include "Archive.h"
#include "Axis.h"
#include "BearingCurve.h"
#include "ChartDrawing.h"
#include "CmdTarget.h"
#include "CmdUI.h"
#include "FrameBaseArchive.h"
#include "SettingsExchange.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyGraphAxes.h"
#include "DC.h"
#include "DeviceScaling.h"
#include "DocWindows.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXFillinMenus.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "RegistryHelpers.h"
#include "ResultManager.h"
#include "StandardColors.h"
#include "StudyMenus.h"
#include "StudyValueTable.h"
#include "Utilities.h"
#include "VolumeParametersLimitsDlg.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

IMPLEMENT_SERIAL(CVolumeParametersReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 2)

namespace {

constexpr size_t kVolumeReservedBytes = 64;
constexpr UINT kZoneCommands[4] = {ID_VOLUME_VMP_COLOR, ID_VOLUME_VMC_COLOR, ID_VOLUME_VVC_COLOR, ID_VOLUME_VVV_COLOR};
constexpr UINT kValueNames[4] = {IDS_VOLUME_VMP, IDS_VOLUME_VMC, IDS_VOLUME_VVC, IDS_VOLUME_VVV};
// These keys serve twice, as names in the results and as the names ExchangeSettings passes for the
// visibility of each value, so changing one affects both.
const char16_t* const kValueKeys[4] = {u"Vmp", u"Vmc", u"Vvc", u"Vvv"};
// Inches per millimetre.
constexpr double kInchPerMm = 1.0 / 25.4;

CPoint ToPage(CView* pView, int x, int y) { return DocWindows().ClientToPageRect(pView, CRect(x, y, x, y)).TopLeft(); }

void DrawArrow(CDC* pDC, int tailX, int tailY, int headX, int headY, int length) {
  pDC->MoveTo(tailX, tailY);
  pDC->LineTo(headX, headY);
  // The angle runs from the head back towards the tail, and the two rear corners lie at pi / 10
  // (18 degrees) to either side of it. With tail (0, 0), head (100, 0) and length 10, theta is pi
  // and the corners come out at (90, 3) and (90, -3).
  const double theta = std::atan2(static_cast<double>(tailY - headY), static_cast<double>(tailX - headX));
  const POINT tip[3] = {{headX, headY},
                        {RoundToLong(headX + length * std::cos(theta - 0.3141592653589793)),
                         RoundToLong(headY + length * std::sin(theta - 0.3141592653589793))},
                        {RoundToLong(headX + length * std::cos(theta + 0.3141592653589793)),
                         RoundToLong(headY + length * std::sin(theta + 0.3141592653589793))}};
  pDC->Polygon(tip, 3);
}

}  // namespace

CReserve* NewVolumeParametersReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CVolumeParametersReserve(pView, rect, nBankPosition);
}

CVolumeParametersReserve::CVolumeParametersReserve() { InitDefaults(); }

CVolumeParametersReserve::CVolumeParametersReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults();
}

CVolumeParametersReserve::CVolumeParametersReserve(const CVolumeParametersReserve& o) : CStudyFrameOf() {
  // The base part is copied before InitDefaults, which then finds the descriptors present and
  // leaves them alone. InitDefaults also creates the two axes that the last assignments copy into,
  // so it must come before them. The curve is not copied: it stays null until InitReserve computes
  // it.
  o.CopyMetrologyTo(*this);
  InitDefaults();
  m_dInfLimit = o.m_dInfLimit;
  m_dSupLimit = o.m_dSupLimit;
  m_VmpZoneColor = o.m_VmpZoneColor;
  m_VmcZoneColor = o.m_VmcZoneColor;
  m_VvcZoneColor = o.m_VvcZoneColor;
  m_VvvZoneColor = o.m_VvvZoneColor;
  *m_pRatioAxis = *o.m_pRatioAxis;
  *m_pDepthAxis = *o.m_pDepthAxis;
}

// A frame deleted in the middle of a drag must not leave the mouse confined to its graph.
CVolumeParametersReserve::~CVolumeParametersReserve() { ReleaseClip(); }

void CVolumeParametersReserve::InitDefaults() {
  m_pAbbottCurve.reset();
  SetStudyMargins(*this, 50, 30, 30, 30);
  SetStudyFrameKind(*this, IDR_VOLUME_STUDY_TOOLBAR, IDS_VOLUME_SECTION,
                    FRAME_INTERACTIVE | FRAME_ACTIVATABLE | FRAME_DOUBLE_CLICKS);
  m_bGraphLayout = TRUE;
  m_CurveColor = 32;
  m_bDragging = m_bOverFirstLimit = m_bOverSecondLimit = FALSE;
  m_pZDisplay->m_bAllowCentered = FALSE;
  m_pZDisplay->m_bAllowAbsolute = FALSE;
  m_pZDisplay->m_bAllowAutomatic = FALSE;
  m_pDepthAxis = std::make_unique<CAxis>();
  m_pDepthAxis->Reset(0);
  m_pDepthAxis->m_nAxisColor = m_pDepthAxis->m_nTextColor = 0;
  m_pDepthAxis->m_nPosition = m_pDepthAxis->m_nLabelSide = 3;
  m_pDepthAxis->m_bArrow = m_pDepthAxis->m_bExtension = FALSE;
  m_pRatioAxis = std::make_unique<CAxis>();
  m_pRatioAxis->Reset(1);
  m_pRatioAxis->m_nAxisColor = m_pRatioAxis->m_nTextColor = 0;
  m_pRatioAxis->m_strUnit = u"%";
  m_pRatioAxis->m_dMin = 0;
  m_pRatioAxis->m_dMax = 100;
  m_pRatioAxis->m_nPosition = m_pRatioAxis->m_nLabelSide = 0;
  m_pRatioAxis->m_bArrow = m_pRatioAxis->m_bExtension = FALSE;
  // Filled only when empty, so descriptors brought in by the copy constructor keep their
  // visibility.
  if (m_Descriptors.GetSize() == 0) SetValueDescriptors(m_Descriptors, kValueNames);
  if (m_pListText) {
    m_bShowParameters = TRUE;
    int columns = 1, rows = 0;
    GetResultsTableSize(columns, rows);
    m_pListText->SetLineCount(std::max(columns, 1), rows, FALSE);
  }
}

void CVolumeParametersReserve::InitAxisDescriptor() {
  m_pZDisplay->m_nDisplayType = 1;
  m_pZDisplay->m_nRangeMode = 2;
  m_pZDisplay->m_bInitialised = TRUE;
}

void CVolumeParametersReserve::ApplyAxisStyle() {
  ApplyGraphAxisStyle(*this, {m_pRatioAxis.get(), m_pDepthAxis.get()});
}

// ---- computation ----

BOOL CVolumeParametersReserve::InitReserve() {
  // Without a document the node is not asked for; a node that holds something other than a surface
  // of this type gives null as well, and the frame is not initialised.
  const auto* m = m_pDocument ? dynamic_cast<const CKXMatrix16*>(GetNodeStudiable()) : nullptr;
  if (!m) return FALSE;
  m_pAbbottCurve.reset();
  // A flat surface has no depth range to accumulate over, so the curve stays null. The results
  // then remain NO_VALUE, the drawing uses a diagonal in place of the curve, and RatioToCurveY
  // answers with the top edge.
  if (m->GetZMax() != m->GetZMin()) {
    // The sample index stands for depth below the highest point and the sample for the material
    // ratio reached there; RatioToCurveY relies on this when it searches the samples for a ratio
    // and turns the index into a height.
    m_pAbbottCurve = std::make_unique<CKXMatrix16>(1001, 1);
    CKXMatrix16 distribution(1001, 1);
    ComputeAbbottCurve(&distribution, m, m_pAbbottCurve.get());
  }
  CMetrologyReserve::InitReserve();
  m_pZDisplay->m_nRangeMode = 2;
  m_pZDisplay->CopyToAxis(m_pDepthAxis.get());
  // Set after CopyToAxis, so that whatever the copy brings, the depth axis keeps its side.
  m_pDepthAxis->m_nPosition = m_pDepthAxis->m_nLabelSide = 3;
  ComputeResults();
  return TRUE;
}

CString CVolumeParametersReserve::UnitLabel() { return IsMetricSystem() ? CString(u"ml/m2") : CString(u"in3/in2"); }

void CVolumeParametersReserve::ComputeResults() {
  CWaitCursor wait;
  // Cleared first, so that leaving early or having no curve shows as missing values, not as those
  // of an earlier surface.
  m_dVmp = m_dVmc = m_dVvc = m_dVvv = NO_VALUE;
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m) return;
  if (m_pAbbottCurve) {
    ComputeVolumeParameters(m_dVmp, m_dVmc, m_dVvc, m_dInfLimit, m_dSupLimit, m_dVvv, m, m_pAbbottCurve.get());
    // Fractions of the range per point: the range in µm gives µm, that is ml/m2; in inches, in3/in2.
    const double rangeMm = MatrixGetZRangeMm(*m);
    // A value of 0.02 on a range of 0.01 mm gives 0.02 x 10 = 0.2 ml/m2, since a layer 1 µm thick
    // over 1 m2 holds 1 ml. In inches, a range of 0.0254 mm gives the factor 0.001.
    const double factor = IsMetricSystem() ? rangeMm * 1000.0 : rangeMm * kInchPerMm;
    for (double* v : {&m_dVmp, &m_dVmc, &m_dVvc, &m_dVvv})
      if (*v != NO_VALUE) *v *= factor;
  }
  // The table is rebuilt before the views are told to redraw, so they show the new values.
  CRect results;
  GetLayoutRect(&results, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, LAYOUT_FRAME, LAYOUT_RESULTS, TRUE);
  UpdateResultsTable(results.left, results.top, results.right, results.bottom);
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
}

void CVolumeParametersReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  int shown = 0;
  CMetrologyReserve::GetResultsTableSize(nColumns, shown);
  // The base's row count is taken as the number of shown values and folded into two columns,
  // rounding up: 3 values need 2 rows, 4 also need 2, and a single one gets a 1 x 1 table.
  nColumns = shown == 1 ? 1 : 2;
  nRows = (shown + 1) / 2;
}

void CVolumeParametersReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  CResultManager* results = BeginResultsTable(*this, 1);
  const double values[4] = {m_dVmp, m_dVmc, m_dVvc, m_dVvv};
  const CString unit = UnitLabel();
  int row = 0, column = 0;
  // k indexes descriptors, keys and values alike, so hidden entries are skipped without shifting
  // the others.
  for (int k = 0; k < 4 && k < m_Descriptors.GetSize(); ++k) {
    const CDisplayedValueDescriptor* d = m_Descriptors[k];
    if (!d || !d->m_bVisible) continue;
    const CString name(kValueKeys[k]);
    const CString text = values[k] == NO_VALUE ? name + u" = *****"
                                               : name + u" = " + FormatDisplayValue(values[k]) + u" " + unit;
    // The whole text in one cell.
    CDisplayedValueDescriptor cell(*d);
    // The text already holds name and unit. They are emptied in the local copy so that they are
    // not shown again, while the frame's own descriptor keeps them.
    cell.m_strName.Empty();
    cell.m_strUnit.Empty();
    AddResultToTable(cell, SubstituteMicroSign(text), row, column, FALSE);
    // The result manager gets the bare number, NO_VALUE included, and not the formatted text.
    if (results) results->AddResult(m_nReserveId, name, unit, values[k], CString());
  }
  if (results) results->PurgeStaleResults(m_nReserveId);
  CMetrologyReserve::UpdateResultsTable(left, top, right, bottom);
}

// ---- geometry ----

void CVolumeParametersReserve::DrawnLimits(double& p, double& q) const {
  // Gives limits fit for drawing with 0 <= p <= q <= 100, without touching the stored ones, which
  // settings or an archive may have set out of order. Stored limits of 90 and 30 are drawn as 90
  // and 90; limits that are not finite become 0 and 100.
  p = std::isfinite(m_dInfLimit) ? std::clamp(m_dInfLimit, 0.0, 100.0) : 0.0;
  q = std::isfinite(m_dSupLimit) ? std::clamp(m_dSupLimit, p, 100.0) : 100.0;
}

int CVolumeParametersReserve::RatioToCurveY(double dRatio, int top, int bottom) const {
  if (!m_pAbbottCurve) return top;
  const CKXMatrix16& c = *m_pAbbottCurve;
  // The ratio becomes a threshold in curve samples, and the first sample to reach it gives the
  // depth. With samples from 0 to 10000, a ratio of 10 looks for 1000; if sample 250 is the first
  // to reach it, a graph 400 high gives 250 / 1001 x 400, about 100 below the top. When no sample
  // reaches it, i ends at m_nx and the result is the bottom edge.
  const LONG t = SaturatedLong((static_cast<double>(c.GetZMax()) - c.GetZMin()) * dRatio * 0.01);
  int i = 0;
  while (i < c.m_nx && c.At(i, 0) < t) ++i;
  return top + RoundToLong(static_cast<double>(i) / c.m_nx * (bottom - top));
}

int CVolumeParametersReserve::CurveYAtX(int x, int left, int top, int right, int bottom) const {
  // Guards the division for a graph without width. The label code also asks for positions beyond
  // the graph's sides, so the ratio passed on can lie outside 0 to 100.
  if (right == left) return top;
  return RatioToCurveY(static_cast<double>(x - left) / (right - left) * 100.0, top, bottom);
}

// ---- drawing ----

void CVolumeParametersReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect G, R;
  GetLayoutRect(&G, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, TRUE);
  GetLayoutRect(&R, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_RESULTS, TRUE);
  CRect frame(left, top, right, bottom);
  // Arrow length and label spacing in pixels at 96 dpi; when printing at 300 dpi it becomes 31.
  // The rectangles are scaled in the same way, so the proportions hold on paper.
  int A = 10;
  if (pDC->IsPrinting()) {
    if (!m_bPrintable) return;
    G = ScaleRectToDeviceDpi(pDC, G.left, G.top, G.right, G.bottom);
    R = ScaleRectToDeviceDpi(pDC, R.left, R.top, R.right, R.bottom);
    frame = ScaleRectToDeviceDpi(pDC, frame.left, frame.top, frame.right, frame.bottom);
    A = MulDiv(10, pDC->GetDeviceCaps(LOGPIXELSY), 96);
  }
  const int gl = G.left, gt = G.top, gr = G.right, gb = G.bottom, width = gr - gl;
  double p = 0, q = 0;
  DrawnLimits(p, q);
  const int yp = RatioToCurveY(p, gt, gb), yq = RatioToCurveY(q, gt, gb);
  // Each way out below restores this state before the local pens, brushes and font are destroyed,
  // as GDI cannot delete an object that is still selected.
  const int saved = pDC->SaveDC();

  // Records the area on one side of the curve as a closed path: through the bottom corners for
  // material, through the top corners for void. The closing lines go on from where the curve
  // ended, so it has to run from left to right, as the diagonal used without a curve does.
  auto tracePath = [&](BOOL bMaterial) {
    pDC->BeginPath();
    if (m_pAbbottCurve) {
      DrawProfileCurve(m_pAbbottCurve.get(), pDC, m_CurveColor, m_pZDisplay.get(), *m_pRatioAxis, &G);
    } else {
      pDC->MoveTo(gl, gt);
      pDC->LineTo(gr, gb);
    }
    if (bMaterial) {
      pDC->LineTo(gr, gb);
      pDC->LineTo(gl, gb);
    } else {
      pDC->LineTo(gr, gt);
      pDC->LineTo(gl, gt);
    }
    pDC->CloseFigure();
    pDC->EndPath();
  };
  auto zone = [&](BOOL bMaterial, int y0, int y1, int nColour) {
    // Limits that fall on the same height leave the zone empty.
    if (y1 <= y0) return;
    const int s = pDC->SaveDC();
    tracePath(bMaterial);
    // RGN_COPY replaces the clip region, so the band between y0 and y1 has to be cut out
    // afterwards; in the other order the band would be lost. The RestoreDC below lifts both for
    // the next zone.
    pDC->SelectClipPath(RGN_COPY);
    pDC->IntersectClipRect(gl, y0, gr, y1);
    CBrush brush;
    brush.CreateSolidBrush(GetStandardColor(nColour));
    pDC->FillRect(&G, &brush);
    pDC->RestoreDC(s);
  };
  // Material above the first limit's depth is Vmp and from there to the second limit's depth Vmc;
  // void between the two depths is Vvc and below them Vvv. Void above the first depth and material
  // below the second keep the background.
  zone(TRUE, gt, yp, m_VmpZoneColor);
  zone(TRUE, yp, yq, m_VmcZoneColor);
  zone(FALSE, yp, yq, m_VvcZoneColor);
  zone(FALSE, yq, gb, m_VvvZoneColor);
  pDC->SelectClipRgn(nullptr);
  // Between BeginPath and EndPath GDI records the lines without painting them, so the curve is
  // drawn once more, over the edges of the zones.
  if (m_pAbbottCurve) DrawProfileCurve(m_pAbbottCurve.get(), pDC, m_CurveColor, m_pZDisplay.get(), *m_pRatioAxis, &G);

  CPen solid(PS_SOLID, 1, GetStandardColor(m_nAxisColor));
  CPen dotted(PS_DOT, 1, GetStandardColor(m_nAxisColor));
  pDC->SelectObject(&solid);
  const POINT outline[5] = {{gl, gt}, {gr, gt}, {gr, gb}, {gl, gb}, {gl, gt}};
  pDC->Polyline(outline, 5);
  m_pRatioAxis->DrawHorizontal(pDC, &G, &frame, 1, 0.0);
  m_pDepthAxis->DrawVertical(pDC, &G, &frame, 1, 0.0);
  pDC->SelectObject(&solid);
  // With the graph starting at 50 and 400 wide, a limit of 10 stands at x = 90. The solid lines
  // mark the depth of each limit, the dotted ones its ratio, and each pair meets on the curve.
  const int xp = RoundToLong(gl + width * p * 0.01), xq = RoundToLong(gl + width * q * 0.01);
  pDC->MoveTo(gl, yp);
  pDC->LineTo(gr, yp);
  pDC->MoveTo(gl, yq);
  pDC->LineTo(gr, yq);
  pDC->SelectObject(&dotted);
  pDC->SetBkMode(TRANSPARENT);
  pDC->MoveTo(xp, gb);
  pDC->LineTo(xp, gt);
  pDC->MoveTo(xq, gb);
  pDC->LineTo(xq, gt);

  const int height = StudyCaptionHeight();
  CFont font;
  if (font.CreateFont(pDC->IsPrinting() ? MulDiv(height, pDC->GetDeviceCaps(LOGPIXELSY), 96) : height, 0, 0, 0,
                      FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                      FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS))) {
    pDC->SelectObject(&font);
    pDC->SetTextColor(GetStandardColor(m_nTextColor));
    CPen textPen(PS_SOLID, 1, GetStandardColor(m_nTextColor));
    CBrush textBrush;
    textBrush.CreateSolidBrush(GetStandardColor(m_nTextColor));
    pDC->SelectObject(&textPen);
    pDC->SelectObject(&textBrush);
    const int V = A / 2;
    // Half the text height. Texts are aligned by their bottom, so adding S to a middle height
    // centres them: for text 14 high around 100, the bottom is 107 and the top 93.
    const int S = pDC->GetTextExtent(CString(u"Vmp")).cy / 2;
    auto curveY = [&](int x) { return CurveYAtX(x, gl, gt, gr, gb); };
    auto text = [&](int x, int y, UINT align, const CString& s) {
      pDC->SetTextAlign(align | TA_BOTTOM);
      pDC->TextOut(x, y, s);
    };
    // The limit texts first; each zone label then moves off what is already written (and off the
    // ratio axis above the graph), left-aligned ones to the right, the others downwards.
    const CString ps = FormatDisplayValue(p) + u" %", qs = FormatDisplayValue(q) + u" %";
    const CSize pSize = pDC->GetTextExtent(ps), qSize = pDC->GetTextExtent(qs);
    // These rectangles must match the places where the limit texts are written at the end. The
    // second text stands one line lower, so that the two stay apart when the limits are close. The
    // strip above the graph has to remain the first entry, as place treats it differently.
    std::vector<CRect> taken = {CRect(frame.left, frame.top, frame.right, gt),
                                CRect(xp + S, gt + S, xp + S + pSize.cx, gt + S + pSize.cy),
                                CRect(xq - S - qSize.cx, gt + S + qSize.cy, xq - S, gt + S + 2 * qSize.cy)};
    auto place = [&](int& x, int& y, const CSize& size, BOOL bLeftAligned) {
      // Eight passes at most, because moving off one rectangle can lead onto another; after that
      // the label stays where it is, overlap or not. A label 14 high that meets a strip ending at
      // 30 gets the bottom 45 and so covers 31 to 45. hit points into taken, which is safe to hold
      // because the vector grows after the loop, not inside it.
      for (int pass = 0; pass < 8; ++pass) {
        const CRect box = bLeftAligned ? CRect(x, y - size.cy, x + size.cx, y) : CRect(x - size.cx, y - size.cy, x, y);
        CRect overlap;
        const CRect* hit = nullptr;
        for (const CRect& r : taken)
          if (overlap.IntersectRect(&box, &r)) hit = &r;
        if (!hit) break;
        if (bLeftAligned && hit != &taken[0]) x = hit->right + V;
        else y = hit->bottom + size.cy + 1;
      }
      taken.push_back(bLeftAligned ? CRect(x, y - size.cy, x + size.cx, y) : CRect(x - size.cx, y - size.cy, x, y));
    };
    // A narrow first zone puts the label to the right of its limit line. Otherwise the label
    // starts halfway across the zone: with p = 30 and a width of 400 that is 60, the middle of
    // 120.
    const int leftX = p < 20 ? xp + A : RoundToLong(gl + width * p * 0.005);
    {  // Vmp
      const CString s(u"Vmp");
      const CSize size = pDC->GetTextExtent(s);
      int x = leftX, y = (gt + yp) / 2 + S;
      const int c = curveY(x);
      // This label stands above the curve, outside its own zone, and the arrow leads back to it.
      // When the curve runs through the label, the label moves up to clear it, or right of the
      // first limit line if the graph's top leaves no room.
      if (c < y + V) {
        if (c - 2 * V - size.cy < gt) x = xp + A;
        else y = c - V;
      }
      place(x, y, size, TRUE);
      text(x, y, TA_LEFT, s);
      // The head aims a quarter of the way to the limit line and 80 percent of the way down to its
      // depth, towards the zone's lower left part.
      DrawArrow(pDC, x - V, y - S, SaturatedLong(gl + 0.25 * (xp - gl)), SaturatedLong(gt + 0.8 * (yp - gt)), A);
    }
    {  // Vmc
      const CString s(u"Vmc");
      const CSize size = pDC->GetTextExtent(s);
      const int w = size.cx, h = size.cy;
      int x = leftX;
      // The right end is held left of the second limit line.
      if (V + w + x > xq) x = xq - V - w;
      // A band thinner than 1.1 text heights cannot hold the label, which then goes below it;
      // otherwise the label is centred in the band.
      int y = yq - yp < 1.1 * h ? yq + h + A / 4 : (yp + yq) / 2 + S;
      // The curve falls to the right, so the label lies in material when its top is below the
      // curve at its right end. If it is not, the label drops under the second limit's depth.
      if (y - h < curveY(x + w)) y = yq + 3 * S;
      bool arrow = false;
      // A label that would leave the graph is written below it and needs an arrow to show its
      // zone.
      if (y >= gb) {
        y = gb + h + V;
        arrow = true;
      }
      // Moving left of the second limit line may have pushed the label out of the graph. It is
      // brought back inside and set under the curve, with an arrow only if that takes it below the
      // band.
      if (x - V < gl) {
        x = gl + V;
        const int c = curveY(x + w);
        y = c + V + h;
        arrow = c > yq;
      }
      place(x, y, size, TRUE);
      text(x, y, TA_LEFT, s);
      // The arrow starts just above the label and ends at half the first limit's ratio, in the
      // middle of the band.
      if (arrow) DrawArrow(pDC, x + w / 2, SaturatedLong(y - 1.1 * h), (gl + xp) / 2, (yp + yq) / 2, A);
    }
    // Mirrors leftX for labels whose x is their right end: with q = 60 and a width of 400 it lies
    // 80 from the right edge, the middle of the last 160.
    const int rightX = q >= 80 ? xq - A : gr - RoundToLong((100 - q) * 0.005 * width);
    {  // Vvc
      const CString s(u"Vvc");
      const CSize size = pDC->GetTextExtent(s);
      const int w = size.cx;
      int x = rightX, y = (yp + yq) / 2 + S;
      // This label belongs in the void, so its bottom must stay above the curve at its left end,
      // where the curve is highest. If it does not, the label moves right of the second limit
      // line, or outside the graph when that side is too narrow.
      if (curveY(x - w) < V + y) {
        x = xq + w + V;
        if (gr < V + x) x = gr + w + V;
      }
      // In a thin band the label goes above the first limit's depth, unless it already stands
      // outside the graph.
      if (yq - yp < 3 * S && x != gr + w + V) y = yp - A / 4;
      place(x, y, size, FALSE);
      text(x, y, TA_RIGHT, s);
    }
    {  // Vvv
      const CString s(u"Vvv");
      const CSize size = pDC->GetTextExtent(s);
      const int h = size.cy;
      int x = rightX;
      int y = (gb + yq) / 2 + S;
      const int c = curveY(x);
      // The label sits in the material under the curve, or below the graph when there is no room,
      // and the arrow points up into the void.
      if (y - V - h < c) y = c + V + h;
      if (y >= gb) y = gb + V + h;
      place(x, y, size, FALSE);
      text(x, y, TA_RIGHT, s);
      const int xa = SaturatedLong(gr - 0.2 * (gr - xq)), y0 = SaturatedLong(gb - 0.8 * (gb - yq));
      const int ca = curveY(xa);
      // The higher of the two points is taken, so the head does not end below the curve, in the
      // material.
      DrawArrow(pDC, x + V, y - S, xa, y0 < ca ? y0 : ca, A);
    }
    pDC->SetTextAlign(TA_LEFT | TA_TOP);
    pDC->TextOut(xp + S, gt + S, ps);
    pDC->SetTextAlign(TA_RIGHT | TA_TOP);
    pDC->TextOut(xq - S, gt + S + qSize.cy, qs);
    pDC->RestoreDC(saved);
    if (m_bShowParameters && m_pListText) m_pListText->Draw(pDC, R);
    return;
  }
  pDC->RestoreDC(saved);
}

// ---- mouse ----

void CVolumeParametersReserve::ReleaseClip() {
  m_dragClip.Release();
}

void CVolumeParametersReserve::OnMouseMove(UINT, int x, int y) {
  const CPoint pt = ToPage(m_pView, x, y);
  const CRect G = GetGraphRect(TRUE);
  double p = 0, q = 0;
  DrawnLimits(p, q);
  if (m_bDragging) {
    // With the graph from 50 to 450, a mouse at 130 gives 20 percent. Clamping to the other limit
    // keeps the two from crossing, and clamping uses the drawn limits, which are in order already.
    const double r = G.Width() > 0 ? static_cast<double>(pt.x - G.left) / G.Width() * 100.0 : 0.0;
    if (m_bOverFirstLimit) m_dInfLimit = std::clamp(r, 0.0, q);
    else if (m_bOverSecondLimit) m_dSupLimit = std::clamp(r, p, 100.0);
    else return;
    // While dragging only the picture follows; the four values are computed once, on release.
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return;
  }
  if (!G.PtInRect(pt)) {
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    return;
  }
  // Exactly on the border the point counts as inside for PtInRect, but the limit flags stay
  // unchanged.
  if (!(G.left < pt.x && pt.x < G.right && G.top < pt.y && pt.y < G.bottom)) return;
  m_bOverFirstLimit = m_bOverSecondLimit = FALSE;
  // The lines are found where DoDrawings puts them, from the same clamped limits. When both are
  // within reach the first one wins.
  const double xp = G.left + G.Width() * p * 0.01, xq = G.left + G.Width() * q * 0.01;
  if (xp - kGrabDistance < pt.x && pt.x < xp + kGrabDistance) m_bOverFirstLimit = TRUE;
  else if (xq - kGrabDistance < pt.x && pt.x < xq + kGrabDistance) m_bOverSecondLimit = TRUE;
  ::SetCursor(::LoadCursor(nullptr, m_bOverFirstLimit || m_bOverSecondLimit ? IDC_SIZEWE : IDC_ARROW));
}

void CVolumeParametersReserve::OnLButtonDown(UINT nFlags, int x, int y) {
  const CPoint pt = ToPage(m_pView, x, y);
  const CRect G = GetGraphRect(TRUE);
  // Which limit is grabbed was decided by the last OnMouseMove, not here; a press elsewhere goes
  // to the base class. The confining rectangle below is one larger on the right and bottom because
  // those edges of a rectangle are exclusive, and without it the mouse could not reach 100
  // percent.
  if (!G.PtInRect(pt) || !(m_bOverFirstLimit || m_bOverSecondLimit)) {
    CMetrologyReserve::OnLButtonDown(nFlags, x, y);
    return;
  }
  m_bDragging = TRUE;
  // The frame keeps the press to its release, with the mouse confined to the graph.
  m_dragClip.Confine(m_pView, CRect(G.left, G.top, G.right + 1, G.bottom + 1));
}

void CVolumeParametersReserve::OnLButtonUp(UINT, int, int) {
  // The mouse is confined to the graph while dragging: the release is always inside it.
  if (!m_bDragging) return;
  m_bDragging = FALSE;
  ComputeResults();
  ReleaseClip();
}

void CVolumeParametersReserve::OnLButtonDblClk(UINT, int x, int y) {
  const CPoint pt = ToPage(m_pView, x, y);
  // Opens the dialog only from a limit line, relying on the flags left by OnMouseMove.
  if (GetGraphRect(TRUE).PtInRect(pt) && (m_bOverFirstLimit || m_bOverSecondLimit)) EditLimits();
}

// ---- commands ----

BOOL CVolumeParametersReserve::EditLimits() {
  CVolumeParametersLimitsDlg dlg(reinterpret_cast<CWnd*>(m_pView));
  // The dialog edits its own copies, so cancelling leaves limits and results alone.
  dlg.m_dFirstLimit = m_dInfLimit;
  dlg.m_dSecondLimit = m_dSupLimit;
  if (dlg.DoModal() != IDOK) return FALSE;
  m_dInfLimit = dlg.m_dFirstLimit;
  m_dSupLimit = dlg.m_dSecondLimit;
  ComputeResults();
  return TRUE;
}

void CVolumeParametersReserve::GetButtonActions(std::vector<TButtonAction>& actions) const {
  actions.clear();
  actions.push_back({0, CString(u"Limit values"), CString(u"Limit values")});
}

// The number matches the single action listed by GetButtonActions.
BOOL CVolumeParametersReserve::RunButtonAction(int nAction) { return nAction == 0 ? EditLimits() : FALSE; }

BOOL CVolumeParametersReserve::BuildContextMenu() {
  // The base class is run for the menu object; its entries are then removed and the list is built
  // afresh in this study's order.
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  while (menu.GetItemCount() > 0) menu.DeleteItem(0, MF_BYPOSITION);
  auto popup = [&](UINT nID, BOOL bFull) {
    if (CKXColorMenu* c = NewStudyColourMenu(bFull, nID)) menu.AppendPopup(c, KXMenuTextFromResource(nID));
  };
  popup(ID_STUDY_BACKGROUND_COLOR, TRUE);
  popup(ID_STUDY_GRAPH_BK_COLOR, TRUE);
  menu.AppendTextItem(MF_SEPARATOR);
  popup(ID_STUDY_AXES_COLOR, FALSE);
  popup(ID_ABBOTT_CURVE_COLOR, FALSE);
  popup(ID_STUDY_TEXT_COLOR, FALSE);
  menu.AppendTextItem(MF_SEPARATOR);
  for (UINT id : kZoneCommands) popup(id, FALSE);
  menu.AppendTextItem(MF_SEPARATOR);
  menu.AppendTextItem(0, ID_VOLUME_LIMITS);
  menu.AppendTextItem(MF_SEPARATOR);
  menu.AppendTextItem(0, ID_STUDY_PARAMETER_LIST);
  return TRUE;
}

BOOL CVolumeParametersReserve::OnCommand(UINT nID) {
  CWaitCursor wait;
  if (!DocWindows().HasMainFrame()) return FALSE;
  int* zone[4] = {&m_VmpZoneColor, &m_VmcZoneColor, &m_VvcZoneColor, &m_VvvZoneColor};
  auto colourOf = [&](UINT nCommand) -> int* {
    if (nCommand == ID_ABBOTT_CURVE_COLOR) return &m_CurveColor;
    for (int k = 0; k < 4; ++k)
      if (kZoneCommands[k] == nCommand) return zone[k];
    return nullptr;
  };
  // Choosing a colour takes two commands. The first opens the palette and notes in
  // m_nPendingFillInCommand which colour is meant; the second, the pick, carries only the palette
  // index, as an offset from KX_FIRST_AUTO_COMMAND.
  if (int* colour = colourOf(nID)) {
    m_nPendingFillInCommand = nID;
    std::vector<TPopupDesc> descs;
    const int n = MakeColourMenuItemsWithNone(descs);
    FramePopupStyleMenu(descs.data(), n, nID, *colour, 8);
    return FALSE;
  }
  if (nID == ID_VOLUME_LIMITS) {
    EditLimits();
    return FALSE;
  }
  if (IsColourPick(nID)) {
    const int n = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
    BOOL result = FALSE;
    // A pending command that is not one of this class's five colours belongs to the base class,
    // which gets the pick unchanged.
    if (int* colour = colourOf(m_nPendingFillInCommand)) {
      // a curve in white would not show
      const BOOL refused = colour == &m_CurveColor && n == kNoColourEntry;
      // Picking the present colour again, or an index beyond the frame colours, changes nothing
      // and returns FALSE.
      if (n != *colour && !refused && n <= kMaxFrameColorIndex) {
        *colour = n;
        result = TRUE;
      }
    } else {
      result = CMetrologyReserve::OnCommand(nID);
    }
    if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
    return result;
  }
  return CMetrologyReserve::OnCommand(nID);
}

void CVolumeParametersReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  const UINT id = CommandOfUpdate(*pCmdUI, index);
  // The two arrays run in parallel, so a colour and its command must keep the same place in both.
  const int colours[5] = {m_CurveColor, m_VmpZoneColor, m_VmcZoneColor, m_VvcZoneColor, m_VvvZoneColor};
  const UINT owners[5] = {ID_ABBOTT_CURVE_COLOR, kZoneCommands[0], kZoneCommands[1], kZoneCommands[2],
                          kZoneCommands[3]};
  for (int k = 0; k < 5; ++k)
    if (id == owners[k]) {
      // An index below zero means the command itself and not a palette entry, so there is nothing
      // to tick.
      if (index >= 0) pCmdUI->SetCheck(index == colours[k]);
      return;
    }
  if (id == ID_VOLUME_LIMITS) {
    pCmdUI->Enable(TRUE);
    return;
  }
  CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
}

// ---- settings ----

BOOL CVolumeParametersReserve::ExchangeSettings(CSettingsExchange& x) {
  if (!CMetrologyReserve::ExchangeSettings(x)) return FALSE;
  x.Int(u"m_VmpZoneColor", m_VmpZoneColor, m_VmpZoneColor);
  x.Int(u"m_VmcZoneColor", m_VmcZoneColor, m_VmcZoneColor);
  x.Int(u"m_VvcZoneColor", m_VvcZoneColor, m_VvcZoneColor);
  x.Int(u"m_VvvZoneColor", m_VvvZoneColor, m_VvvZoneColor);
  x.Double(u"m_dInfLimit", m_dInfLimit, m_dInfLimit);
  x.Double(u"m_dSupLimit", m_dSupLimit, m_dSupLimit);
  // Needs four descriptors in the array, none of them null, as the visibility is read through each
  // one.
  x.Visibility(m_Descriptors, 4, [](int k) { return kValueKeys[k]; },
               [this](int k) { return m_Descriptors[k]->m_bVisible; });
  return TRUE;
}

// ---- archive ----

void CVolumeParametersReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    // The colours are written as LONG to fix their width in the archive. The loading part below
    // reads the same sequence: base data, two limits, four zone colours, reserved bytes.
    ar << m_dInfLimit << m_dSupLimit << static_cast<LONG>(m_VmpZoneColor) << static_cast<LONG>(m_VmcZoneColor)
       << static_cast<LONG>(m_VvcZoneColor) << static_cast<LONG>(m_VvvZoneColor);
    model_archive::WriteZeros(ar, kVolumeReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  UINT schema = 1;
  if (version >= 3) {
    // The schema has to be fetched before the base data is read, since MFC hands it out once per
    // object and then answers -1. That answer is taken as the current schema, 2; documents below
    // format version 3 are read as schema 1 without asking.
    schema = ar.GetObjectSchema();
    if (schema == static_cast<UINT>(-1)) schema = 2;
    if (schema < 1 || schema > 2) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
    ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
  }
  CMetrologyReserve::Serialize(ar);
  double p = 0, q = 0;
  ar >> p >> q;
  // Checked on local variables, so the members keep their earlier limits when the archive is
  // refused. Finite limits outside 0 to 100 pass; DrawnLimits holds them in range for drawing.
  if (!std::isfinite(p) || !std::isfinite(q)) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  m_dInfLimit = p;
  m_dSupLimit = q;
  LONG v[4] = {};
  // Schema 1 has four more colours ahead of the zone colours, for background, axes, text and curve
  // in that order. Skipping this step would shift all that follows by 16 bytes.
  if (schema < 2) {
    for (LONG& c : v) ar >> c;
    m_BkColor = v[0];
    m_nAxisColor = v[1];
    m_pRatioAxis->m_nAxisColor = m_pDepthAxis->m_nAxisColor = v[1];
    m_nTextColor = v[2];
    m_CurveColor = v[3];
    // Applied after the colours are in place, so the axes take up the loaded ones.
    ApplyAxisStyle();
  }
  for (LONG& c : v) ar >> c;
  m_VmpZoneColor = v[0];
  m_VmcZoneColor = v[1];
  m_VvcZoneColor = v[2];
  m_VvvZoneColor = v[3];
  // Must skip as many bytes as storing writes, or the next object in the archive would be read
  // from the wrong position.
  model_archive::SkipBytes(ar, kVolumeReservedBytes, CArchiveException::endOfFile);
}
