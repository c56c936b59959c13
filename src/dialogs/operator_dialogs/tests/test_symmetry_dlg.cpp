// The symmetry dialogs driven by the real operator: the mirrors of surfaces, binary images, series and
// profiles as the previews show them and the operator takes them, the two series previews kept on one
// member, and a stopped mirror that leaves no result to hand over.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QImage>
#include <set>

#include "BinaryMatrix.h"
#include "KXDialog.h"
#include "WindowLooks.h"
#include "DialogPictures.h"
#include "KXMatrix16Series.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "SeriesViews.h"
#include "SymmetryDlg.h"
#include "SymmetryOperator.h"
#include "operator_dialog_fixture.h"
#include "resource.h"

using namespace operator_dialog_test;

namespace {

// Each test builds a source from known numbers, hands it to a symmetry operator and runs the
// operator's dialog through Define with a script of clicks and looks. The looks copy what the open
// dialog holds into locals of the test, and the checks on them follow once Define has returned.
// The settings a dialog opens with come from the stored profile values, so a test that depends on
// them writes them first. Where the dialog was accepted, RunOperator repeats the mirror and its
// first result is held against the same expectation as the preview.
class SymmetryDialogs : public OperatorDialogTest {
 protected:
  // The base set-up runs first, then both dialogs are registered by name. They share one record
  // type, so surface and profile choices travel in the same form.
  void SetUp() override {
    OperatorDialogTest::SetUp();
    Register<CSymmetryDlg, CSymmetryDialogRecord>(u"CSymmetryDlg");
    Register<C2DSymmetryDlg, CSymmetryDialogRecord>(u"C2DSymmetryDlg");
  }
};

// nx x ny, z = x + 100 y (+ nOffset), steps of 1 µm.
CKXMatrix16* Numbered(int nx, int ny, int nOffset = 0) {
  auto* m = new CKXMatrix16(nx, ny);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) m->At(i, j) = i + 100 * j + nOffset;
  m->SetStep(AXIS_X, 1.0);
  m->SetStep(AXIS_Y, 1.0);
  m->RecomputeZRange();
  m->SetName(u"S");
  return m;
}

// The samples of a against b read through the map (x, y) -> (x', y') and a sign.
bool SameMapped(const CKXMatrix16& a, const CKXMatrix16& b, const std::function<CPoint(int, int)>& map, int nSign) {
  if (a.GetNx() != b.GetNx() || a.GetNy() != b.GetNy()) return false;
  for (int j = 0; j < a.GetNy(); ++j)
    for (int i = 0; i < a.GetNx(); ++i) {
      const CPoint p = map(i, j);
      if (a.At(i, j) != nSign * b.At(p.x, p.y)) return false;
    }
  return true;
}

// A progress window whose STOP is pressed: every kernel that asks gets told to stop.
class CStoppedBarGraph : public IBarGraph {
 public:
  void PushLevel() override { ++m_nDepth; }
  void PopLevel() override { --m_nDepth; }
  void Reset() override { m_nDepth = 0; }
  void SetStage(double, double) override {}
  // The 0 is the answer that tells a kernel to stop. It comes on the first call, so no kernel that
  // heeds it gets to its end.
  int SetProgress(double, double) override { return 0; }
  void SetText(const CString&) override {}
  void SetTextFromResource(UINT) override {}
  BOOL IsSilent() const override { return TRUE; }
  void SetSilent(BOOL) override {}
  int GetDepth() const override { return m_nDepth; }
  int m_nDepth = 0;
};

}  // namespace

// One map and one sign describe a case, and they are applied twice: to the preview while the
// dialog is open and to the operator's result afterwards. Agreement of both with the source means
// that the user gets what was shown.
TEST_F(SymmetryDialogs, SurfaceMirrorsAsShownAndTakenByTheOperator) {
  struct Case {
    const char* name;
    std::vector<UINT> clicks;  // from the default: mirror in Y only
    std::function<CPoint(int, int)> map;
    int nSign;
    // Decides three things at once: whether OK must be enabled, which button closes the dialog,
    // and whether Define must report success.
    BOOL bOk;
  };
  const int nx = 7, ny = 5;
  const Case cases[] = {
      {"Y", {}, [&](int i, int j) { return CPoint(i, ny - 1 - j); }, 1, TRUE},
      {"X and Y: a half turn", {IDC_SYM_MIRROR_X}, [&](int i, int j) { return CPoint(nx - 1 - i, ny - 1 - j); }, 1, TRUE},
      {"Z", {IDC_SYM_MIRROR_Y, IDC_SYM_MIRROR_Z}, [](int i, int j) { return CPoint(i, j); }, -1, TRUE},
      {"none", {IDC_SYM_MIRROR_Y}, [](int i, int j) { return CPoint(i, j); }, 1, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stored names give the axis of symmetry, not the direction that is reversed: X selected
    // opens the dialog with the mirror in Y, as the case without clicks expects. All three are
    // written again for each case, so what an accepted case stored cannot leak into the next.
    ShellWriteProfileInt(u"Dialogs\\Symmetry", u"XSymmetrySelected", 1);
    ShellWriteProfileInt(u"Dialogs\\Symmetry", u"YSymmetrySelected", 0);
    ShellWriteProfileInt(u"Dialogs\\Symmetry", u"ZSymmetrySelected", 0);
    // The pointer is kept beside the operator's input, because the look inside the dialog and the
    // last check both read the source through it.
    CKXMatrix16* source = Numbered(nx, ny);
    CSymmetryOperator op(Add(source));
    // Starts as false, so a script whose look never ran fails the test.
    bool previewSame = false;
    BOOL okEnabled = FALSE;
    std::vector<std::string> problems;
    CDialogScript script;
    // A click toggles a box. The Z case therefore first clears the mirror in Y that was on at
    // opening and then sets Z.
    for (UINT id : c.clicks) script.ClickBox(id);
    script.Do([&](CDialog* d) {
      auto* dlg = static_cast<CSymmetryDlg*>(d);
      const auto* preview = dynamic_cast<CKXMatrix16*>(dlg->m_pResult.get());
      // With no mirror chosen a preview is still expected, equal to the source, although OK is
      // off. A missing result or one of another type makes the cast null and the check false.
      previewSame = preview && SameMapped(*preview, *source, c.map, c.nSign);
      okEnabled = Enabled(d, IDOK);
      problems = DialogLooksProblems(d);
    });
    // Only the half turn meets both conditions: Z needs two clicks, Y none, and the case without a
    // mirror is not accepted.
    if (c.bOk && c.clicks.size() == 1) script.Grab(DialogPicture("surface-symmetry"));
    script.Click(c.bOk ? IDOK : IDCANCEL);
    const BOOL defined = Define(op, std::move(script));
    EXPECT_TRUE(previewSame);
    EXPECT_EQ(okEnabled, c.bOk);
    EXPECT_EQ(defined, c.bOk);
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
    // A cancelled dialog has defined nothing for the operator to run.
    if (!c.bOk) continue;
    // An assertion rather than an expectation, since the next line reads the first result.
    ASSERT_TRUE(op.RunOperator());
    EXPECT_TRUE(SameMapped(*static_cast<CKXMatrix16*>(op.m_lstResults[0]), *source, c.map, c.nSign));
  }
}

TEST_F(SymmetryDialogs, ABinaryImageMirroredInZSwapsGrainsAndBackground) {
  // The choices are stored before the dialog opens, so the script needs no clicks to reach the
  // inversion.
  ShellWriteProfileInt(u"Dialogs\\Symmetry", u"XSymmetrySelected", 0);
  ShellWriteProfileInt(u"Dialogs\\Symmetry", u"ZSymmetrySelected", 1);
  auto* image = new CBinaryMatrix(6, 4);
  image->At(1, 1) = image->At(2, 1) = 1;
  image->RecomputeZRange();
  CSymmetryOperator op(Add(image));
  std::string hint;
  // The number also tells what went wrong: -1 means the look never ran, 0 that there was no binary
  // result, and -2 that the wrong samples were set.
  int grains = -1;
  ASSERT_TRUE(Define(op, CDialogScript()
                             .Do([&](CDialog* d) {
                               hint = Text(d, IDC_SYM_Z_HINT).ToUtf8();
                               const auto* r = dynamic_cast<CBinaryMatrix*>(static_cast<CSymmetryDlg*>(d)->m_pResult.get());
                               grains = 0;
                               // The test of r sits in the outer loop's condition, so without a
                               // binary result no sample is read.
                               for (int j = 0; r && j < 4; ++j)
                                 for (int i = 0; i < 6; ++i) grains += r->At(i, j) != 0;
                               // The count alone would not notice a grain that moved. So (1, 1),
                               // set in the source, must now be clear, and (0, 0), background
                               // before, must be set.
                               if (r && (r->At(1, 1) != 0 || r->At(0, 0) == 0)) grains = -2;
                             })
                             .Click(IDOK)));
  EXPECT_EQ(hint, "(invert background and grains)");
  // The image has 6 x 4 = 24 samples, two of them set; inverted, the other 22 are set.
  EXPECT_EQ(grains, 22);
}

TEST_F(SymmetryDialogs, TheSeriesPreviewsStayOnOneMember) {
  auto* series = new CKXMatrix16Series(3);
  // The members are the same surface raised by 0, 1000 and 2000.
  for (int k = 0; k < 3; ++k) series->SetMember(k, Numbered(16, 12, 1000 * k));
  series->RecomputeZRange();
  series->SetName(u"Series");
  CSymmetryOperator op(Add(series));
  std::vector<std::string> shown;
  // Notes the current member of both views as source/result. The casts hold because a series is
  // the input here, whose views are series views.
  auto items = [&](CDialog* d) {
    auto* dlg = static_cast<CSymmetryDlg*>(d);
    auto* s = static_cast<CSeriesSurfaceView*>(dlg->m_pSourceView.get());
    auto* r = static_cast<CSeriesSurfaceView*>(dlg->m_pResultView.get());
    shown.push_back(std::to_string(s->m_nCurrentItem) + "/" + std::to_string(r->m_nCurrentItem));
  };
  CDialogScript script;
  // The member is chosen once in the source view and further down once in the result view, so the
  // coupling is tried in both directions.
  script.Do([&](CDialog* d) { static_cast<CSeriesSurfaceView*>(static_cast<CSymmetryDlg*>(d)->m_pSourceView.get())->SelectItem(1); });
  script.Do(items);
  script.Grab(DialogPicture("surface-symmetry-series"));
  script.Do([&](CDialog* d) { static_cast<CSeriesSurfaceView*>(static_cast<CSymmetryDlg*>(d)->m_pResultView.get())->SelectItem(2); });
  script.Do(items);
  // Changing a mirror makes a new result. The look after it checks that this does not send the
  // views back to the first member.
  script.ClickBox(IDC_SYM_MIRROR_Z);
  script.Do(items);
  script.Click(IDOK);
  ASSERT_TRUE(Define(op, std::move(script)));
  EXPECT_EQ(shown, (std::vector<std::string>{"1/1", "2/2", "2/2"}));
  ASSERT_TRUE(op.RunOperator());
  const auto* result = static_cast<CKXMatrix16Series*>(op.m_lstResults[0]);
  // Rows reversed and heights inverted: along X the heights fall by one, along Y they rise by 100.
  const CKXMatrix16* last = result->GetMember(2);
  // Differences are taken so that a constant added to the whole member would not matter. In member
  // 2 the first row comes from source row 11, which starts at 3100, and the second from row 10,
  // which starts at 3000. Inverted they are -3100 and -3000, a rise of 100.
  EXPECT_EQ(last->At(1, 0) - last->At(0, 0), -1);
  EXPECT_EQ(last->At(0, 1) - last->At(0, 0), 100);
}

TEST_F(SymmetryDialogs, AStoppedMirrorLeavesNoResultAndOkOff) {
  ShellWriteProfileInt(u"Dialogs\\Symmetry", u"XSymmetrySelected", 1);
  CSymmetryOperator op(Add(Numbered(64, 64)));
  CStoppedBarGraph stopped;
  // Put in place before Define, because the preview is computed while the dialog is open. The bar
  // graph lives on this function's stack, so the previous one has to be current again before the
  // test returns.
  IBarGraph* previous = SetCurrentBarGraph(&stopped);
  // Both values start opposite to what is expected, so a look that never ran cannot pass.
  bool noResult = false;
  BOOL okEnabled = TRUE;
  const BOOL defined = Define(op, CDialogScript()
                                      .Do([&](CDialog* d) {
                                        noResult = !static_cast<CSymmetryDlg*>(d)->m_pResult;
                                        okEnabled = Enabled(d, IDOK);
                                      })
                                      .Click(IDCANCEL));
  // Restored ahead of the checks; no assertion stands between the two calls that could leave the
  // test early with the stopped one still current.
  SetCurrentBarGraph(previous);
  EXPECT_FALSE(defined);
  EXPECT_TRUE(noResult);
  EXPECT_FALSE(okEnabled);
}

// Clicking the boxes on and off must lead back to the same profile each time. A result built on
// the previous result instead of the source would drift away from it.
TEST_F(SymmetryDialogs, ProfileDirectionAndAltitudesFromTheSourceEachTime) {
  auto* profile = new CKXMatrix16(200, 1);
  // The heights are not symmetric, so the reversed profile cannot pass for the original: the first
  // sample is 0 and the last is 7363 % 150 = 13.
  for (int i = 0; i < 200; ++i) profile->At(i, 0) = (i * 37) % 150;
  profile->SetStep(AXIS_X, 1.0);
  profile->RecomputeZRange();
  profile->SetName(u"P");
  CSymmetryOperator op(Add(profile));
  auto reversed = [](int i, int j) { return CPoint(199 - i, j); };
  std::vector<std::string> seen;
  // Sums up the dialog in two words. The first is "reversed" for the mirrored source, "other" for
  // any other result and "none" without one; the second tells whether OK is enabled.
  auto look = [&](CDialog* d) {
    const auto* r = dynamic_cast<CKXMatrix16*>(static_cast<C2DSymmetryDlg*>(d)->m_pResult.get());
    std::string s = r && SameMapped(*r, *profile, reversed, 1) ? "reversed" : r ? "other" : "none";
    seen.push_back(s + (Enabled(d, IDOK) ? " ok" : " off"));
  };
  std::vector<std::string> problems;
  CDialogScript script;
  script.Do(look).Do([&](CDialog* d) { problems = DialogLooksProblems(d); }).Grab(DialogPicture("profile-symmetry"));
  // The first click takes the mirror away, which leaves a result that is not reversed and OK off;
  // the second brings it back.
  script.ClickBox(IDC_SYM_MIRROR_X).Do(look);
  script.ClickBox(IDC_SYM_MIRROR_X).Do(look);
  // Inverted twice, the altitudes must be those of the reversed source again, with the direction
  // left alone.
  script.ClickBox(IDC_SYM_MIRROR_Z).ClickBox(IDC_SYM_MIRROR_Z).Do(look);
  script.Click(IDOK);
  ASSERT_TRUE(Define(op, std::move(script)));
  EXPECT_EQ(seen, (std::vector<std::string>{"reversed ok", "other off", "reversed ok", "reversed ok"}));
  for (const std::string& problem : problems) ADD_FAILURE() << problem;
  // The profile dialog stores under its own section. The box reverses X, which is a symmetry about
  // Y, hence the key. The default of 9 cannot be mistaken for a stored choice.
  EXPECT_EQ(ShellGetProfileInt(u"Dialogs\\Symmetry2D", u"YSymmetrySelected", 9), 1u);
  ASSERT_TRUE(op.RunOperator());
  EXPECT_TRUE(SameMapped(*static_cast<CKXMatrix16*>(op.m_lstResults[0]), *profile, reversed, 1));
}

// The script saves the controls as drawn on the screen to picture files, reads them back and
// compares them pixel by pixel. Faults are collected as text and reported after the dialog has
// closed.
TEST_F(SymmetryDialogs, TheMirrorPicturesAndTheOperatorLabelAreDrawnExactly) {
  CSymmetryOperator op(Add(Numbered(20, 20)));
  std::vector<std::string> wrong;
  std::set<QRgb> labelColours;
  QRgb window = 0;
  Define(op, CDialogScript()
                 .Do([&](CDialog* d) {
                   const COLORREF w = ::GetSysColor(COLOR_WINDOW);
                   // A COLORREF holds red in its lowest byte and a QRgb holds blue there, so the
                   // colour is rebuilt from its parts. The alpha is masked off wherever colours
                   // are compared.
                   window = qRgb(GetRValue(w), GetGValue(w), GetBValue(w));
                   const std::pair<UINT, const char*> pictures[3] = {
                       {IDC_SYM_ICON_Y, "mirror_y725.bmp"}, {IDC_SYM_ICON_X, "mirror_x726.bmp"}, {IDC_SYM_ICON_Z, "mirror_z727.bmp"}};
                   for (const auto& [id, file] : pictures) {
                     CWnd* picture = d->GetDlgItem(static_cast<int>(id));
                     const std::string shot = ::testing::TempDir() + file + ".png";
                     if (!picture || !QSaveWindowPicture(picture->m_hWnd, shot.c_str())) {
                       wrong.push_back(std::string(file) + ": no picture");
                       continue;
                     }
                     const QImage shown(QString::fromStdString(shot));
                     const QImage drawn(QString::fromStdString(std::string(Q_SOURCE_RES) + "/" + file));
                     // Equal sizes are needed before the loops, which read both images at the same
                     // coordinates.
                     if (shown.size() != drawn.size()) {
                       wrong.push_back(std::string(file) + ": size differs");
                       continue;
                     }
                     // The bitmap as it stands, its grey the window colour (loaded transparent).
                     for (int y = 0; y < drawn.height(); ++y)
                       for (int x = 0; x < drawn.width(); ++x) {
                         QRgb want = drawn.pixel(x, y) & 0xFFFFFF;
                         // Pixels of this grey let the window colour through, so that colour is
                         // what the screen must show there.
                         if (want == 0xC0C0C0) want = window & 0xFFFFFF;
                         if ((shown.pixel(x, y) & 0xFFFFFF) != want) {
                           wrong.push_back(std::string(file) + " differs at " + std::to_string(x) + "," + std::to_string(y));
                           // The first differing pixel leaves the whole step, not just this
                           // picture. The label is then not read, labelColours stays empty and the
                           // two checks on it fail as well.
                           return;
                         }
                       }
                   }
                   CWnd* label = d->GetDlgItem(IDC_APPLY_OPERATOR);
                   const std::string shot = ::testing::TempDir() + "apply-label.png";
                   if (label && QSaveWindowPicture(label->m_hWnd, shot.c_str())) {
                     const QImage img(QString::fromStdString(shot));
                     for (int y = 0; y < img.height(); ++y)
                       for (int x = 0; x < img.width(); ++x) labelColours.insert(img.pixel(x, y) & 0xFFFFFF);
                   }
                 })
                 .Click(IDCANCEL));
  EXPECT_TRUE(wrong.empty()) << (wrong.empty() ? "" : wrong[0]);
  // The label's text is drawn in its colour only, on the dialog's background.
  const QRgb apply = qRgb(GetRValue(APPLY_OPERATOR_COLOR), GetGValue(APPLY_OPERATOR_COLOR), GetBValue(APPLY_OPERATOR_COLOR)) & 0xFFFFFF;
  EXPECT_TRUE(labelColours.count(apply));
  // Exactly the text colour and the background: smoothed letter edges would add shades between the
  // two.
  EXPECT_EQ(labelColours.size(), 2u);
}
