/*
 * Reads the stored switch when the page object is built, lets the data exchange carry it between
 * member and check box, and stores it only when WriteSettings is called.
 */
#include "StatisticalPrefsDlg.h"

#include "MsgMap.h"
#include "StatisticsFiles.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CStatisticalPrefsDlg, CBasePropertyPage)
END_MESSAGE_MAP()

CStatisticalPrefsDlg::CStatisticalPrefsDlg()
    : CBasePropertyPage(IDD_STATISTICS_PREFS, 0),
      m_bGenerateStatFiles(GetGenerateStatASCIIFiles() != 0) {}

// Stores the member as it stands, so the check box must have been read into it first.
void CStatisticalPrefsDlg::WriteSettings() const { SetGenerateStatASCIIFiles(m_bGenerateStatFiles); }

void CStatisticalPrefsDlg::DoDataExchange(CDataExchange* pDX) {
  CBasePropertyPage::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_STAT_EXPORT_FILES, m_bGenerateStatFiles);
}

BOOL CStatisticalPrefsDlg::OnInitDialog() {
  const BOOL bResult = CBasePropertyPage::OnInitDialog();
  if (m_MoreLink.SubclassDlgItem(IDC_STAT_MORE_LINK, this)) m_MoreLink.SetHelpTopic(IDD_STATISTICS_PREFS);
  return bResult;
}
