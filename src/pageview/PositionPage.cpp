/*
 * Holds a frame's position and size as six whole numbers in the unit and page reference now shown.
 * OnInitDialog derives them from the frame's rectangle, the edits and the unit and reference
 * buttons change them, and ApplyToReserve turns them back into points counted from the first page.
 * m_nShownUnit and m_nShownReference tell how the numbers are to be read, while m_nUnit and
 * m_nReference follow the buttons, so typed text must be committed before the shown pair changes.
 */
#include "PositionPage.h"

#include <algorithm>
#include <cmath>

#include "DialogServices.h"
#include "KXDocument.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "ProfileAccess.h"
#include "Reserve.h"
#include "resource.h"
#include "Utilities.h"

namespace {
constexpr WCHAR kSection[] = u"Dialogs\\PropertiesReserve";
constexpr WCHAR kUnitValue[] = u"Unit Selected";
// In the order of m_Edits.
constexpr UINT kEditIds[6] = {IDC_POSITION_LEFT,   IDC_POSITION_TOP,   IDC_POSITION_RIGHT,
                              IDC_POSITION_BOTTOM, IDC_POSITION_WIDTH, IDC_POSITION_HEIGHT};
int Round(double d) { return SaturatedRound(d); }
}  // namespace

BEGIN_MESSAGE_MAP(CPositionPage, CBaseDialog)
ON_BN_CLICKED(IDC_POSITION_POINTS, &CPositionPage::OnUnits)
ON_BN_CLICKED(IDC_POSITION_MM, &CPositionPage::OnUnits)
ON_BN_CLICKED(IDC_POSITION_CURRENT_PAGE, &CPositionPage::OnReference)
ON_BN_CLICKED(IDC_POSITION_FIRST_PAGE, &CPositionPage::OnReference)
ON_BN_CLICKED(IDC_POSITION_LOCKED, &CPositionPage::OnLocked)
ON_BN_CLICKED(IDC_POSITION_KEEP_ASPECT, &CPositionPage::OnAttribute)
ON_BN_CLICKED(IDC_POSITION_PRINTABLE, &CPositionPage::OnAttribute)
ON_BN_CLICKED(IDC_POSITION_APPLY, &CPositionPage::OnApply)
ON_BN_CLICKED(ID_HELP, &CPositionPage::OnHelp)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CPositionPage::OnValueChange)
END_MESSAGE_MAP()

CPositionPage::CPositionPage(CWnd* pParent) : CBaseDialog(IDD_POSITION_PAGE, pParent) {}

// Whole millimetres lose detail: at 96 dpi 100 points show as 26 mm, and ToPoints makes 98 of
// them. The lower bound of 1 avoids a division by zero.
int CPositionPage::ToUnit(int nPoints) const {
  return m_nShownUnit ? Round(nPoints * 25.4 / std::max(m_nDpi, 1)) : nPoints;
}

int CPositionPage::ToPoints(int nValue) const { return m_nShownUnit ? Round(nValue * m_nDpi / 25.4) : nValue; }

// Points from the top of the first page to the top of the frame's page: page 3 of 1000-point pages
// gives 2000. Pages below 1 count as 1.
int CPositionPage::PageOffset() const {
  const CKXDocument* doc = m_pReserve ? m_pReserve->m_pDocument : nullptr;
  return doc ? doc->m_nPageHeight * (std::max(m_pReserve->m_nPage, 1) - 1) : 0;
}

BOOL CPositionPage::OnInitDialog() {
  if (m_pReserve) {
    m_nLocked = m_pReserve->m_bFixed;
    m_nKeepAspect = m_pReserve->m_bKeepAspect;
    m_nPrintable = m_pReserve->m_bPrintable;
    m_nUnit = m_nShownUnit = ShellGetProfileInt(kSection, kUnitValue, 0) == 1 ? 1 : 0;
    m_nReference = m_nShownReference = 0;
    const CRect& r = m_pReserve->m_rect;
    // The dialog opens relative to the frame's own page, so a stored top of 2050 on page 3 of
    // 1000-point pages shows as 50.
    const int offset = ToUnit(PageOffset());
    m_nLeft = ToUnit(r.left);
    m_nRight = ToUnit(r.right);
    m_nTop = ToUnit(r.top) - offset;
    m_nBottom = ToUnit(r.bottom) - offset;
    m_nWidth = m_nRight - m_nLeft;
    m_nHeight = m_nBottom - m_nTop;
  }
  CBaseDialog::OnInitDialog();
  for (int i = 0; i < 6; ++i) m_Edits[i].SubclassDlgItem(kEditIds[i], this);
  CString title;
  title.Format(LoadStringById(IDS_RESERVE_NUMBER), m_pReserve ? m_pReserve->m_nReserveId : 0);
  SetDlgItemText(IDC_POSITION_TITLE, title);
  ShowValues();
  EnableEdits();
  if (CWnd* apply = GetDlgItem(IDC_POSITION_APPLY)) apply->EnableWindow(FALSE);
  return TRUE;
}

// Only the buttons are exchanged here; the six numbers travel through ShowValues and
// OnValueChange. DDX_Radio takes the first button of a group and gives a zero-based index.
void CPositionPage::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_POSITION_CURRENT_PAGE, m_nReference);
  DDX_Radio(pDX, IDC_POSITION_POINTS, m_nUnit);
  DDX_Check(pDX, IDC_POSITION_LOCKED, m_nLocked);
  DDX_Check(pDX, IDC_POSITION_KEEP_ASPECT, m_nKeepAspect);
  DDX_Check(pDX, IDC_POSITION_PRINTABLE, m_nPrintable);
}

void CPositionPage::ShowValues() {
  const int values[6] = {m_nLeft, m_nTop, m_nRight, m_nBottom, m_nWidth, m_nHeight};
  for (int i = 0; i < 6; ++i)
    if (m_Edits[i].m_hWnd) m_Edits[i].SetInt(values[i]);
}

void CPositionPage::EnableEdits() {
  for (UINT id : kEditIds)
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(!m_nLocked);
}

// With left 10 and width 100, right becomes 109 in points and 110 in millimetres.
void CPositionPage::RecomputeRight() { m_nRight = m_nLeft + m_nWidth - (m_nShownUnit ? 0 : 1); }
void CPositionPage::RecomputeBottom() { m_nBottom = m_nTop + m_nHeight - (m_nShownUnit ? 0 : 1); }

void CPositionPage::OnUnits() {
  if (!UpdateData(TRUE) || m_nUnit == m_nShownUnit) return;
  // Typed text is still in the old unit, and both conversions read m_nShownUnit, so committing and
  // converting to points come before it changes. At 96 dpi 50 mm become 189 points.
  CommitEdits();
  int* values[] = {&m_nLeft, &m_nTop, &m_nRight, &m_nBottom, &m_nWidth, &m_nHeight};
  for (int* v : values) *v = ToPoints(*v);
  m_nShownUnit = m_nUnit;
  for (int* v : values) *v = ToUnit(*v);
  ShowValues();
}

void CPositionPage::OnReference() {
  if (!UpdateData(TRUE) || m_nReference == m_nShownReference) return;
  CommitEdits();
  // Only the vertical values depend on the page. With an offset of 2000, top 50 becomes 2050 on
  // switching to the first page and 50 again on the way back.
  const int b = ToUnit(PageOffset());
  m_nTop += m_nReference == 1 ? b : -b;
  m_nBottom += m_nReference == 1 ? b : -b;
  m_nShownReference = m_nReference;
  ShowValues();
}

void CPositionPage::OnLocked() {
  UpdateData(TRUE);
  EnableEdits();
  if (CWnd* apply = GetDlgItem(IDC_POSITION_APPLY)) apply->EnableWindow(!m_nLocked);
}

void CPositionPage::OnAttribute() {
  UpdateData(TRUE);
  if (CWnd* apply = GetDlgItem(IDC_POSITION_APPLY)) apply->EnableWindow(TRUE);
}

LRESULT CPositionPage::OnValueChange(WPARAM, LPARAM lParam) {
  int* values[6] = {&m_nLeft, &m_nTop, &m_nRight, &m_nBottom, &m_nWidth, &m_nHeight};
  for (int i = 0; i < 6; ++i) {
    double d = 0;
    // The limit of 1e7 keeps later conversions within int: 10,000,000 mm at 96 dpi are about 37.8
    // million points.
    if (!ParseWholeDouble(m_Edits[i].GetCommittedText(), d) || std::fabs(d) > 1e7) {
      // no number: the former value comes back, nothing else changes
      m_Edits[i].SetInt(*values[i]);
      if (kEditIds[i] == static_cast<UINT>(lParam)) return 0;
      continue;
    }
    *values[i] = Round(d);
  }
  switch (static_cast<UINT>(lParam)) {
    case IDC_POSITION_LEFT:
    case IDC_POSITION_WIDTH: RecomputeRight(); break;
    case IDC_POSITION_TOP:
    case IDC_POSITION_HEIGHT: RecomputeBottom(); break;
    default: break;
  }
  ShowValues();
  CheckPosition();
  ShowValues();
  if (CWnd* apply = GetDlgItem(IDC_POSITION_APPLY)) apply->EnableWindow(TRUE);
  return 0;
}

void CPositionPage::CommitEdits() {
  for (CCustomEdit& e : m_Edits)
    if (e.m_hWnd) e.NotifyParentIfChanged();
}

BOOL CPositionPage::CheckPosition() {
  // Points per shown unit; the minima and page limits are in points, so P converts the values
  // before they are compared.
  const double m = m_nShownUnit ? m_nDpi / 25.4 : 1.0;
  auto P = [m](int x) { return Round(x * m); };
  BOOL ok = TRUE;
  if (m_pReserve) {
    const int minW = m_pReserve->GetMinWidth(), minH = m_pReserve->GetMinHeight();
    if (P(m_nRight) - P(m_nLeft) < minW || P(m_nBottom) - P(m_nTop) < minH) {
      auto shown = [&](int minimum) {
        CString s;
        if (m_nShownUnit) s.Format(u"%d mm", SaturatedLong(minimum / m) + 1);
        else s.Format(u"%d points", minimum + 1);
        return s;
      };
      CString text;
      text.Format(LoadStringById(IDS_POSITION_SIZE_UNDER_MINIMA), static_cast<const WCHAR*>(shown(minW)),
                  static_cast<const WCHAR*>(shown(minH)));
      if (MessageBoxText(text, MB_YESNO | MB_ICONQUESTION, 0) != IDNO) {
        if (P(m_nBottom) - P(m_nTop) < minH) {
          // In points the extra one makes up for the last pixel: a minimum of 50 gives height 51
          // and bottom = top + 50, which just passes.
          m_nHeight = Round((minH + 1) / m);
          RecomputeBottom();
        }
        if (P(m_nRight) - P(m_nLeft) < minW) {
          m_nWidth = Round((minW + 1) / m);
          RecomputeRight();
        }
      }
      // FALSE even after a correction, so OK and Apply stop on the new numbers and must be pressed
      // again to use them.
      ok = FALSE;
    }
  }
  const CKXDocument* doc = m_pReserve ? m_pReserve->m_pDocument : nullptr;
  if (doc) {
    // The page limits count from the first page, so the offset is added unless the values already
    // include it.
    const int offset = m_nShownReference == 0 ? PageOffset() : 0;
    const int extW = doc->m_sizeExtent.cx, extH = doc->m_sizeExtent.cy;
    const int left = P(m_nLeft), right = P(m_nRight), top = P(m_nTop) + offset, bottom = P(m_nBottom) + offset;
    // The frame must reach at least 8 points in from the left and top edges and start at least 16
    // before the right and bottom ones.
    if (left > extW - 16 || right < 8 || bottom < 8 || top > extH - 16) {
      if (MessageBoxText(LoadStringById(IDS_POSITION_OFF_PAGE), MB_YESNO | MB_ICONQUESTION, 0) != IDNO) {
        // Corrected tops and bottoms go back to the shown reference: with extent 3000 and offset
        // 2000, a top of 990 lies at 2990, past 2984, and becomes 984.
        const int shift = Round(offset / m);
        if (right < 8) {
          m_nRight = Round(9 / m);
          m_nLeft = m_nRight - m_nWidth;
        } else if (left > extW - 16) {
          m_nLeft = Round((extW - 16) / m);
          RecomputeRight();
        }
        if (bottom < 8) {
          m_nBottom = Round(9 / m) - shift;
          m_nTop = m_nBottom - m_nHeight;
        } else if (top > extH - 16) {
          m_nTop = Round((extH - 16) / m) - shift;
          RecomputeBottom();
        }
      }
      ok = FALSE;
    }
  }
  ShowValues();
  return ok;
}

BOOL CPositionPage::ApplyToReserve() {
  if (!m_pReserve || !UpdateData(TRUE)) return FALSE;
  CommitEdits();
  if (!CheckPosition()) return FALSE;
  CKXDocument* doc = m_pReserve->m_pDocument;
  const double m = m_nShownUnit ? m_nDpi / 25.4 : 1.0;
  const int offset = m_nShownReference == 0 ? PageOffset() : 0;
  const CRect rect(Round(m_nLeft * m), Round(m_nTop * m) + offset, Round(m_nRight * m), Round(m_nBottom * m) + offset);
  m_pReserve->MoveTo(&rect, nullptr);
  m_pReserve->m_bPrintable = m_nPrintable != 0;
  m_pReserve->m_bFixed = m_nLocked != 0;
  m_pReserve->m_bKeepAspect = m_nKeepAspect != 0;
  if (m_pReserve->m_bKeepAspect) m_pReserve->RecomputeAspectRatio();
  const int pageHeight = doc ? doc->m_nPageHeight : 0;
  // Top 2050 with 1000-point pages gives page 3; a negative top or a missing page height gives
  // page 1.
  m_pReserve->m_nPage = pageHeight > 0 && rect.top >= 0 ? rect.top / pageHeight + 1 : 1;
  if (CWnd* apply = GetDlgItem(IDC_POSITION_APPLY)) apply->EnableWindow(FALSE);
  return TRUE;
}

void CPositionPage::OnApply() {
  if (!m_pReserve) return;
  // Once for the place the frame leaves and once for the one it takes.
  m_pReserve->InvalidateInViews();
  if (ApplyToReserve()) m_pReserve->InvalidateInViews();
}

void CPositionPage::OnHelp() { ShowHelpTopic(GetHelpTopicToShow()); }

void CPositionPage::OnOK() {
  UpdateData(TRUE);
  // Written before the checks, so the unit is remembered even if they keep the dialog open.
  ShellWriteProfileInt(kSection, kUnitValue, m_nUnit);
  if (!ApplyToReserve()) return;
  m_pReserve->InvalidateInViews();
  EndDialog(IDOK);
}
