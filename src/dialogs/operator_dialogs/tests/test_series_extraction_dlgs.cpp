// The dialogs of the extraction from a series: OK is on exactly while a box is checked, in a macro the
// choices are fixed, and the member chosen in the preview (profiles) or shown by the view (surfaces)
// goes back as the selected one.
#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DocumentPalettes.h"
#include "GdiObject.h"
#include "WindowLooks.h"
#include "WndDC.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "SeriesExtractionDlgs.h"
#include "SeriesExtractionOperator.h"
#include "SeriesViews.h"
#include "afxres.h"
#include "resource.h"

namespace {

// With ny = 1 the members are profiles, otherwise surfaces. The factor k + 2 gives each member its
// own slope and k * 60 its own offset, so that they can be told apart in the pictures. Each
// member's range is computed before that of the series.
std::unique_ptr<CKXMatrix16Series> Series(int n, int ny) {
  auto series = std::make_unique<CKXMatrix16Series>(n);
  for (int k = 0; k < n; ++k) {
    auto* m = new CKXMatrix16(80, ny);
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < 80; ++x) m->At(x, y) = ((x * (k + 2) + y * 3) % 40) * 25 + k * 60;
    for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) m->SetStep(axis, 0.001);
    m->RecomputeZRange();
    series->SetMember(k, m);
  }
  series->RecomputeZRange();
  return series;
}

bool Enabled(CDialog* d, UINT id) { return d->GetDlgItem(static_cast<int>(id))->IsWindowEnabled(); }

// Each box alone checked, then none: OK follows.
void CheckChoiceTable(CDialogScript& script, const UINT (&boxes)[4], std::vector<std::string>& wrong) {
  // The steps are recorded here and run later, in RunScripted, so the lambdas may refer only to
  // things that outlive this function: the box tables of the namespace and the caller's list.
  // SetCheck changes a box without notifying the dialog, so OK is not brought up to date by this
  // step alone.
  auto uncheckAll = [&boxes](CDialog* d) {
    for (int k = 0; k < 4; ++k) static_cast<CButton*>(d->GetDlgItem(boxes[k]))->SetCheck(BST_UNCHECKED);
  };
  // -1 stands for no box checked; 0 to 3 check that box alone.
  for (int only = -1; only < 4; ++only) {
    script.Do(uncheckAll);
    if (only >= 0) script.ClickBox(boxes[only]);
    // A click on a box sends its BN_CLICKED; the unchecked start needs one too.
    if (only < 0) script.Do([&boxes](CDialog* d) {
      d->SendMessage(WM_COMMAND, MAKEWPARAM(boxes[0], BN_CLICKED), reinterpret_cast<LPARAM>(d->GetDlgItem(boxes[0])->m_hWnd));
    });
    // The loop variable is captured by value, because the step runs after the loop has ended. A
    // failure reads, for example, "box 2: OK off" when OK should have been on.
    script.Do([&wrong, only](CDialog* d) {
      if (Enabled(d, IDOK) != (only >= 0)) wrong.push_back("box " + std::to_string(only) + ": OK " + (only >= 0 ? "off" : "on"));
    });
  }
  // The table leaves the first box alone checked.
  script.Do(uncheckAll).ClickBox(boxes[0]);
}

// The first entry matters: CheckChoiceTable leaves it alone checked, which is why both tests
// expect m_bExtractSelected afterwards. The other three follow the same order in both tables.
constexpr UINT kProfileBoxes[4] = {IDC_SPX_SELECTED, IDC_SPX_UPPER, IDC_SPX_LOWER, IDC_SPX_MEAN};
constexpr UINT kSurfaceBoxes[4] = {IDC_SSX_DISPLAYED, IDC_SSX_UPPER, IDC_SSX_LOWER, IDC_SSX_MEAN};

}  // namespace

TEST(SeriesExtractionDialogs, OkFollowsTheBoxesAndTheChosenProfileGoesBack) {
  view_test::CDocumentPalettes palettes;
  auto series = Series(6, 1);
  CSeriesExtractionDialogRecord record(u"CSeriesProfileExtractionDlg");
  record.m_pInput = series.get();
  record.m_nSelectedID = 0;
  // Set at the start but expected FALSE at the end, which shows that the record is filled from the
  // boxes and does not keep its old value.
  record.m_bExtractMean = TRUE;
  CSeriesProfileExtractionDlg dlg(IDD_SERIES_PROFILE_EXTRACTION, 0, nullptr, FALSE);
  dlg.SetRecord(record);
  std::vector<std::string> wrong, looks;
  CDialogScript script;
  script.Do([&](CDialog* d) { looks = DialogLooksProblems(d); });
  CheckChoiceTable(script, kProfileBoxes, wrong);
  script.ClickBox(IDC_SPX_UPPER);
  script.Do([](CDialog* d) {
    auto* p = static_cast<CSeriesProfileExtractionDlg*>(d);
    // The slider is put on 3 and the Previous button steps back to 2, the index expected in the
    // record. The click is sent to the preview, which is the parent of that button, not to the
    // dialog.
    p->m_Preview.m_Slider.SetPos(3);
    p->m_Preview.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_SPV_PREVIOUS, BN_CLICKED),
                             reinterpret_cast<LPARAM>(p->m_Preview.GetDlgItem(IDC_SPV_PREVIOUS)->m_hWnd));
  });
  script.Grab(DialogPicture("series-profile-extraction"));
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(dlg, script), IDOK);
  EXPECT_EQ(looks, std::vector<std::string>{});
  EXPECT_EQ(wrong, std::vector<std::string>{});
  dlg.GetRecord(record);
  EXPECT_EQ(record.m_nSelectedID, 2);
  EXPECT_TRUE(record.m_bExtractSelected);
  EXPECT_TRUE(record.m_bExtractSup);
  EXPECT_FALSE(record.m_bExtractInf);
  EXPECT_FALSE(record.m_bExtractMean);
}

TEST(SeriesExtractionDialogs, OkFollowsTheBoxesAndTheShownSurfaceGoesBack) {
  view_test::CDocumentPalettes palettes;
  auto series = Series(4, 30);
  CSeriesExtractionDialogRecord record(u"CSeriesSurfaceExtractionDlg");
  record.m_pInput = series.get();
  record.m_nSelectedID = 1;
  CSeriesSurfaceExtractionDlg dlg(0, nullptr, nullptr);
  dlg.SetRecord(record);
  std::vector<std::string> wrong, looks;
  int shownAtStart = -1;
  CDialogScript script;
  script.Do([&](CDialog* d) {
    looks = DialogLooksProblems(d);
    // Read before any step moves the view, to show that it opens on the stored member 1.
    // SelectNext later takes it to 2, the value that has to come back.
    shownAtStart = static_cast<CSeriesSurfaceExtractionDlg*>(d)->m_pView->m_nCurrentItem;
  });
  CheckChoiceTable(script, kSurfaceBoxes, wrong);
  script.ClickBox(IDC_SSX_MEAN);
  script.Do([](CDialog* d) { static_cast<CSeriesSurfaceExtractionDlg*>(d)->m_pView->SelectNext(); });
  script.Grab(DialogPicture("series-surface-extraction"));
  script.Click(IDOK);
  ASSERT_EQ(RunScripted(dlg, script), IDOK);
  EXPECT_EQ(looks, std::vector<std::string>{});
  EXPECT_EQ(wrong, std::vector<std::string>{});
  EXPECT_EQ(shownAtStart, 1);
  dlg.GetRecord(record);
  EXPECT_EQ(record.m_nSelectedID, 2);
  EXPECT_TRUE(record.m_bExtractSelected);
  EXPECT_TRUE(record.m_bExtractMean);
  EXPECT_FALSE(record.m_bExtractSup);
}

TEST(SeriesExtractionDialogs, InAMacroTheChoicesAreFixedAndWithoutASeriesTheDialogEnds) {
  view_test::CDocumentPalettes palettes;
  auto profiles = Series(3, 1);
  auto surfaces = Series(3, 20);
  struct TCase {
    const char* name;
    // Each factory fills the record with its series and returns the dialog as a CDialog, so that
    // one loop can run both classes.
    std::function<std::unique_ptr<CDialog>(CSeriesExtractionDialogRecord&)> make;
    const UINT* boxes;
  };
  const TCase cases[] = {
      {"profiles",
       [&](CSeriesExtractionDialogRecord& r) {
         r.m_pInput = profiles.get();
         // Macro mode reaches this dialog through the last constructor argument, while the surface
         // dialog takes it from m_bMacroMode in the record.
         auto d = std::make_unique<CSeriesProfileExtractionDlg>(IDD_SERIES_PROFILE_EXTRACTION, 3, nullptr, TRUE);
         d->SetRecord(r);
         return std::unique_ptr<CDialog>(std::move(d));
       },
       kProfileBoxes},
      {"surfaces",
       [&](CSeriesExtractionDialogRecord& r) {
         r.m_pInput = surfaces.get();
         r.m_bMacroMode = TRUE;
         auto d = std::make_unique<CSeriesSurfaceExtractionDlg>(3, nullptr, nullptr);
         d->SetRecord(r);
         return std::unique_ptr<CDialog>(std::move(d));
       },
       kSurfaceBoxes},
  };
  for (const TCase& c : cases) {
    CSeriesExtractionDialogRecord record(u"x");
    auto dlg = c.make(record);
    std::vector<UINT> enabled;
    bool okOn = false;
    CDialogScript script;
    script.Do([&](CDialog* d) {
      // Collecting the ids of the enabled boxes makes a failure name the ones that should have
      // been fixed.
      for (int k = 0; k < 4; ++k)
        if (Enabled(d, c.boxes[k])) enabled.push_back(c.boxes[k]);
      // OK has to stay available although no choice can be changed, or the dialog could not be
      // accepted in a macro.
      okOn = Enabled(d, IDOK);
    });
    script.Click(IDOK);
    EXPECT_EQ(RunScripted(*dlg, script), IDOK) << c.name;
    EXPECT_EQ(enabled, std::vector<UINT>{}) << c.name;
    EXPECT_TRUE(okOn) << c.name;
  }
  // No series: both end at once with 3.
  CSeriesExtractionDialogRecord empty(u"x");
  // The record's input was not set. The scripts are empty because no step should be needed to
  // close the dialogs.
  CSeriesProfileExtractionDlg profileDlg(IDD_SERIES_PROFILE_EXTRACTION, 0, nullptr, FALSE);
  profileDlg.SetRecord(empty);
  EXPECT_EQ(RunScripted(profileDlg, CDialogScript()), 3);
  CSeriesSurfaceExtractionDlg surfaceDlg(0, nullptr, nullptr);
  surfaceDlg.SetRecord(empty);
  EXPECT_EQ(RunScripted(surfaceDlg, CDialogScript()), 3);
}

// "Apply the Operator?" as the dialog shows it, against the same text drawn here in the dialog's font
// (bold or not) and colour on the dialog's background, pixel for pixel.
TEST(SeriesExtractionDialogs, ApplyTheOperatorIsBoldInItsColourOnTheProfileDialogOnly) {
  view_test::CDocumentPalettes palettes;
  auto profiles = Series(3, 1);
  auto surfaces = Series(3, 20);
  struct TCase {
    const char* name;
    // Also selects the dialog: TRUE builds the profile one, FALSE the surface one.
    bool bold;
    COLORREF colour;
  };
  const TCase cases[] = {{"series-profile-extraction-label", true, RGB(0, 150, 180)},
                         {"series-surface-extraction-label", false, RGB(0, 0, 0)}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    CSeriesExtractionDialogRecord record(u"x");
    record.m_pInput = c.bold ? profiles.get() : surfaces.get();
    std::unique_ptr<CDialog> dlg;
    if (c.bold) {
      auto d = std::make_unique<CSeriesProfileExtractionDlg>(IDD_SERIES_PROFILE_EXTRACTION, 0, nullptr, FALSE);
      d->SetRecord(record);
      dlg = std::move(d);
    } else {
      auto d = std::make_unique<CSeriesSurfaceExtractionDlg>(0, nullptr, nullptr);
      d->SetRecord(record);
      dlg = std::move(d);
    }
    // A failed ASSERT inside the script step leaves only that lambda, so this text remains and the
    // comparison with an empty string fails too.
    std::string difference = "not compared";
    CDialogScript script;
    script.Do([&](CDialog* d) {
      const std::string path = DialogPicture(c.name);
      // Forces any pending painting before the picture is taken.
      d->UpdateWindow();
      ASSERT_TRUE(QSaveWindowPicture(d->m_hWnd, path.c_str()));
      const QImage shown(QString::fromStdString(path));
      CWnd* label = d->GetDlgItem(IDC_APPLY_OPERATOR);
      CRect r;
      label->GetWindowRect(&r);
      // GetWindowRect gives screen coordinates; they are turned into client coordinates, which are
      // then used directly as pixel positions in the picture.
      d->ScreenToClient(&r);
      ASSERT_LE(r.right, shown.width());
      LOGFONT lf{};
      // The dialog's own font is copied and only its weight changed, so face and size match the
      // label.
      CFont::FromHandle(reinterpret_cast<HFONT>(d->SendMessage(WM_GETFONT)))->GetObject(sizeof lf, &lf);
      lf.lfWeight = c.bold ? FW_BOLD : FW_NORMAL;
      CFont font;
      font.CreateFontIndirect(&lf);
      CClientDC screen(d);
      CDC mem;
      CBitmap bmp;
      mem.CreateCompatibleDC(&screen);
      // The bitmap is made from the screen DC, because a new memory DC holds a monochrome bitmap
      // and would give one without colours.
      bmp.CreateCompatibleBitmap(&screen, r.Width(), r.Height());
      CBitmap* oldBmp = mem.SelectObject(&bmp);
      // The label's top left pixel is taken as the background, which requires that no text reaches
      // it.
      const QRgb bg = shown.pixel(r.left, r.top);
      mem.FillSolidRect(0, 0, r.Width(), r.Height(), RGB(qRed(bg), qGreen(bg), qBlue(bg)));
      CFont* oldFont = mem.SelectObject(&font);
      mem.SetBkMode(TRANSPARENT);
      mem.SetTextColor(c.colour);
      CRect box(0, 0, r.Width(), r.Height());
      // The text is drawn in a box of the label's size, so that DT_WORDBREAK wraps it at the same
      // width.
      mem.DrawText(CString(u"Apply the Operator?"), &box, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX);
      // Cleared only once both images exist. The loops stop at the first pixel that differs and
      // report it as x,y from the label's corner.
      difference.clear();
      for (int y = 0; y < r.Height() && difference.empty(); ++y)
        for (int x = 0; x < r.Width() && difference.empty(); ++x) {
          const QRgb p = shown.pixel(r.left + x, r.top + y);
          // QRgb and COLORREF keep red and blue in opposite places, so the pixel is rebuilt with
          // RGB before it is compared.
          if (RGB(qRed(p), qGreen(p), qBlue(p)) != mem.GetPixel(x, y))
            difference = std::to_string(x) + "," + std::to_string(y);
        }
      // The bitmap is destroyed before the memory DC, being declared after it, so both old objects
      // are selected back first; an object still selected in a DC cannot be deleted properly.
      mem.SelectObject(oldFont);
      mem.SelectObject(oldBmp);
    });
    script.Click(IDCANCEL);
    RunScripted(*dlg, script);
    EXPECT_EQ(difference, "");
  }
}
