// A run with no one to answer: every kind of modal window takes its declining answer at once, says so,
// and a dialog that ends itself as it opens still gives its own answer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AppGui.h"
#include "ColorDialog.h"
#include "Dialog.h"
#include "FileDialog.h"
#include "FolderPicker.h"
#include "FontDialog.h"
#include "HeadlessPlatform.h"
#include "PrintDialog.h"
#include "PropertySheet.h"
#include "Resources.h"
#include "TestTables.h"
#include "WinApp.h"
#include "Wnd.h"

namespace unattended_test {

// kDlg is looked up in the tables below; kPageId is in no table, because the sheet's row hands its
// page template over directly.
constexpr UINT kDlg = 9301, kPageId = 9302;
// The box types as the program passes them.
constexpr UINT kOk = 0x0, kAbortRetryIgnore = 0x2, kYesNoCancel = 0x3, kYesNo = 0x4;
constexpr INT_PTR kIdOk = 1, kIdCancel = 2, kIdAbort = 3, kIdNo = 7;

const QRcDialogItem kItems[] = {
    {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 143, 7, 50, 14, IDOK, QRC_CLASS_BUTTON, u"Button", u"OK", 0},
    {WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 143, 25, 50, 14, IDCANCEL, QRC_CLASS_BUTTON, u"Button", u"Cancel", 0},
};
// The caption matters here: both dialog rows that go unanswered look for "Options to choose" in
// what the run is told.
const QRcDialog kDialogs[] = {
    {kDlg, nullptr, TRUE, DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 0, 200, 60,
     u"Options to choose", nullptr, 0, nullptr, 8, 400, 0, 1, u"MS Shell Dlg", kItems, static_cast<UINT>(std::size(kItems))},
};
// A page without controls, hence the null item list and the count of 0. It reaches CPropertyPage
// through m_psp.pResource, with PSP_DLGINDIRECT set.
const QRcDialog kPage = {kPageId, nullptr, FALSE, WS_CHILD | DS_SETFONT | DS_CONTROL | WS_CAPTION, 0, 0, 0, 0, 150, 70,
                         u"Page", nullptr, 0, nullptr, 8, FW_NORMAL, 0, DEFAULT_CHARSET, u"MS Shell Dlg", nullptr, 0};

// Value-initialising the tables leaves all but the dialogs empty. nDialogs has to follow the
// length of kDialogs by hand.
QResourceTables MakeTables() {
  QResourceTables t{};
  t.pDialogs = kDialogs;
  t.nDialogs = 1;
  return t;
}
const QResourceTables g_tables = MakeTables();

// A dialog whose work is done as it opens: it ends itself with OK.
class CSelfEndingDlg : public CDialog {
 public:
  CSelfEndingDlg() : CDialog(kDlg) {}
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Ending inside OnInitDialog gives the dialog an answer before anyone could be asked, so its
    // row expects IDOK and no report.
    EndDialog(IDOK);
    return TRUE;
  }
};

// A dialog whose Cancel does what a dialog's Cancel does, counted.
class CCountingDlg : public CDialog {
 public:
  CCountingDlg() : CDialog(kDlg) {}
  void OnCancel() override {
    // The count shows that the declining answer passes through the virtual OnCancel, so a dialog's
    // own clean-up there still runs.
    ++m_nCancels;
    CDialog::OnCancel();
  }
  int m_nCancels = 0;
};

// Emptied before each row, so its size afterwards is the number of reports from that one window.
std::vector<std::string> g_heard;
void Heard(const CString& strWhat) { g_heard.push_back(strWhat.ToUtf8()); }

// Each row opens one kind of modal window and returns its answer as a number. The loop compares
// that with the expected answer, then checks that exactly one report came and that it contains the
// given piece, or that none came where heard is null.
TEST(Unattended, EveryModalWindowTakesItsDecliningAnswerAndSaysSo) {
  QTablesScope resources(g_tables);
  QEnsureApplication();
  struct {
    const char* what;
    std::function<INT_PTR()> run;
    INT_PTR answer;
    const char* heard;  // a piece of what the run is told, or null when nothing went unanswered
  } rows[] = {
      {"dialog", [] { return CDialog(kDlg).DoModal(); }, kIdCancel, "Options to choose"},
      {"dialog's own Cancel", [] {
         CCountingDlg dlg;
         const INT_PTR r = dlg.DoModal();
         // -100 is no row's expected answer, so the row also fails when OnCancel ran twice or not
         // at all, even if DoModal returned IDCANCEL.
         return r == IDCANCEL && dlg.m_nCancels == 1 ? r : -100;
       }, kIdCancel, "Options to choose"},
      {"dialog ended as it opens", [] {
         CSelfEndingDlg dlg;
         return dlg.DoModal();
       }, kIdOk, nullptr},
      {"property sheet", [] {
         CPropertyPage page(kPageId);
         page.m_psp.dwFlags |= PSP_DLGINDIRECT;
         page.m_psp.pResource = &kPage;
         CPropertySheet sheet(u"Settings sheet");
         sheet.AddPage(&page);
         return sheet.DoModal();
       }, kIdCancel, "Settings sheet"},
      {"file dialog", [] { return CFileDialog(TRUE, nullptr, nullptr, 0, u"All (*.*)|*.*||").DoModal(); }, kIdCancel, ""},
      {"folder picker", [] {
         WCHAR name[MAX_PATH] = u"";
         BROWSEINFO bi{};
         bi.pszDisplayName = name;
         bi.lpszTitle = u"Choose a directory";
         // The folder picker returns a pointer and not a button id; null, meaning nothing was
         // chosen, is turned into IDCANCEL to fit the table.
         return SHBrowseForFolder(&bi) == nullptr ? INT_PTR(IDCANCEL) : INT_PTR(IDOK);
       }, kIdCancel, ""},
      {"box OK", [] { return INT_PTR(::MessageBox(nullptr, u"Done; all of it", nullptr, kOk)); }, kIdOk, "Done; all of it"},
      {"box Yes/No", [] { return INT_PTR(::MessageBox(nullptr, u"Replace it?", nullptr, kYesNo)); }, kIdNo, "Replace it?"},
      {"box Yes/No/Cancel", [] { return INT_PTR(AfxMessageBox(u"Save first?", kYesNoCancel)); }, kIdCancel, "Save first?"},
      {"box Abort/Retry/Ignore", [] { return INT_PTR(::MessageBox(nullptr, u"Failed", nullptr, kAbortRetryIgnore)); },
       kIdAbort, "Failed"},
      {"print dialog", [] { return CPrintDialog(FALSE).DoModal(); }, kIdCancel, "Print"},
      {"font dialog", [] { return CFontDialog().DoModal(); }, kIdCancel, "Font"},
      {"colour dialog", [] { return CColorDialog().DoModal(); }, kIdCancel, "Color"},
  };
  // The rows above only store their lambdas; no window opens before this callback is in place.
  QSetUnattended(&Heard);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    g_heard.clear();
    EXPECT_EQ(row.run(), row.answer);
    if (row.heard) {
      // ASSERT and not EXPECT, since the next line reads g_heard[0].
      ASSERT_EQ(g_heard.size(), 1u);
      EXPECT_NE(g_heard[0].find(row.heard), std::string::npos) << g_heard[0];
    } else {
      EXPECT_TRUE(g_heard.empty());
    }
  }
  // The setting outlives the test body, so it is taken back for whatever test runs next in this
  // process.
  QSetUnattended(nullptr);
  EXPECT_FALSE(QIsUnattended());
}

}  // namespace unattended_test
