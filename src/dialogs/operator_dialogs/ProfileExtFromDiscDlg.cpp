#include "ProfileExtFromDiscDlg.h"

#include "AngleFormat.h"
#include "DiscGeometry.h"
#include "DiscKernels.h"
#include "DiscMatrix.h"
#include "DiscOperators.h"
#include "DiscResamplingDlg.h"
#include "KXMatrix16.h"
#include "MsgMap.h"
#include "NumbersPrefs.h"
#include "Units.h"
#include "ZoneDialogParts.h"
#include "resource.h"
#include "ComputationContext.h"

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

}  // namespace

BEGIN_MESSAGE_MAP(CProfileExtFromDiscDlg, CKXDialog)
ON_MESSAGE(WM_CUSTOM_EDIT_CHANGED, &CProfileExtFromDiscDlg::OnEditValidated)
ON_WM_DESTROY()
END_MESSAGE_MAP()

CProfileExtFromDiscDlg::CProfileExtFromDiscDlg(int nMacroMode, COperator* pOperator, CWnd* pParent)
    : CKXDialog(IDD_PROFILE_FROM_DISC, nMacroMode, pParent) {
  m_pOperator = pOperator;
  m_bOperatorDialog = TRUE;
}

CProfileExtFromDiscDlg::~CProfileExtFromDiscDlg() = default;

void CProfileExtFromDiscDlg::SetRecord(CProfileFromDiscDialogRecord& record) {
  m_pSource = dynamic_cast<const CDiscMatrix*>(record.m_pInput);
  m_dAngle = record.m_dTheta;
}

void CProfileExtFromDiscDlg::GetRecord(CProfileFromDiscDialogRecord& record) const { record.m_dTheta = m_dAngle; }

BOOL CProfileExtFromDiscDlg::OnInitDialog() {
  CKXDialog::OnInitDialog();
  RECT rcDisc, rcProfile;
  if (!m_pSource || !ControlRectInDialog(this, IDC_PFD_DISC_FRAME, rcDisc) ||
      !ControlRectInDialog(this, IDC_PFD_PROFILE_FRAME, rcProfile)) {
    EndDialog(3);
    return TRUE;
  }
  // The accepted angles are the ones the disc operators use; a disc of diameters covers twice its axis.
  TDiscGeometry geometry;
  BuildDiscGeometry(m_pSource, geometry);
  const SHORT nAngular = m_pSource->GetStudiableType() == STUDIABLE_DISC ? AXIS_Y : AXIS_X;
  m_dDegreesPerUnit = DiscDegreesPerUnit(m_pSource->GetLengthUnit(nAngular));
  // The geometry gives a polar disc's angles in radians; a disc of another kind has its start scaled
  // by the radial length factor and its extent by the angular step factor. Both go back to the disc's
  // angle unit, then to degrees.
  const bool bPolar = nAngular == AXIS_Y;
  auto unscaled = [bPolar](double d, const CString& strUnit) {
    const double f = bPolar ? AngleUnitToRadianFactor(strUnit) : UnitToMillimetreFactor(strUnit);
    return f > 0.0 ? d / f : d;
  };
  const SHORT nRadial = bPolar ? AXIS_X : AXIS_Y;
  m_dAngleStart = unscaled(geometry.dAngularStart, m_pSource->GetLengthUnit(bPolar ? nAngular : nRadial)) *
                  m_dDegreesPerUnit;
  m_dAngleRange = unscaled(geometry.dAngularExtent, m_pSource->GetStepUnit(nAngular)) *
                  (geometry.bDiameterSampling ? 2.0 : 1.0) * m_dDegreesPerUnit;
  CKXMatrix16* pDisc = const_cast<CDiscMatrix*>(m_pSource);
  if (!m_ProfileView.Create(nullptr, rcProfile.left, rcProfile.top, rcProfile.right, rcProfile.bottom, 1, 0.0, this,
                            IDC_PFD_PROFILE_VIEW)) {
    EndDialog(3);
    return TRUE;
  }
  ComputeProfile(m_dAngle);
  if (!m_DiscView.Create(pDisc, rcDisc.left, rcDisc.top, rcDisc.right, rcDisc.bottom, 1, 1, 0.0, 0.0, this,
                         IDC_PFD_DISC_VIEW)) {
    EndDialog(3);
    return TRUE;
  }
  m_DiscView.m_dAngle = m_dAngle * m_dDegreesPerUnit * kRadiansPerDegree;
  m_DiscView.m_bShowAngle = TRUE;
  const UINT frames[] = {IDC_PFD_DISC_FRAME, IDC_PFD_PROFILE_FRAME};
  HideDialogItems(this, frames, 2);
  m_AngleEdit.SubclassDlgItem(IDC_PFD_ANGLE, this);
  m_AngleEdit.SetWindowTextWithNotify(0, FormatAngleEntry(m_dAngle * m_dDegreesPerUnit));
  m_AngleEdit.CommitText();
  return TRUE;
}

void CProfileExtFromDiscDlg::ComputeProfile(double dAngle) {
  double dSnapped = dAngle;
  std::unique_ptr<CKXMatrix16> profile = ExtractProfileFromDisc(m_pSource, dAngle, CurrentComputationContext(), &dSnapped);
  // The kernel counts the line's angle from the disc's first line.
  if (profile) m_dAngle = m_pSource->m_dYOffset + dSnapped;
  if (m_ProfileView.m_hWnd) {
    // The view lets go of the old profile before it is freed; without a profile it stays empty.
    m_ProfileView.SetStudiable(profile.get(), TRUE, TRUE);
  }
  m_pResult = std::move(profile);
}

LRESULT CProfileExtFromDiscDlg::OnEditValidated(WPARAM, LPARAM lParam) {
  if (static_cast<UINT>(lParam) != IDC_PFD_ANGLE || !m_pSource) return 0;
  double dDegrees = m_dAngle * m_dDegreesPerUnit;
  if (!m_AngleEdit.GetDoubleInRange(&dDegrees, m_dAngleStart, m_dAngleStart + m_dAngleRange)) return 0;
  ComputeProfile(dDegrees / m_dDegreesPerUnit);
  m_DiscView.m_dAngle = m_dAngle * m_dDegreesPerUnit * kRadiansPerDegree;
  Invalidate(TRUE);
  m_DiscView.Invalidate(FALSE);
  return 0;
}

void CProfileExtFromDiscDlg::OnDestroy() {
  // The profile view lets go of the result before the dialog frees it.
  if (m_ProfileView.m_hWnd) m_ProfileView.SetStudiable(nullptr, FALSE, FALSE);
  CKXDialog::OnDestroy();
}
