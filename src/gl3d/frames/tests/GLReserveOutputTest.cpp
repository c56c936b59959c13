// What the 3-D frame gives outside the page: printing (stretched page bitmap, or the scene drawn tile
// by tile at the printer's resolution), square bitmap copies to the clipboard, Edit > Copy, and the
// texture source dialog.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "DIB.h"
#include "DialogTestKit.h"
#include "DocView.h"
#include "FileDialog.h"
#include "GLRenderContext.h"
#include "GLReserve.h"
#include "GLWnd.h"
#include "GdiQt.h"
#include "KXMatrix16.h"
#include "Preferences.h"
#include "ProfileAccess.h"
#include "SpyLog.h"
#include "SurfaceView.h"
#include "TextureSourceDlg.h"
#include "Clipboard.h"
#include "MessageBoxes.h"
#include "Controls.h"
#include <set>
#include "resource.h"
#include "view_fixture.h"

namespace {

// A file that cannot be opened gives an empty string, not an error, so a search for missing text
// in a log that does not exist would succeed.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// How far two pictures of one scene are apart: the mean of the channel differences.
double MeanDifference(const QImage& a, const QImage& b) {
  // Pictures of different sizes get a value above every limit used here, so the comparison fails
  // and no pixel outside the smaller one is read.
  if (a.size() != b.size()) return 1e9;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  // Averaged over three channels: if only red differs, by 30 in every pixel, the result is 10. Two
  // empty pictures would divide zero by zero, and the resulting NaN fails a less-than check too.
  return sum / (3.0 * a.width() * a.height());
}

// Looks at every second pixel in both directions and drops the alpha byte, so the count is a lower
// bound. A blank area gives 1, which is how the tests tell a drawn scene from an empty one.
int DistinctColours(const QImage& image) {
  std::set<QRgb> colours;
  for (int y = 0; y < image.height(); y += 2)
    for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y) & 0xFFFFFF);
  return static_cast<int>(colours.size());
}

// Paths the replaced file dialog will hand out, first one first. SetUp empties the list, so no
// answer passes from one test to the next.
std::vector<CString> s_answers;
// SetUp does not reset this, so a test that checks the filter index sets it first.
DWORD s_nFilterAnswer = 1;
// Takes the place of the file dialog: each call uses up one queued path, and with none left it
// returns FALSE and leaves the output arguments alone.
BOOL AnswerFiles(CFileDialog*, std::vector<CString>& files, DWORD& nFilterIndex) {
  if (s_answers.empty()) return FALSE;
  files = {s_answers.front()};
  s_answers.erase(s_answers.begin());
  nFilterIndex = s_nFilterAnswer;
  return TRUE;
}

// Gives each test a shown page view and a document with three surfaces in its bank: two layers of
// one file and one surface of another. The file dialog hook and the high-resolution printing
// preference are global, so SetUp saves them and TearDown puts them back. Tests add a frame with
// AddGLFrame, then print it through Print and cut it out of the page with Part, or drive its
// clipboard and texture commands.
class GLFrameOutput : public view_test::PageViewTest {
 protected:
  void SetUp() override {
    PageViewTest::SetUp();
    m_frame->ShowWindow(SW_SHOW);
    // Saved before it is replaced, so that TearDown can restore whatever was installed.
    m_previousAnswer = CFileDialog::s_pfnAnswer;
    CFileDialog::s_pfnAnswer = AnswerFiles;
    s_answers.clear();
    m_bHiResBefore = GetPreferences().m_PrintPrefs.m_bHiResBitmap;
    // the frame's surface and a second layer of its file, and a surface of another file
    AddSurface(u"Surface", u"/data/part.vlk", 0);
    AddSurface(u"Layer 2", u"/data/part.vlk", 1);
    AddSurface(u"Other", u"/data/other.vlk", 2);
    // Opening in append mode creates the log if there is none and keeps what it already holds.
    std::ofstream(GetSpyLogPath().ToUtf8(), std::ios::app).flush();
  }
  void TearDown() override {
    GetPreferences().m_PrintPrefs.m_bHiResBitmap = m_bHiResBefore;
    CFileDialog::s_pfnAnswer = m_previousAnswer;
    PageViewTest::TearDown();
  }
  // Makes a surface of 48 columns by 40 rows. Pattern 0 is a slope with a 200-high checkerboard of
  // 8-cell squares: column 8 of row 0 gets 160 + 200 = 360. Pattern 1 is a checkerboard of 0 and
  // 1500 in 4-cell squares, and any other value gives a slope falling from 2000 to 120. The
  // different shapes keep the surfaces apart as textures.
  void AddSurface(const WCHAR* name, const WCHAR* path, int pattern) {
    auto* s = new CKXMatrix16(48, 40);
    for (int i = 0; i < 40; ++i)
      for (int j = 0; j < 48; ++j)
        s->At(j, i) = pattern == 0   ? 20 * j + 35 * i + ((i / 8 + j / 8) % 2) * 200
                      : pattern == 1 ? ((i / 4 + j / 4) % 2) * 1500
                                     : 2000 - 40 * j;
    s->m_dXStep = s->m_dYStep = s->m_dZStep = 1;
    s->m_dXRatio = s->m_dYRatio = s->m_dZRatio = 1;
    // The range depends on the values, so it is computed after they are all written.
    s->RecomputeZRange();
    s->SetName(name);
    s->SetFilePath(path);
    m_doc->AddToBank(nullptr, s, FALSE);
    // Only the first surface becomes the current one; the later ones are just further entries in
    // the bank.
    if (!m_doc->m_pCurrentStudiable) m_doc->m_pCurrentStudiable = s;
  }
  // The document pointer, the id and the place in the document's list are all set before
  // InitReserve runs. The id is the list's length plus one, so the first frame gets 1; it stays
  // unique as long as no frame is removed between two additions.
  CGLReserve* AddGLFrame(UINT nKind, const CRect& rect) {
    auto* f = new CGLReserve(m_view, rect, nKind, 0);
    f->m_pDocument = m_doc.get();
    f->m_nReserveId = static_cast<int>(m_doc->m_Reserves.GetCount()) + 1;
    m_doc->m_Reserves.AddTail(f);
    EXPECT_TRUE(f->InitReserve());
    return f;
  }
  // The frame printed on a page of 600 x 1000 screen pixels at nDpi.
  QImage Print(CGLReserve* f, int nDpi) {
    // The page is scaled from 96 dots per inch: at 300 dpi, 600 x 1000 becomes 1875 x 3125.
    const int w = MulDiv(600, nDpi, 96), h = MulDiv(1000, nDpi, 96);
    QImage page(w, h, QImage::Format_RGB32);
    page.fill(Qt::white);
    HDC hdc = QGdiCreatePreviewDC(&page, nDpi, w, h);
    {
      // The CDC only borrows the handle. Without Detach its destructor would delete the device
      // context, and the DeleteDC after this block would then act on a dead handle.
      CDC dc;
      dc.Attach(hdc);
      // The rectangle stays in screen pixels whatever nDpi is; the preview device context carries
      // the resolution.
      f->Draw(&dc, CRect(0, 0, 600, 1000));
      dc.Detach();
    }
    ::DeleteDC(hdc);
    return page;
  }
  // Cuts a screen rectangle out of a printed page, two device pixels in from each side, so that
  // rounding at the frame's edges stays out of the comparison. A left edge of 20 at 300 dpi is
  // 62.5, which MulDiv rounds to 63, so the cut starts at 65.
  static QImage Part(const QImage& page, const CRect& r, int nDpi) {
    return page.copy(MulDiv(r.left, nDpi, 96) + 2, MulDiv(r.top, nDpi, 96) + 2, MulDiv(r.Width(), nDpi, 96) - 4,
                     MulDiv(r.Height(), nDpi, 96) - 4);
  }
  static std::string LogText() { return ReadFile(GetSpyLogPath().ToUtf8()); }

  BOOL (*m_previousAnswer)(CFileDialog*, std::vector<CString>&, DWORD&) = nullptr;
  BOOL m_bHiResBefore = FALSE;
};

TEST(GLFrameTiles, AtMost1024x768AndHalfTheLargestViewport) {
  // Each row gives the largest viewport, the wanted picture size and the expected tile. The
  // expected side is the smallest of 1024 or 768, half the viewport and the picture's own side: a
  // viewport of 1000 x 600 gives 500 x 300. A side that comes out as 0, from half of 1 or from an
  // empty picture, means failure.
  struct Case {
    int maxW, maxH, w, h;
    BOOL ok;
    int tw, th;
  } cases[] = {
      {16384, 16384, 4960, 7016, TRUE, 1024, 768},  // an A4 frame at 600 dpi
      {1000, 600, 4960, 7016, TRUE, 500, 300},      // a small driver
      {16384, 16384, 300, 200, TRUE, 300, 200},     // one tile
      {1, 1, 300, 200, FALSE, 0, 0},
      {16384, 16384, 0, 200, FALSE, 0, 200},
  };
  for (const Case& c : cases) {
    int tw = -1, th = -1;
    EXPECT_EQ(CGLReserve::HighResolutionTile(c.maxW, c.maxH, c.w, c.h, tw, th), c.ok) << c.maxW << " " << c.w;
    // The tile size is compared only on success, so the sizes in the failing rows are never looked
    // at.
    if (c.ok) {
      EXPECT_EQ(tw, c.tw);
      EXPECT_EQ(th, c.th);
    }
  }
}

TEST_F(GLFrameOutput, ATiledDrawingMatchesTheSceneDrawnAtOnce) {
  CGLReserve* f = AddGLFrame(CGLReserve::KIND_CONTINUOUS, CRect(20, 20, 420, 320));
  // Draws the frame at 900 x 700 into a white bitmap, with the given viewport limits deciding the
  // tile size. Each call starts from a new bitmap, so nothing of one drawing can show in the next.
  auto draw = [&](int maxW, int maxH) {
    QImage out(900, 700, QImage::Format_RGB32);
    out.fill(Qt::white);
    CDC mem;
    EXPECT_TRUE(mem.CreateCompatibleDC(nullptr));
    HBITMAP hbm = QGdiBitmapFromImage(out);
    HGDIOBJ old = ::SelectObject(mem.GetSafeHdc(), hbm);
    EXPECT_TRUE(f->RenderHighResolution(&mem, maxW, maxH, 0, 0, 900, 700));
    ::SelectObject(mem.GetSafeHdc(), old);
    // Read only after the old bitmap is selected back, since a bitmap should not be in use by a
    // device context when it is read and deleted.
    QImage result = QGdiImageFromBitmap(hbm);
    ::DeleteObject(hbm);
    return result;
  };
  // Half of 4096 is above the 1024 x 768 limit, and that limit still covers the whole picture.
  const QImage whole = draw(4096, 4096);  // 900 x 700 in one tile
  // 900 is three tiles of 250 and one of 150, and 700 is three of 200 and one of 100, which makes
  // 16 tiles.
  const QImage tiled = draw(500, 400);    // tiles of 250 x 200, the last ones cut
  ASSERT_FALSE(whole.isNull());
  // Two blank pictures would match perfectly, so the scene has to be shown to be there first.
  EXPECT_GT(DistinctColours(whole), 20);
  // A one-column stripe hardly moves a mean over 900 columns, which is why the three columns
  // around the first seam, between 249 and 250, are compared separately with their own limit.
  EXPECT_LT(MeanDifference(whole, tiled), 3.0);
  // the tile seams show no background stripe: a column at a seam matches its neighbour in the whole
  EXPECT_LT(MeanDifference(whole.copy(249, 0, 3, 700), tiled.copy(249, 0, 3, 700)), 6.0);
  EXPECT_TRUE(tiled.save(QString::fromStdString(PngPath("gl_high_resolution_tiled").string())));
}

TEST_F(GLFrameOutput, PrintingStretchesInScreenResolutionOrWhenHighResolutionFailsAndDrawsTheSceneOtherwise) {
  CGLReserve* f = AddGLFrame(CGLReserve::KIND_MESHED, CRect(20, 20, 320, 260));
  const int dpi = 300;
  GetPreferences().m_PrintPrefs.m_bHiResBitmap = FALSE;
  // Printed first with the preference off, as the reference for both later prints.
  const QImage screen = Print(f, dpi);
  GetPreferences().m_PrintPrefs.m_bHiResBitmap = TRUE;
  const QImage high = Print(f, dpi);
  // The real limit is kept so that it can be put back once the fallback print is done.
  const int savedW = f->m_nMaxViewportWidth;
  f->m_nMaxViewportWidth = 0;  // no tile can be drawn
  const QImage fallback = Print(f, dpi);
  f->m_nMaxViewportWidth = savedW;

  const QImage screenPart = Part(screen, f->m_rect, dpi);
  EXPECT_GT(DistinctColours(screenPart), 10);
  // The fallback has to equal the screen-resolution print pixel for pixel, not just resemble it.
  EXPECT_EQ(Part(fallback, f->m_rect, dpi), screenPart);
  EXPECT_NE(std::string::npos,
            LogText().find("ERROR: CGLReserve::Draw(), unable to print in high-res mode, printing the low-res bitmap !"));
  const QImage highPart = Part(high, f->m_rect, dpi);
  EXPECT_GT(DistinctColours(highPart), 10);
  // Without this a silent fallback would pass, because the closeness check that follows accepts
  // identical pictures.
  EXPECT_NE(highPart, screenPart);
  // the same scene: close on the whole, though finer
  EXPECT_LT(MeanDifference(highPart, screenPart), 40.0);
  EXPECT_TRUE(highPart.save(QString::fromStdString(PngPath("gl_printed_high_resolution").string())));
  EXPECT_TRUE(screenPart.save(QString::fromStdString(PngPath("gl_printed_screen_resolution").string())));
}

TEST_F(GLFrameOutput, APrintPreviewStretchesThePageBitmapWhateverThePrintingMode) {
  CGLReserve* f = AddGLFrame(CGLReserve::KIND_CONTINUOUS, CRect(20, 20, 320, 260));
  GetPreferences().m_PrintPrefs.m_bHiResBitmap = TRUE;
  // With the preference on and no usable viewport, any attempt at a high-resolution drawing would
  // leave its error in the log, so an empty search result shows that the preview did not try.
  f->m_nMaxViewportWidth = 0;  // a high-resolution drawing would fail and say so
  // Emptied here because an error logged by an earlier print would make the search at the end
  // fail.
  std::ofstream(GetSpyLogPath().ToUtf8(), std::ios::trunc).flush();
  const int dpi = 150, w = MulDiv(600, dpi, 96), h = MulDiv(1000, dpi, 96);
  QImage page(w, h, QImage::Format_RGB32);
  page.fill(Qt::white);
  HDC hdc = QGdiCreatePreviewDC(&page, dpi, w, h);
  {
    CDC dc;
    dc.Attach(hdc);
    // The preview flag reaches the view through this structure, so the test goes through OnPrint,
    // whereas Print calls the frame's Draw directly.
    CPrintInfo info;
    info.m_bPreview = TRUE;
    m_view->OnPrint(&dc, &info);
    dc.Detach();
  }
  ::DeleteDC(hdc);
  EXPECT_EQ(LogText().find("unable to print in high-res mode"), std::string::npos);
  // The missing log message alone would also fit a frame that was not drawn at all.
  EXPECT_GT(DistinctColours(Part(page, f->m_rect, dpi)), 10);
}

TEST_F(GLFrameOutput, SquareBitmapCopiesGoToTheClipboardAndTheLastItemIsNotAvailable) {
  CGLReserve* f = AddGLFrame(CGLReserve::KIND_CONTINUOUS, CRect(20, 20, 420, 320));
  // The reference picture is rendered straight from the frame. The test has to delete this bitmap
  // itself.
  HBITMAP direct = f->RenderToDeviceBitmap(256, 256);
  ASSERT_TRUE(direct);
  const QImage expected = QGdiImageFromBitmap(direct);
  ::DeleteObject(direct);
  f->CopyAsBitmap(ID_GL_COPY_BITMAP_256);
  ASSERT_TRUE(::OpenClipboard(nullptr));
  // The handle belongs to the clipboard, so it is converted to an image before the clipboard is
  // closed and is not deleted here.
  const QImage copied = QGdiImageFromBitmap(static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP)));
  ::CloseClipboard();
  ASSERT_EQ(copied.size(), QSize(256, 256));
  EXPECT_EQ(copied, expected);
  EXPECT_GT(DistinctColours(copied), 10);

  // A second copy has to replace the first; a stale 256 x 256 bitmap would fail the size check.
  f->CopyAsBitmap(ID_GL_COPY_BITMAP_512);
  ASSERT_TRUE(::OpenClipboard(nullptr));
  EXPECT_EQ(QGdiImageFromBitmap(static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP))).size(), QSize(512, 512));
  ::CloseClipboard();

  // Set up before the command so that the message is recorded and can be checked.
  CMessageBoxRecorder boxes;
  f->CopyAsBitmap(ID_GL_COPY_BITMAP_OTHER);
  ASSERT_EQ(boxes.m_boxes.size(), 1u);
  EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"not yet implemented !"));
  // The mask 0xF0 keeps only the icon bits of the message box type, so the button flags do not
  // matter.
  EXPECT_EQ(boxes.m_boxes[0].nType & 0xF0, static_cast<UINT>(MB_ICONERROR));
}

TEST_F(GLFrameOutput, EditCopyPutsTheFramesPictureOnTheClipboard) {
  CGLReserve* f = AddGLFrame(CGLReserve::KIND_CONTINUOUS, CRect(20, 20, 420, 320));
  // The copy command is sent to the view, not to the frame, so the frame is selected first.
  m_view->SelectReserve(f, TRUE);
  m_view->SendMessage(WM_COMMAND, ID_EDIT_COPY);
  ASSERT_TRUE(::OpenClipboard(nullptr));
  const QImage copied = QGdiImageFromBitmap(static_cast<HBITMAP>(::GetClipboardData(CF_BITMAP)));
  ::CloseClipboard();
  ASSERT_FALSE(copied.isNull());
  EXPECT_GT(DistinctColours(copied), 10);
}

// ---- texture source

TEST_F(GLFrameOutput, TheLayerListHoldsTheSurfacesOfTheSameFileAndTheBankListEverySurface) {
  CGLReserve* f = AddGLFrame(CGLReserve::KIND_CONTINUOUS, CRect(20, 20, 420, 320));
  std::vector<CString> layers, bank;
  BOOL layerEnabled = FALSE, applyEnabled = FALSE;
  // The script has to be queued before ChooseCustomTexture, which does not return until the dialog
  // has been closed.
  CDialogScriptRunner runner;
  runner.Then(CDialogScript()
                  .Do([&](CDialog* d) {
                    auto* l = static_cast<CComboBox*>(d->GetDlgItem(IDC_TXS_LAYER_LIST));
                    auto* b = static_cast<CComboBox*>(d->GetDlgItem(IDC_TXS_BANK_LIST));
                    // The lists are copied out while the dialog is open, because its controls are
                    // gone once it closes.
                    for (int i = 0; i < l->GetCount(); ++i) {
                      CString s;
                      l->GetLBText(i, s);
                      layers.push_back(s);
                    }
                    for (int i = 0; i < b->GetCount(); ++i) {
                      CString s;
                      b->GetLBText(i, s);
                      bank.push_back(s);
                    }
                    layerEnabled = d->GetDlgItem(IDC_TXS_LAYER)->IsWindowEnabled();
                    applyEnabled = d->GetDlgItem(IDC_TXS_APPLY)->IsWindowEnabled();
                    EXPECT_EQ(d->IsDlgButtonChecked(IDC_TXS_LAYER), 1u);  // no source yet: the layer
                  })
                  .Click(IDCANCEL));
  f->ChooseCustomTexture();
  EXPECT_EQ(runner.m_shownTemplates, std::vector<UINT>{IDD_TEXTURE_SOURCE});
  // Other comes from another file, so it appears in the bank list below but not among the layers.
  EXPECT_EQ(layers, (std::vector<CString>{u"Surface", u"Layer 2"}));
  EXPECT_EQ(bank, (std::vector<CString>{u"Surface", u"Layer 2", u"Other"}));
  EXPECT_TRUE(layerEnabled);
  EXPECT_TRUE(applyEnabled);
  // Cancel leaves the frame without a custom texture, as it was before.
  EXPECT_EQ(f->m_pRenderContext->m_TextureParams.m_nKind, 0);
}

TEST_F(GLFrameOutput, ApplyShowsTheChoiceAndCancelPutsTheFormerTextureBackWhileOkKeepsIt) {
  CGLReserve* f = AddGLFrame(CGLReserve::KIND_CONTINUOUS, CRect(20, 20, 420, 320));
  // A reference to the frame's own parameters, so the script can see what Apply changed while the
  // dialog is still open.
  CGLCustomTextureParams& p = f->m_pRenderContext->m_TextureParams;
  int kindAfterApply = -1, selectionAfterApply = -1;
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .ClickRadio(IDC_TXS_BANK)
                    .Pick(IDC_TXS_BANK_LIST, 2)
                    .Click(IDC_TXS_APPLY)
                    .Do([&](CDialog*) {
                      kindAfterApply = p.m_nKind;
                      selectionAfterApply = p.m_nSelection2;
                    })
                    .Click(IDCANCEL));
    f->ChooseCustomTexture();
  }
  // These two values were read between Apply and Cancel, so they show that the choice reached the
  // frame before OK.
  EXPECT_EQ(kindAfterApply, 2);
  // The list entry was picked as 2, counted from 0, and is stored as 3.
  EXPECT_EQ(selectionAfterApply, 3);
  // The applied choice has to be undone completely, both the kind and the surface pointer.
  EXPECT_EQ(p.m_nKind, 0);
  EXPECT_EQ(p.m_pStudiable, nullptr);
  EXPECT_EQ(f->m_nRedrawState, 3);

  {
    CDialogScriptRunner runner;
    // This time Apply is left out, so OK alone has to carry the choice over to the frame.
    runner.Then(CDialogScript().ClickRadio(IDC_TXS_BANK).Pick(IDC_TXS_BANK_LIST, 2).Click(IDOK));
    f->ChooseCustomTexture();
  }
  EXPECT_EQ(p.m_nKind, 2);
  EXPECT_EQ(p.m_nSelection2, 3);
  ASSERT_NE(p.m_pStudiable, nullptr);
  // All the fixture's surfaces are 48 wide, so this shows that the pointer leads to a real
  // surface; the selection number above says which one.
  EXPECT_EQ(p.m_pStudiable->GetNx(), 48);
  EXPECT_TRUE(f->m_pRenderContext->m_bNeedsConfigure);
}

TEST_F(GLFrameOutput, BrowseRemembersFolderAndFilterAndAnUnreadablePictureDisablesOk) {
  CGLReserve* f = AddGLFrame(CGLReserve::KIND_CONTINUOUS, CRect(20, 20, 420, 320));
  const std::string good = (m_dir / "stripes.bmp").string(), bad = (m_dir / "broken.bmp").string();
  QImage stripes(64, 32, QImage::Format_RGB32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) stripes.setPixel(x, y, (x / 8) % 2 ? qRgb(200, 30, 30) : qRgb(30, 30, 200));
  ASSERT_TRUE(stripes.save(QString::fromStdString(good)));
  // The temporary stream closes at the end of the statement, so the file is complete on disk
  // before the dialog reads it.
  std::ofstream(bad) << "not a picture";

  CGLCustomTextureParams& p = f->m_pRenderContext->m_TextureParams;
  // One answer for one click on Browse; a second click would find the list empty and get FALSE.
  s_answers = {CString::FromUtf8(good)};
  s_nFilterAnswer = 1;
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript().Click(IDC_TXS_BROWSE).Click(IDOK));
    f->ChooseCustomTexture();
  }
  EXPECT_EQ(p.m_nKind, 3);
  // The texture keeps only the file name, while the profile entry checked below keeps the full
  // path.
  EXPECT_EQ(p.m_strPath, CString(u"stripes.bmp"));
  EXPECT_TRUE(p.m_Picture.HasPicture());
  EXPECT_EQ(ShellGetProfileString(CTextureSourceDlg::kBrowseSection, u"PreviousBitmapPath", u""), CString::FromUtf8(good));
  EXPECT_EQ(ShellGetProfileInt(CTextureSourceDlg::kBrowseSection, u"nFilterIndex", 0), 1u);

  // the picture chosen before, OK at once: nothing changed
  {
    CGLCustomTextureParams source;
    // The dialog works on a copy, so this run cannot disturb the frame's texture that is checked
    // again at the end.
    source.CopyFrom(p);
    CTextureSourceDlg dlg(&source, 0, TRUE, 1, &m_doc->m_Bank, f->GetPalette(), nullptr, nullptr, m_view);
    EXPECT_EQ(RunScripted(dlg, CDialogScript().Click(IDOK)), IDOK);
    EXPECT_FALSE(dlg.IsChanged());
  }

  // a file that does not decode: the message, and OK stays off until another source is chosen
  s_answers = {CString::FromUtf8(bad)};
  // Different from the 1 used before, so finding 3 in the profile later proves that this second
  // browse stored it.
  s_nFilterAnswer = 3;
  // Both flags start as the opposite of what is expected, so a script step that never ran would
  // make the test fail.
  BOOL okAfterBad = TRUE, okAfterBank = FALSE;
  CMessageBoxRecorder boxes;
  {
    CDialogScriptRunner runner;
    runner.Then(CDialogScript()
                    .Click(IDC_TXS_BROWSE)
                    .Do([&](CDialog* d) { okAfterBad = d->GetDlgItem(IDOK)->IsWindowEnabled(); })
                    .ClickRadio(IDC_TXS_BANK)
                    .Do([&](CDialog* d) { okAfterBank = d->GetDlgItem(IDOK)->IsWindowEnabled(); })
                    .Click(IDCANCEL));
    f->ChooseCustomTexture();
  }
  ASSERT_EQ(boxes.m_boxes.size(), 1u);
  EXPECT_EQ(boxes.m_boxes[0].strText, CString(u"erreur de lecture du fichier"));
  EXPECT_FALSE(okAfterBad);
  EXPECT_TRUE(okAfterBank);
  // The filter index is remembered although the picture itself could not be read.
  EXPECT_EQ(ShellGetProfileInt(CTextureSourceDlg::kBrowseSection, u"nFilterIndex", 0), 3u);
  EXPECT_EQ(p.m_strPath, CString(u"stripes.bmp"));  // Cancel kept the former texture
}

TEST_F(GLFrameOutput, TheDialogInBothPreviewModes) {
  CGLReserve* f = AddGLFrame(CGLReserve::KIND_CONTINUOUS, CRect(20, 20, 420, 320));
  // Each mode gets its own source parameters, dialog and picture file, so nothing chosen in the
  // first pass is there in the second.
  for (int mode : {0, 1}) {
    SCOPED_TRACE(mode);
    CGLCustomTextureParams source;
    CTextureSourceDlg dlg(&source, mode, TRUE, 1, &m_doc->m_Bank, f->GetPalette(), f, f->m_pRenderContext.get(),
                          m_view);
    std::vector<std::string> problems;
    QImage picture;
    const std::string png = PngPath("texture_source_mode_" + std::to_string(mode)).string();
    CDialogScript script;
    // The entry is picked before the bank radio button is clicked, and the picture is grabbed only
    // after both.
    script.Pick(IDC_TXS_BANK_LIST, 1)
        .ClickRadio(IDC_TXS_BANK)
        .Grab(png)
        .Do([&](CDialog* d) {
          for (const std::string& problem : DialogLooksProblems(d))
            // the 3-D preview lies over the hidden picture frame
            if (mode == 0 || problem.find("4693") == std::string::npos) problems.push_back(problem);
          EXPECT_TRUE(d->GetDlgItem(IDOK)->IsWindowEnabled());
          if (mode == 1) {
            CSurfaceView* view = static_cast<CTextureSourceDlg*>(d)->GetPreviewView();
            // An assertion inside the lambda leaves only the lambda; the script still goes on to
            // Cancel, so the dialog closes.
            ASSERT_TRUE(view);
            EXPECT_EQ(view->m_pRenderContext->m_nRenderingMode, 12);
            // Kind 2 is the bank source, the same value that Apply gives in the test above, so the
            // preview follows the choice without Apply.
            EXPECT_EQ(view->m_pRenderContext->m_TextureParams.m_nKind, 2);
            EXPECT_FALSE(d->GetDlgItem(IDC_TXS_PREVIEW)->IsWindowVisible());
          }
        })
        .Click(IDCANCEL);
    EXPECT_EQ(RunScripted(dlg, script), IDCANCEL);
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
    // Loading the file back shows that the grab really wrote a readable picture.
    picture.load(QString::fromStdString(png));
    EXPECT_FALSE(picture.isNull());
  }
}

TEST_F(GLFrameOutput, AFrameWhoseSurfaceLeftTheBankGetsNoDialog) {
  CGLReserve* f = AddGLFrame(CGLReserve::KIND_CONTINUOUS, CRect(20, 20, 420, 320));
  CGLCustomTextureParams source;
  // The bank holds three surfaces, so position 99 refers to none of them.
  CTextureSourceDlg dlg(&source, 0, TRUE, 99, &m_doc->m_Bank, f->GetPalette(), f, f->m_pRenderContext.get(), m_view);
  // The result is neither IDOK (1) nor IDCANCEL (2), so a caller can tell it from a closed dialog.
  // No script is needed, as nothing is shown that would wait for a click.
  EXPECT_EQ(dlg.DoModal(), 3);
}

}  // namespace
