// The print dialog: the chosen printer as DEVMODE / DEVNAMES, printer contexts, the Help button of
// PD_SHOWHELP routed through the dialog's message map, and the PDF printer's page setup.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "AppGui.h"
#include "MsgMap.h"
#include "PrintDialog.h"
#include "PrinterDefaults.h"

namespace printdialog_test {

// Exercises the print dialog both answered by a hook and shown for real. With s_pfnAnswer set, a
// function stands in for the user and its result decides between IDOK and IDCANCEL; without it,
// DoModal runs the Qt dialog and a timer queued beforehand operates its widgets. CHelpPrintDialog
// counts the help commands that arrive through its message map. Settings travel in the DEVMODE
// behind m_pd.hDevMode, which GetDevMode locks, so each use is paired with GlobalUnlock.
class CHelpPrintDialog : public CPrintDialog {
 public:
  CHelpPrintDialog(BOOL bSetup, DWORD dwFlags) : CPrintDialog(bSetup, dwFlags | PD_SHOWHELP) {}
  int m_nHelp = 0;
  LRESULT OnCommandHelp(WPARAM, LPARAM) {
    ++m_nHelp;
    // TRUE reports the help command as handled.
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
    // A plain return is needed because ASSERT macros return void and this function returns BOOL.
    if (pdm == nullptr) return FALSE;
    pdm->dmOrientation = DMORIENT_LANDSCAPE;
    GlobalUnlock(p->m_pd.hDevMode);
    return TRUE;
  };
  CPrintDialog dlg(TRUE);
  EXPECT_TRUE(dlg.m_pd.Flags & PD_PRINTSETUP);
  ASSERT_EQ(IDOK, dlg.DoModal());
  // The hook is static and would answer every later dialog, so it is cleared as soon as DoModal is
  // done.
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
  // CreatePrinterDC builds a context from the stored settings even after a setup dialog, where
  // GetPrinterDC gives null. The sizes compared are in millimetres.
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
    // Queued before DoModal, which blocks: the timer fires inside the dialog's own event loop,
    // when the dialog is the active modal widget. An ASSERT in here leaves only the lambda, not
    // the test.
    QTimer::singleShot(0, [&] {
      QDialog* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(nullptr, shown);
      auto* buttons = shown->findChild<QDialogButtonBox*>();
      ASSERT_NE(nullptr, buttons);
      QPushButton* help = buttons->button(QDialogButtonBox::Help);
      bSawHelpButton = help != nullptr;
      if (help != nullptr) help->click();
      dlg.OnHelpRequested(TRUE);  // F1: WM_HELP unhandled here, then the command help
      // Ends the modal loop, so DoModal returns IDCANCEL.
      shown->reject();
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_TRUE(bSawHelpButton) << bSetup;
    // One count from the Help button's click and one from OnHelpRequested, for the setup dialog
    // and the print dialog alike.
    EXPECT_EQ(2, dlg.m_nHelp) << bSetup;
  }
}

TEST(PrintDialog, ThePdfPrintersPageSetupKeepsPaperAndOrientation) {
  QEnsureApplication();
  if (QDefaultPrinterName() != PDF_PRINTER_NAME) GTEST_SKIP() << "this system has a printer";
  // Starts from a fresh PDF printer, so that the A4 expected below does not depend on a choice
  // made by another test.
  SetDefaultPrinter(nullptr, nullptr);
  QOfferDefaultPrinter();
  CPrintDialog setup(TRUE);
  QTimer::singleShot(0, [&] {
    QDialog* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(shown->windowTitle(), u"Page Setup"_qs);
    auto* paper = shown->findChild<QComboBox*>();
    ASSERT_NE(nullptr, paper);
    EXPECT_EQ(paper->currentText(), u"A4"_qs);
    paper->setCurrentIndex(paper->findText(u"A5"_qs));
    for (auto* turn : shown->findChildren<QRadioButton*>())
      if (turn->text() == u"&Landscape"_qs) turn->click();
    // Accepting the dialog is what carries the paper and orientation into the DEVMODE read below.
    shown->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  ASSERT_EQ(IDOK, setup.DoModal());
  // The application's printer keeps the choice: the next print dialog starts from it.
  CPrintDialog print(FALSE);
  // Fills the second dialog from the defaults without showing it, which proves that the choice
  // outlived the setup dialog.
  ASSERT_TRUE(print.GetDefaults());
  for (CPrintDialog* dlg : {&setup, &print}) {
    const LPDEVMODE pdm = dlg->GetDevMode();
    ASSERT_NE(nullptr, pdm);
    EXPECT_EQ(DMPAPER_A5, pdm->dmPaperSize);
    EXPECT_EQ(DMORIENT_LANDSCAPE, pdm->dmOrientation);
    GlobalUnlock(dlg->m_pd.hDevMode);
  }
  EXPECT_EQ(CString(PDF_PRINTER_NAME), print.GetDeviceName());
  HDC hdc = print.GetPrinterDC();
  ASSERT_NE(nullptr, hdc);
  EXPECT_NEAR(::GetDeviceCaps(hdc, HORZSIZE), 210, 1);  // A5 turned
  EXPECT_NEAR(::GetDeviceCaps(hdc, VERTSIZE), 148, 1);
  EXPECT_EQ(600, ::GetDeviceCaps(hdc, LOGPIXELSY));
  // Drops the A5 landscape choice, which would otherwise be the default for later tests.
  SetDefaultPrinter(nullptr, nullptr);
}
