// The print dialog: the chosen printer as DEVMODE / DEVNAMES, printer contexts, and the Help button
// of PD_SHOWHELP routed through the dialog's message map.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>

#include "AppGui.h"
#include "MsgMap.h"
#include "PrintDialog.h"

namespace printdialog_test {

class CHelpPrintDialog : public CPrintDialog {
 public:
  CHelpPrintDialog(BOOL bSetup, DWORD dwFlags) : CPrintDialog(bSetup, dwFlags | PD_SHOWHELP) {}
  int m_nHelp = 0;
  LRESULT OnCommandHelp(WPARAM, LPARAM) {
    ++m_nHelp;
    return TRUE;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CHelpPrintDialog, CPrintDialog)
ON_MESSAGE(WM_COMMANDHELP, &CHelpPrintDialog::OnCommandHelp)
END_MESSAGE_MAP()

}  // namespace printdialog_test

using namespace printdialog_test;

TEST(PrintDialog, AnsweredSetupGivesTheDefaultPrinterAndAContext) {
  QEnsureApplication();
  CPrintDialog::s_pfnAnswer = [](CPrintDialog* p) -> BOOL {
    // The user turns the page: landscape.
    LPDEVMODE pdm = p->GetDevMode();
    EXPECT_NE(nullptr, pdm);
    if (pdm == nullptr) return FALSE;
    pdm->dmOrientation = DMORIENT_LANDSCAPE;
    GlobalUnlock(p->m_pd.hDevMode);
    return TRUE;
  };
  CPrintDialog dlg(TRUE);
  EXPECT_TRUE(dlg.m_pd.Flags & PD_PRINTSETUP);
  ASSERT_EQ(IDOK, dlg.DoModal());
  CPrintDialog::s_pfnAnswer = nullptr;
  EXPECT_EQ(QDefaultPrinterName(), dlg.GetDeviceName());
  LPDEVMODE pdm = dlg.GetDevMode();
  ASSERT_NE(nullptr, pdm);
  EXPECT_EQ(DMORIENT_LANDSCAPE, pdm->dmOrientation);
  EXPECT_GT(pdm->dmPaperWidth, 0);
  GlobalUnlock(dlg.m_pd.hDevMode);
  EXPECT_EQ(nullptr, dlg.GetPrinterDC());  // setup returns no context

  // A context for the chosen settings: landscape, so wider than high.
  HDC hdc = dlg.CreatePrinterDC();
  ASSERT_NE(nullptr, hdc);
  EXPECT_GT(::GetDeviceCaps(hdc, HORZSIZE), ::GetDeviceCaps(hdc, VERTSIZE));
  ::DeleteDC(hdc);

  CPrintDialog::s_pfnAnswer = [](CPrintDialog*) -> BOOL { return FALSE; };
  CPrintDialog cancelled(FALSE);
  EXPECT_EQ(IDCANCEL, cancelled.DoModal());
  CPrintDialog::s_pfnAnswer = nullptr;
}

TEST(PrintDialog, HelpButtonAndF1ReachTheMessageMap) {
  QEnsureApplication();
  for (BOOL bSetup : {TRUE, FALSE}) {
    CHelpPrintDialog dlg(bSetup, PD_NOSELECTION | PD_NOPAGENUMS);
    bool bSawHelpButton = false;
    QTimer::singleShot(0, [&] {
      QDialog* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(nullptr, shown);
      auto* buttons = shown->findChild<QDialogButtonBox*>();
      ASSERT_NE(nullptr, buttons);
      QPushButton* help = buttons->button(QDialogButtonBox::Help);
      bSawHelpButton = help != nullptr;
      if (help != nullptr) help->click();
      dlg.OnHelpRequested(TRUE);  // F1: WM_HELP unhandled here, then the command help
      shown->reject();
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_TRUE(bSawHelpButton) << bSetup;
    EXPECT_EQ(2, dlg.m_nHelp) << bSetup;
  }
}
