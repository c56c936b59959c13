/*
 * Lists the profiles stored in the instrument and moves the selected ones into the document.
 * OnDownload hands the chosen positions to the driver and starts a timer; OnTimer then runs one
 * driver step per tick, until the driver reports failure or nothing more to do. OnStop is the
 * common way back to idle: the Stop button, a failed step and a finished download go through it.
 * The serial port is opened when the dialog starts and closed when it is destroyed.
 */
#include "IIDownloadKorvaneKV7.h"

#include "Exceptions.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "MsgMap.h"
#include "SpyLog.h"
#include "Utilities.h"
#include "WinGdi.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CIIDownloadKorvaneKV7, CBaseDialog)
ON_BN_CLICKED(IDC_KV7_REFRESH, &CIIDownloadKorvaneKV7::OnRefresh)
ON_BN_CLICKED(IDC_KV7_DOWNLOAD, &CIIDownloadKorvaneKV7::OnDownload)
ON_BN_CLICKED(IDC_KV7_STOP, &CIIDownloadKorvaneKV7::OnStop)
ON_BN_CLICKED(IDC_KV7_RESET, &CIIDownloadKorvaneKV7::OnReset)
ON_LBN_SELCHANGE(IDC_KV7_PROFILES, &CIIDownloadKorvaneKV7::OnSelChange)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CIIDownloadKorvaneKV7::CIIDownloadKorvaneKV7(CIIKorvaneKV7* pDriver, CKXDocument* pDocument, CWnd* pParent)
    : CBaseDialog(IDD_KV7_DOWNLOAD, pParent), m_pDriver(pDriver), m_pDocument(pDocument) {}

// Deletes what was downloaded but not handed to a document; OnTimer empties the vector when it
// passes the profiles on.
CIIDownloadKorvaneKV7::~CIIDownloadKorvaneKV7() {
  for (CKXMatrix16* p : m_arProfiles) delete p;
}

BOOL CIIDownloadKorvaneKV7::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  if (!m_pDriver || !m_btnRefresh.SubclassDlgItem(IDC_KV7_REFRESH, this) || !m_btnDownload.SubclassDlgItem(IDC_KV7_DOWNLOAD, this) ||
      !m_btnStop.SubclassDlgItem(IDC_KV7_STOP, this) || !m_btnReset.SubclassDlgItem(IDC_KV7_RESET, this) ||
      !m_btnOK.SubclassDlgItem(IDOK, this) || !m_lstProfiles.SubclassDlgItem(IDC_KV7_PROFILES, this) ||
      !m_ctlProgress.SubclassDlgItem(IDC_KV7_PROGRESS, this)) {
    // Without a driver or one of its controls the dialog ends with 3, as it does below when the
    // port cannot be opened.
    EndDialog(3);
    return TRUE;
  }
  if (GetDlgItem(IDC_MEAS_PICTURE) && m_pDriver->m_nPictureId != -1 &&
      m_Picture.CreateOverControl(this, IDC_MEAS_PICTURE_CONTROL, IDC_MEAS_PICTURE, static_cast<UINT>(m_pDriver->m_nPictureId), FALSE)) {
    m_Picture.SetFrame(TRUE);
    GetDlgItem(IDC_MEAS_PICTURE)->ShowWindow(SW_HIDE);
  }
  m_ctlProgress.SetRange32(0, 100);
  for (UINT id : {IDC_KV7_HINT_REFRESH, IDC_KV7_HINT_DOWNLOAD, IDC_KV7_HINT_STOP, IDC_KV7_HINT_RESET})
    AddControlColor(id, RGB(194, 152, 204));
  if (!m_pDriver->InitComPort()) {
    EndDialog(3);
    return TRUE;
  }
  OnRefresh();
  m_btnStop.EnableWindow(FALSE);
  m_btnDownload.EnableWindow(m_lstProfiles.GetSelCount() > 0);
  return TRUE;
}

int CIIDownloadKorvaneKV7::ListedCount() const { return m_bPlaceholder ? 0 : m_lstProfiles.GetCount(); }

void CIIDownloadKorvaneKV7::OnRefresh() {
  const int n = m_pDriver->QueryStoredCount();
  // A refresh that finds the same count leaves the list alone, and with it the selection. The
  // second condition covers an empty memory at first sight: 0 stored equals 0 listed, yet the
  // placeholder still has to be put in.
  if (n != ListedCount() || (n == 0 && !m_bPlaceholder)) {
    m_lstProfiles.ResetContent();
    m_bPlaceholder = FALSE;
    const CString word = LoadStringById(IDS_PROFILE_WORD);
    for (int i = 1; i <= n; ++i) {
      CString entry;
      entry.Format(u"%s %d", word.GetString(), i);
      m_lstProfiles.AddString(entry);
    }
    if (n == 0) {
      m_lstProfiles.AddString(LoadStringById(IDS_KV7_NO_PROFILE));
      m_bPlaceholder = TRUE;
    }
  }
  m_btnDownload.EnableWindow(m_lstProfiles.GetCount() > 0);
}

void CIIDownloadKorvaneKV7::OnSelChange() { m_btnDownload.EnableWindow(m_lstProfiles.GetSelCount() > 0); }

// Stop and the progress bar are enabled exactly when the other controls are not.
void CIIDownloadKorvaneKV7::EnableIdleControls(BOOL bEnable) {
  for (CWnd* p : {static_cast<CWnd*>(&m_btnRefresh), static_cast<CWnd*>(&m_btnDownload), static_cast<CWnd*>(&m_btnReset),
                  static_cast<CWnd*>(&m_btnOK), static_cast<CWnd*>(&m_lstProfiles)})
    p->EnableWindow(bEnable);
  m_btnStop.EnableWindow(!bEnable);
  m_ctlProgress.EnableWindow(!bEnable);
}

void CIIDownloadKorvaneKV7::OnDownload() {
  // Memory positions count from 1 and list rows from 0: rows 0 and 2 selected give positions 1 and
  // 3.
  std::vector<int> positions;
  // The placeholder is no memory position.
  for (int i = 0; !m_bPlaceholder && i < m_lstProfiles.GetCount(); ++i)
    if (m_lstProfiles.GetSel(i) > 0) positions.push_back(i + 1);
  if (positions.empty()) return;
  SetTimer(IDT_KV7_DOWNLOAD, static_cast<UINT>(m_nTimerPeriod));
  m_pDriver->BuildDownloadSequence(positions);
  EnableIdleControls(FALSE);
}

void CIIDownloadKorvaneKV7::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != IDT_KV7_DOWNLOAD) {
    CBaseDialog::OnTimer(nIDEvent);
    return;
  }
  // The timer is stopped during the step and set again only if more remains, so a step longer than
  // the period, or the message box below, meets no further tick.
  KillTimer(IDT_KV7_DOWNLOAD);
  int percent = 0, more = 1;
  if (!m_pDriver->StepDownload(percent, more)) {
    // Stopping first brings the port and the buttons back before the box waits for the user.
    OnStop();
    // The box says why the download gave nothing, as the driver wrote it to the trace.
    CString text = LoadStringById(IDS_KV7_DOWNLOAD_FAILED);
    if (!m_pDriver->m_strFailure.IsEmpty()) text += u"\n" + m_pDriver->m_strFailure;
    MessageBoxText(text, MB_OK, IDS_KV7_DOWNLOAD_FAILED);
    return;
  }
  m_ctlProgress.SetPos(percent);
  if (more) {
    SetTimer(IDT_KV7_DOWNLOAD, static_cast<UINT>(m_nTimerPeriod));
    return;
  }
  m_pDriver->TakeDownloadedProfiles(m_arProfiles);
  if (m_pDocument) {
    CTypedPtrArray<CObArray, CKXObject*> studiables;
    for (CKXMatrix16* p : m_arProfiles) studiables.Add(p);
    // Cleared before the insertion, so that the destructor does not delete profiles the document
    // now has. Without a document they stay in the vector and are deleted with the dialog.
    m_arProfiles.clear();
    m_pDocument->InsertStudiables(studiables);
  }
  RedrawMainWindow();
  OnStop();
}

void CIIDownloadKorvaneKV7::OnStop() {
  KillTimer(IDT_KV7_DOWNLOAD);
  m_pDriver->Disconnect();
  // The first successful opening ends the loop. The controls are enabled again even if all the
  // tries fail.
  for (int i = 0; i < m_nReopenTries; ++i)
    if (m_pDriver->InitComPort()) break;
  EnableIdleControls(TRUE);
  m_ctlProgress.SetPos(0);
}

void CIIDownloadKorvaneKV7::OnReset() {
  if (MessageBoxById(IDS_KV7_DELETE_STORED, MB_OKCANCEL, IDS_KV7_DELETE_STORED) != IDOK) return;
  m_pDriver->DeleteStoredProfiles();
  OnRefresh();
}

void CIIDownloadKorvaneKV7::OnDestroy() {
  KillTimer(IDT_KV7_DOWNLOAD);
  // The driver may be null here, since OnInitDialog ends the dialog in that case too.
  if (m_pDriver) m_pDriver->Disconnect();
  CBaseDialog::OnDestroy();
}
