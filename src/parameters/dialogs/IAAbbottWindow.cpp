/*
 * Shows the material ratio curve and the density curve of a studiable with two adjustable levels.
 * Each level is a pair: a depth below the highest point and a ratio in tenths of a percent. The
 * vertical slider, the horizontal slider and the six edits each set one half of a pair, derive the
 * other half through DepthOfRatio or RatioOfDepth, then bring the remaining controls into line.
 * Validity flags per level hold back rewriting of the edits while a typed value is refused. The
 * studiable must be set before the window is created, and Refresh rebuilds the curves before
 * anything converts between depth and ratio.
 */
#include "IAAbbottWindow.h"

#include <algorithm>
#include <cmath>

#include "AmplitudeKernels.h"
#include "BearingCurve.h"
#include "DC.h"
#include "GdiObject.h"
#include "Saturated.h"
#include "WndDC.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "afxres.h"
#include "resource.h"

namespace {

constexpr int kCurvePoints = 1001;

// The two difference edits count as level 1, because typing a difference keeps level 0 fixed and
// moves level 1.
int LevelOfEdit(int nEdit) {
  return nEdit == CIAAbbottWindow::EDIT_HEIGHT1 || nEdit == CIAAbbottWindow::EDIT_RATIO1 ? 0 : 1;
}

}  // namespace

// Same order as the values array in UpdateValueEdits: one index serves the control ids, the edit
// numbers, the typed values and the shown texts, so a change of order here must be made there too.
const UINT CIAAbbottWindow::kEditIds[EDIT_COUNT] = {IDC_IAA_HEIGHT1,         IDC_IAA_HEIGHT2, IDC_IAA_HEIGHT_DIFFERENCE,
                                                    IDC_IAA_RATIO_DIFFERENCE, IDC_IAA_RATIO1,  IDC_IAA_RATIO2};

BEGIN_MESSAGE_MAP(CIAAbbottWindow, CKXDialog)
ON_WM_SIZE()
ON_WM_ERASEBKGND()
ON_WM_CTLCOLOR()
ON_MESSAGE(WM_IA_ABBOTT_DRAW_TO_DC, &CIAAbbottWindow::OnDrawToDC)
END_MESSAGE_MAP()

CIAAbbottWindow::CIAAbbottWindow()
    : CKXDialog(IDD_IA_ABBOTT, 0, nullptr), m_AbbottCurve(kCurvePoints, 1), m_DensityCurve(kCurvePoints, 1) {
  m_bModal = FALSE;
  m_nHelpTopicId = ID_STUDIES_INTERACTIVE_ABBOTT;
  for (TEditNumber& e : m_Edits) e.mode = 1;
  if (g_nInterfaceLanguage == 5 || g_nInterfaceLanguage == 6) m_nFontSize = 11;
}

CIAAbbottWindow::~CIAAbbottWindow() = default;

// OnInitDialog runs inside Create, so m_pStudiable has to be set before this call, and m_pOwner is
// not yet set while the controls are being built.
BOOL CIAAbbottWindow::CreateForReserve(CReserve* pOwner, CWnd* pParent) {
  if (!pOwner || !Create(IDD_IA_ABBOTT, pParent)) return FALSE;
  m_pOwner = pOwner;
  return TRUE;
}

// Height span in length units: a maximum of 3000, a minimum of 1000 and a step of 0.001 give 2. A
// missing, flat or non-finite studiable gives 0, which is why callers test R > 0 before dividing
// by it.
double CIAAbbottWindow::GetRange() const {
  if (!m_pStudiable) return 0.0;
  const double r = (static_cast<double>(m_pStudiable->GetZMax()) - m_pStudiable->GetZMin()) *
                   m_pStudiable->GetStepInLengthUnits(AXIS_Z);
  return std::isfinite(r) && r > 0 ? r : 0.0;
}

// Depths are what is stored; mode 1 shows them as they are, the other modes show the height above
// the lowest point. With a range of 10, a depth of 3 reads 3 or 7.
double CIAAbbottWindow::ShownHeight(int nLevel) const {
  return m_nHeightMode == 1 ? m_dDepth[nLevel] : GetRange() - m_dDepth[nLevel];
}

// Depths below the highest point and ratios in tenths of a percent, read on the heights themselves
// as the parameters read them.
double CIAAbbottWindow::DepthOfRatio(double dRatio) const {
  if (!m_pStudiable || !m_pRatio || m_pRatio->IsEmpty() || !std::isfinite(dRatio)) return 0.0;
  const double d = (m_pStudiable->GetZMax() - m_pRatio->LevelAt(dRatio / 1000.0)) *
                   m_pStudiable->GetStepInLengthUnits(AXIS_Z);
  return std::clamp(d, 0.0, GetRange());
}

// Inverse of DepthOfRatio. The depth is divided by the Z step to get back to samples, then taken
// off the maximum: a depth of 2 with a step of 0.001 asks for the ratio 2000 samples below the
// top.
double CIAAbbottWindow::RatioOfDepth(double dDepth) const {
  // a flat studiable has no depth to divide by: its depths read at the top of the curve
  const double R = GetRange();
  if (!m_pStudiable || !m_pRatio || m_pRatio->IsEmpty()) return 0.0;
  const double d = R > 0.0 && std::isfinite(dDepth) ? std::clamp(dDepth, 0.0, R) : 0.0;
  return 1000.0 * m_pRatio->RatioAt(m_pStudiable->GetZMax() - d / m_pStudiable->GetStepInLengthUnits(AXIS_Z));
}

// Both are level 1 minus level 0, and the first uses depths rather than shown heights, so its sign
// is the same in every height mode.
void CIAAbbottWindow::RecomputeDifferences() {
  m_dDepthDifference = m_dDepth[1] - m_dDepth[0];
  m_dRatioDifference = m_dRatio[1] - m_dRatio[0];
}

void CIAAbbottWindow::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  // When writing to the window, the edit being typed in is left out, so its text is not
  // reformatted under the user's caret. Reading takes all six.
  for (int k = 0; k < EDIT_COUNT; ++k)
    if (k != m_nTypedEdit || pDX->m_bSaveAndValidate) DDX_EditNumber(pDX, static_cast<int>(kEditIds[k]), m_Edits[k]);
}

BOOL CIAAbbottWindow::OnInitDialog() {
  try {
    CKXDialog::OnInitDialog();
    // Thrown to reach the catch below, which ends the dialog with IDABORT; a failed child creation
    // takes the same way out.
    if (!m_pStudiable) AfxThrowInvalidArgException();
    m_BkBrush.CreateSolidBrush(GetStandardColor(m_nBkColor));
    const CString unit = SubstituteMicroSign(m_pStudiable->GetLengthUnit(AXIS_Z));
    for (UINT id : {IDC_IAA_HEIGHT1_UNIT, IDC_IAA_HEIGHT2_UNIT, IDC_IAA_HEIGHT_DIFFERENCE_UNIT}) SetDlgItemText(id, unit);
    CRect rc;
    if (!DialogControlRect(this, IDC_IAA_RATIO_SLIDER_PLACE, rc) ||
        !m_RatioSlider.Create(rc.left, rc.top, rc.right, rc.bottom, this, IDC_IAA_RATIO_SLIDER_PLACE) ||
        !DialogControlRect(this, IDC_IAA_DEPTH_SLIDER_PLACE, rc) ||
        !m_DepthSlider.Create(rc.left, rc.top, rc.right, rc.bottom, this, IDC_IAA_DEPTH_SLIDER_PLACE) ||
        !DialogControlRect(this, IDC_IAA_VIEW_PLACE, rc) ||
        !m_AbbottView.Create(m_pStudiable, rc.left, rc.top, rc.right, rc.bottom, 1, 0.0, this, IDC_IAA_VIEW_PLACE))
      AfxThrowInvalidArgException();
    m_AbbottView.m_bBlank = FALSE;
    m_AbbottView.SetFirstCurveColour(m_nViewColors[0]);
    m_AbbottView.SetSecondCurveColour(m_nViewColors[1]);
    m_AbbottView.SetBackgroundColour(m_nViewColors[2]);
    m_AbbottView.SetFrameColour(m_nViewColors[3]);
    Refresh();
    // Set only after Refresh has filled the edits, since OnCommand ignores change notifications
    // until then.
    m_bReady = TRUE;
    // A WM_SIZE that comes before the children exist does nothing in LayOut, so the first layout
    // is done here.
    CRect client;
    GetClientRect(&client);
    LayOut(client.Width(), client.Height());
  } catch (...) {
    EndDialog(IDABORT);
  }
  return FALSE;
}

// The ratios are kept and the depths derived anew, so a level at 25 % stays at 25 % when the
// heights change. m_pRatio has to be rebuilt first because DepthOfRatio reads it.
void CIAAbbottWindow::Refresh() {
  if (!m_pStudiable) return;
  ComputeAbbottCurve(&m_DensityCurve, m_pStudiable, &m_AbbottCurve);
  m_pRatio = std::make_unique<CMaterialRatio>(m_pStudiable);
  m_AbbottView.SetFirstCurve(&m_AbbottCurve);
  m_AbbottView.SetSecondCurve(&m_DensityCurve);
  for (int k = 0; k < 2; ++k) {
    // The finite test comes before the clamp because std::clamp lets NaN through.
    m_dRatio[k] = std::clamp(std::isfinite(m_dRatio[k]) ? m_dRatio[k] : 0.0, 0.0, 1000.0);
    m_dDepth[k] = DepthOfRatio(m_dRatio[k]);
    m_bValid[k] = TRUE;
  }
  RecomputeDifferences();
  UpdateValueEdits(TRUE);
  PlaceMarkers();
}

// Pushes the stored levels to the sliders and the view. Thumbs and lines count from 1, levels from
// 0, and the thumb to move is chosen through m_nCurrentThumb because the setters take no index. A
// depth of 2.5 in a range of 10 puts the thumb at 0.25.
void CIAAbbottWindow::PlaceMarkers() {
  const double R = GetRange();
  for (int k = 0; k < 2; ++k) {
    if (m_DepthSlider.m_hWnd) {
      m_DepthSlider.m_nCurrentThumb = k + 1;
      m_DepthSlider.SetThumbYFraction(R > 0.0 ? m_dDepth[k] / R : 0.0);
    }
    if (m_RatioSlider.m_hWnd) {
      m_RatioSlider.m_nCurrentThumb = k + 1;
      m_RatioSlider.SetThumbXFraction(m_dRatio[k] / 1000.0);
    }
    m_AbbottView.SetLineByRatio(m_dRatio[k] / 1000.0, k + 1);
  }
  for (CWnd* w : {static_cast<CWnd*>(&m_DepthSlider), static_cast<CWnd*>(&m_RatioSlider), static_cast<CWnd*>(&m_AbbottView)})
    if (w->m_hWnd) w->Invalidate();
}

void CIAAbbottWindow::UpdateValueEdits(BOOL bForce) {
  // While a typed value stands refused, nothing is rewritten, so the user can go on correcting it.
  if (!m_bValid[0] || !m_bValid[1]) return;
  // Ratios are stored in tenths of a percent and shown in percent: 253 reads 25.3.
  const double values[EDIT_COUNT] = {ShownHeight(0),          ShownHeight(1),  m_dDepthDifference,
                                     m_dRatioDifference / 10, m_dRatio[0] / 10, m_dRatio[1] / 10};
  for (int k = 0; k < EDIT_COUNT; ++k) {
    m_Edits[k].value = values[k];
    // a forced rewrite shows the value formatted, not what was typed before
    if (bForce) m_Edits[k].text.Empty();
  }
  if (!m_hWnd) return;
  const int typed = m_nTypedEdit;
  // With no typed edit, DoDataExchange writes all six; the former index is put back at the end.
  if (bForce) m_nTypedEdit = -1;
  // Setting an edit's text raises EN_CHANGE, which OnCommand must not take for typing.
  m_bWritingEdits = TRUE;
  UpdateData(FALSE);
  m_bWritingEdits = FALSE;
  // Kept so that OnValueTyped can tell a real change from a notification with the same text.
  for (int k = 0; k < EDIT_COUNT; ++k) GetDlgItemText(kEditIds[k], m_strShown[k]);
  m_nTypedEdit = typed;
}

// The slider's fraction runs from the top: 0.3 of a range of 10 is a depth of 3. That depth is
// stored as read, and only the ratio, its thumb and the line follow.
int CIAAbbottWindow::OnVerticalSliderMoved() {
  const double R = GetRange();
  for (int k = 0; k < 2; ++k) {
    const double f = std::clamp(m_DepthSlider.GetThumbFraction(k + 1).y, 0.0, 1.0);
    m_dRatio[k] = RatioOfDepth(R * f);
    m_AbbottView.SetLineByRatio(m_dRatio[k] / 1000.0, k + 1);
    m_RatioSlider.m_nCurrentThumb = k + 1;
    m_RatioSlider.SetThumbXFraction(m_dRatio[k] / 1000.0);
    m_dDepth[k] = R * f;
    // A drag replaces a refused entry. Both flags must be true before UpdateValueEdits, which
    // would otherwise return without writing.
    m_bValid[k] = TRUE;
  }
  RecomputeDifferences();
  UpdateValueEdits(TRUE);
  m_RatioSlider.Invalidate();
  m_AbbottView.Invalidate();
  return 1;
}

int CIAAbbottWindow::OnHorizontalSliderMoved() {
  const double R = GetRange();
  for (int k = 0; k < 2; ++k) {
    // Rounded to whole tenths of a percent, so a thumb at 0.2537 gives 254, that is 25.4 %, and
    // the depth is read at that rounded ratio.
    m_dRatio[k] = std::round(1000.0 * std::clamp(m_RatioSlider.GetThumbFraction(k + 1).x, 0.0, 1.0));
    m_dDepth[k] = DepthOfRatio(m_dRatio[k]);
    m_AbbottView.SetLineByRatio(m_dRatio[k] / 1000.0, k + 1);
    m_DepthSlider.m_nCurrentThumb = k + 1;
    m_DepthSlider.SetThumbYFraction(R > 0.0 ? m_dDepth[k] / R : 0.0);
    m_bValid[k] = TRUE;
  }
  RecomputeDifferences();
  UpdateValueEdits(TRUE);
  m_DepthSlider.Invalidate();
  m_AbbottView.Invalidate();
  return 1;
}

BOOL CIAAbbottWindow::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam), code = HIWORD(wParam);
  // Enter and Escape keep the window on its frame
  if (id == IDOK || id == IDCANCEL) return TRUE;
  for (int k = 0; k < EDIT_COUNT; ++k) {
    if (id != kEditIds[k]) continue;
    // the template's first exchange comes before the curve: nothing typed yet
    if (code == EN_CHANGE && !m_bWritingEdits && m_bReady) OnValueTyped(k);
    if (code == EN_KILLFOCUS) OnEditLeft();
    return TRUE;
  }
  return CKXDialog::OnCommand(wParam, lParam);
}

// Checks the typed number against the range and the neighbouring edit, updates the level it
// belongs to, then rewrites the other edits. A refused number changes neither depth nor ratio.
void CIAAbbottWindow::OnValueTyped(int nEdit) {
  // every edit as typed: the bounds of one edit are the others' typed values
  CString now;
  GetDlgItemText(kEditIds[nEdit], now);
  if (now == m_strShown[nEdit]) return;
  m_strShown[nEdit] = now;
  double typed[EDIT_COUNT];
  bool readable[EDIT_COUNT];
  for (int k = 0; k < EDIT_COUNT; ++k) {
    CString text, kept;
    GetDlgItemText(kEditIds[k], text);
    readable[k] = ReadEditNumber(text, 1, kept, typed[k]) && std::isfinite(typed[k]);
    if (readable[k] && k == nEdit) m_Edits[k].text = kept;
  }
  const int level = LevelOfEdit(nEdit);
  double v = typed[nEdit];
  const double R = GetRange();
  const bool depths = m_nHeightMode == 1;
  bool ok = readable[nEdit];
  // An unreadable neighbour sets no bound. With 25 in the second ratio, a first ratio of 30 is
  // refused; with unreadable text there, it is accepted.
  auto below = [&](int k, double x) { return !readable[k] || x <= typed[k]; };
  auto above = [&](int k, double x) { return !readable[k] || x >= typed[k]; };
  if (ok) {
    switch (nEdit) {
      case EDIT_RATIO1:
        ok = v >= 0 && below(EDIT_RATIO2, v);
        if (ok) m_dRatio[0] = 10 * v, m_dDepth[0] = DepthOfRatio(m_dRatio[0]);
        break;
      case EDIT_RATIO2:
        // A second ratio above 100 is taken as 100 instead of being refused: 120 stores 1000
        // tenths.
        v = std::min(v, 100.0);
        ok = v >= 0 && above(EDIT_RATIO1, v);
        if (ok) m_dRatio[1] = 10 * v, m_dDepth[1] = DepthOfRatio(m_dRatio[1]);
        break;
      case EDIT_HEIGHT1:
      case EDIT_HEIGHT2: {
        const int other = nEdit == EDIT_HEIGHT1 ? EDIT_HEIGHT2 : EDIT_HEIGHT1;
        // level 1 is the upper one: the smaller depth, the larger height
        const bool upper = nEdit == EDIT_HEIGHT1;
        if (depths)
          ok = v >= 0 && v <= R && (upper ? below(other, v) : above(other, v));
        else
          ok = v >= 0 && v <= R && (upper ? above(other, v) : below(other, v));
        // The depth is stored first because the ratio is computed from it. With a range of 10,
        // typing 7 as a height stores a depth of 3.
        if (ok) m_dDepth[level] = depths ? v : R - v, m_dRatio[level] = RatioOfDepth(m_dDepth[level]);
        break;
      }
      case EDIT_RATIO_DIFFERENCE:
        // A zero difference copies the whole pair, so both levels coincide exactly without a
        // conversion between depth and ratio.
        if (v == 0) {
          m_dRatio[1] = m_dRatio[0], m_dDepth[1] = m_dDepth[0];
        } else {
          ok = v >= 0 && m_dRatio[0] / 10 + v <= 100;
          if (ok) {
            m_dRatio[1] = m_dRatio[0] + 10 * v;
            // The converted depth may land just above level 0, and the maximum keeps level 1 from
            // rising past it.
            m_dDepth[1] = std::max(DepthOfRatio(m_dRatio[1]), m_dDepth[0]);
          }
        }
        break;
      case EDIT_HEIGHT_DIFFERENCE:
        if (v == 0) {
          m_dRatio[1] = m_dRatio[0], m_dDepth[1] = m_dDepth[0];
        } else {
          // With level 0 at depth 4 in a range of 10, a difference of 7 would end at 11 and is
          // refused.
          ok = v >= 0 && m_dDepth[0] + v <= R;
          if (ok) {
            m_dDepth[1] = m_dDepth[0] + v;
            m_dRatio[1] = std::max(RatioOfDepth(m_dDepth[1]), m_dRatio[0]);
          }
        }
        break;
      default: ok = false;
    }
  }
  // Only the flag of the level concerned changes; a refusal is undone by a valid entry, a slider
  // move or leaving the edit.
  m_bValid[level] = ok ? TRUE : FALSE;
  if (!ok) return;
  RecomputeDifferences();
  PlaceMarkers();
  // Names the edit that DoDataExchange must skip during the rewrite; -1 afterwards means none.
  m_nTypedEdit = nEdit;
  UpdateValueEdits(FALSE);
  m_nTypedEdit = -1;
}

void CIAAbbottWindow::OnEditLeft() {
  if (m_bValid[0] && m_bValid[1]) return;
  // the last accepted values come back
  m_bValid[0] = m_bValid[1] = TRUE;
  // The flags are reset first, since this call returns at once while either is false. As refused
  // input never reached the stored levels, writing them out is enough to restore the edits.
  UpdateValueEdits(TRUE);
}

// ---- layout and looks ----

void CIAAbbottWindow::OnSize(UINT /*nType*/, int cx, int cy) { LayOut(cx, cy); }

// Everything hangs on the view's rectangle. A client area of 800 x 600 gives a view 540 wide and
// 472 high, from (132, 32) to (672, 504); the slider below it ends at 568 and the ratio edits at
// 592. Below the minimum of 40 the view stops shrinking and the rest runs out of the client area.
void CIAAbbottWindow::LayOut(int cx, int cy) {
  if (!m_AbbottView.m_hWnd || !m_RatioSlider.m_hWnd || !m_DepthSlider.m_hWnd) return;
  const CRect view(132, 32, 132 + std::max(40, cx - 260), 32 + std::max(40, cy - 128));
  m_AbbottView.MoveWindow(view.left, view.top, view.Width(), view.Height());
  // the strip runs one slider width below the view, clear of the vertical slider's end
  m_RatioSlider.MoveWindow(view.left - 32, view.bottom + 32, view.Width() + 64, 32);
  m_DepthSlider.MoveWindow(view.left - 50, view.top - 32, 32, view.Height() + 64);
  constexpr int kEditW = 52, kEditH = 20, kUnitW = 22, kGap = 2;
  auto place = [&](UINT id, int x, int y, int w, int h) {
    if (CWnd* c = GetDlgItem(id)) c->MoveWindow(x, y, w, h);
  };
  auto edit = [&](UINT id, UINT unit, int x, int y) {
    place(id, x, y, kEditW, kEditH);
    place(unit, x + kEditW + kGap, y + 3, kUnitW, kEditH - 4);
  };
  edit(IDC_IAA_HEIGHT1, IDC_IAA_HEIGHT1_UNIT, 4, view.top);
  edit(IDC_IAA_HEIGHT2, IDC_IAA_HEIGHT2_UNIT, 4, view.bottom - kEditH);
  const int ratioY = view.bottom + 32 + 32 + 4;
  edit(IDC_IAA_RATIO1, IDC_IAA_RATIO1_UNIT, view.left - kEditW / 2, ratioY);
  edit(IDC_IAA_RATIO2, IDC_IAA_RATIO2_UNIT, view.right - kEditW / 2, ratioY);
  const int right = view.right + 12;
  place(IDC_IAA_HEIGHT_DIFFERENCE_LABEL, right, view.top, 100, 16);
  edit(IDC_IAA_HEIGHT_DIFFERENCE, IDC_IAA_HEIGHT_DIFFERENCE_UNIT, right, view.top + 18);
  place(IDC_IAA_RATIO_DIFFERENCE_LABEL, right, view.top + view.Height() / 2, 100, 16);
  edit(IDC_IAA_RATIO_DIFFERENCE, IDC_IAA_RATIO_DIFFERENCE_UNIT, right, view.top + view.Height() / 2 + 18);
  // The thumbs and lines are set again from the stored levels once the children have their new
  // sizes.
  PlaceMarkers();
  Invalidate();
}

BOOL CIAAbbottWindow::OnEraseBkgnd(CDC* pDC) {
  CRect rc;
  GetClientRect(&rc);
  pDC->FillSolidRect(&rc, GetStandardColor(m_nBkColor));
  // TRUE tells Windows that the background is done, so it does not erase again.
  return TRUE;
}

HBRUSH CIAAbbottWindow::OnCtlColor(CDC* pDC, CWnd* /*pWnd*/, UINT /*nCtlColor*/) {
  pDC->SetTextColor(GetStandardColor(m_nTextColor));
  pDC->SetBkColor(GetStandardColor(m_nBkColor));
  // Windows paints with this brush after the handler returns, so it has to be a member and not a
  // local.
  return static_cast<HBRUSH>(m_BkBrush);
}

// wParam carries the target CDC and lParam a POINT with the top left corner; the result is 1 when
// the picture was drawn, else 0.
LRESULT CIAAbbottWindow::OnDrawToDC(WPARAM wParam, LPARAM lParam) {
  auto* pDC = reinterpret_cast<CDC*>(wParam);
  const auto* origin = reinterpret_cast<const POINT*>(lParam);
  if (!pDC || !origin || !m_hWnd) return 0;
  // The window's own picture, so that the page shows exactly what the live window shows; a printer
  // gets it stretched to its resolution.
  CRect client;
  GetClientRect(&client);
  const int w = client.Width(), h = client.Height();
  if (w <= 0 || h <= 0) return 0;
  CDC memory;
  CBitmap bitmap;
  if (!memory.CreateCompatibleDC(pDC) || !bitmap.CreateCompatibleBitmap(pDC, w, h)) return 0;
  CBitmap* old = memory.SelectObject(&bitmap);
  BOOL done = PrintWindow(m_hWnd, memory.m_hDC, PW_CLIENTONLY);
  if (done) {
    if (!pDC->IsPrinting()) {
      done = pDC->BitBlt(origin->x, origin->y, w, h, &memory, 0, 0, SRCCOPY);
    } else {
      // Positions count in 96 dpi pixels: a printer at 600 dpi scales by 6.25. The size is the
      // difference of two rounded edges, so with an origin of 8 a width of 100 runs from 50 to
      // 675.
      const double sx = pDC->GetDeviceCaps(LOGPIXELSX) / 96.0, sy = pDC->GetDeviceCaps(LOGPIXELSY) / 96.0;
      auto X = [&](int x) { return SaturatedRound((origin->x + x) * sx); };
      auto Y = [&](int y) { return SaturatedRound((origin->y + y) * sy); };
      const int mode = pDC->SetStretchBltMode(HALFTONE);
      done = pDC->StretchBlt(X(0), Y(0), X(w) - X(0), Y(h) - Y(0), &memory, 0, 0, w, h, SRCCOPY);
      // The device context belongs to the caller, so its former stretch mode is put back.
      pDC->SetStretchBltMode(mode);
    }
  }
  // The bitmap is destroyed before the memory context, being declared after it, and GDI does not
  // delete a bitmap that is still selected.
  memory.SelectObject(old);
  return done ? 1 : 0;
}
