/*
 * Runs two resampling dialogs, one for profiles (X and Z) and one for surfaces (X, Y and Z), on a
 * common base that shows the source's current values, the predicted result and a warning.
 * SetRecord turns a record into radio choices, sizes and spacings and gets the operator's proposed
 * spacings; OnInitDialog then fills the boxes, and GetRecord writes the choices back. The source
 * must be set before OnInitDialog, which otherwise ends the dialog with code 3. Handlers work on
 * the members, so a changed member has to reach the controls through UpdateData(FALSE) before
 * another UpdateData(TRUE) reads them. Spacings are held in millimetres and converted for display.
 */
#include "ResamplingDlg.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "OperatorHelpers.h"
#include "ResamplingOperator.h"
#include "Utilities.h"
#include "UnitFamilies.h"
#include "WndDC.h"
#include "ZoneDialogParts.h"
#include "afxres.h"
#include "resource.h"

namespace {

// The inverse of 25.4, the number of millimetres in an inch.
constexpr double kInchesPerMm = 0.03937007874015748;

}  // namespace

// ---- shared helpers --------------------------------------------------------------------------------

int FillSpacingBox(CComboBox& box, const std::vector<double>& spacings, const CString& strStepUnit, double dCurrent,
                   int nDefaultIndex) {
  // An entry's position in the box is its index in spacings, which SelectedSpacing relies on, so
  // the box must not sort its strings. The list is expected to run from coarse to fine.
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
    // Value and unit change together here for the text; spacings[i] itself stays in millimetres.
    AdjustUnitPrefix(&v, &unit, 1);
    const int n = box.AddString(FormatNumberWithPrefs(v) + u" " + unit);
    box.SetItemData(n, i);
    // The last match wins, which in a descending list is the finest spacing not below the current
    // one. For 0.004, 0.002, 0.001 and a current 0.0015, index 1 is selected. The factor absorbs
    // rounding when the current value equals a proposal.
    if (spacings[i] * 1.000001 >= dCurrent) nSelected = static_cast<int>(i);
  }
  if (spacings.empty()) return -1;
  // The current spacing is coarser than every proposal, or not a number: the default is taken,
  // limited to the last entry of a short list.
  if (nSelected < 0) nSelected = std::min(nDefaultIndex, static_cast<int>(spacings.size()) - 1);
  box.SetCurSel(nSelected);
  return nSelected;
}

// Leaves *pSpacing untouched when it fails, so callers that ignore the result keep their previous
// spacing.
BOOL SelectedSpacing(const CComboBox& box, const std::vector<double>& spacings, double* pSpacing) {
  if (!box.m_hWnd) return FALSE;
  const int n = box.GetCurSel();
  if (n < 0 || n >= static_cast<int>(spacings.size())) return FALSE;
  *pSpacing = spacings[static_cast<size_t>(n)];
  return TRUE;
}

// The width follows the number of levels: 65536 still reads as 16 bits, 65537 as 32 bits.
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

// The operator numbers the axes 1, 2 and 3 for X, Y and Z in this call. An operator of another
// class yields an empty list, which disables the change of spacing.
std::vector<double> CResamplingDlgBase::ProposedSpacings(int nAxis) const {
  std::vector<double> steps;
  if (auto* op = dynamic_cast<CResamplingOperator*>(m_pOperator)) op->GetProposedSteps(steps, nAxis);
  return steps;
}

CString CResamplingDlgBase::ValueText(double dValue, const CString& strUnit, BOOL bMicro) {
  const CString s = FormatNumberWithPrefs(dValue) + u" " + strUnit;
  return bMicro ? SubstituteMicroSign(s) : s;
}

// The height between the lowest and highest level. The subtraction is done in double so that
// extreme levels cannot overflow an integer.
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

// Shows the predicted Z values and returns the number of levels. When Z is kept, or the spacing is
// zero, negative or not finite, the source's own range and step are shown.
double CResamplingDlgBase::ShowZResult(BOOL bChanged, double dSpacing, UINT nLength, UINT nSpacing, UINT nDynamic) {
  double D = static_cast<double>(m_pSource->GetZMax()) - m_pSource->GetZMin();
  double S = m_pSource->GetStepMm(AXIS_Z);
  if (bChanged && dSpacing > 0.0 && std::isfinite(dSpacing)) {
    // Only whole levels count, so the length shown can be a little shorter than the source's. A
    // range of 0.01 mm at 0.00003 mm gives 333 levels and 0.00999 mm.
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

// A string id of 0 hides the warning. X, Y and Z results share this one text and icon, so the
// latest call decides what is shown.
void CResamplingDlgBase::ShowWarning(UINT nString) {
  if (nString) SetDlgItemText(IDC_RS_WARNING_TEXT, LoadStringById(nString));
  if (CWnd* p = GetDlgItem(IDC_RS_WARNING_TEXT)) p->ShowWindow(nString ? SW_SHOW : SW_HIDE);
  if (CWnd* p = GetDlgItem(IDC_RS_WARNING_ICON)) {
    p->ShowWindow(nString ? SW_SHOW : SW_HIDE);
    // The icon is drawn by OnPaint and not by its control, so its rectangle must be invalidated
    // for it to appear or vanish.
    CRect rc;
    if (ControlRectInDialog(this, IDC_RS_WARNING_ICON, rc)) InvalidateRect(&rc);
  }
}

void CResamplingDlgBase::OnPaint() {
  // Must be constructed even when nothing is drawn: it validates the update region, and without
  // that Windows would keep sending WM_PAINT.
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

// An input that is not a CKXMatrix16 becomes a null source here, and OnInitDialog then ends the
// dialog.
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
  // The operator has to be in place before ProposedSpacings asks it below. A null argument keeps
  // the one given at construction.
  if (pOperator) m_pOperator = pOperator;
  m_pSource = pSource;
  if (!m_pSource) return;
  // Stored spacings are outside input: one that is not a number reads as the source's step.
  m_dXSpacing = bKeepSize || !std::isfinite(dXSpacing) ? m_pSource->GetStepMm(AXIS_X) : dXSpacing;
  // Keeping the resolution ignores the stored spacing, so m_dZSpacing holds a usable step in both
  // cases.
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
  // The boxes are filled whatever the radios say, so that a later switch to changing the spacing
  // finds a selection to read.
  FillSpacingBox(m_XSpacingBox, m_aXSpacings, m_pSource->GetStepUnit(AXIS_X), m_dXSpacing, 0);
  FillSpacingBox(m_ZSpacingBox, m_aZSpacings, m_pSource->GetStepUnit(AXIS_Z), m_dZSpacing, 1);
  // Without proposals there is nothing to change to: the spacing is kept.
  if (m_aXSpacings.empty()) m_nXAction = 0, m_dXSpacing = m_pSource->GetStepMm(AXIS_X);
  if (m_aZSpacings.empty()) m_nZAction = 0, m_dZSpacing = m_pSource->GetStepMm(AXIS_Z);
  // Both the radio and its list are disabled, since either of them could otherwise switch the axis
  // to changing.
  EnableDialogItem(this, IDC_RS_CHANGE_X, !m_aXSpacings.empty());
  EnableDialogItem(this, IDC_RS_X_SPACING_LIST, !m_aXSpacings.empty());
  EnableDialogItem(this, IDC_RS_CHANGE_Z2D, !m_aZSpacings.empty());
  EnableDialogItem(this, IDC_RS_Z_SPACING_LIST2D, !m_aZSpacings.empty());
  // A stored spacing need not be among the proposals. Reading the selection back makes the member
  // agree with the entry the box shows.
  if (m_nXAction == 1) SelectedSpacing(m_XSpacingBox, m_aXSpacings, &m_dXSpacing);
  if (m_nZAction == 1) SelectedSpacing(m_ZSpacingBox, m_aZSpacings, &m_dZSpacing);
  UpdateXResult();
  UpdateZResult();
  UpdateData(FALSE);
  return TRUE;
}

// Starts from the source's own values and replaces them when a new spacing is chosen.
void C2DResamplingDlg::UpdateXResult() {
  const CString lengthUnit = m_pSource->GetLengthUnit(AXIS_X), stepUnit = m_pSource->GetStepUnit(AXIS_X);
  double dLength = (m_pSource->GetNx() - 1) * m_pSource->GetStepInLengthUnits(AXIS_X);
  double dSpacing = m_pSource->GetStep(AXIS_X);
  int nPoints = m_pSource->GetNx();
  if (m_nXAction == 1) {
    // As the operator counts: the intervals the spacing fits into the length, and one point more.
    nPoints = PointCountForSpacing(m_pSource->GetXLengthMm(), m_dXSpacing);
    // The length is what the whole intervals cover: 10 mm at a spacing of 3 mm gives 3 intervals,
    // 4 points and a length of 9 mm. The max keeps a count of 0 from giving a negative length.
    dLength = std::max(nPoints - 1, 0) * m_dXSpacing / OperatorMmFactor(lengthUnit);
    dSpacing = m_dXSpacing / OperatorMmFactor(stepUnit);
  }
  m_nResultPoints = nPoints;
  SetDlgItemText(IDC_RS_RES_X_LENGTH, ValueText(dLength, lengthUnit, TRUE));
  SetDlgItemText(IDC_RS_RES_X_SPACING, ValueText(dSpacing, stepUnit, TRUE));
  SetDlgItemText(IDC_RS_RES_X_POINTS, FormatNumberWithPrefs(nPoints) + u" " + LoadStringById(IDS_POINTS));
  // Counts from 32 to 524288 inclusive show no warning.
  ShowWarning(nPoints < 32 ? IDS_STUDIABLE_VERY_SMALL : nPoints > 524288 ? IDS_STUDIABLE_VERY_LARGE : 0);
}

void C2DResamplingDlg::UpdateZResult() {
  m_dResultLevels = ShowZResult(m_nZAction == 1, m_dZSpacing, IDC_RS_RES_Z_LENGTH2D, IDC_RS_RES_Z_SPACING,
                                IDC_RS_RES_Z_DYNAMIC);
}

void C2DResamplingDlg::OnXAction() { OnAxisAction(FALSE); }
void C2DResamplingDlg::OnSelchangeXSpacing() { OnSpacingPicked(FALSE); }
void C2DResamplingDlg::OnZAction() { OnAxisAction(TRUE); }
void C2DResamplingDlg::OnSelchangeZSpacing() { OnSpacingPicked(TRUE); }

// Serves both axes' radio pairs. Changing goes on to OnSpacingPicked, while keeping puts the
// source's step back so that no earlier pick stays in the record.
void C2DResamplingDlg::OnAxisAction(BOOL bZ) {
  UpdateData(TRUE);
  if ((bZ ? m_nZAction : m_nXAction) != 0) {
    OnSpacingPicked(bZ);
    return;
  }
  (bZ ? m_dZSpacing : m_dXSpacing) = m_pSource->GetStepMm(bZ ? AXIS_Z : AXIS_X);
  bZ ? UpdateZResult() : UpdateXResult();
}

void C2DResamplingDlg::OnSpacingPicked(BOOL bZ) {
  int& nAction = bZ ? m_nZAction : m_nXAction;
  // Picking from a list implies changing that axis, so the radio is switched along with it.
  if (nAction != 1) {
    nAction = 1;
    UpdateData(FALSE);
  }
  // A failed read keeps the former spacing, and the result is refreshed either way.
  SelectedSpacing(bZ ? m_ZSpacingBox : m_XSpacingBox, bZ ? m_aZSpacings : m_aXSpacings, bZ ? &m_dZSpacing : &m_dXSpacing);
  bZ ? UpdateZResult() : UpdateXResult();
}

// ---- surfaces --------------------------------------------------------------------------------------

namespace {

// The largest count accepted on one axis; it also bounds the values written to the size edits.
constexpr double kMaxPointCount = 100000.0;
// Above this total the surface dialog warns, and OnOK asks for confirmation.
constexpr double kLargeSurfacePoints = 4194304.0;

// Tests the range between the finest (last) and coarsest (first) proposal, not membership. With
// 0.004, 0.002 and 0.001 a stored 0.003 passes, and FillSpacingBox then moves the selection to
// 0.004.
bool InList(double d, const std::vector<double>& list) {
  // Stored values meet their proposals computed again: a hair of rounding does not throw them out.
  return !list.empty() && std::isfinite(d) && d >= list.back() * (1.0 - 1e-9) && d <= list.front() * (1.0 + 1e-9);
}

}  // namespace

BEGIN_MESSAGE_MAP(CResamplingDlg, CResamplingDlgBase)
ON_BN_CLICKED(IDC_RS_KEEP_XY, &CResamplingDlg::OnXYAction)
ON_BN_CLICKED(IDC_RS_BY_SIZE, &CResamplingDlg::OnXYAction)
ON_BN_CLICKED(IDC_RS_BY_SPACING, &CResamplingDlg::OnXYAction)
ON_BN_CLICKED(IDC_RS_STANDARD, &CResamplingDlg::OnSizeKind)
ON_BN_CLICKED(IDC_RS_CUSTOM, &CResamplingDlg::OnSizeKind)
ON_CBN_SELCHANGE(IDC_RS_STANDARD_LIST, &CResamplingDlg::OnSelchangeStandardSize)
ON_CBN_SELCHANGE(IDC_RS_XY_SPACING_LIST, &CResamplingDlg::OnSelchangeXYSpacing)
ON_CBN_SELCHANGE(IDC_RS_Y_SPACING_LIST, &CResamplingDlg::OnSelchangeYSpacing)
ON_BN_CLICKED(IDC_RS_SAME_SPACING, &CResamplingDlg::OnUseSameSpacing)
ON_BN_CLICKED(IDC_RS_MAINTAIN_RATIO, &CResamplingDlg::OnMaintainRatio)
ON_BN_CLICKED(IDC_RS_KEEP_Z, &CResamplingDlg::OnZAction)
ON_BN_CLICKED(IDC_RS_CHANGE_Z, &CResamplingDlg::OnZAction)
ON_CBN_SELCHANGE(IDC_RS_Z_SPACING_LIST, &CResamplingDlg::OnSelchangeZSpacing)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CResamplingDlg::OnEditChanged)
END_MESSAGE_MAP()

CResamplingDlg::CResamplingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CResamplingDlgBase(IDD_RESAMPLING, nMacroMode, pOperator, pParent) {
  m_ptWarningIcon = CPoint(7, 263);
}

void CResamplingDlg::SetRecord(CResamplingDialogRecord& record) {
  // The source is set first because SetOperatorParameters does not receive it and returns early
  // without one.
  m_pSource = dynamic_cast<CKXMatrix16*>(const_cast<CKXObject*>(record.m_pInput));
  // Record sizes are doubles from outside: they are limited before the conversion to an integer,
  // and a size that is not finite becomes 0.
  auto sizeOf = [](double d) { return std::isfinite(d) ? SaturatedLong(std::clamp(d, -1.0, kMaxPointCount)) : 0; };
  SetOperatorParameters(dynamic_cast<CResamplingOperator*>(record.m_pOperator ? record.m_pOperator : m_pOperator),
                        record.m_nXYChoice == RESAMPLING_KEEP_SIZE, record.m_bMaintainRatio, sizeOf(record.m_dXSize),
                        sizeOf(record.m_dYSize), record.m_nXYChoice == RESAMPLING_BY_SPACINGS, record.m_bSameSpacing,
                        !record.m_bChangeZ, record.m_dXSpacing, record.m_dYSpacing, record.m_dZSpacing);
}

void CResamplingDlg::GetRecord(CResamplingDialogRecord& record) const {
  // m_nXYAction is 0 for keeping the size, 1 for sizes and 2 for spacings, the order of the radio
  // buttons.
  record.m_nXYChoice = m_nXYAction == 2 ? RESAMPLING_BY_SPACINGS : m_nXYAction == 1 ? RESAMPLING_BY_SIZES
                                                                                     : RESAMPLING_KEEP_SIZE;
  record.m_dXSize = m_dXSize, record.m_dYSize = m_dYSize;
  record.m_bMaintainRatio = m_bMaintainRatio;
  record.m_bSameSpacing = m_bUseSameSpacing;
  record.m_bChangeZ = m_nZAction == 1;
  record.m_dXSpacing = m_dXSpacing;
  // With one spacing for both axes Y follows X, so the record cannot carry a leftover Y value.
  record.m_dYSpacing = m_bUseSameSpacing && m_nXYAction == 2 ? m_dXSpacing : m_dYSpacing;
  record.m_dZSpacing = m_dZSpacing;
}

void CResamplingDlg::SetOperatorParameters(CResamplingOperator* pOperator, int bKeepSize, int bMaintainRatio,
                                           int nXSize, int nYSize, int bChangeSpacing, int bSameSpacing,
                                           int bKeepResolution, double dXSpacing, double dYSpacing,
                                           double dZSpacing) {
  // Keeping the size takes precedence over spacings, and sizes are the remaining choice. The
  // proposals are fetched before the stored spacings are checked against them.
  if (pOperator) m_pOperator = pOperator;
  if (!m_pSource) return;
  if (bKeepResolution) dZSpacing = -1.0;
  m_dXSize = nXSize, m_dYSize = nYSize;
  m_bXSizeValid = m_bYSizeValid = TRUE;
  const int nx = m_pSource->GetNx(), ny = m_pSource->GetNy();
  if (bKeepSize) {
    m_nXYAction = 0;
    m_dXSize = nx, m_dYSize = ny;
  } else if (bChangeSpacing) {
    m_nXYAction = 2;
  } else {
    m_nXYAction = 1;
    // Choices 1 to 4 are squares of 128, 256, 512 and 1024 points, and 5 means a custom size. Thus
    // 512 x 512 gives 3, while 512 x 256 stays 5.
    m_nSizeChoice = 5;
    for (int k = 1; k <= 4; ++k)
      if (nXSize == 64 << k && nYSize == 64 << k) m_nSizeChoice = k;
    if (m_nSizeChoice == 5) m_nSizeKind = 1;
  }
  m_bUseSameSpacing = bSameSpacing ? 1 : 0;
  m_bMaintainRatio = bMaintainRatio ? 1 : 0;
  m_bRatioValid = TRUE;
  // The ratio to maintain is the source's X count over its Y count: 1000 x 500 points give 2. It
  // is not taken from the stored sizes.
  m_dRatio = m_dLastGoodRatio = ny > 0 ? static_cast<double>(nx) / ny : 1.0;
  m_aXSpacings = ProposedSpacings(1);
  m_aYSpacings = ProposedSpacings(2);
  m_aZSpacings = ProposedSpacings(3);
  // Spacings offered for both axes, compared exactly. They are taken in the order of the X list,
  // so they stay coarse to fine as FillSpacingBox expects.
  m_aCommonSpacings.clear();
  for (double x : m_aXSpacings)
    for (double y : m_aYSpacings)
      if (x == y) m_aCommonSpacings.push_back(x);
  bool bSpacingsKept = false;
  if (m_nXYAction == 2 && dXSpacing != -1.0 && dYSpacing != -1.0) {
    m_dXSpacing = dXSpacing, m_dYSpacing = dYSpacing;
    // Both axes must lie within their proposals; one spacing out of range discards the pair.
    bSpacingsKept = InList(dXSpacing, m_aXSpacings) && InList(dYSpacing, m_aYSpacings);
  }
  if (!bSpacingsKept) {
    m_dXSpacing = m_pSource->GetStepMm(AXIS_X);
    m_dYSpacing = m_bUseSameSpacing ? m_dXSpacing : m_pSource->GetStepMm(AXIS_Y);
    // Spacings that cannot be used turn the choice back to keeping the size.
    if (m_nXYAction == 2) m_nXYAction = 0;
  }
  // The -1 set above for a kept resolution and spacings outside the proposals both end in the
  // source's Z step.
  if (!bKeepResolution && InList(dZSpacing, m_aZSpacings)) {
    m_nZAction = 1;
    m_dZSpacing = dZSpacing;
  } else {
    m_nZAction = 0;
    m_dZSpacing = m_pSource->GetStepMm(AXIS_Z);
  }
}

void CResamplingDlg::DoDataExchange(CDataExchange* pDX) {
  CResamplingDlgBase::DoDataExchange(pDX);
  if (!m_ZBox.m_hWnd) {
    DDX_Control(pDX, IDC_RS_Z_SPACING_LIST, m_ZBox);
    DDX_Control(pDX, IDC_RS_XY_SPACING_LIST, m_XYBox);
    DDX_Control(pDX, IDC_RS_Y_SPACING_LIST, m_YBox);
    DDX_Control(pDX, IDC_RS_STANDARD_LIST, m_SizeBox);
    DDX_Control(pDX, IDC_RS_X_SIZE, m_XEdit);
    DDX_Control(pDX, IDC_RS_Y_SIZE, m_YEdit);
  }
  DDX_Check(pDX, IDC_RS_MAINTAIN_RATIO, m_bMaintainRatio);
  DDX_Radio(pDX, IDC_RS_KEEP_XY, m_nXYAction);
  DDX_Radio(pDX, IDC_RS_STANDARD, m_nSizeKind);
  DDX_Radio(pDX, IDC_RS_KEEP_Z, m_nZAction);
}

// Judges the rounded count: 1.5 rounds to 2 and passes, while 100000.5 rounds to 100001 and fails.
// The nudge of 1e-9 lets a value a hair below a half still round away from zero.
BOOL CResamplingDlg::IsValidPointCount(double dCount) {
  if (!std::isfinite(dCount)) return FALSE;
  const double r = std::round(dCount + (dCount >= 0.0 ? 1e-9 : -1e-9));
  return r >= 2.0 && r <= kMaxPointCount;
}

// The whole text must be a number. On failure *pValue keeps its old value, which OnOK and the
// handlers count on.
BOOL CResamplingDlg::ReadEdit(CCustomEdit& edit, double* pValue) {
  CString text;
  edit.GetWindowText(text);
  double d = 0.0;
  if (!ParseWholeDouble(text.Trim(), d)) return FALSE;
  *pValue = d;
  return TRUE;
}

// The text is committed first because the range check reads the edit's own value and not its
// window text. Unlike IsValidPointCount, 0 and 1 pass here.
BOOL CResamplingDlg::ReadEditInRange(CCustomEdit& edit, double* pValue) {
  edit.CommitText();
  return edit.GetDoubleInRange(pValue, 0.0, kMaxPointCount);
}

// Values are rounded and limited to what the edit may hold, so a caller that needs the value
// really shown reads it back with ReadEdit.
void CResamplingDlg::WriteEdit(CCustomEdit& edit, double dValue) {
  edit.SetInt(SaturatedLong(std::clamp(std::round(dValue), -1.0, kMaxPointCount)));
  edit.CommitText();
}

// With the common list, one box serves both axes and its selection sets both spacings. Otherwise
// each axis has its own box. The members change only while spacings are the active choice.
void CResamplingDlg::FillXYSpacingBoxes() {
  const CString xUnit = m_pSource->GetStepUnit(AXIS_X), yUnit = m_pSource->GetStepUnit(AXIS_Y);
  if (UsesCommonList()) {
    FillSpacingBox(m_XYBox, m_aCommonSpacings, xUnit, m_dXSpacing, 0);
    if (m_nXYAction == 2) SelectedSpacing(m_XYBox, m_aCommonSpacings, &m_dXSpacing), m_dYSpacing = m_dXSpacing;
    return;
  }
  FillSpacingBox(m_XYBox, m_aXSpacings, xUnit, m_dXSpacing, 1);
  FillSpacingBox(m_YBox, m_aYSpacings, yUnit, m_dYSpacing, 1);
  if (m_nXYAction == 2) {
    SelectedSpacing(m_XYBox, m_aXSpacings, &m_dXSpacing);
    SelectedSpacing(m_YBox, m_aYSpacings, &m_dYSpacing);
  }
}

BOOL CResamplingDlg::OnInitDialog() {
  CResamplingDlgBase::OnInitDialog();
  if (!m_pSource) {
    EndDialog(3);
    return TRUE;
  }
  m_Chain.CreateOverControl(this, IDC_RS_CHAIN, IDC_RS_CHAIN_PLACE, IDB_RS_CHAIN, TRUE);
  UpdateData(FALSE);
  WriteEdit(m_XEdit, m_dXSize);
  WriteEdit(m_YEdit, m_dYSize);
  // Read back so that the last good values equal what the edits show after rounding and limiting.
  ReadEdit(m_XEdit, &m_dXEdit);
  ReadEdit(m_YEdit, &m_dYEdit);
  ShowCurrentAxis(AXIS_X, IDC_RS_CUR_X_LENGTH, IDC_RS_CUR_X_SPACING, IDC_RS_CUR_X_POINTS);
  ShowCurrentAxis(AXIS_Y, IDC_RS_CUR_Y_LENGTH, IDC_RS_CUR_Y_SPACING, IDC_RS_CUR_Y_POINTS);
  ShowCurrentZ(IDC_RS_CUR_Z_LENGTH, IDC_RS_CUR_Z_SPACING, IDC_RS_CUR_Z_DYNAMIC);
  EnableDialogItem(this, IDC_RS_MAINTAIN_RATIO, m_nSizeKind == 1 && m_nXYAction == 1);
  m_Chain.ShowWindow(m_bMaintainRatio ? SW_SHOW : SW_HIDE);
  // This check box is not part of DoDataExchange, so its state is set by hand here and read by
  // hand in OnUseSameSpacing.
  CheckDlgButton(IDC_RS_SAME_SPACING, m_bUseSameSpacing ? BST_CHECKED : BST_UNCHECKED);
  for (UINT id : {IDC_RS_Y_SPACING_LIST, IDC_RS_TIMES})
    if (CWnd* p = GetDlgItem(static_cast<int>(id))) p->ShowWindow(UsesCommonList() ? SW_HIDE : SW_SHOW);
  for (int k = 1; k <= 4; ++k) {
    CString s;
    s.Format(u"%d x %d", 64 << k, 64 << k);
    m_SizeBox.AddString(s);
  }
  // The entries run from k = 1, so choice k sits at index k - 1. A custom size preselects index 1,
  // which is 256 x 256.
  m_SizeBox.SetCurSel(m_nSizeChoice >= 1 && m_nSizeChoice <= 4 ? m_nSizeChoice - 1 : 1);
  // Without proposals for an axis there is nothing to change to: that spacing is kept.
  if (!SpacingsOffered() && m_nXYAction == 2) m_nXYAction = 0;
  if (m_aZSpacings.empty()) m_nZAction = 0, m_dZSpacing = m_pSource->GetStepMm(AXIS_Z);
  EnableDialogItem(this, IDC_RS_BY_SPACING, SpacingsOffered());
  EnableDialogItem(this, IDC_RS_CHANGE_Z, !m_aZSpacings.empty());
  EnableDialogItem(this, IDC_RS_Z_SPACING_LIST, !m_aZSpacings.empty());
  FillXYSpacingBoxes();
  FillSpacingBox(m_ZBox, m_aZSpacings, m_pSource->GetStepUnit(AXIS_Z), m_dZSpacing, 1);
  if (m_nZAction == 1) SelectedSpacing(m_ZBox, m_aZSpacings, &m_dZSpacing);
  // OnXYAction starts by reading the controls, so the choices adjusted above must be written to
  // them first or they would be lost.
  UpdateData(FALSE);
  OnXYAction();
  UpdateZResult();
  UpdateXYResult();
  // The ratio binds the custom sizes only: standard sizes stay square.
  if (m_bMaintainRatio && m_nXYAction == 1 && m_nSizeChoice == 5) OnMaintainRatio();
  return TRUE;
}

// Predicts the result for the active choice without changing the sizes or spacings. With the size
// kept, the source's own values remain.
void CResamplingDlg::UpdateXYResult() {
  if (!m_pSource) return;
  if (m_Chain.m_hWnd)
    m_Chain.ShowWindow(m_nXYAction == 1 && m_nSizeKind == 1 && m_bMaintainRatio ? SW_SHOW : SW_HIDE);
  const CString xLengthUnit = m_pSource->GetLengthUnit(AXIS_X), yLengthUnit = m_pSource->GetLengthUnit(AXIS_Y);
  const CString xStepUnit = m_pSource->GetStepUnit(AXIS_X), yStepUnit = m_pSource->GetStepUnit(AXIS_Y);
  const double Lx = m_pSource->GetXLengthMm(), Ly = m_pSource->GetYLengthMm();
  double xLength = (m_pSource->GetNx() - 1) * m_pSource->GetStepInLengthUnits(AXIS_X);
  double yLength = (m_pSource->GetNy() - 1) * m_pSource->GetStepInLengthUnits(AXIS_Y);
  double xSpacing = m_pSource->GetStep(AXIS_X), ySpacing = m_pSource->GetStep(AXIS_Y);
  double nX = m_pSource->GetNx(), nY = m_pSource->GetNy();
  if (m_nXYAction == 1) {
    // By sizes, the length stays and the spacing follows: 10 mm over 101 points gives 0.1 mm. A
    // count of 1 or less has no interval, so 0 is shown instead of dividing by zero.
    xSpacing = m_dXEdit > 1.0 ? Lx / (m_dXEdit - 1.0) / OperatorMmFactor(xStepUnit) : 0.0;
    ySpacing = m_dYEdit > 1.0 ? Ly / (m_dYEdit - 1.0) / OperatorMmFactor(yStepUnit) : 0.0;
    nX = std::trunc(m_dXEdit), nY = std::trunc(m_dYEdit);
  } else if (m_nXYAction == 2) {
    // As the operator counts: the intervals each spacing fits into its length, and one point more.
    const double dYSpacing = m_bUseSameSpacing ? m_dXSpacing : m_dYSpacing;
    nX = PointCountForSpacing(Lx, m_dXSpacing), nY = PointCountForSpacing(Ly, dYSpacing);
    xLength = std::max(nX - 1.0, 0.0) * m_dXSpacing / OperatorMmFactor(xLengthUnit);
    yLength = std::max(nY - 1.0, 0.0) * dYSpacing / OperatorMmFactor(yLengthUnit);
    xSpacing = m_dXSpacing / OperatorMmFactor(xStepUnit), ySpacing = dYSpacing / OperatorMmFactor(yStepUnit);
  }
  m_nResultX = SaturatedLong(nX), m_nResultY = SaturatedLong(nY);
  const CString points = u" " + LoadStringById(IDS_POINTS);
  SetDlgItemText(IDC_RS_RES_X_LENGTH, ValueText(xLength, xLengthUnit, TRUE));
  SetDlgItemText(IDC_RS_RES_Y_LENGTH, ValueText(yLength, yLengthUnit, TRUE));
  SetDlgItemText(IDC_RS_RES_X_SPACING, ValueText(xSpacing, xStepUnit, TRUE));
  SetDlgItemText(IDC_RS_RES_Y_SPACING, ValueText(ySpacing, yStepUnit, TRUE));
  SetDlgItemText(IDC_RS_RES_X_POINTS, FormatNumberWithPrefs(nX) + points);
  SetDlgItemText(IDC_RS_RES_Y_POINTS, FormatNumberWithPrefs(nY) + points);
  const double P = nX * nY;
  // The product is a double because two axes of 100000 points give 1e10, more than a 32-bit
  // integer holds.
  ShowWarning(P < 256.0 ? IDS_STUDIABLE_VERY_SMALL : P > kLargeSurfacePoints ? IDS_STUDIABLE_VERY_LARGE : 0);
}

void CResamplingDlg::UpdateZResult() {
  if (!m_pSource) return;
  m_dResultLevels = ShowZResult(m_nZAction == 1, m_dZSpacing, IDC_RS_RES_Z_LENGTH, IDC_RS_RES_Z_SPACING,
                                IDC_RS_RES_Z_DYNAMIC);
}

// Brings the dependent controls and values in line with the selected X/Y choice. Other handlers
// end here after setting m_nXYAction, which they must first write to the radios.
void CResamplingDlg::OnXYAction() {
  UpdateData(TRUE);
  // Remembers standard or custom before the kind is cleared below, so that returning to sizes
  // restores it.
  if (m_nSizeKind != -1) m_nLastSizeKind = m_nSizeKind;
  switch (m_nXYAction) {
    case 0:
      // DDX_Radio takes -1 as no button selected, so neither kind looks active while sizes are not
      // in use.
      m_nSizeKind = -1;
      m_dXEdit = m_pSource->GetNx(), m_dYEdit = m_pSource->GetNy();
      break;
    case 1:
      m_nSizeKind = m_nLastSizeKind;
      if (m_nSizeKind == 1) {
        m_nSizeChoice = 5;
        ReadEdit(m_XEdit, &m_dXEdit);
        ReadEdit(m_YEdit, &m_dYEdit);
      } else {
        // A box without a selection returns -1, which the max turns into the first entry, 128 x
        // 128.
        m_nSizeChoice = 1 + std::max(m_SizeBox.GetCurSel(), 0);
        m_dXEdit = m_dYEdit = 64 << m_nSizeChoice;
        WriteEdit(m_XEdit, m_dXEdit);
        WriteEdit(m_YEdit, m_dYEdit);
      }
      break;
    case 2:
      m_nSizeKind = -1;
      if (UsesCommonList()) {
        // The spacings are read again from the boxes, so the selection shown replaces whatever the
        // members held.
        if (SelectedSpacing(m_XYBox, m_aCommonSpacings, &m_dXSpacing)) m_dYSpacing = m_dXSpacing;
      } else {
        SelectedSpacing(m_XYBox, m_aXSpacings, &m_dXSpacing);
        SelectedSpacing(m_YBox, m_aYSpacings, &m_dYSpacing);
      }
      break;
    default:
      break;
  }
  EnableDialogItem(this, IDC_RS_MAINTAIN_RATIO, m_nSizeKind == 1 && m_nXYAction == 1);
  // Sharing one spacing is offered only when at least two common spacings give a choice.
  EnableDialogItem(this, IDC_RS_SAME_SPACING, m_nXYAction == 2 && m_aCommonSpacings.size() > 1);
  UpdateXYResult();
  UpdateData(FALSE);
}

void CResamplingDlg::OnSizeKind() {
  UpdateData(TRUE);
  m_nXYAction = 1;
  m_nSizeChoice = m_nSizeKind == 1 ? 5 : 1 + std::max(m_SizeBox.GetCurSel(), 0);
  EnableDialogItem(this, IDC_RS_MAINTAIN_RATIO, m_nSizeKind == 1);
  // A standard size overwrites both edits. A custom one goes through the edit last typed in, so
  // that a maintained ratio is applied from that side.
  if (m_nSizeChoice >= 1 && m_nSizeChoice <= 4) {
    WriteEdit(m_XEdit, 64 << m_nSizeChoice);
    WriteEdit(m_YEdit, 64 << m_nSizeChoice);
    m_bRatioValid = TRUE;
  } else if (m_bXDrives) {
    OnXSizeEdited();
  } else {
    OnYSizeEdited();
  }
  ReadEdit(m_XEdit, &m_dXEdit);
  ReadEdit(m_YEdit, &m_dYEdit);
  m_bXSizeValid = m_bYSizeValid = TRUE;
  // The sizes radio set above must be visible in the controls before OnXYAction reads them.
  UpdateData(FALSE);
  OnXYAction();
}

void CResamplingDlg::OnSelchangeStandardSize() {
  // The kind is pushed to the radios first because OnSizeKind begins by reading them.
  m_nSizeKind = m_nLastSizeKind = 0;
  UpdateData(FALSE);
  OnSizeKind();
}

void CResamplingDlg::OnSelchangeXYSpacing() {
  m_nXYAction = 2;
  if (UsesCommonList()) {
    if (SelectedSpacing(m_XYBox, m_aCommonSpacings, &m_dXSpacing)) m_dYSpacing = m_dXSpacing;
  } else {
    SelectedSpacing(m_XYBox, m_aXSpacings, &m_dXSpacing);
  }
  // Without this, OnXYAction would read the former radio and undo the switch to spacings.
  UpdateData(FALSE);
  OnXYAction();
}

void CResamplingDlg::OnSelchangeYSpacing() {
  m_nXYAction = 2;
  SelectedSpacing(m_YBox, m_aYSpacings, &m_dYSpacing);
  if (m_bUseSameSpacing) m_XYBox.SetCurSel(m_YBox.GetCurSel());
  UpdateData(FALSE);
  OnXYAction();
}

void CResamplingDlg::OnUseSameSpacing() {
  // The value of the list the box shows before the change.
  SelectedSpacing(m_XYBox, UsesCommonList() ? m_aCommonSpacings : m_aXSpacings, &m_dXSpacing);
  // Changed only after the old selection has been read, and before the boxes are shown, hidden and
  // refilled for the new state.
  m_bUseSameSpacing = IsDlgButtonChecked(IDC_RS_SAME_SPACING) == BST_CHECKED;
  const int nShow = UsesCommonList() ? SW_HIDE : SW_SHOW;
  for (UINT id : {IDC_RS_Y_SPACING_LIST, IDC_RS_TIMES})
    if (CWnd* p = GetDlgItem(static_cast<int>(id))) p->ShowWindow(nShow);
  // The lists may differ, so the X spacing is matched again: the finest entry not below it is
  // selected.
  FillXYSpacingBoxes();
  UpdateXYResult();
}

// Applies the ratio when the box is ticked; unticking leaves the sizes as they are and only
// refreshes the result.
void CResamplingDlg::OnMaintainRatio() {
  UpdateData(TRUE);
  if (m_bMaintainRatio) {
    CString xs, ys;
    m_XEdit.GetWindowText(xs);
    m_YEdit.GetWindowText(ys);
    const double X = static_cast<double>(std::clamp<LONGLONG>(ParseLeadingInteger(xs), INT_MIN, INT_MAX));
    const double Y = static_cast<double>(std::clamp<LONGLONG>(ParseLeadingInteger(ys), INT_MIN, INT_MAX));
    // The side that differs from the held size leads, X first. With a ratio of 2 and held sizes of
    // 1000 x 500, typing X = 600 gives Y = 300, and typing Y = 300 gives X = 600.
    if (X != m_dXSize) {
      m_dXSize = X, m_dYSize = RoundToLong(X / m_dRatio);
    } else if (Y != m_dYSize) {
      m_dXSize = RoundToLong(Y * m_dRatio), m_dYSize = Y;
    } else if (m_dRatio >= 1.0) {
      m_dYSize = RoundToLong(m_dXSize / m_dRatio);
    } else {
      m_dXSize = RoundToLong(m_dRatio * m_dYSize);
    }
    // Prevents a size of 0 after rounding. A size of 1 still fails IsValidPointCount, and
    // OnSizeEdited then restores the last good sizes.
    m_dXSize = std::max(m_dXSize, 1.0), m_dYSize = std::max(m_dYSize, 1.0);
    WriteEdit(m_XEdit, m_dXSize);
    WriteEdit(m_YEdit, m_dYSize);
    UpdateData(FALSE);
    if (m_bXDrives)
      OnXSizeEdited();
    else
      OnYSizeEdited();
  }
  UpdateXYResult();
}

void CResamplingDlg::OnZAction() {
  UpdateData(TRUE);
  if (m_nZAction == 0) {
    m_dZSpacing = m_pSource->GetStepMm(AXIS_Z);
    UpdateZResult();
  } else {
    // The list's selection supplies the spacing, so choosing to change Z takes effect without
    // another pick.
    OnSelchangeZSpacing();
  }
  UpdateData(FALSE);
}

void CResamplingDlg::OnSelchangeZSpacing() {
  m_nZAction = 1;
  // Without a valid selection the former spacing and result stay as they are.
  if (!SelectedSpacing(m_ZBox, m_aZSpacings, &m_dZSpacing)) return;
  UpdateZResult();
  UpdateData(FALSE);
}

LRESULT CResamplingDlg::OnEditChanged(WPARAM, LPARAM lParam) {
  // The message carries the control's id in lParam; edits other than the two sizes are ignored.
  if (lParam != IDC_RS_X_SIZE && lParam != IDC_RS_Y_SIZE) return 0;
  if (UpdateData(TRUE)) {
    m_nXYAction = 1;
    // Typing a size implies a custom one. The remembered kind changes too, so that OnXYAction
    // later returns to custom.
    m_nSizeKind = m_nLastSizeKind = 1;
    m_nSizeChoice = 5;
    EnableDialogItem(this, IDC_RS_MAINTAIN_RATIO, TRUE);
    // Records which edit leads, because OnSizeKind, OnMaintainRatio and RestoreLastGoodSizes
    // derive the other side from it.
    m_bXDrives = lParam == IDC_RS_X_SIZE;
    if (m_bXDrives)
      OnXSizeEdited();
    else
      OnYSizeEdited();
  }
  UpdateXYResult();
  UpdateData(FALSE);
  return 0;
}

void CResamplingDlg::OnXSizeEdited() { OnSizeEdited(TRUE); }
void CResamplingDlg::OnYSizeEdited() { OnSizeEdited(FALSE); }

void CResamplingDlg::OnSizeEdited(BOOL bX) {
  // The driving edit and the other one, their last good values and validity flags.
  CCustomEdit& drive = bX ? m_XEdit : m_YEdit;
  CCustomEdit& other = bX ? m_YEdit : m_XEdit;
  double& driveGood = bX ? m_dXEdit : m_dYEdit;
  double& otherGood = bX ? m_dYEdit : m_dXEdit;
  BOOL& driveValid = bX ? m_bXSizeValid : m_bYSizeValid;
  BOOL& otherValid = bX ? m_bYSizeValid : m_bXSizeValid;
  // v is the value of the edit being typed in and w that of the other one. Each must pass the
  // range check before either is used.
  double v = 0.0, w = 0.0;
  if (!ReadEditInRange(drive, &v)) {
    WriteEdit(drive, driveGood);
    UpdateData(FALSE);
    return;
  }
  if (!ReadEditInRange(other, &w)) {
    WriteEdit(other, otherGood);
    UpdateData(FALSE);
    return;
  }
  // A count below 2 or above the limit brings back the last good sizes. RestoreLastGoodSizes sets
  // the flags to TRUE again, so FALSE survives only if it stops early at an unreadable edit.
  if (!IsValidPointCount(v)) {
    driveValid = FALSE;
    RestoreLastGoodSizes();
    if (!IsValidPointCount(w)) {
      otherValid = FALSE;
      RestoreLastGoodSizes();
    }
    return;
  }
  driveValid = TRUE;
  // The last good sizes change as a pair, and only while the other side is valid.
  if (otherValid) driveGood = v, otherGood = w;
  // Standard sizes and free custom sizes are finished here; the rest derives the other side from
  // the ratio.
  if (m_nSizeChoice != 5 || !m_bMaintainRatio) return;
  const double derived = RoundToLong(bX ? v / m_dRatio : v * m_dRatio);
  // The derived side can be out of range although the typed one is fine: with a ratio of 3, X = 4
  // gives Y = 1, so the edit is refused.
  if (!IsValidPointCount(derived)) {
    otherValid = m_bRatioValid = FALSE;
    RestoreLastGoodSizes();
    return;
  }
  WriteEdit(other, derived);
  otherValid = m_bRatioValid = TRUE;
  // Read back from the edit, so that the last good value is the rounded one on display.
  ReadEdit(other, &otherGood);
  m_dLastGoodRatio = m_dRatio;
  ReadEdit(drive, &driveGood);
}

// Puts the last good sizes back into the edits and declares them valid. If an edit holds no
// number, that edit is set to 0 and the function stops, leaving the validity flags as they were.
void CResamplingDlg::RestoreLastGoodSizes() {
  double x = 0.0, y = 0.0;
  if (!ReadEdit(m_XEdit, &x)) {
    WriteEdit(m_XEdit, 0.0);
    return;
  }
  if (!ReadEdit(m_YEdit, &y)) {
    WriteEdit(m_YEdit, 0.0);
    return;
  }
  if (m_nSizeChoice == 5) m_dRatio = m_dLastGoodRatio, m_bRatioValid = TRUE;
  if (m_nSizeChoice != 5 || !m_bMaintainRatio) {
    WriteEdit(m_XEdit, m_dXEdit);
    WriteEdit(m_YEdit, m_dYEdit);
  } else if (m_bXDrives) {
    // Y is derived again from the last good X. If rounding leaves fewer than 2 points, the last
    // good Y is used instead, so the pair stays usable.
    const double y2 = RoundToLong(m_dXEdit / m_dRatio);
    WriteEdit(m_XEdit, m_dXEdit);
    WriteEdit(m_YEdit, y2 >= 2.0 ? y2 : m_dYEdit);
  } else {
    const double x2 = RoundToLong(m_dRatio * m_dYEdit);
    WriteEdit(m_YEdit, m_dYEdit);
    WriteEdit(m_XEdit, x2 >= 2.0 ? x2 : m_dXEdit);
  }
  m_bXSizeValid = m_bYSizeValid = TRUE;
  UpdateData(FALSE);
}

void CResamplingDlg::OnOK() {
  UpdateData(TRUE);
  // The ratio applies to custom sizes alone, so the flag is cleared for other choices before
  // GetRecord passes it on.
  if (m_nSizeChoice != 5 || m_nXYAction != 1) m_bMaintainRatio = 0;
  if (m_bMaintainRatio) {
    double x = 0.0, y = 0.0;
    // A size that differs from the held one goes through the edit handling again, which checks it
    // and derives the other side. If both differ, X leads.
    if (ReadEdit(m_XEdit, &x) && x != m_dXSize)
      OnXSizeEdited();
    else if (ReadEdit(m_YEdit, &y) && y != m_dYSize)
      OnYSizeEdited();
  }
  // Invalid values are reported and replaced, and the dialog stays open so that the restored sizes
  // can be seen before they are accepted.
  if (!m_bXSizeValid || !m_bYSizeValid || !m_bRatioValid) {
    MessageBoxById(IDS_EDITED_VALUES_INVALID, MB_OK, 0);
    RestoreLastGoodSizes();
    UpdateData(FALSE);
    return;
  }
  if (m_nXYAction == 2) {
    // The operator's own count, so that the first run and every replay give the same size.
    m_dXSize = PointCountForSpacing(m_pSource->GetXLengthMm(), m_dXSpacing);
    m_dYSize = PointCountForSpacing(m_pSource->GetYLengthMm(), m_bUseSameSpacing ? m_dXSpacing : m_dYSpacing);
  } else {
    // A failed read leaves m_dXSize alone, so the former size goes back into the edit and the
    // dialog stays open.
    if (!ReadEdit(m_XEdit, &m_dXSize)) {
      WriteEdit(m_XEdit, m_dXSize);
      UpdateData(FALSE);
      return;
    }
    if (!ReadEdit(m_YEdit, &m_dYSize)) {
      WriteEdit(m_YEdit, m_dYSize);
      UpdateData(FALSE);
      return;
    }
  }
  // 2048 x 2048 is exactly the limit and passes without a question, while 3000 x 2000 asks. Any
  // answer but Yes keeps the dialog open.
  if (m_dXSize * m_dYSize > kLargeSurfacePoints &&
      MessageBoxById(IDS_SURFACE_VERY_LARGE_ASK, MB_YESNO | MB_ICONWARNING, 0) != IDYES)
    return;
  EndDialog(IDOK);
}
