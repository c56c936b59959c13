// The "Statistics" preference page: the stored switch as the page was built, written back by the
// sheet, and the link to its help topic.
#include <gtest/gtest.h>

#include "AppGui.h"
#include "DialogPictures.h"
#include "DialogServices.h"
#include "DialogTestKit.h"
#include "ProfileAccess.h"
#include "PropertySheet.h"
#include "ShellTestEnv.h"
#include "StatisticalPrefsDlg.h"
#include "TestInput.h"
#include "WindowLooks.h"
#include "resource.h"

namespace {

UINT g_nHelp = 0;

class StatisticalPrefs : public ShellTest {};

}  // namespace

TEST_F(StatisticalPrefs, TheStoredSwitchAsBuiltAndWrittenBack) {
  QEnsureApplication();
  for (int stored : {-1, 0, 1}) {
    SCOPED_TRACE(stored);
    if (stored >= 0) ShellWriteProfileInt(u"Settings\\Stat", u"bGenerateStatASCIIFiles", stored);
    CStatisticalPrefsDlg page;
    // changed after the page was built: the page keeps what it read
    ShellWriteProfileInt(u"Settings\\Stat", u"bGenerateStatASCIIFiles", 7);
    CPropertySheet sheet(u"Preferences");
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create());
    EXPECT_EQ(page.IsDlgButtonChecked(IDC_STAT_EXPORT_FILES), stored == 1 ? BST_CHECKED : BST_UNCHECKED);
    EXPECT_TRUE(DialogLooksProblems(&page).empty());
    if (stored == 1) QSaveWindowPicture(sheet.m_hWnd, DialogPicture("statistics-preferences").c_str());
    page.CheckDlgButton(IDC_STAT_EXPORT_FILES, stored == 1 ? BST_UNCHECKED : BST_CHECKED);
    page.UpdateData(TRUE);
    page.WriteSettings();
    EXPECT_EQ(ShellGetProfileInt(u"Settings\\Stat", u"bGenerateStatASCIIFiles", 5), stored == 1 ? 0u : 1u);

    PFN_SHOW_HELP_TOPIC old = SetHelpTopicHandler([](UINT nId) { g_nHelp = nId; });
    g_nHelp = 0;
    // The user's click on the link, not a notification sent for it.
    QTestClick(page.GetDlgItem(IDC_STAT_MORE_LINK));
    EXPECT_EQ(g_nHelp, 806u);
    SetHelpTopicHandler(old);
    sheet.DestroyWindow();
  }
}
