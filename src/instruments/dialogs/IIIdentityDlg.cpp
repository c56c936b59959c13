/*
 * Edits where measured profiles are saved and how they are numbered, and can delete the folder's
 * profiles. Both button handlers first read the controls into the members, so they work on what
 * the user has just typed, not on the values the dialog opened with.
 */
#include "IIIdentityDlg.h"

#include "MeasurementIdentity.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "SmallControls.h"
#include "SpyLog.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CIIIdentityDlg, CBaseDialog)
ON_BN_CLICKED(IDC_IDENT_BROWSE, &CIIIdentityDlg::OnBrowse)
ON_BN_CLICKED(IDC_IDENT_CLEANUP, &CIIIdentityDlg::OnCleanUp)
END_MESSAGE_MAP()

CIIIdentityDlg::CIIIdentityDlg(CWnd* pParent) : CBaseDialog(IDD_PROFILE_IDENTITY, pParent) {}

BOOL CIIIdentityDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  UpdateData(FALSE);
  return TRUE;
}

void CIIIdentityDlg::DoDataExchange(CDataExchange* pDX) {
  CBaseDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_IDENT_DIRECTORY, m_strDirectory);
  DDX_Text(pDX, IDC_IDENT_BASENAME, m_strBaseName);
  DDX_Text(pDX, IDC_IDENT_INCREMENT, m_nIncrement);
  DDX_Text(pDX, IDC_IDENT_EXTENSION, m_strExtension);
  DDX_Radio(pDX, IDC_IDENT_OVERWRITE, m_nIncrementMode);
}

void CIIIdentityDlg::OnBrowse() {
  UpdateData(TRUE);
  CBrowseForFolder picker(this);
  picker.m_strFolder = m_strDirectory;
  // A cancelled browse empties the folder, and a bare backslash then counts as no choice: the
  // directory typed before stays.
  if (!picker.Browse(this)) picker.m_strFolder.Empty();
  const CString chosen = picker.GetPathWithBackslash();
  if (chosen != u"\\") m_strDirectory = chosen;
  UpdateData(FALSE);
}

void CIIIdentityDlg::OnCleanUp() {
  UpdateData(TRUE);
  const CString question = FormatStringById(IDS_CLEANUP_CONFIRM, m_strDirectory.GetString());
  if (ShowMaskableMessageBox(question, MB_YESNO | MB_ICONQUESTION, TRUE) == IDNO) return;
  int deleted = CleanUpMeasuredProfiles(m_strDirectory, m_strExtension);
  // A negative result means there was no folder to clean; it goes to the trace, and the user is
  // told that 0 profiles were deleted.
  if (deleted < 0) {
    SpyLogWrite(u"WARNING: CIIIdentityDlg::OnCleanUp(), no folder to clean up: " + m_strDirectory);
    deleted = 0;
  }
  ShowMaskableMessageBox(FormatStringById(IDS_CLEANUP_DONE, deleted), MB_OK | MB_ICONINFORMATION, TRUE);
}
