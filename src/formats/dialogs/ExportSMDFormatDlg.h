// The settings of an ISO 5436-2 export: a sheet of five pages (general, instrument, probe, parameter
// values, filter) whose values the writer turns into the file's header records. All but the parameter
// list are remembered in the profile between exports.
#pragma once

#include <memory>
#include <vector>

#include "BasePropertyPage.h"
#include "CustomEdit.h"
#include "DateTimeCtrl.h"

class CExportSMDFormatDlg;

class CExportSMDPropertyPage : public CBasePropertyPage {
 public:
  explicit CExportSMDPropertyPage(UINT nIDTemplate);
  virtual void LoadSettings(const CString& strSection) = 0;
  virtual void SaveSettings(const CString& strSection) = 0;
  // Accepting on a page accepts the sheet.
  void OnOK() override;
  BOOL IsPTB() const;
  // The checks that "PTB extensions" locks are set while it is on (pages not shown since included).
  void ApplyPTB();

  CExportSMDFormatDlg* m_pOwnerSheet = nullptr;

 protected:
  DECLARE_MESSAGE_MAP()
  // A remembered value: an int (list index or flag, kept within [min, max]), a text, a time, a double
  // or a float (kept within [min, max]).
  struct TSetting {
    const WCHAR* pszName;
    enum EKind { Int, Text, Time, Real, Single } kind;
    void* pValue;
    double dMin, dMax;
  };
  // A check and the controls it enables.
  struct TCheck {
    UINT nID;
    int* pValue;
    std::vector<UINT> dependents;
  };
  // A numeric edit and its member, refused outside [min, max].
  struct TNumber {
    UINT nID;
    CCustomEdit* pEdit;
    double* pDouble;
    float* pFloat;
    double dMin, dMax;
  };
  virtual std::vector<TSetting> Settings() { return {}; }
  virtual std::vector<TCheck> Checks() { return {}; }
  virtual std::vector<TNumber> Numbers() { return {}; }

  void LoadTable(const CString& strSection);
  void SaveTable(const CString& strSection);
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void DoDataExchange(CDataExchange* pDX) override;
  // Checks and numbers into the controls (the rest is the pages' own exchange).
  void ShowNumbers();
  // Enables what each check enables; a check locked by the PTB extensions is set and disabled.
  virtual void UpdateControls();
  virtual BOOL IsLockedByPTB(UINT /*nID*/) const { return FALSE; }
  LRESULT OnNumberEdited(WPARAM wParam, LPARAM lParam);
};

class CExportSMDGeneral : public CExportSMDPropertyPage {
 public:
  CExportSMDGeneral();
  void LoadSettings(const CString& strSection) override { LoadTable(strSection + u"\\General"); }
  void SaveSettings(const CString& strSection) override { SaveTable(strSection + u"\\General"); }

  int m_nDataType = 0;  // 0 "integer", 1 "long integer", 2 "float", 3 "double"
  int m_bCheckIncremental = 0, m_bCheckDate = 0, m_bCheckTime = 0, m_bCheckComment = 0;
  int m_bCheckOffset = 0, m_bCheckSpeed = 0, m_bCheckPTB = 0;
  CTime m_Date, m_Time;
  CString m_strComment;  // line breaks as LF
  double m_nOffsetValue = 0, m_nSpeedValue = 0;

 protected:
  std::vector<TSetting> Settings() override;
  std::vector<TCheck> Checks() override;
  std::vector<TNumber> Numbers() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL IsLockedByPTB(UINT nID) const override;
  CCustomEdit m_offsetEdit, m_speedEdit;
};

class CExportSMDInstrument : public CExportSMDPropertyPage {
 public:
  CExportSMDInstrument();
  void LoadSettings(const CString& strSection) override { LoadTable(strSection + u"\\Instrument"); }
  void SaveSettings(const CString& strSection) override { SaveTable(strSection + u"\\Instrument"); }

  int m_bCheckID = 0, m_bCheckSerial = 0, m_bCheckCalibration = 0;
  CString m_strID, m_strSerial;
  CTime m_CalibrationDate, m_CalibrationTime;

 protected:
  std::vector<TSetting> Settings() override;
  std::vector<TCheck> Checks() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL IsLockedByPTB(UINT nID) const override;
};

class CExportSMDProbe : public CExportSMDPropertyPage {
 public:
  CExportSMDProbe();
  void LoadSettings(const CString& strSection) override { LoadTable(strSection + u"\\Probe"); }
  void SaveSettings(const CString& strSection) override { SaveTable(strSection + u"\\Probe"); }
  // 0 "m", 1 "mm", 2 "um", 3 "nm", else "".
  static CString GetUnitName(int nIndex);

  int m_bCheckProbe = 0;
  CString m_strID;
  double m_nRadius = 2.0, m_nAngle = 90.0;
  int m_nUnits = 2;

 protected:
  std::vector<TSetting> Settings() override;
  std::vector<TCheck> Checks() override;
  std::vector<TNumber> Numbers() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL IsLockedByPTB(UINT nID) const override;
  CCustomEdit m_radiusEdit, m_angleEdit;
};

class CExportSMDFilter : public CExportSMDPropertyPage {
 public:
  CExportSMDFilter();
  void LoadSettings(const CString& strSection) override { LoadTable(strSection + u"\\Filter"); }
  void SaveSettings(const CString& strSection) override { SaveTable(strSection + u"\\Filter"); }
  // 0 "Gaussian", 1 "Motif", else "".
  static CString GetFilterTypeName(int nIndex);

  int m_bCheckFilter = 0;
  int m_FilterType = 0;
  double m_nLsValue = 2.5;  // µm
  double m_nLcValue = 0.8, m_nLfValue = 0;  // mm
  float m_nMotifA = 0.5f, m_nMotifB = 2.5f;  // mm

 protected:
  std::vector<TSetting> Settings() override;
  std::vector<TCheck> Checks() override;
  std::vector<TNumber> Numbers() override;
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL IsLockedByPTB(UINT nID) const override;
  CCustomEdit m_lsEdit, m_lcEdit, m_lfEdit, m_motifAEdit, m_motifBEdit;
};

// The parameter values written with the file; nothing of it is remembered.
class CExportSMDParameter : public CExportSMDPropertyPage {
 public:
  struct TParam {
    int nUnit = 1;
    CString strName;
    double dValue = 0, dUncertainty = 0;
  };
  CExportSMDParameter();
  void LoadSettings(const CString&) override {}
  void SaveSettings(const CString&) override {}
  // Never ends the sheet itself.
  void OnOK() override {}
  void OnCancel() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;
  static CString GetUnitName(int nIndex) { return CExportSMDProbe::GetUnitName(nIndex); }

  std::vector<TParam> m_params;

 protected:
  DECLARE_MESSAGE_MAP()
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange*) override {}
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  void UpdateControls() override;
  void OnAdd();
  void OnDelete();
  void OnUpdate();
  // The list rebuilt from the rows in their order; the rows and columns removed.
  void TakeRows();
  void ShowRow(int nRow);
  int SelectedRow() const;

  CListCtrl m_list;
  CCustomEdit m_valueEdit, m_uncertaintyEdit;
  std::vector<TParam> m_rows;  // one per row of the list, in row order
  bool m_bShown = false;
};

class CExportSMDFormatDlg : public CPropertySheet {
 public:
  CExportSMDFormatDlg();
  virtual void AddPage(CExportSMDPropertyPage* pPage);
  // Ends the sheet as its OK does.
  virtual void OnPageOK(CExportSMDPropertyPage* pPage);
  virtual void LoadSettings(const CString& strSection);
  virtual void SaveSettings(const CString& strSection);
  // Every page sets the checks that "PTB extensions" locks, shown or not.
  void ApplyPTB();

  CExportSMDGeneral m_General;
  CExportSMDInstrument m_Instrument;
  CExportSMDProbe m_Probe;
  CExportSMDParameter m_Parameter;
  CExportSMDFilter m_Filter;

 private:
  std::vector<CExportSMDPropertyPage*> m_settingsPages;
};
