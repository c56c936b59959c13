// The network and interactive bearing-curve studies in the started program: Studies > "Vectorisation
// of the Micro-valleys Network" on a surface, its sorting through the main frame, and Studies >
// "Interactive Abbott curve" on a profile and a surface, whose window follows its frame (over the
// inner rectangle, shown while active, hidden and painted into the page otherwise); then a save and
// an open; the inactive picture and the bitmap against the window's own, printing with the frame active,
// and a replaced surface. Whole starts run in a process of their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QImage>

#include "BankItem.h"
#include "DialogTestKit.h"
#include "GdiQt.h"
#include "IAAbbottReserve.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXView.h"
#include "MainFrame.h"
#include "MicroValleysNetworkReserve.h"
#include "PreviewView.h"
#include "PrintDialog.h"
#include "PrintDlg.h"
#include "WndDC.h"
#include "ResultManager.h"
#include "main_window_picture.h"
#include "program_child.h"
#include "resource.h"
#include "study_frame_driving.h"

namespace hosted_study_frames_test {

std::string g_dir;
using study_frame_steps::NewestFrame;
using study_frame_driving::Note;
using study_frame_driving::StudyBarShows;

// The page painted: an active frame shows its study toolbar as its selection is drawn.
void Repaint(CKXView* view) {
  view->Invalidate();
  view->UpdateWindow();
  QProcessPendingMessages();
}

// The window where the frame's inner rectangle lies in the view, shown or not.
bool Covers(CKXView* view, CIAAbbottReserve* frame) {
  CRect r;
  frame->m_wndAbbott.GetWindowRect(&r);
  view->ScreenToClient(&r);
  return r == view->PageToClientRect(frame->m_rectInner);
}

void Drive(CApplication& app) {
  CMainFrame* main = GetMainFrame();
  CKXDocument* doc = app.GetActiveDocument();
  auto* view = main ? dynamic_cast<CKXView*>(main->GetActiveView()) : nullptr;
  if (!doc || !view) std::_Exit(4);
  auto* surface = new CKXMatrix16(120, 80);
  for (int j = 0; j < 80; ++j)
    for (int i = 0; i < 120; ++i) surface->At(i, j) = 1000 * std::min(std::abs(j % 20 - 10), 5) + (i * 7 + j * 3) % 13;
  for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) surface->SetStep(axis, 0.001);
  surface->RecomputeZRange();
  surface->SetName(u"Grooves");
  CKXMatrix16* profile = program_child::Filled(new CKXMatrix16(300, 1), u"Profile");
  doc->AddToBank(nullptr, surface, FALSE);
  doc->AddToBank(nullptr, profile, FALSE);

  // The network on the surface only.
  doc->m_pCurrentStudiable = surface;
  main->SendMessage(WM_COMMAND, ID_STUDIES_MICRO_VALLEYS);
  auto* network = NewestFrame<CMicroValleysNetworkReserve>(doc);
  if (!network) std::_Exit(5);
  Note("network vectors=%g", network->m_nVectorCount > 0);
  Note(" density published=%g\n",
       doc->m_pResultManager->FindResultByName(network->m_nReserveId, u"Mean density of furrows") != nullptr);
  // A frame without mouse handling of its own: the view's click activation, as a press starts it.
  view->ClickSelectReserve(network);
  Note("network active=%g", view->GetActiveReserve() == network);
  Repaint(view);
  Note(" its toolbar=%g\n", StudyBarShows(main, {41014, 0, 41041, 41250, 0, 41163, 0, 41077, 0, 41141}));
  const double R = network->NetworkDepthRange();
  CDialogScriptRunner runner;
  runner.Then(CDialogScript().ClickRadio(IDC_FURROWS_SMALL).Type(IDC_FURROWS_PERCENT, u"40").Leave(IDC_FURROWS_PERCENT).Click(IDOK));
  main->SendMessage(WM_COMMAND, ID_STUDY_SORT_FURROWS);
  Note("sorted mode=%g upper=%g\n", network->m_nFurrowDisplayMode, std::fabs(network->m_dMaxDepth - 0.4 * R) < 1e-9 * R);
  SaveMainWindowPicture("hosted_network_sorted.png");
  view->DeactivateActiveReserve();

  // The bearing-curve window on a profile and a surface.
  for (CKXMatrix16* m : {profile, surface}) {
    doc->m_pCurrentStudiable = m;
    main->SendMessage(WM_COMMAND, ID_STUDIES_INTERACTIVE_ABBOTT);
  }
  auto* abbott = NewestFrame<CIAAbbottReserve>(doc);
  if (!abbott) std::_Exit(6);
  Note("window made=%g hidden=%g\n", abbott->m_wndAbbott.m_hWnd != nullptr, !abbott->m_wndAbbott.IsWindowVisible());
  view->ClickSelectReserve(abbott);
  Repaint(view);
  Note("abbott active=%g window shown=%g", view->GetActiveReserve() == abbott, abbott->m_wndAbbott.IsWindowVisible());
  Note(" over the frame=%g", Covers(view, abbott));
  Note(" its toolbar=%g\n", StudyBarShows(main, {41041, 0, 41038, 41040, 41111, 41108, 41049, 0, 41110, 41052, 0, 41042, 41043}));
  main->SendMessage(WM_COMMAND, ID_IA_CURVE_AND_DISTRIBUTION);
  main->SendMessage(WM_COMMAND, ID_STUDY_SCALE_HEIGHTS);
  Note("distribution=%g heights=%g\n", abbott->m_bHisto, abbott->m_wndAbbott.m_nHeightMode == 0);
  SaveMainWindowPicture("hosted_abbott_active.png");
  // Moved while active: the window follows.
  CRect moved = abbott->m_rect;
  moved.OffsetRect(40, 30);
  abbott->MoveTo(&moved, view);
  QProcessPendingMessages();
  Note("moved and followed=%g\n", Covers(view, abbott));
  view->DeactivateActiveReserve();
  QProcessPendingMessages();
  Note("deactivated hidden=%g\n", !abbott->m_wndAbbott.IsWindowVisible());
  view->Invalidate();
  SaveMainWindowPicture("hosted_abbott_inactive.png");

  const CString path = CString::FromUtf8((g_dir + "/Hosted.qrl").c_str());
  abbott->m_wndAbbott.m_dRatio[0] = 230;
  Note("saved=%g", doc->OnSaveDocument(path));
  CKXDocument reopened;
  Note(" opened=%g", reopened.OnOpenDocument(path));
  auto* back = NewestFrame<CIAAbbottReserve>(&reopened);
  Note(" cursor kept=%g network kept=%g\n", back && back->m_wndAbbott.m_dRatio[0] == 230,
       NewestFrame<CMicroValleysNetworkReserve>(&reopened) != nullptr);
  study_frame_driving::WriteNotes();
}

// A surface of grooves and the bearing-curve frame on it, active; the program's page view.
struct TAbbottOnAPage {
  CMainFrame* main = nullptr;
  CKXDocument* doc = nullptr;
  CKXView* view = nullptr;
  CKXMatrix16* surface = nullptr;
  CIAAbbottReserve* abbott = nullptr;
};

CKXMatrix16* Grooves(int nPeriod, const char16_t* name) {
  auto* m = new CKXMatrix16(120, 80);
  for (int j = 0; j < 80; ++j)
    for (int i = 0; i < 120; ++i)
      m->At(i, j) = 1000 * std::min(std::abs(j % nPeriod - nPeriod / 2), 5) + (i * 7 + j * 3) % 13;
  for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) m->SetStep(axis, 0.001);
  m->RecomputeZRange();
  m->SetName(name);
  return m;
}

TAbbottOnAPage AbbottOnAPage(CApplication& app) {
  TAbbottOnAPage t;
  t.main = GetMainFrame();
  t.doc = app.GetActiveDocument();
  t.view = t.main ? dynamic_cast<CKXView*>(t.main->GetActiveView()) : nullptr;
  if (!t.doc || !t.view) std::_Exit(4);
  t.surface = Grooves(20, u"Grooves");
  t.doc->AddToBank(nullptr, t.surface, FALSE);
  t.doc->m_pCurrentStudiable = t.surface;
  t.main->SendMessage(WM_COMMAND, ID_STUDIES_INTERACTIVE_ABBOTT);
  t.abbott = NewestFrame<CIAAbbottReserve>(t.doc);
  if (!t.abbott) std::_Exit(6);
  t.view->ClickSelectReserve(t.abbott);
  Repaint(t.view);
  return t;
}

// What the shown window paints itself.
QImage OwnPicture(CIAAbbottReserve* frame) {
  QProcessPendingMessages();
  QWndImpl* p = QWndImpl::FromHandle(frame->m_wndAbbott.m_hWnd);
  QWidget* w = p ? (p->client ? p->client.data() : p->outer.data()) : nullptr;
  return w ? w->grab().toImage().convertToFormat(QImage::Format_RGB32) : QImage();
}

// Where the pictures differ, for the note: 0 when they are the same size and every pixel matches.
int DifferentPixels(const QImage& a, const QImage& b) {
  if (a.isNull() || a.size() != b.size()) return -1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += (a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF);
  return n;
}

// In heights and in depths: the inactive frame on the page, and the frame's bitmap, show the window's
// own picture over its rectangle pixel for pixel.
void DrivePictures(CApplication& app) {
  TAbbottOnAPage t = AbbottOnAPage(app);
  // Half as much room again as a plain study (the placement snaps it to the grid), within the page's margins.
  const CKXView::TSizeBasis b = t.view->GetSizeBasis();
  const CRect r = t.abbott->m_rect;
  Note("size=%g fits the page=%g\n", std::abs(r.Width() - 3 * b.W1 / 2) <= b.W1 / 10 && std::abs(r.Height() - 3 * b.H / 2) <= b.H / 10,
       r.left >= t.view->GetPageMargin() && r.right <= t.doc->m_nPageWidth - t.view->GetPageMargin());
  const struct {
    UINT command;
    const char* name;
  } modes[] = {{ID_STUDY_SCALE_HEIGHTS, "heights"}, {ID_STUDY_SCALE_DEPTHS, "depths"}};
  for (const auto& m : modes) {
    t.view->ClickSelectReserve(t.abbott);
    t.main->SendMessage(WM_COMMAND, ID_IA_CURVE_AND_DISTRIBUTION);
    t.main->SendMessage(WM_COMMAND, m.command);
    // The focus away from the window's edits: no caret in its picture.
    t.view->SetFocus();
    Repaint(t.view);
    const QImage own = OwnPicture(t.abbott);
    SaveMainWindowPicture((std::string("hosted_abbott_active_") + m.name + ".png").c_str());
    t.view->DeactivateActiveReserve();
    t.view->DeselectReserve(t.abbott);
    Repaint(t.view);
    SaveMainWindowPicture((std::string("hosted_abbott_inactive_") + m.name + ".png").c_str());
    const QImage* surface = QWindowSurface(t.view->m_hWnd);
    const CRect inner = t.view->PageToClientRect(t.abbott->m_rectInner);
    const QImage page = surface ? surface->copy(inner.left, inner.top, own.width(), own.height()) : QImage();
    CClientDC dc(t.view);
    HBITMAP h = t.abbott->RenderToBitmap(&dc);
    const QImage bitmap = QGdiImageFromBitmap(h);
    if (h) ::DeleteObject(h);
    bitmap.save(QCoreApplication::applicationDirPath() + "/hosted_abbott_bitmap_" + m.name + ".png");
    const CPoint at(t.abbott->m_rectInner.left - t.abbott->m_rect.left, t.abbott->m_rectInner.top - t.abbott->m_rect.top);
    Note(m.command == ID_STUDY_SCALE_HEIGHTS ? "heights: page differs=%g" : "depths: page differs=%g",
         DifferentPixels(own, page.convertToFormat(QImage::Format_RGB32)));
    Note(" bitmap size=%g differs=%g\n",
         bitmap.width() == t.abbott->m_rect.Width() + 1 && bitmap.height() == t.abbott->m_rect.Height() + 1,
         DifferentPixels(own, bitmap.copy(at.x, at.y, own.width(), own.height()).convertToFormat(QImage::Format_RGB32)));
  }
  study_frame_driving::WriteNotes();
}

// Where a page of the PDF shows a reddish pixel (the curve's colour), rendered by pdftoppm.
bool PrintedCurve(const std::filesystem::path& pdf) {
  const std::string raster = (pdf.parent_path() / "page").string();
  const std::string command = "pdftoppm -r 96 -f 1 -l 1 -singlefile -png '" + pdf.string() + "' '" + raster + "'";
  if (std::system(command.c_str()) != 0) return false;
  const QImage page(QString::fromStdString(raster + ".png"));
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QRgb c = page.pixel(x, y);
      if (qRed(c) > qGreen(c) + 80 && qRed(c) > qBlue(c) + 80) return true;
    }
  return false;
}

std::filesystem::path g_pdf;

// Preview and print with the frame active: the frame lends its window to the page while the page is
// printed and takes it back afterwards.
void DrivePrinting(CApplication& app) {
  TAbbottOnAPage t = AbbottOnAPage(app);
  if (QDefaultPrinterName() != PDF_PRINTER_NAME) {
    std::fprintf(stderr, "this system has a printer\n");
    return;
  }
  auto lent = [&] { return t.view->GetActiveReserve() == nullptr && !t.abbott->m_bActive && !t.abbott->m_wndAbbott.IsWindowVisible(); };
  auto back = [&] {
    QProcessPendingMessages();
    return t.view->GetActiveReserve() == t.abbott && t.abbott->m_bActive && t.abbott->m_wndAbbott.IsWindowVisible() &&
           Covers(t.view, t.abbott);
  };
  Note("active=%g\n", back());
  t.main->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW);
  QProcessPendingMessages();
  Note("preview: lent=%g", lent());
  SaveMainWindowPicture("hosted_abbott_preview.png");
  t.main->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE);
  Note(" back=%g\n", back());
  // The print dialog names the file. An active frame paints no window content: a curve on the paper
  // shows that the frame was lent while the page was drawn.
  CPrintDialog::s_pfnAnswer = [](CPrintDialog* p) -> BOOL {
    return StoreDevNames(p->m_pd.hDevNames, p->GetDriverName(), p->GetDeviceName(), CString(g_pdf.u16string().c_str()));
  };
  t.main->SendMessage(WM_COMMAND, ID_FILE_PRINT);
  CPrintDialog::s_pfnAnswer = nullptr;
  Note("print: back=%g curve printed=%g\n", back(), std::filesystem::exists(g_pdf) && PrintedCurve(g_pdf));
  study_frame_driving::WriteNotes();
}

// The bank's surface replaced (as a re-run of its operator does): the network and the active frame's
// window work on the new one.
void DriveReplacement(CApplication& app) {
  TAbbottOnAPage t = AbbottOnAPage(app);
  t.main->SendMessage(WM_COMMAND, ID_STUDIES_MICRO_VALLEYS);
  auto* network = NewestFrame<CMicroValleysNetworkReserve>(t.doc);
  if (!network) std::_Exit(5);
  t.view->ClickSelectReserve(t.abbott);
  const double density = network->m_dVectorDensity;
  const double range = t.abbott->m_wndAbbott.GetRange();
  // Grooves twice as many and twice as deep: a denser network.
  CKXMatrix16* next = Grooves(10, u"Grooves");
  for (int j = 0; j < next->GetNy(); ++j)
    for (int i = 0; i < next->GetNx(); ++i) next->At(i, j) *= 2;
  next->RecomputeZRange();
  int id = 0;
  for (POSITION pos = t.doc->m_Bank.GetHeadPosition(); pos;) {
    const CBankItem* item = t.doc->m_Bank.GetNext(pos);
    if (item->m_pStudiable == t.surface) id = item->m_nId;
  }
  Note("replaced=%g", id > 0 && t.doc->ReplaceBankStudiable(id - 1, next, FALSE));
  QProcessPendingMessages();
  Note(" network denser=%g\n", network->m_pNetworkMatrix && network->m_dVectorDensity > 1.2 * density);
  Note("curve on the new surface=%g range=%g", t.abbott->m_wndAbbott.m_pStudiable == next,
       std::fabs(t.abbott->m_wndAbbott.GetRange() - 2 * range) < 1e-9 * range);
  Note(" still shown over the frame=%g\n", t.abbott->m_wndAbbott.IsWindowVisible() && Covers(t.view, t.abbott));
  study_frame_driving::WriteNotes();
}

}  // namespace hosted_study_frames_test

TEST(HostedStudyFrames, NetworkSortedAndBearingWindowFollowingItsFrame) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = hosted_study_frames_test;
  t::g_dir = program_child::Folder("quorlands-hosted-studies", "");
  EXPECT_EXIT(program_child::RunProgram(t::g_dir, t::Drive), testing::ExitedWithCode(0),
              "network vectors=1 density published=1\n"
              "network active=1 its toolbar=1\nsorted mode=1 upper=1\n"
              "window made=1 hidden=1\nabbott active=1 window shown=1 over the frame=1 its toolbar=1\n"
              "distribution=1 heights=1\nmoved and followed=1\ndeactivated hidden=1\n"
              "saved=1 opened=1 cursor kept=1 network kept=1\n");
}

TEST(HostedStudyFrames, InactivePictureAndBitmapAreTheWindowsOwnInHeightsAndDepths) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = hosted_study_frames_test;
  const std::string dir = program_child::Folder("quorlands-hosted-pictures", "");
  EXPECT_EXIT(program_child::RunProgram(dir, t::DrivePictures), testing::ExitedWithCode(0),
              "size=1 fits the page=1\nheights: page differs=0 bitmap size=1 differs=0\n"
              "depths: page differs=0 bitmap size=1 differs=0\n");
}

TEST(HostedStudyFrames, PrintingLendsTheActiveFramesWindowToThePage) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm not installed";
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = hosted_study_frames_test;
  const std::string dir = program_child::Folder("quorlands-hosted-printing", "");
  t::g_pdf = std::filesystem::path(dir) / "printed.pdf";
  EXPECT_EXIT(program_child::RunProgram(dir, t::DrivePrinting), testing::ExitedWithCode(0),
              "(this system has a printer|active=1\npreview: lent=1 back=1\nprint: back=1 curve printed=1\n)");
}

TEST(HostedStudyFrames, ReplacedStudiableRebuildsTheNetworkAndTheCurve) {
  GTEST_FLAG_SET(death_test_style, "fast");
  namespace t = hosted_study_frames_test;
  const std::string dir = program_child::Folder("quorlands-hosted-replaced", "");
  EXPECT_EXIT(program_child::RunProgram(dir, t::DriveReplacement), testing::ExitedWithCode(0),
              "replaced=1 network denser=1\ncurve on the new surface=1 range=1 still shown over the frame=1\n");
}
