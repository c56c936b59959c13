// The norm pages of the metrological set: the defaults of the ISO 12085 motifs, of the ISO 13565-1 Rk
// filtering, of the micro-roughness filter applied on loading and of the number of sampling lengths.
// Lengths show in the unit system of the unit output page; they change only while the document's bank
// is empty, since studiables already loaded would no longer match them.
#pragma once

#include "BasePropertyPage.h"
#include "CustomEdit.h"
#include "KXHyperLink.h"

class CIso12085Prefs;
class CIso13565Prefs;
class CMicroroughnessPrefs;
class CSamplingLengthPrefs;

// The warning icon of the pages locked while the bank holds studiables.
void ShowWarningIcon(CWnd* pPage);

// What the four pages share: the bank-empty flag, its warning and the locking of their controls.
class CNormPrefsTab : public CBasePropertyPage {
 public:
  CNormPrefsTab(UINT nIDTemplate, int nBankEmpty, UINT nWarningId);
  int m_nBankEmpty;

 protected:
  // After the common initialisation: the warning hidden, or every control but the texts disabled.
  void ApplyBankLock();
  // The pending text of an edit counts when the page is left before its pause ran out.
  static void Flush(CCustomEdit& edit);
  UINT m_nWarningId;
};

class CIso12085PrefsTab : public CNormPrefsTab {
 public:
  explicit CIso12085PrefsTab(int nBankEmpty = 1);
  void LoadFromPrefs(const CIso12085Prefs& prefs);
  void StoreToPrefs(CIso12085Prefs& prefs) const;
  BOOL OnInitDialog() override;
  BOOL OnKillActive() override;

  double m_dRLimit = 0.5, m_dWLimit = 2.5;  // mm
  int m_nLimitsChoice = -1;                 // 0 recommended, 1 other values
  BOOL m_bAdjustSpacing = 1;
  double m_dRMin = 0.0001, m_dRMax = 100000000.0, m_dWMin = 0.0002, m_dWMax = 500000000.0;  // mm
  CString m_strUnit;  // " mm" or " in"

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnRecommended();
  LRESULT OnLimitChanged(WPARAM wParam, LPARAM lParam);
  void ShowLimits();

  CCustomEdit m_editR, m_editW;
};

class CIso13565PrefsTab : public CNormPrefsTab {
 public:
  explicit CIso13565PrefsTab(int nBankEmpty = 1);
  // The custom cut-off is held in the display unit (mm, or inches in the English system).
  void LoadFromPrefs(const CIso13565Prefs& prefs);
  void StoreToPrefs(CIso13565Prefs& prefs) const;
  BOOL OnInitDialog() override;
  BOOL OnKillActive() override;

  double m_dCustomCutoff = 0.8;
  int m_nCutoffChoice = -1;  // 0 is 0.8 mm, 1 is 2.5 mm, 2 the custom value
  int m_nCutoffMode = 0;     // 0 half a cut-off at both ends, 1 one cut-off

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnCutoffChanged(WPARAM wParam, LPARAM lParam);

  CCustomEdit m_edit;
};

class CMicroroughnessPrefsTab : public CNormPrefsTab {
 public:
  explicit CMicroroughnessPrefsTab(int nBankEmpty = 1);
  // The custom cut-off is held in micrometres, or microinches in the English system.
  void LoadFromPrefs(const CMicroroughnessPrefs& prefs);
  void StoreToPrefs(CMicroroughnessPrefs& prefs) const;
  BOOL OnInitDialog() override;
  BOOL OnKillActive() override;

  BOOL m_bFilter = 1;
  double m_dCustomCutoff = 2.5;
  int m_nCutoffChoice = -1;  // 0 to 2 the standard cut-offs, 3 the custom value

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnStandardCutoff(int nChoice);
  LRESULT OnCutoffChanged(WPARAM wParam, LPARAM lParam);

  CCustomEdit m_edit;
};

class CSamplingLengthPrefsTab : public CNormPrefsTab {
 public:
  static constexpr int kMaxCount = 1000;
  explicit CSamplingLengthPrefsTab(int nBankEmpty = 1);
  void LoadFromPrefs(const CSamplingLengthPrefs& prefs);
  void StoreToPrefs(CSamplingLengthPrefs& prefs) const;
  BOOL OnInitDialog() override;
  BOOL OnKillActive() override;

  int m_nMode = 0;  // 0 all sampling lengths, 1 the count, 2 the evaluation length
  int m_nCount = 5;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT OnCountChanged(WPARAM wParam, LPARAM lParam);

  CCustomEdit m_edit;
  CKXHyperLink m_link;
  BOOL m_bFilling = FALSE;  // the page itself writes the count
};
