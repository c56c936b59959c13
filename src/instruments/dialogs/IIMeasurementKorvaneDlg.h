// The measurement dialogs of the Korvane roughness testers: norm and traverse length, one profile
// measured under window timers with a data time-out that counts silence, the port settings, and the
// simplified variant's operators, logos and cut-offs.
#pragma once

#include <vector>

#include "IICommonMeasurementDialog.h"
#include "IIKorvaneInstrument.h"
#include "SmallControls.h"

class CComboBox;

class CIIMeasurementKorvaneDlg : public CIICommonMeasurementDialog {
 public:
  CIIMeasurementKorvaneDlg(UINT nIDTemplate, CWnd* pParent);
  ~CIIMeasurementKorvaneDlg() override;

  // The driver the dialog measures with (null before it is given).
  virtual CIIKorvaneInstrument* Korvane() const = 0;

  // Runs the dialog modally with the creator's data, which gets the user's choices back.
  INT_PTR RunWithData(TKorvaneDialogData& data);

  void DoDataExchange(CDataExchange* pDX) override;
  void EnableControls(BOOL bEnable) override;
  // Called when the length list's selection changes.
  virtual void OnLengthChanged() {}
  void OnTimer(UINT_PTR nIDEvent);
  // The end of an acquisition for the reason (a timer id: time-out, user abort or normal end).
  void EndAcquisition(UINT_PTR nReason);
  void OnStep();
  // Starts the data time-out anew.
  void ArmDataTimeout();
  void FillNorms();
  void SelectDriverNorm();
  int SelectedNorm() const;
  void SetStatus(const CString& strText);
  CComboBox* Combo(UINT nID) const;
  // A length as the length list shows it.
  static CString LengthText(double mm);
  // The report templates' folder: beside the program's folder.
  static CString TemplateFolder();
  // The template of the norm (item data), the profile's length and the cut-off selection; empty when
  // none fits.
  static CString TemplateFile(int nNorm, double dLengthMm, int nCutoff);

  CPushTextButton m_StartButton{0, 0};
  CString m_strStartCaption;
  CString m_strStatus;
  BOOL m_bMeasuring = FALSE;
  // The driver's byte count when the run started: a time-out after some bytes says how many.
  unsigned long long m_nBytesAtStart = 0;
  // The pauses that let the user read "Formating data..." and the outcome.
  int m_nSettleMs = 1000;

  // The simplified dialog's lists and selections.
  std::vector<CString> m_arrLogos;
  std::vector<CString> m_arrUsers;
  int m_nLogo = 0;
  int m_nUser = 0;
  int m_nCutoff = 0;
  // The temporary profile of the last validation (kept for the queued script to load).
  CString m_strTempPath;

 protected:
  DECLARE_MESSAGE_MAP()
  // The Start button's two captions, from the template's and "STOP".
  void SetUpStartButton();
  // FALSE refuses the run (the user was told why).
  virtual BOOL PrepareRun() { return TRUE; }
  // A step while the port is closed.
  virtual void OnIdleStep() {}
  void OnConfigurePort();
  void OnStartMeasurement();
  void OnNormChanged();
  void OnLengthSelChange() { OnLengthChanged(); }
  void OnDestroy();

  // ---- the simplified dialog ----
  void InitSimplifiedLists();
  void EnableSimplifiedControls(BOOL bEnable);
  // The cut-offs up to the selected length; none under ISO 12085.
  void UpdateCutoffs();
  // Saves the profile and queues its report; the dialog ends once queued.
  void ValidateSimplified(const WCHAR* pszPrefix);
  void OnBrowseLogo();
  void OnUserChanged();
};

// Runs the port settings dialog on the driver's allowed values; TRUE when the user chose new ones,
// which the driver then holds (its port closed, to be opened with them).
BOOL ConfigureKorvanePort(CIIKorvaneInstrument* pDriver, CWnd* pParent);

// The simplified dialogs' validation: the profile saved to a private temporary file whose name
// begins with the prefix, and the commands that open it in a report document queued. FALSE, with
// the user told why, when nothing was queued.
BOOL QueueSimplifiedReport(CIICommonMeasurementDialog& dlg, const WCHAR* pszPrefix, int nNorm, int nCutoff, CString user,
                           const CString& logo, CString& strTempPath);
