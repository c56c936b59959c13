/*
 * Edits the style of one dimension held in m_Quotation. OnInitDialog copies its values into the
 * dialog's members and selects the matching list entries, then UpdateData(FALSE) shows them. OnOK
 * reads the controls back and writes to the dimension only once the whole exchange has succeeded.
 * The lists tie the two ends together: FillLists fixes the order of their entries, and OnOK turns
 * a selected index back into a value by arithmetic, so a change to one needs the same change in
 * the other.
 */
#include "QuotationSetupDlg.h"

#include <cfloat>

#include "AngleFormat.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "StyleBarView.h"
#include "resource.h"

IMPLEMENT_DYNAMIC(CQuotationSetupDlg, CBaseDialog)

namespace {

constexpr int kColourEntries = 40;
constexpr int kStyleBarNotify = 1;
constexpr UINT kPictureBitmaps[6] = {IDB_QUOTE_LABEL_ABOVE,  IDB_QUOTE_LABEL_MIDDLE, IDB_QUOTE_LABEL_BELOW,
                                     IDB_QUOTE_ARROW_OPENED, IDB_QUOTE_ARROW_CLOSED, IDB_QUOTE_ARROW_FILLED};

// Both the filling of the angle list and the search for the current angle go through this text, so
// that the two compare equal whatever the number preferences are.
CString AngleText(double dAngle) { return FormatAngleWithPrefs(dAngle) + u"°"; }

// The entry whose text is the text, or -1 (the list then shows no selection).
int FindEntry(const CComboBox& list, const CString& text) {
  for (int i = 0; i < list.GetCount(); ++i) {
    CString entry;
    list.GetLBText(i, entry);
    if (entry == text) return i;
  }
  return -1;
}

}  // namespace

CQuotationSetupDlg::CQuotationSetupDlg(CWnd* pParent) : CBaseDialog(IDD_QUOTATION_SETUP, pParent) {}

CQuotationSetupDlg::~CQuotationSetupDlg() = default;

// Tested before any exchange, because binding a control that the dialog template lacks makes the
// MFC exchange fail.
BOOL CQuotationSetupDlg::HasRequiredControls() {
  for (UINT id : {IDC_QS_UPPER, IDC_QS_LOWER, IDC_QS_THIRD, IDC_QS_STYLE_PLACE})
    if (!GetDlgItem(static_cast<int>(id))) return FALSE;
  return TRUE;
}

// Fail throws, so on a rejected entry dValue keeps its former value and the fields after it are
// not read.
void CQuotationSetupDlg::ExchangeLength(CDataExchange* pDX, CCustomEdit& edit, double& dValue) {
  if (!pDX->m_bSaveAndValidate) {
    edit.SetDouble(TRUE, dValue);
    return;
  }
  double v = dValue;
  if (!edit.GetDoubleInRange(&v, -DBL_MAX, DBL_MAX)) {
    pDX->PrepareEditCtrl(edit.GetDlgCtrlID());
    pDX->Fail();
  }
  dValue = v;
}

void CQuotationSetupDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  // The base OnInitDialog already runs this exchange, before OnInitDialog gets to make its own
  // test.
  if (!HasRequiredControls()) return;
  DDX_Control(pDX, IDC_QS_ARROW_ANGLE, m_AngleList);
  DDX_Control(pDX, IDC_QS_THICKNESS, m_ThicknessList);
  DDX_Control(pDX, IDC_QS_DIGITS, m_DigitsList);
  DDX_Control(pDX, IDC_QS_COLOUR, m_ColourList);
  DDX_Control(pDX, IDC_QS_LINE_LENGTH, m_LineLengthEdit);
  DDX_Control(pDX, IDC_QS_GAP, m_LineGapEdit);
  DDX_Control(pDX, IDC_QS_ARROW_LENGTH, m_ArrowLengthEdit);
  DDX_Check(pDX, IDC_QS_APPLY_ALL, m_bApplyToAll);
  ExchangeLength(pDX, m_LineLengthEdit, m_dLineLength);
  ExchangeLength(pDX, m_LineGapEdit, m_dLineGap);
  ExchangeLength(pDX, m_ArrowLengthEdit, m_dArrowLength);
  DDX_Radio(pDX, IDC_QS_ABOVE, m_nLabelPosition);
  DDX_Radio(pDX, IDC_QS_OPENED, m_nArrowKind);
  DDX_Radio(pDX, IDC_QS_UPPER, m_nSide);
  DDX_Check(pDX, IDC_QS_UNITS, m_bWithUnits);
  DDX_Check(pDX, IDC_QS_SHOW_ID, m_bDisplayID);
}

// Needs the list controls bound by the first exchange. Colours are numbered from 0, so index and
// colour number agree; thicknesses run from 0.5 to 3 in steps of 0.5, digits from 2 to 4, angles
// 30, 60 and 90.
void CQuotationSetupDlg::FillLists() {
  for (int i = 0; i < kColourEntries; ++i)
    m_ColourList.SetItemData(m_ColourList.AddString(FormatNumberWithPrefs(i)), static_cast<DWORD_PTR>(i));
  for (int j = 1; j <= 6; ++j) m_ThicknessList.AddString(FormatNumberWithPrefs(j * 0.5));
  for (int d = 2; d <= 4; ++d) m_DigitsList.AddString(FormatNumberWithPrefs(d));
  for (int k = 1; k <= 3; ++k) m_AngleList.AddString(AngleText(k * 30));
}

BOOL CQuotationSetupDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  if (!HasRequiredControls()) {
    // Ends with 3, which is neither IDOK nor IDCANCEL, so a caller can tell this case from a
    // user's choice.
    EndDialog(3);
    return TRUE;
  }
  for (int i = 0; i < 6; ++i)
    m_Pictures[i].CreateOverControl(this, IDC_QS_PICTURE_1 + i, IDC_QS_PICTURE_PLACE_1 + i, kPictureBitmaps[i], TRUE);
  FillLists();

  CRect rc;
  GetDlgItem(IDC_QS_STYLE_PLACE)->GetWindowRect(&rc);
  // GetWindowRect gives screen coordinates, while a child window is placed in its parent's client
  // coordinates.
  ScreenToClient(&rc);
  m_pStyleBar = std::make_unique<CStyleBarView>();
  if (m_pStyleBar->CreateBar(rc, this, kStyleBarNotify)) {
    m_pStyleBar->ShowWindow(SW_SHOW);
    m_pStyleBar->SetStyle(m_Quotation.m_LabelStyle);
  }

  const CContourQuotation& q = m_Quotation;
  m_dLineLength = q.m_dLineLength;
  m_dLineGap = q.m_dLineGap;
  m_dArrowLength = q.m_dArrowLength;
  m_nLabelPosition = q.m_nLabelPosition;
  m_nArrowKind = q.m_nArrowKind;
  // The same three radio buttons serve two purposes: the angle type for an angle, otherwise the
  // side, which needs only two of them.
  if (q.m_nKind == CContourQuotation::KIND_ANGLE) {
    SetDlgItemText(IDC_QS_SIDE_GROUP, LoadStringById(IDS_QS_ANGLE_TYPE));
    SetDlgItemText(IDC_QS_UPPER, LoadStringById(IDS_QS_SHARP_ANGLE));
    SetDlgItemText(IDC_QS_LOWER, LoadStringById(IDS_QS_OPPOSITE_ANGLE));
    SetDlgItemText(IDC_QS_THIRD, LoadStringById(IDS_QS_WIDE_ANGLE));
    m_nSide = q.m_nAngleType == CContourQuotation::ANGLE_OPPOSITE ? 1 : q.m_nAngleType == CContourQuotation::ANGLE_WIDE ? 2 : 0;
  } else {
    m_nSide = q.m_bLowerSide ? 1 : 0;
    GetDlgItem(IDC_QS_THIRD)->ShowWindow(SW_HIDE);
  }
  m_bWithUnits = q.m_bWithUnits;
  m_bDisplayID = q.m_bDisplayQuoteID;
  // A colour outside 0 to 39 leaves the list unselected, and OnOK then keeps it.
  m_ColourList.SetCurSel(q.m_nLineColor >= 0 && q.m_nLineColor < kColourEntries ? q.m_nLineColor : -1);
  m_AngleList.SetCurSel(FindEntry(m_AngleList, AngleText(q.m_dArrowAngle)));
  m_ThicknessList.SetCurSel(FindEntry(m_ThicknessList, FormatNumberWithPrefs(q.m_dLineThickness)));
  m_DigitsList.SetCurSel(FindEntry(m_DigitsList, FormatNumberWithPrefs(q.m_nSignificantDigits)));
  UpdateData(FALSE);
  return TRUE;
}

void CQuotationSetupDlg::OnOK() {
  // A failed exchange leaves the dialog open and the dimension untouched.
  if (!UpdateData(TRUE)) return;
  CContourQuotation& q = m_Quotation;
  q.m_dLineLength = m_dLineLength;
  q.m_nLabelPosition = m_nLabelPosition;
  q.m_dLineGap = m_dLineGap;
  q.m_dArrowLength = m_dArrowLength;
  q.m_nArrowKind = m_nArrowKind;
  if (q.m_nKind == CContourQuotation::KIND_ANGLE)
    q.m_nAngleType = m_nSide == 1 ? CContourQuotation::ANGLE_OPPOSITE
                     : m_nSide == 2 ? CContourQuotation::ANGLE_WIDE
                                    : CContourQuotation::ANGLE_SHARP;
  else
    q.m_bLowerSide = m_nSide == 1;
  q.m_bWithUnits = m_bWithUnits;
  q.m_bDisplayQuoteID = m_bDisplayID;
  if (m_pStyleBar && m_pStyleBar->m_hWnd) m_pStyleBar->GetStyle(q.m_LabelStyle);
  // a list left without a selection keeps the dimension's value (one no list holds, from the profile)
  if (const int i = m_ColourList.GetCurSel(); i >= 0) q.m_nLineColor = i;
  // Inverse of the filling order: index 1 gives 30 * 2 = 60 degrees.
  if (const int i = m_AngleList.GetCurSel(); i >= 0) q.m_dArrowAngle = 30.0 * (i + 1);
  if (const int i = m_ThicknessList.GetCurSel(); i >= 0) q.m_dLineThickness = 0.5 * (i + 1);
  // The first entry stands for 2 digits, so index 2 gives 4.
  if (const int i = m_DigitsList.GetCurSel(); i >= 0) q.m_nSignificantDigits = i + 2;
  EndDialog(IDOK);
}
