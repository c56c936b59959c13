/*
 * Runs the part of a measurement dialog that does not depend on the instrument, from setup to
 * closing. A derived dialog sets the instrument before OnInitDialog, hands over each trace with
 * SetProfile, then calls DisplayMeasuredProfile. OnOK writes that same profile to disk and queues
 * follow-up commands built from the identity, which the two change buttons edit and store in the
 * registry.
 */
#include "IICommonMeasurementDialog.h"

#include "DialogServices.h"
#include "DocWindows.h"
#include "IIIdentityDlg.h"
#include "IIPostTreatmentsDlg.h"
#include "InstrumentInterfaceObject.h"
#include "KXMatrix16.h"
#include "LineCorrection.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "SpyLog.h"
#include "resource.h"

namespace {
constexpr UINT kHelpTopic = 103;
constexpr int kZolyVelkPlus = 13;
}  // namespace

BEGIN_MESSAGE_MAP(CIICommonMeasurementDialog, CBaseDialog)
ON_BN_CLICKED(IDC_MEAS_CHANGE_IDENTITY, &CIICommonMeasurementDialog::OnChangeIdentity)
ON_BN_CLICKED(IDC_MEAS_CHANGE_POST, &CIICommonMeasurementDialog::OnChangePostTreatment)
ON_BN_CLICKED(ID_HELP, &CIICommonMeasurementDialog::OnHelp)
END_MESSAGE_MAP()

CIICommonMeasurementDialog::CIICommonMeasurementDialog(UINT nIDTemplate, CWnd* pParent) : CBaseDialog(nIDTemplate, pParent) {
  m_nHelpTopicId = kHelpTopic;
}

CIICommonMeasurementDialog::~CIICommonMeasurementDialog() {
  // Members are destroyed in reverse order of declaration, so the profile goes before the view;
  // closing the window here means it never outlives the data it was given.
  if (m_ProfileView.m_hWnd) m_ProfileView.DestroyWindow();
}

BOOL CIICommonMeasurementDialog::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  // A picture id of -1 means the instrument has none. A failed bitmap is only logged, and the
  // placeholder stays visible.
  if (GetDlgItem(IDC_MEAS_PICTURE) && m_pInstrument && m_pInstrument->m_nPictureId != -1) {
    if (m_Picture.CreateOverControl(this, IDC_MEAS_PICTURE_CONTROL, IDC_MEAS_PICTURE,
                                    static_cast<UINT>(m_pInstrument->m_nPictureId), FALSE)) {
      m_Picture.SetFrame(TRUE);
      GetDlgItem(IDC_MEAS_PICTURE)->ShowWindow(SW_HIDE);
    } else {
      SpyLogPrintf(u"WARNING: unable to create bitmap control with bitmap resource ID 0x%08X.\n",
                   static_cast<unsigned>(m_pInstrument->m_nPictureId));
    }
  }
  CWnd* place = GetDlgItem(IDC_MEAS_VIEW_PLACE);
  CRect rc;
  if (place) {
    place->GetWindowRect(&rc);
    ScreenToClient(&rc);
  }
  // The view takes the placeholder's rectangle, converted to client coordinates. Without a view
  // the dialog ends with 3, distinct from IDOK (1) and IDCANCEL (2); CIICommonType2Dlg detects
  // this case by the view's null window handle.
  if (!place || !m_ProfileView.Create(nullptr, rc.left, rc.top, rc.right, rc.bottom, 1, 0.0, this, IDC_MEAS_PROFILE_VIEW)) {
    EndDialog(3);
    return TRUE;
  }
  place->ShowWindow(SW_HIDE);
  m_strFileName = m_Identity.m_strFilename;
  m_strPostTreatment = m_Identity.GetDescription();
  UpdateData(FALSE);
  return TRUE;
}

// Takes ownership and deletes the previous profile, but does not update the view;
// DisplayMeasuredProfile has to follow.
void CIICommonMeasurementDialog::SetProfile(CKXMatrix16* pProfile) { m_pProfile.reset(pProfile); }

void CIICommonMeasurementDialog::DisplayMeasuredProfile() {
  // Levelling changes the samples themselves, so the saved file holds the levelled data too. After
  // a failure the view receives null.
  if (m_Identity.m_bLevelProfile && m_pProfile && !LevelMatrix16InPlace(m_pProfile.get(), nullptr)) m_pProfile.reset();
  if (m_ProfileView.m_hWnd) {
    m_ProfileView.SetStudiable(m_pProfile.get(), TRUE, TRUE);
    m_ProfileView.Invalidate();
  }
}

void CIICommonMeasurementDialog::OnOK() {
  UpdateData(TRUE);
  if (!m_pProfile) return;
  m_pProfile->SetComment(m_strComment);
  // Instrument 13 skips the file and keeps m_strPath as it was, yet its commands are still queued.
  if (!m_pInstrument || m_pInstrument->m_nInstrumentId != kZolyVelkPlus) {
    m_Identity.m_strPath = SaveMeasuredProfile(m_pInstrument, m_Identity);
    if (!WriteMeasuredProfile(m_Identity.m_strPath, m_pProfile.get())) {
      ShowMaskableMessageBoxById(IDS_SAVE_FAILED, MB_OK, TRUE);
      // The dialog stays open with its profile, so the user can try again, and no command is
      // queued for a file that was not written.
      return;
    }
  }
  // The 10 is the list's allocation block size, not a limit on commands.
  CStringList lines(10);
  BuildPostMeasurementScript(lines, m_Identity);
  DocWindows().QueueCommands(lines);
  EndDialog(IDOK);
}

void CIICommonMeasurementDialog::OnCancel() {
  if (m_pProfile && ShowMaskableMessageBoxById(IDS_CLOSE_DELETES_PROFILE, MB_YESNO | MB_ICONQUESTION, TRUE) == IDNO) return;
  EndDialog(IDCANCEL);
}

void CIICommonMeasurementDialog::OnChangeIdentity() {
  // Collects what the user has typed first, since the UpdateData(FALSE) at the end would overwrite
  // it with old values.
  UpdateData(TRUE);
  CIIIdentityDlg dlg(this);
  dlg.m_strDirectory = m_Identity.m_strDirectory;
  dlg.m_strBaseName = m_Identity.m_strFilename;
  dlg.m_strExtension = MeasuredProfileExtension(m_pInstrument);
  dlg.m_nIncrement = m_Identity.m_nIncrement;
  dlg.m_nIncrementMode = m_Identity.m_nIncrementMode;
  if (dlg.DoModal() != IDOK) return;
  m_Identity.m_strDirectory = dlg.m_strDirectory;
  m_Identity.m_strFilename = dlg.m_strBaseName;
  m_Identity.m_nIncrement = dlg.m_nIncrement;
  m_Identity.m_nIncrementMode = dlg.m_nIncrementMode;
  m_strFileName = m_Identity.m_strFilename;
  m_Identity.SaveToRegistry();
  UpdateData(FALSE);
}

void CIICommonMeasurementDialog::OnChangePostTreatment() {
  UpdateData(TRUE);
  CIIPostTreatmentsDlg dlg(this);
  dlg.m_bDisplay = m_Identity.m_bDisplayProfile;
  dlg.m_nAction = m_Identity.m_nPostTreatment;
  dlg.m_bLevel = m_Identity.m_bLevelProfile;
  dlg.m_bLevelAllowed = m_Identity.m_bLevelAllowed;
  dlg.m_strTemplate = m_Identity.m_strTemplateName;
  if (dlg.DoModal() != IDOK) return;
  m_Identity.m_bDisplayProfile = dlg.m_bDisplay;
  m_Identity.m_nPostTreatment = dlg.m_nAction;
  // The new choice applies from the next DisplayMeasuredProfile; a profile already shown is not
  // levelled again here.
  m_Identity.m_bLevelProfile = dlg.m_bLevel;
  m_Identity.m_strTemplateName = dlg.m_strTemplate;
  m_strPostTreatment = m_Identity.GetDescription();
  m_Identity.SaveToRegistry();
  UpdateData(FALSE);
}

void CIICommonMeasurementDialog::OnHelp() { ShowHelpTopic(kHelpTopic); }
