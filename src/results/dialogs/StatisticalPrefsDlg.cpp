#include "StatisticalPrefsDlg.h"

#include "DialogServices.h"
#include "MsgMap.h"
#include "StatisticsFiles.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CStatisticalPrefsDlg, CBasePropertyPage)
ON_STN_CLICKED(IDC_STAT_MORE_LINK, &CStatisticalPrefsDlg::OnMoreLink)
END_MESSAGE_MAP()

CStatisticalPrefsDlg::CStatisticalPrefsDlg()
    : CBasePropertyPage(IDD_STATISTICS_PREFS, 0),
      m_bGenerateStatFiles(GetGenerateStatASCIIFiles() != 0) {}

void CStatisticalPrefsDlg::WriteSettings() const { SetGenerateStatASCIIFiles(m_bGenerateStatFiles); }

void CStatisticalPrefsDlg::DoDataExchange(CDataExchange* pDX) {
  CBasePropertyPage::DoDataExchange(pDX);
  DDX_Check(pDX, IDC_STAT_EXPORT_FILES, m_bGenerateStatFiles);
}

void CStatisticalPrefsDlg::OnMoreLink() { ShowHelpTopic(IDD_STATISTICS_PREFS); }
