#include "ResamplingDlg.h"

#include <cmath>

#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "OperatorHelpers.h"
#include "ResamplingOperator.h"
#include "UnitFamilies.h"
#include "WndDC.h"
#include "ZoneDialogParts.h"
#include "afxres.h"
#include "resource.h"

namespace {

constexpr double kInchesPerMm = 0.03937007874015748;

}  // namespace

// ---- shared helpers --------------------------------------------------------------------------------

int FillSpacingBox(CComboBox& box, const std::vector<double>& spacings, const CString& strStepUnit, double dCurrent,
                   int nDefaultIndex) {
  box.ResetContent();
  const BOOL bImperial = IsImperialLengthUnit(strStepUnit);
  int nSelected = -1;
  for (size_t i = 0; i < spacings.size(); ++i) {
    double v = spacings[i];
    CString unit;
    if (bImperial) {
      v *= kInchesPerMm;
      unit = u"in";
    } else {
      unit = GetUnitFamilyBaseUnit(strStepUnit);
    }
    AdjustUnitPrefix(&v, &unit, 1);
    const int n = box.AddString(FormatNumberWithPrefs(v) + u" " + unit);
    box.SetItemData(n, i);
    if (spacings[i] * 1.000001 >= dCurrent) nSelected = static_cast<int>(i);
  }
  if (spacings.empty()) return -1;
  if (nSelected < 0) nSelected = std::min(nDefaultIndex, static_cast<int>(spacings.size()) - 1);
  box.SetCurSel(nSelected);
  return nSelected;
}

BOOL SelectedSpacing(const CComboBox& box, const std::vector<double>& spacings, double* pSpacing) {
  if (!box.m_hWnd) return FALSE;
  const int n = box.GetCurSel();
  if (n < 0 || n >= static_cast<int>(spacings.size())) return FALSE;
  *pSpacing = spacings[static_cast<size_t>(n)];
  return TRUE;
}

CString DigitsText(double dLevels) {
  return FormatNumberWithPrefs(dLevels) + u" " + LoadStringById(IDS_DIGITS) +
         (dLevels <= 65536.0 ? u" (16 bits)" : u" (32 bits)");
}

// ---- the shared part -------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CResamplingDlgBase, CKXDialog)
ON_WM_PAINT()
END_MESSAGE_MAP()

CResamplingDlgBase::CResamplingDlgBase(UINT nIDTemplate, int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(nIDTemplate, nMacroMode, pParent) {
  m_pOperator = pOperator;
}

std::vector<double> CResamplingDlgBase::ProposedSpacings(int nAxis) const {
  std::vector<double> steps;
  if (auto* op = dynamic_cast<CResamplingOperator*>(m_pOperator)) op->GetProposedSteps(steps, nAxis);
  return steps;
}

CString CResamplingDlgBase::ValueText(double dValue, const CString& strUnit, BOOL bMicro) {
  const CString s = FormatNumberWithPrefs(dValue) + u" " + strUnit;
  return bMicro ? SubstituteMicroSign(s) : s;
}

double CResamplingDlgBase::ZRangeMm() const {
  return (static_cast<double>(m_pSource->GetZMax()) - m_pSource->GetZMin()) * m_pSource->GetStepMm(AXIS_Z);
}

void CResamplingDlgBase::ShowCurrentAxis(SHORT nAxis, UINT nLength, UINT nSpacing, UINT nPoints) {
  const int n = nAxis == AXIS_X ? m_pSource->GetNx() : m_pSource->GetNy();
  SetDlgItemText(static_cast<int>(nLength), ValueText((n - 1) * m_pSource->GetStepInLengthUnits(nAxis),
                                                      m_pSource->GetLengthUnit(nAxis), TRUE));
  SetDlgItemText(static_cast<int>(nSpacing), ValueText(m_pSource->GetStep(nAxis), m_pSource->GetStepUnit(nAxis), TRUE));
  SetDlgItemText(static_cast<int>(nPoints), FormatNumberWithPrefs(n) + u" " + LoadStringById(IDS_POINTS));
}

void CResamplingDlgBase::ShowCurrentZ(UINT nLength, UINT nSpacing, UINT nDynamic) {
  const double D = static_cast<double>(m_pSource->GetZMax()) - m_pSource->GetZMin();
  SetDlgItemText(static_cast<int>(nLength),
                 ValueText(D * m_pSource->GetStepInLengthUnits(AXIS_Z), m_pSource->GetLengthUnit(AXIS_Z), FALSE));
  SetDlgItemText(static_cast<int>(nSpacing), ValueText(m_pSource->GetStep(AXIS_Z), m_pSource->GetStepUnit(AXIS_Z), FALSE));
  SetDlgItemText(static_cast<int>(nDynamic), DigitsText(D));
}

double CResamplingDlgBase::ShowZResult(BOOL bChanged, double dSpacing, UINT nLength, UINT nSpacing, UINT nDynamic) {
  double D = static_cast<double>(m_pSource->GetZMax()) - m_pSource->GetZMin();
  double S = m_pSource->GetStepMm(AXIS_Z);
  if (bChanged && dSpacing > 0.0 && std::isfinite(dSpacing)) {
    D = std::trunc(ZRangeMm() / dSpacing);
    S = dSpacing;
  }
  SetDlgItemText(static_cast<int>(nLength),
                 ValueText(D * S / OperatorMmFactor(m_pSource->GetLengthUnit(AXIS_Z)), m_pSource->GetLengthUnit(AXIS_Z), FALSE));
  SetDlgItemText(static_cast<int>(nDynamic), DigitsText(D));
  SetDlgItemText(static_cast<int>(nSpacing),
                 ValueText(S / OperatorMmFactor(m_pSource->GetStepUnit(AXIS_Z)), m_pSource->GetStepUnit(AXIS_Z), FALSE));
  ShowWarning(D <= 256.0 ? IDS_LOW_DYNAMIC_RANGE : 0);
  return D;
}

void CResamplingDlgBase::ShowWarning(UINT nString) {
  if (nString) SetDlgItemText(IDC_RS_WARNING_TEXT, LoadStringById(nString));
  if (CWnd* p = GetDlgItem(IDC_RS_WARNING_TEXT)) p->ShowWindow(nString ? SW_SHOW : SW_HIDE);
  if (CWnd* p = GetDlgItem(IDC_RS_WARNING_ICON)) {
    p->ShowWindow(nString ? SW_SHOW : SW_HIDE);
    CRect rc;
    if (ControlRectInDialog(this, IDC_RS_WARNING_ICON, rc)) InvalidateRect(&rc);
  }
}

void CResamplingDlgBase::OnPaint() {
  CPaintDC dc(this);
  // The template's icon static draws nothing: the icon is painted while the warning shows.
  CWnd* p = GetDlgItem(IDC_RS_WARNING_ICON);
  if (!p || !p->IsWindowVisible()) return;
  const DialogIcon icon{IDI_RS_WARNING, m_ptWarningIcon.x, m_ptWarningIcon.y, 32};
  PaintDialogIcons(this, &dc, &icon, 1);
}

// ---- profiles --------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(C2DResamplingDlg, CResamplingDlgBase)
ON_BN_CLICKED(IDC_RS_KEEP_X, &C2DResamplingDlg::OnXAction)
ON_BN_CLICKED(IDC_RS_CHANGE_X, &C2DResamplingDlg::OnXAction)
ON_CBN_SELCHANGE(IDC_RS_X_SPACING_LIST, &C2DResamplingDlg::OnSelchangeXSpacing)
ON_BN_CLICKED(IDC_RS_KEEP_Z2D, &C2DResamplingDlg::OnZAction)
ON_BN_CLICKED(IDC_RS_CHANGE_Z2D, &C2DResamplingDlg::OnZAction)
ON_CBN_SELCHANGE(IDC_RS_Z_SPACING_LIST2D, &C2DResamplingDlg::OnSelchangeZSpacing)
END_MESSAGE_MAP()

C2DResamplingDlg::C2DResamplingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CResamplingDlgBase(IDD_RESAMPLING2D, nMacroMode, pOperator, pParent) {}

void C2DResamplingDlg::SetRecord(CResamplingDialogRecord& record) {
  auto* source = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pInput));
  SetOperatorParameters(dynamic_cast<CResamplingOperator*>(record.m_pOperator ? record.m_pOperator : m_pOperator),
                        record.m_nXYChoice == RESAMPLING_KEEP_SIZE, !record.m_bChangeZ, record.m_dXSpacing,
                        record.m_dZSpacing, source);
}

void C2DResamplingDlg::GetRecord(CResamplingDialogRecord& record) const {
  record.m_nXYChoice = m_nXAction == 1 ? RESAMPLING_BY_SPACINGS : RESAMPLING_KEEP_SIZE;
  record.m_dXSpacing = m_dXSpacing;
  record.m_bChangeZ = m_nZAction == 1;
  record.m_dZSpacing = m_dZSpacing;
}

void C2DResamplingDlg::SetOperatorParameters(CResamplingOperator* pOperator, int bKeepSize, int bKeepResolution,
                                             double dXSpacing, double dZSpacing, CKXMatrix16* pSource) {
  if (pOperator) m_pOperator = pOperator;
  m_pSource = pSource;
  if (!m_pSource) return;
  // Stored spacings are outside input: one that is not a number reads as the source's step.
  m_dXSpacing = bKeepSize || !std::isfinite(dXSpacing) ? m_pSource->GetStepMm(AXIS_X) : dXSpacing;
  m_dZSpacing = bKeepResolution || !std::isfinite(dZSpacing) ? m_pSource->GetStepMm(AXIS_Z) : dZSpacing;
  m_nXAction = bKeepSize ? 0 : 1;
  m_nZAction = bKeepResolution ? 0 : 1;
  m_aXSpacings = ProposedSpacings(1);
  m_aZSpacings = ProposedSpacings(3);
}

void C2DResamplingDlg::DoDataExchange(CDataExchange* pDX) {
  CResamplingDlgBase::DoDataExchange(pDX);
  if (!m_XSpacingBox.m_hWnd) {
    DDX_Control(pDX, IDC_RS_X_SPACING_LIST, m_XSpacingBox);
    DDX_Control(pDX, IDC_RS_Z_SPACING_LIST2D, m_ZSpacingBox);
  }
  DDX_Radio(pDX, IDC_RS_KEEP_X, m_nXAction);
  DDX_Radio(pDX, IDC_RS_KEEP_Z2D, m_nZAction);
}

BOOL C2DResamplingDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The X radios share their ids with the series buttons the base steps with.
  const UINT id = LOWORD(wParam);
  if (id == IDC_RS_KEEP_X || id == IDC_RS_CHANGE_X) return CBaseDialog::OnCommand(wParam, lParam);
  return CResamplingDlgBase::OnCommand(wParam, lParam);
}

BOOL C2DResamplingDlg::OnInitDialog() {
  CResamplingDlgBase::OnInitDialog();
  if (!m_pSource) {
    EndDialog(3);
    return TRUE;
  }
  ShowCurrentAxis(AXIS_X, IDC_RS_CUR_X_LENGTH, IDC_RS_CUR_X_SPACING, IDC_RS_CUR_X_POINTS);
  ShowCurrentZ(IDC_RS_CUR_Z_LENGTH, IDC_RS_CUR_Z_SPACING, IDC_RS_CUR_Z_DYNAMIC);
  UpdateData(FALSE);
  FillSpacingBox(m_XSpacingBox, m_aXSpacings, m_pSource->GetStepUnit(AXIS_X), m_dXSpacing, 0);
  FillSpacingBox(m_ZSpacingBox, m_aZSpacings, m_pSource->GetStepUnit(AXIS_Z), m_dZSpacing, 1);
  // Without proposals there is nothing to change to: the spacing is kept.
  if (m_aXSpacings.empty()) m_nXAction = 0, m_dXSpacing = m_pSource->GetStepMm(AXIS_X);
  if (m_aZSpacings.empty()) m_nZAction = 0, m_dZSpacing = m_pSource->GetStepMm(AXIS_Z);
  EnableDialogItem(this, IDC_RS_CHANGE_X, !m_aXSpacings.empty());
  EnableDialogItem(this, IDC_RS_X_SPACING_LIST, !m_aXSpacings.empty());
  EnableDialogItem(this, IDC_RS_CHANGE_Z2D, !m_aZSpacings.empty());
  EnableDialogItem(this, IDC_RS_Z_SPACING_LIST2D, !m_aZSpacings.empty());
  if (m_nXAction == 1) SelectedSpacing(m_XSpacingBox, m_aXSpacings, &m_dXSpacing);
  if (m_nZAction == 1) SelectedSpacing(m_ZSpacingBox, m_aZSpacings, &m_dZSpacing);
  UpdateXResult();
  UpdateZResult();
  UpdateData(FALSE);
  return TRUE;
}

void C2DResamplingDlg::UpdateXResult() {
  const CString lengthUnit = m_pSource->GetLengthUnit(AXIS_X), stepUnit = m_pSource->GetStepUnit(AXIS_X);
  double dLength = (m_pSource->GetNx() - 1) * m_pSource->GetStepInLengthUnits(AXIS_X);
  double dSpacing = m_pSource->GetStep(AXIS_X);
  int nPoints = m_pSource->GetNx();
  if (m_nXAction == 1) {
    // As the operator counts: the intervals the spacing fits into the length, and one point more.
    nPoints = PointCountForSpacing(m_pSource->GetXLengthMm(), m_dXSpacing);
    dLength = std::max(nPoints - 1, 0) * m_dXSpacing / OperatorMmFactor(lengthUnit);
    dSpacing = m_dXSpacing / OperatorMmFactor(stepUnit);
  }
  m_nResultPoints = nPoints;
  SetDlgItemText(IDC_RS_RES_X_LENGTH, ValueText(dLength, lengthUnit, TRUE));
  SetDlgItemText(IDC_RS_RES_X_SPACING, ValueText(dSpacing, stepUnit, TRUE));
  SetDlgItemText(IDC_RS_RES_X_POINTS, FormatNumberWithPrefs(nPoints) + u" " + LoadStringById(IDS_POINTS));
  ShowWarning(nPoints < 32 ? IDS_STUDIABLE_VERY_SMALL : nPoints > 524288 ? IDS_STUDIABLE_VERY_LARGE : 0);
}

void C2DResamplingDlg::UpdateZResult() {
  m_dResultLevels = ShowZResult(m_nZAction == 1, m_dZSpacing, IDC_RS_RES_Z_LENGTH2D, IDC_RS_RES_Z_SPACING,
                                IDC_RS_RES_Z_DYNAMIC);
}

void C2DResamplingDlg::OnXAction() {
  UpdateData(TRUE);
  if (m_nXAction == 0) {
    m_dXSpacing = m_pSource->GetStepMm(AXIS_X);
    UpdateXResult();
  } else {
    OnSelchangeXSpacing();
  }
}

void C2DResamplingDlg::OnSelchangeXSpacing() {
  if (m_nXAction != 1) {
    m_nXAction = 1;
    UpdateData(FALSE);
  }
  SelectedSpacing(m_XSpacingBox, m_aXSpacings, &m_dXSpacing);
  UpdateXResult();
}

void C2DResamplingDlg::OnZAction() {
  UpdateData(TRUE);
  if (m_nZAction == 0) {
    m_dZSpacing = m_pSource->GetStepMm(AXIS_Z);
    UpdateZResult();
  } else {
    OnSelchangeZSpacing();
  }
}

void C2DResamplingDlg::OnSelchangeZSpacing() {
  if (m_nZAction != 1) {
    m_nZAction = 1;
    UpdateData(FALSE);
  }
  SelectedSpacing(m_ZSpacingBox, m_aZSpacings, &m_dZSpacing);
  UpdateZResult();
}
