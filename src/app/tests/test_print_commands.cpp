// Printing in a started program without a system printer: the PDF printer is the application's, the
// File menu's Page Setup, Print Preview and Print are enabled, Page Setup turns the page for the
// document and the prints after it, and Print writes it to the PDF file the print dialog names. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "AppGui.h"
#include "Application.h"
#include "FileSystem.h"
#include "KXDocument.h"
#include "MainFrame.h"
#include "Menu.h"
#include "PrintDialog.h"
#include "PrintDlg.h"
#include "WinApp.h"

namespace {

std::filesystem::path g_pdf;  // where the user's print goes

// The File menu's state of a command after the menu opened: 'G' greyed, 'E' enabled.
char FileMenuState(CMainFrame* frame, UINT nID) {
  CMenu* file = frame->GetMenu()->GetSubMenu(0);
  frame->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file->m_hMenu), 0);
  return (file->GetMenuState(nID, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)) ? 'G' : 'E';
}

// A PDF's first page rasterised in grey (null when it cannot be read).
QImage FirstPage(const std::filesystem::path& pdf) {
  const std::string raster = pdf.string() + "-raster";
  const std::string cmd = "pdftoppm -r 50 -gray -singlefile '" + pdf.string() + "' '" + raster + "'";
  if (std::system(cmd.c_str()) != 0) return QImage();
  return QImage(QString::fromStdString(raster + ".pgm"));
}

int Darkest(const QImage& page) {
  int darkest = 255;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) darkest = std::min(darkest, qGray(page.pixel(x, y)));
  return darkest;
}

void PrintFromTheMenus(CApplication& app) {
  CMainFrame* frame = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  CString device;
  DEVMODE mode;
  std::fprintf(stderr, "printer=%s\n", GetDefaultPrinter(device, mode) ? device.ToUtf8().c_str() : "none");
  std::fprintf(stderr, "setup=%c preview=%c print=%c\n", FileMenuState(frame, ID_FILE_PRINT_SETUP),
               FileMenuState(frame, ID_FILE_PRINT_PREVIEW), FileMenuState(frame, ID_FILE_PRINT));
  doc->m_bMasterPageMode = TRUE;
  std::fprintf(stderr, "master page: preview=%c print=%c\n", FileMenuState(frame, ID_FILE_PRINT_PREVIEW),
               FileMenuState(frame, ID_FILE_PRINT));
  doc->m_bMasterPageMode = FALSE;

  // Page Setup: the user turns the page; the document's page and the next print follow.
  CPrintDialog::s_pfnAnswer = [](CPrintDialog* p) -> BOOL {
    p->GetDevMode()->dmOrientation = DMORIENT_LANDSCAPE;
    GlobalUnlock(p->m_pd.hDevMode);
    return TRUE;
  };
  frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_SETUP);
  std::fprintf(stderr, "turned=%d wide=%d\n", doc->m_nOrientation, doc->m_nPageWidth > doc->m_nPageHeight);

  // Print: the dialog offers a file named after the document; the user names another.
  CPrintDialog::s_pfnAnswer = [](CPrintDialog* p) -> BOOL {
    std::fprintf(stderr, "offered=%s\n", p->GetPortName() == QDefaultPdfFileName(u"Untitled") ? "default" : "other");
    return StoreDevNames(p->m_pd.hDevNames, p->GetDriverName(), p->GetDeviceName(), CString(g_pdf.u16string().c_str()));
  };
  frame->SendMessage(WM_COMMAND, ID_FILE_PRINT);
  const QImage page = FirstPage(g_pdf);
  std::fprintf(stderr, "pdf=%d printed=%d landscape=%d\n", std::filesystem::exists(g_pdf) ? 1 : 0,
               !page.isNull() && Darkest(page) < 128, page.width() > page.height());

  // Printing without asking (the command line's print) writes the file the dialog would offer.
  CPrintDialog::s_pfnAnswer = [](CPrintDialog*) -> BOOL { return FALSE; };
  frame->SendMessage(WM_COMMAND, ID_FILE_PRINT_DIRECT);
  CPrintDialog::s_pfnAnswer = nullptr;
  std::fprintf(stderr, "direct=%d\n", PathFileExists(QDefaultPdfFileName(u"Untitled")) != FALSE);
}

}  // namespace

TEST(PrintCommands, WithoutASystemPrinterTheMenusPrintToAPdfFile) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm not installed";
  GTEST_FLAG_SET(death_test_style, "fast");
  const auto dir = std::filesystem::temp_directory_path() / ("quorlands-print-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  g_pdf = dir / "printed page.pdf";
  EXPECT_EXIT(
      {
        setenv("QUORLANDS_REGISTRY", dir.c_str(), 1);
        setenv("HOME", dir.c_str(), 1);  // no documents folder: the current one
        if (chdir(dir.c_str()) != 0) std::_Exit(3);
        // The start asks for a screen of at least 1024 pixels.
        const std::string screen = (dir / "screen.json").string();
        if (FILE* f = std::fopen(screen.c_str(), "w")) {
          std::fputs(R"({"screens": [{"name": "s", "x": 0, "y": 0, "width": 1600, "height": 1000, )"
                     R"("logicalDpiX": 96, "logicalDpiY": 96, "dpr": 1}]})", f);
          std::fclose(f);
        }
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screen).c_str(), 1);
        CApplication app;
        QEnsureApplication();
        if (!app.InitInstance()) std::_Exit(2);
        if (CMainFrame* f = GetMainFrame()) f->KillTimer(CMainFrame::kTimerSplash);  // no unanswered welcome dialog
        if (QDefaultPrinterName() != PDF_PRINTER_NAME) {
          std::fprintf(stderr, "this system has a printer\n");
          std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
        }
        PrintFromTheMenus(app);
        std::_Exit(::testing::Test::HasFailure() ? 3 : 0);
      },
      testing::ExitedWithCode(0),
      "(this system has a printer|"
      "printer=PDF\nsetup=E preview=E print=E\nmaster page: preview=G print=G\nturned=2 wide=1\n"
      "offered=default\npdf=1 printed=1 landscape=1\ndirect=1)\n");
  std::filesystem::remove_all(dir);
}
