// The display and loading pages of the metrological set: printing and handling of 3-D frames, image
// normalisation, the definition of 3-D parameters, how the FFT filter sizes its data, non-measured
// points and absolute axes on loading. The normalisation, non-measured points and absolute axes pages
// keep their value in the profile themselves, each time they are left, whatever the sheet's end.
#pragma once

#include "BasePropertyPage.h"
#include "ColourControls.h"
#include "KXHyperLink.h"

class CPrintPrefs;
class CFilterPrefs;

// "Prefs" "nAbsoluteAxesOperation": 0 relative axes, 1 absolute axes, 2 ask.
int ReadAbsoluteAxesOperation();
void WriteAbsoluteAxesOperation(int nOperation);

class CPrintPrefsTab : public CBasePropertyPage {
 public:
  CPrintPrefsTab();
  void LoadFromPrefs(const CPrintPrefs& prefs);
  void StoreToPrefs(CPrintPrefs& prefs) const;
  BOOL OnSetActive() override;

  int m_nPrintingMode = 0;  // 0 screen resolution, 1 high resolution
  BOOL m_bLowerResolution = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};

class CPrefsNormalization : public CBasePropertyPage {
 public:
  CPrefsNormalization();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;

  int m_nNormalisation = 0;  // 0 none, 1 by the points, 2 by the real size

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  CKXHyperLink m_link;
};

class C3DParametersPrefsDlg : public CBasePropertyPage {
 public:
  C3DParametersPrefsDlg();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;

  int m_nReference = 0;  // 0 previous definitions, 1 the ISO standard
  BOOL m_bChanged = FALSE;  // set by the sheet's store

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  CKXHyperLink m_linkIso, m_linkMore;
};

class CFilterPrefsTab : public CBasePropertyPage {
 public:
  // nBankEmpty: the choice may change only while the bank is empty.
  explicit CFilterPrefsTab(int nBankEmpty = 1);
  void LoadFromPrefs(const CFilterPrefs& prefs);
  void StoreToPrefs(CFilterPrefs& prefs) const;
  BOOL OnInitDialog() override;

  int m_nBankEmpty;
  int m_nFilterMode = 0;  // 0 resampling, 1 simple resize

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
};

class CNMPPrefsDlg : public CBasePropertyPage {
 public:
  static constexpr int kDefaultColour = 25;
  static constexpr int kColours = 40;
  CNMPPrefsDlg();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;

  int m_nTreatment = 0;  // 0 load as is, 1 offer the fill-in operator
  int m_nColour = kDefaultColour;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDefaultColour();

  CColourComboBox m_colours;
  CKXHyperLink m_link;
};

class CAbsoluteAxesPrefs : public CBasePropertyPage {
 public:
  CAbsoluteAxesPrefs();
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;

  int m_nOperation = 0;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  CKXHyperLink m_link;
};
