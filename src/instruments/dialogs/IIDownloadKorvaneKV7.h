// The profiles stored in the portable profiler: listed, downloaded into the document's bank one
// step per timer tick, or deleted from the instrument's memory.
#pragma once

#include <vector>

#include "BaseDialog.h"
#include "Controls.h"
#include "IIKorvaneKV7.h"
#include "ImageControl.h"

class CKXDocument;
class CKXMatrix16;

class CIIDownloadKorvaneKV7 : public CBaseDialog {
 public:
  CIIDownloadKorvaneKV7(CIIKorvaneKV7* pDriver, CKXDocument* pDocument, CWnd* pParent);
  ~CIIDownloadKorvaneKV7() override;

  BOOL OnInitDialog() override;
  void OnRefresh();
  void OnDownload();
  void OnStop();
  void OnReset();
  void OnSelChange();
  void OnTimer(UINT_PTR nIDEvent);
  // The profiles listed, 0 while the list shows the placeholder.
  int ListedCount() const;

  std::vector<CKXMatrix16*> m_arProfiles;
  CIIKorvaneKV7* m_pDriver;
  CKXDocument* m_pDocument;
  int m_nTimerPeriod = 200;
  CButton m_btnRefresh, m_btnDownload, m_btnStop, m_btnReset, m_btnOK;
  CListBox m_lstProfiles;
  CProgressCtrl m_ctlProgress;
  CImageControl m_Picture;
  // Opening the port again after a stop.
  int m_nReopenTries = 4;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnDestroy();
  void EnableIdleControls(BOOL bEnable);
  BOOL m_bPlaceholder = FALSE;
};
