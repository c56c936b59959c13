// The preference page "Statistics": whether every saved document also writes its results text file.
#pragma once

#include "BasePropertyPage.h"
#include "KXHyperLink.h"

class CStatisticalPrefsDlg : public CBasePropertyPage {
 public:
  // The switch as stored ("Settings\Stat", "bGenerateStatASCIIFiles", 0 when absent).
  CStatisticalPrefsDlg();
  // What the preference sheet stores back after OK.
  void WriteSettings() const;

  BOOL m_bGenerateStatFiles = FALSE;

 protected:
  DECLARE_MESSAGE_MAP()
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  CKXHyperLink m_MoreLink;
};
