/*
 * Carries the motif settings between the public members and the controls, with range checks on the
 * way back, and keeps the method choice in step with what the user touches. The message map leads
 * focus on the edits and clicks on the option buttons to short handlers, which all go through
 * UseSegmentation. They change buttons alone; the members follow when DoDataExchange next saves.
 */
#include "NewMotifsDlg.h"

#include <initializer_list>

#include "MetrologyPrefs.h"
#include "MsgMap.h"
#include "resource.h"

namespace {
// Radii of the morphological elements: anything above nothing, as far as a limit may go.
constexpr double kSmallestRadius = 0.0001;
constexpr double kLargestRadius = 100000000.0;
}  // namespace

IMPLEMENT_DYNCREATE(CNewMotifsDlg, CBaseDialog)

BEGIN_MESSAGE_MAP(CNewMotifsDlg, CBaseDialog)
ON_EN_SETFOCUS(IDC_NM_OUT_RADIUS, &CNewMotifsDlg::OnOutliersRadiusFocus)
ON_EN_SETFOCUS(IDC_NM_ENV_RADIUS, &CNewMotifsDlg::OnEnvelopeRadiusFocus)
ON_EN_SETFOCUS(IDC_NM_DISCRIMINATION, &CNewMotifsDlg::OnDiscriminationOption)
ON_BN_CLICKED(IDC_NM_REF_BOXES, &CNewMotifsDlg::OnDiscriminationOption)
ON_BN_CLICKED(IDC_NM_REF_TOTAL, &CNewMotifsDlg::OnDiscriminationOption)
ON_BN_CLICKED(IDC_NM_DEPTH, &CNewMotifsDlg::OnSegmentationOption)
ON_BN_CLICKED(IDC_NM_WIDTH, &CNewMotifsDlg::OnSegmentationOption)
ON_BN_CLICKED(IDC_NM_ENV_LINES, &CNewMotifsDlg::OnSegmentationOption)
ON_BN_CLICKED(IDC_NM_ENV_DISK, &CNewMotifsDlg::OnSegmentationOption)
ON_BN_CLICKED(IDC_NM_OUT_ISO, &CNewMotifsDlg::OnSegmentationOption)
ON_BN_CLICKED(IDC_NM_OUT_NONE, &CNewMotifsDlg::OnSegmentationOption)
ON_BN_CLICKED(IDC_NM_OUT_MORPHO, &CNewMotifsDlg::OnSegmentationOption)
END_MESSAGE_MAP()

CNewMotifsDlg::CNewMotifsDlg(CWnd* pParent) : CBaseDialog(IDD_NEW_MOTIFS, pParent) {}

BOOL CNewMotifsDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  if (m_IsoLink.SubclassDlgItem(IDC_NM_LINK_ISO, this)) m_IsoLink.SetHelpTopic(ID_STUDIES_RW_MOTIFS);
  if (m_SegmentationLink.SubclassDlgItem(IDC_NM_LINK_SEGMENTATION, this)) m_SegmentationLink.SetHelpTopic(IDD_NEW_MOTIFS);
  return TRUE;
}

void CNewMotifsDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  // Loaded at each exchange, so the two limits are checked against the preferences stored at that
  // moment.
  CIso12085Prefs prefs;
  prefs.Load();
  // DDX_Radio counts from the named button, which has to open its group in the template: ISO gives
  // 0, the next button 1.
  DDX_Radio(pDX, IDC_NM_ISO, m_nMethod);
  // A limit or radius of nothing would leave the segmentation without a box or an element.
  DDX_Text(pDX, IDC_NM_LIMIT_A, m_dLimitA);
  // Each check directly follows the exchange of its own field, because a failing one puts the
  // focus on the field exchanged last. While saving, a failure also ends the exchange there, with
  // the earlier members already written.
  DDV_MinMaxDouble(pDX, m_dLimitA, prefs.m_dRLimitMin, prefs.m_dRLimitMax);
  DDX_Text(pDX, IDC_NM_LIMIT_B, m_dLimitB);
  DDV_MinMaxDouble(pDX, m_dLimitB, prefs.m_dWLimitMin, prefs.m_dWLimitMax);
  DDX_Check(pDX, IDC_NM_DEPTH, m_bUseDepthDiscrimination);
  DDX_Text(pDX, IDC_NM_DISCRIMINATION, m_dDiscrimination);
  DDV_MinMaxDouble(pDX, m_dDiscrimination, 0.0, 100.0);
  DDX_Radio(pDX, IDC_NM_REF_BOXES, m_nDiscriminationReference);
  DDX_Check(pDX, IDC_NM_WIDTH, m_bLimitMotifsWidth);
  DDX_Radio(pDX, IDC_NM_ENV_LINES, m_nUpperEnvelope);
  DDX_Text(pDX, IDC_NM_ENV_RADIUS, m_dEnvelopeRadius);
  DDV_MinMaxDouble(pDX, m_dEnvelopeRadius, kSmallestRadius, kLargestRadius);
  DDX_Radio(pDX, IDC_NM_OUT_NONE, m_nOutliersRemoval);
  DDX_Text(pDX, IDC_NM_OUT_RADIUS, m_dOutliersRadius);
  DDV_MinMaxDouble(pDX, m_dOutliersRadius, kSmallestRadius, kLargestRadius);
}

void CNewMotifsDlg::UseSegmentation(std::initializer_list<UINT> group, UINT nRadio) {
  // The buttons are set directly: a half-typed number elsewhere must not stop the switch.
  CheckDlgButton(IDC_NM_ISO, BST_UNCHECKED);
  CheckDlgButton(IDC_NM_SEGMENTATION, BST_CHECKED);
  // With an empty group nothing is touched here, so a clicked option keeps the state its click
  // gave it.
  for (UINT id : group) CheckDlgButton(id, id == nRadio ? BST_CHECKED : BST_UNCHECKED);
}

void CNewMotifsDlg::OnOutliersRadiusFocus() { UseSegmentation({IDC_NM_OUT_NONE, IDC_NM_OUT_ISO, IDC_NM_OUT_MORPHO}, IDC_NM_OUT_MORPHO); }

void CNewMotifsDlg::OnEnvelopeRadiusFocus() { UseSegmentation({IDC_NM_ENV_LINES, IDC_NM_ENV_DISK}, IDC_NM_ENV_DISK); }

// A discrimination value or reference means nothing without the depth criterion, so touching
// either checks that too.
void CNewMotifsDlg::OnDiscriminationOption() {
  UseSegmentation();
  CheckDlgButton(IDC_NM_DEPTH, BST_CHECKED);
}

// The depth box is mapped here and not to OnDiscriminationOption, which would check it again
// whenever the user cleared it.
void CNewMotifsDlg::OnSegmentationOption() { UseSegmentation(); }
