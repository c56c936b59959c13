/*
 * Loads a frame's rectangle into whole-number fields, follows the unit and reference buttons, and
 * writes the result back to the frame. m_nUnit and m_nReference take what the buttons say, while
 * m_nShownUnit and m_nShownReference tell how the numbers now in the fields must be read. The
 * handlers therefore convert by the old shown state before they update it. Once the dialog is up,
 * left, top, width and height are the inputs, and right and bottom are derived from them.
 */
#include "PositionPage.h"

#include <algorithm>
#include <cmath>

#include "KXDocument.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "ProfileAccess.h"
#include "Reserve.h"
#include "resource.h"

namespace {
constexpr double kDpi = 96.0;
constexpr WCHAR kSection[] = u"Dialogs\\PropertiesReserve";
constexpr WCHAR kUnitValue[] = u"Unit Selected";
}  // namespace

BEGIN_MESSAGE_MAP(CPositionPage, CDialog)
ON_BN_CLICKED(IDC_POSITION_POINTS, &CPositionPage::OnUnits)
ON_BN_CLICKED(IDC_POSITION_MM, &CPositionPage::OnUnits)
ON_BN_CLICKED(IDC_POSITION_CURRENT_PAGE, &CPositionPage::OnReference)
ON_BN_CLICKED(IDC_POSITION_FIRST_PAGE, &CPositionPage::OnReference)
ON_BN_CLICKED(IDC_POSITION_APPLY, &CPositionPage::OnApply)
END_MESSAGE_MAP()

CPositionPage::CPositionPage(CWnd* pParent) : CDialog(IDD_POSITION_PAGE, pParent) {}

// 100 points are 26.46 mm and show as 26.
int CPositionPage::ToUnit(int nPoints) const {
  return m_nShownUnit ? static_cast<int>(std::lround(nPoints * 25.4 / kDpi)) : nPoints;
}

// Rounding makes the round trip inexact: 100 points show as 26 mm, which gives back 98.
int CPositionPage::ToPoints(int nValue) const {
  return m_nShownUnit ? static_cast<int>(std::lround(nValue * kDpi / 25.4)) : nValue;
}

int CPositionPage::PageOffset() const {
  const CKXDocument* doc = m_pReserve ? m_pReserve->m_pDocument : nullptr;
  // Pages are stacked and counted from 1, so with a height of 1000 page 2 starts at 1000.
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
    const int offset = PageOffset();
    m_nLeft = ToUnit(r.left);
    m_nRight = ToUnit(r.right);
    m_nTop = ToUnit(r.top - offset);
    m_nBottom = ToUnit(r.bottom - offset);
    // Taken from the rounded edges, so that left plus width equals right in the fields.
    m_nWidth = m_nRight - m_nLeft;
    m_nHeight = m_nBottom - m_nTop;
  }
  // The base call moves the members into the controls, so they are set before it.
  CDialog::OnInitDialog();
  CString title;
  title.Format(LoadStringById(IDS_RESERVE_NUMBER), m_pReserve ? m_pReserve->m_nReserveId : 0);
  SetDlgItemText(IDC_POSITION_TITLE, title);
  for (const UINT id : {IDC_POSITION_LEFT, IDC_POSITION_TOP, IDC_POSITION_WIDTH, IDC_POSITION_HEIGHT})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(!m_nLocked);
  return TRUE;
}

void CPositionPage::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Radio(pDX, IDC_POSITION_CURRENT_PAGE, m_nReference);
  DDX_Radio(pDX, IDC_POSITION_POINTS, m_nUnit);
  DDX_Text(pDX, IDC_POSITION_LEFT, m_nLeft);
  DDX_Text(pDX, IDC_POSITION_TOP, m_nTop);
  DDX_Text(pDX, IDC_POSITION_RIGHT, m_nRight);
  DDX_Text(pDX, IDC_POSITION_BOTTOM, m_nBottom);
  DDX_Text(pDX, IDC_POSITION_WIDTH, m_nWidth);
  DDX_Text(pDX, IDC_POSITION_HEIGHT, m_nHeight);
  DDX_Check(pDX, IDC_POSITION_LOCKED, m_nLocked);
  DDX_Check(pDX, IDC_POSITION_KEEP_ASPECT, m_nKeepAspect);
  DDX_Check(pDX, IDC_POSITION_PRINTABLE, m_nPrintable);
}

void CPositionPage::ShowValues() {
  m_nRight = m_nLeft + m_nWidth;
  m_nBottom = m_nTop + m_nHeight;
  UpdateData(FALSE);
}

void CPositionPage::OnUnits() {
  if (!UpdateData(TRUE) || m_nUnit == m_nShownUnit) return;
  int* values[] = {&m_nLeft, &m_nTop, &m_nWidth, &m_nHeight};
  // Still reads the old unit; the next line switches it, and the second loop converts from points
  // to the new one.
  for (int* v : values) *v = ToPoints(*v);
  m_nShownUnit = m_nUnit;
  for (int* v : values) *v = ToUnit(*v);
  ShowValues();
}

void CPositionPage::OnReference() {
  if (!UpdateData(TRUE) || m_nReference == m_nShownReference) return;
  // With 1000 points above the page, a top of 40 mm becomes 40 + 265 = 305 from the first page.
  const int b = ToUnit(PageOffset());
  m_nTop += m_nReference == 1 ? b : -b;
  m_nShownReference = m_nReference;
  ShowValues();
}

BOOL CPositionPage::ApplyToReserve() {
  if (!m_pReserve || !UpdateData(TRUE)) return FALSE;
  CKXDocument* doc = m_pReserve->m_pDocument;
  // A top counted from the first page is already a document position.
  const int offset = m_nShownReference == 0 ? PageOffset() : 0;
  // Below the minimum the frame keeps its minimum size; it stays where a part of it can be grabbed.
  const int width = std::max(ToPoints(m_nWidth), m_pReserve->GetMinWidth());
  const int height = std::max(ToPoints(m_nHeight), m_pReserve->GetMinHeight());
  int left = ToPoints(m_nLeft), top = ToPoints(m_nTop) + offset;
  if (doc) {
    // The right edge stays at 8 or beyond: a width of 300 in an extent of 800 allows a left from
    // -292 to 784. The inner max keeps the upper bound from falling below the lower one, which
    // std::clamp requires.
    left = std::clamp(left, 8 - width, std::max(8 - width, static_cast<int>(doc->m_sizeExtent.cx) - 16));
    top = std::clamp(top, 8 - height, std::max(8 - height, static_cast<int>(doc->m_sizeExtent.cy) - 16));
  }
  const CRect rect(left, top, left + width, top + height);
  m_pReserve->MoveTo(&rect, nullptr);
  m_pReserve->m_bPrintable = m_nPrintable != 0;
  m_pReserve->m_bFixed = m_nLocked != 0;
  m_pReserve->m_bKeepAspect = m_nKeepAspect != 0;
  if (m_pReserve->m_bKeepAspect) m_pReserve->RecomputeAspectRatio();
  const int pageHeight = doc ? doc->m_nPageHeight : 0;
  // A top of 1153 on pages of 1000 gives page 2; a top above the document gives page 1.
  m_pReserve->m_nPage = pageHeight > 0 ? std::max(1, top / pageHeight + 1) : 1;
  if (CWnd* apply = GetDlgItem(IDC_POSITION_APPLY)) apply->EnableWindow(FALSE);
  return TRUE;
}

void CPositionPage::OnApply() {
  if (ApplyToReserve()) m_pReserve->InvalidateInViews();
}

void CPositionPage::OnOK() {
  UpdateData(TRUE);
  // Stored first, so the unit is kept even when the values are refused and the dialog stays open.
  ShellWriteProfileInt(kSection, kUnitValue, m_nUnit);
  if (!ApplyToReserve()) return;
  m_pReserve->InvalidateInViews();
  EndDialog(IDOK);
}
