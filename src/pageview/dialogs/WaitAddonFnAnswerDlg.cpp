/*
 * A 100 ms timer drives the whole wait. Each tick redraws the dots, then polls the answer file
 * once. The poll's result ends the modal loop with IDOK (1) or IDCANCEL (3), or leaves it waiting.
 */
#include "WaitAddonFnAnswerDlg.h"

#include "Addons.h"
#include "KXDocument.h"
#include "MsgMap.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CWaitAddonFnAnswerDlg, CBaseDialog)
ON_WM_TIMER()
END_MESSAGE_MAP()

CWaitAddonFnAnswerDlg::CWaitAddonFnAnswerDlg(CWnd* pParent, CKXDocument* pDocument)
    : CBaseDialog(IDD_WAIT_ADDON_ANSWER, pParent), m_pDocument(pDocument) {}

CString& CWaitAddonFnAnswerDlg::Dots() {
  // The text outlives the dialog, so the next wait goes on from the dots the last one left.
  static CString dots(u".");
  return dots;
}

BOOL CWaitAddonFnAnswerDlg::OnInitDialog() {
  CBaseDialog::OnInitDialog();
  SetTimer(1, 100);
  return TRUE;
}

void CWaitAddonFnAnswerDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != 1) return;
  CString& dots = Dots();
  // The length is tested before adding: 90 dots still grow to 91, and the next tick empties them.
  if (dots.GetLength() > 90)
    dots.Empty();
  else
    dots += u".";
  SetDlgItemText(IDC_ADDON_WAIT_PROGRESS, dots);
  CAddonDefinitions* defs = m_pDocument ? m_pDocument->m_pAddonDefinitions.get() : nullptr;
  // Without a document or definitions the answer counts as 2, still waiting.
  const int answer = defs ? PollAddonAnswer(*defs) : 2;
  if (answer == 1 || answer == 3) {
    KillTimer(1);
    EndDialog(answer == 1 ? IDOK : IDCANCEL);
  }
}
