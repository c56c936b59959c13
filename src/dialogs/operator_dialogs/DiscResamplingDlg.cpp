/*
 * Shows a disc's radial and angular lengths, spacings and point counts, and takes the new counts
 * for a resampling. SetRecord must run before the dialog opens, since OnInitDialog builds its
 * texts from m_pSource; GetRecord hands the flags and counts back. A typed count reaches its
 * member through ReadRho or ReadTheta, which also work out the new spacing text, and
 * UpdateData(FALSE) then puts that text on screen. Angles are shown in degrees, radial values in
 * the disc's own units.
 */
#include "DiscResamplingDlg.h"

#include "DiscMatrix.h"
#include "DiscOperators.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "Units.h"
#include "Utilities.h"
#include "resource.h"

namespace {

CString WithUnit(double dValue, const CString& strUnit) { return FormatNumberWithPrefs(dValue) + u" " + strUnit; }

// The radial axis of a disc is X when its angle runs along Y, else Y.
SHORT RadialAxis(const CDiscMatrix& disc) { return disc.GetStudiableType() == STUDIABLE_DISC ? AXIS_X : AXIS_Y; }
// Derived from RadialAxis, so the two can't name the same axis.
SHORT AngularAxis(const CDiscMatrix& disc) { return RadialAxis(disc) == AXIS_X ? AXIS_Y : AXIS_X; }

int AxisCount(const CDiscMatrix& disc, SHORT nAxis) { return nAxis == AXIS_X ? disc.GetNx() : disc.GetNy(); }

double AngularStepDegrees(const CDiscMatrix& disc) {
  const SHORT nAxis = AngularAxis(disc);
  // A step of 10 mrad gives 10 x 0.0573 = 0.573 degrees.
  return disc.GetStep(nAxis) * DiscDegreesPerUnit(disc.GetStepUnit(nAxis));
}

double AngularLengthDegrees(const CDiscMatrix& disc) {
  // N radii have N - 1 steps between the first and the last: 36 radii at 10 degrees span 350
  // degrees, not 360.
  return (AxisCount(disc, AngularAxis(disc)) - 1) * AngularStepDegrees(disc);
}

}  // namespace

// The length-unit factors take angle units as they stand: the degrees are counted here.
double DiscDegreesPerUnit(const CString& strUnit) {
  if (strUnit == u"rad" || strUnit == u"rd") return kDegreesPerRadian;
  if (strUnit == u"mrad") return kDegreesPerRadian * 1e-3;
  // The first spelling uses the micro sign U+00B5; a unit written with the Greek letter mu matches
  // nothing here and counts as degrees.
  if (strUnit == u"\u00B5rad" || strUnit == u"urad") return kDegreesPerRadian * 1e-6;
  return 1.0;
}

BEGIN_MESSAGE_MAP(CDiscResamplingDlg, CKXDialog)
ON_BN_CLICKED(IDC_DRS_KEEP_RHO, &CDiscResamplingDlg::OnKeepOriginal)
ON_BN_CLICKED(IDC_DRS_KEEP_THETA, &CDiscResamplingDlg::OnKeepOriginal)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CDiscResamplingDlg::OnEditValidated)
END_MESSAGE_MAP()

CDiscResamplingDlg::CDiscResamplingDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_DISC_RESAMPLING, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
}

void CDiscResamplingDlg::SetRecord(CDiscResamplingDialogRecord& record) {
  // The cast gives null when the input is missing or is not a disc; OnInitDialog then cancels the
  // dialog.
  m_pSource = dynamic_cast<const CDiscMatrix*>(record.m_pInput);
  m_bKeepRho = record.m_bKeepRho;
  m_nRhoSize = record.m_nRhoSize;
  m_bKeepTheta = record.m_bKeepTheta;
  m_nThetaSize = record.m_nThetaSize;
}

void CDiscResamplingDlg::GetRecord(CDiscResamplingDialogRecord& record) const {
  // A count is written even when its flag says keep, so flag and count have to be read together.
  record.m_bKeepRho = m_bKeepRho;
  record.m_nRhoSize = m_nRhoSize;
  record.m_bKeepTheta = m_bKeepTheta;
  record.m_nThetaSize = m_nThetaSize;
}

void CDiscResamplingDlg::DoDataExchange(CDataExchange* pDX) {
  CKXDialog::DoDataExchange(pDX);
  // The two edits for the new counts are not exchanged here: they go through CCustomEdit, so
  // UpdateData neither reads nor overwrites what is being typed.
  DDX_Text(pDX, IDC_DRS_RHO_LENGTH, m_strRhoLength);
  DDX_Text(pDX, IDC_DRS_RHO_SPACING, m_strRhoSpacing);
  DDX_Text(pDX, IDC_DRS_RHO_COUNT, m_strRhoCount);
  DDX_Text(pDX, IDC_DRS_THETA_LENGTH, m_strThetaLength);
  DDX_Text(pDX, IDC_DRS_THETA_SPACING, m_strThetaSpacing);
  DDX_Text(pDX, IDC_DRS_THETA_COUNT, m_strThetaCount);
  DDX_Text(pDX, IDC_DRS_NEW_RHO_SPACING, m_strNewRhoSpacing);
  DDX_Text(pDX, IDC_DRS_NEW_THETA_SPACING, m_strNewThetaSpacing);
  DDX_Check(pDX, IDC_DRS_KEEP_RHO, m_bKeepRho);
  DDX_Check(pDX, IDC_DRS_KEEP_THETA, m_bKeepTheta);
}

BOOL CDiscResamplingDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  if (!m_pSource) {
    EndDialog(IDCANCEL);
    return TRUE;
  }
  const CDiscMatrix& disc = *m_pSource;
  const SHORT nRadial = RadialAxis(disc), nAngular = AngularAxis(disc);
  const CString strRadialLength = disc.GetLengthUnit(nRadial);
  const CString strRadialStep = disc.GetStepUnit(nRadial);
  // Length and step may carry different units, so each is divided by its own factor: a step of
  // 0.01 mm shown in micrometres is 0.01 / 0.001 = 10.
  m_strRhoLength = WithUnit(GetMatrixLengthY(disc) / UnitToMillimetreFactor(strRadialLength), strRadialLength);
  m_strRhoSpacing = WithUnit(GetMatrixStepYMm(disc) / UnitToMillimetreFactor(strRadialStep), strRadialStep);
  m_strRhoCount = FormatNumberWithPrefs(AxisCount(disc, nRadial));
  m_strThetaLength = WithUnit(AngularLengthDegrees(disc), u"\u00B0");
  m_strThetaSpacing = WithUnit(AngularStepDegrees(disc), u"\u00B0");
  m_strThetaCount = FormatNumberWithPrefs(AxisCount(disc, nAngular));
  // The edits must be attached and filled before ReadRho and ReadTheta, which take the counts back
  // from them, and those must run before UpdateData(FALSE), which shows the spacings they set.
  m_RhoEdit.SubclassDlgItem(IDC_DRS_NEW_RHO, this);
  m_ThetaEdit.SubclassDlgItem(IDC_DRS_NEW_THETA, this);
  m_RhoEdit.SetInt(m_nRhoSize);
  m_ThetaEdit.SetInt(m_nThetaSize);
  ReadRho();
  ReadTheta();
  UpdateData(FALSE);
  UpdateKeepOriginal();
  return TRUE;
}

void CDiscResamplingDlg::ReadRho() {
  LONG v = m_nRhoSize;
  // A refused entry leaves m_nRhoSize as it was and the edit is reset to it, so the spacing below
  // matches the count on screen.
  if (m_RhoEdit.GetIntInRange(&v, DISC_RHO_MIN, DISC_RHO_MAX))
    m_nRhoSize = static_cast<int>(v);
  else
    m_RhoEdit.SetInt(m_nRhoSize);
  const CString strUnit = m_pSource->GetStepUnit(RadialAxis(*m_pSource));
  // The length stays fixed while the count changes: 25.5 mm over 256 points is 25.5 / 255 = 0.1
  // mm. The lower limit of 10 keeps the divisor at 9 or more for a typed count.
  m_strNewRhoSpacing =
      WithUnit(GetMatrixLengthY(*m_pSource) / (m_nRhoSize - 1) / UnitToMillimetreFactor(strUnit), strUnit);
}

void CDiscResamplingDlg::ReadTheta() {
  LONG v = m_nThetaSize;
  if (m_ThetaEdit.GetIntInRange(&v, DISC_THETA_MIN, DISC_THETA_MAX))
    m_nThetaSize = static_cast<int>(v);
  else
    m_ThetaEdit.SetInt(m_nThetaSize);
  // A span of 350 degrees over 71 radii gives 350 / 70 = 5 degrees. DISC_THETA_MIN is 2 because a
  // single radius would make the divisor zero.
  m_strNewThetaSpacing = WithUnit(AngularLengthDegrees(*m_pSource) / (m_nThetaSize - 1), u"\u00B0");
}

LRESULT CDiscResamplingDlg::OnEditValidated(WPARAM, LPARAM lParam) {
  if (!m_pSource) return 0;
  const UINT nID = static_cast<UINT>(lParam);
  if (nID == IDC_DRS_NEW_RHO)
    ReadRho();
  else if (nID == IDC_DRS_NEW_THETA)
    ReadTheta();
  else
    return 0;
  // This also rewrites the two check boxes from their members, which OnKeepOriginal brings up to
  // date at each click.
  UpdateData(FALSE);
  return 0;
}

void CDiscResamplingDlg::OnKeepOriginal() {
  // The flags must be read from the check boxes first, as UpdateKeepOriginal looks at the members
  // and not at the controls.
  UpdateData(TRUE);
  UpdateKeepOriginal();
}

void CDiscResamplingDlg::UpdateKeepOriginal() {
  const UINT rho[] = {IDC_DRS_NEW_RHO_LABEL, IDC_DRS_NEW_RHO, IDC_DRS_NEW_RHO_SPACING_LABEL, IDC_DRS_NEW_RHO_SPACING};
  const UINT theta[] = {IDC_DRS_NEW_THETA_LABEL, IDC_DRS_NEW_THETA, IDC_DRS_NEW_THETA_SPACING_LABEL,
                        IDC_DRS_NEW_THETA_SPACING};
  // Keeping the original greys the new count and its spacing without changing m_nRhoSize, so the
  // count is still there when the box is cleared.
  for (UINT id : rho)
    if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->EnableWindow(!m_bKeepRho);
  for (UINT id : theta)
    if (CWnd* w = GetDlgItem(static_cast<int>(id))) w->EnableWindow(!m_bKeepTheta);
}
