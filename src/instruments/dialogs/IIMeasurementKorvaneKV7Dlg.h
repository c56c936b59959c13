// The measurement dialogs of the portable profiler: stylus with its calibration lamp, norm and
// traverse length, the live gauge signal, one profile measured under window timers. The full dialog
// validates through the measurement identity; the simplified one saves the profile to a private
// temporary file and queues a report document from a template chosen by norm and cut-off.
#pragma once

#include <vector>

#include "IICommonMeasurementDialog.h"
#include "IIKorvaneKV7.h"
#include "IIMeasurementType1Dlg.h"
#include "IIVueMetre.h"
#include "SmallControls.h"
#include "StaticLight.h"

class CIIMeasurementKorvaneKV7Dlg : public CIICommonMeasurementDialog, public IInstrumentDialog {
 public:
  CIIMeasurementKorvaneKV7Dlg(UINT nIDTemplate, CWnd* pParent);
  ~CIIMeasurementKorvaneKV7Dlg() override;

  INT_PTR RunModal() override { return DoModal(); }
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void EnableControls(BOOL bEnable) override;
  virtual void OnLengthChanged();
  void OnTimer(UINT_PTR nIDEvent);
  // The end of an acquisition for the reason (a timer id: time-out, user abort or normal end).
  void EndAcquisition(UINT_PTR nReason);
  void UpdateSignal();
  void OnStep();
  // Starts the data time-out anew.
  void ArmDataTimeout();
  void FillNorms();
  void SelectDriverNorm();
  // The length typed or chosen in the length combo, in mm.
  double TypedLength() const;
  int SelectedNorm() const;
  void SetStatus(const CString& strText);

  CIIKorvaneKV7* m_pDriver = nullptr;
  CStaticLight m_Lamp;
  CIIVueMetre m_Meter;
  CPushTextButton m_StartButton{0, 0};
  CString m_strStartCaption;
  CString m_strStatus;
  int m_nSignalPeriod = 500;
  BOOL m_bMeasuring = FALSE;
  // The pauses that let the user read "Formating data..." and the outcome.
  int m_nSettleMs = 1000;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnConfigurePort();
  void OnStartMeasurement();
  void OnNormChanged();
  void OnLengthSelChange();
  void OnStylusChanged();
  void OnDestroy();
  void AbortPath();
  CComboBox* Combo(UINT nID) const;
};

class CIIMeasurementKorvaneKV7BasicDlg : public CIIMeasurementKorvaneKV7Dlg {
 public:
  CIIMeasurementKorvaneKV7BasicDlg(UINT nIDTemplate, CWnd* pParent);

  BOOL OnInitDialog() override;
  void EnableControls(BOOL bEnable) override;
  void OnLengthChanged() override;
  void OnOK() override;

  // The report templates' folder: beside the program's folder.
  static CString TemplateFolder();
  // The template of the norm (item data), the profile's length and the cut-off selection; empty when
  // none fits.
  static CString TemplateFile(int nNorm, double dLengthMm, int nCutoff);

  std::vector<CString> m_arrLogos;
  std::vector<CString> m_arrUsers;
  int m_nLogo = 0;
  int m_nUser = 0;
  int m_nCutoff = 0;
  // The temporary profile of the last validation (kept for the queued script to load).
  CString m_strTempPath;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnBrowseLogo();
  void OnUserChanged();
  void OnDestroy();
};

// The simplified dialogs' validation: the profile saved to a private temporary file whose name
// begins with the prefix, and the commands that open it in a report document queued. FALSE, with
// the user told why, when nothing was queued.
BOOL QueueSimplifiedReport(CIICommonMeasurementDialog& dlg, const WCHAR* pszPrefix, int nNorm, int nCutoff, CString user,
                           const CString& logo, CString& strTempPath);
