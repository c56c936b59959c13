// The segmentation workbench of the "/DEBUG" runs, opened from the page view on the current studiable:
// only a surface opens it; its preparation settings rebuild the working image, the palette alone
// leaves the segmentation as it was, the range checks refuse what they must, and a click on the
// result shows that motif's measures.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DialogTestKit.h"
#include "FilterPrefs.h"
#include "KXMatrix16.h"
#include "Lpe.h"
#include "SegmentationDlg.h"
#include "SpatialFilter.h"
#include "resource.h"
#include "view_fixture.h"
#include "ComputationSettings.h"

using namespace view_test;

namespace {

// Egg-box relief: a grid of pits and peaks, so that the watershed finds several motifs.
std::unique_ptr<CKXMatrix16> EggBox(int nx, int ny) {
  // One period of the sine is about 15.7 samples (2 pi / 0.4), so 64 x 48 samples hold about four
  // periods by three. The 7 * x + 3 * y tilt, up to 582 at the far corner, gives pits of the same
  // shape different altitudes. With ny = 1 the second sine is 0 and what remains is the plain ramp
  // 1000 + 7 * x.
  auto m = std::make_unique<CKXMatrix16>(nx, ny);
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x)
      m->GetSamples()[y * nx + x] = static_cast<LONG>(1000 + 800 * std::sin(x * 0.4) * std::sin(y * 0.4) + 7 * x + 3 * y);
  m->SetStep(AXIS_X, 0.001);
  m->SetStep(AXIS_Y, 0.001);
  m->SetStep(AXIS_Z, 0.001);
  // The range comes from the samples, so it has to be recomputed after the last one is written.
  m->RecomputeZRange();
  return m;
}

// The sizes are compared first, because the loop runs to the count of a and would read past a
// smaller b. Steps and units take no part: two images with equal heights but other steps count as
// the same.
bool SameSamples(const CKXMatrix16& a, const CKXMatrix16& b) {
  if (a.GetNx() != b.GetNx() || a.GetNy() != b.GetNy()) return false;
  for (size_t i = 0; i < a.GetSampleCount(); ++i)
    if (a.GetSamples()[i] != b.GetSamples()[i]) return false;
  return true;
}

CString Text(CDialog* dlg, UINT nID) {
  CString s;
  dlg->GetDlgItemText(nID, s);
  return s;
}

class SegmentationTest : public PageViewTest {
 protected:
  // SendMessage returns when the handler has finished, so a dialog it ran is closed by then and
  // the test can check what its script left behind.
  void Command(UINT nID) { m_frame->SendMessage(WM_COMMAND, nID, 0); }
};

// One studiable of each kind goes through the same command. For the profile no template may be
// shown, so the script does not run, the two strings stay empty and are not checked.
TEST_F(SegmentationTest, OnlyASurfaceOpensTheWorkbench) {
  struct Row {
    const char* what;
    int nx, ny;
    bool opens;
  };
  for (const Row& row : {Row{"a profile", 64, 1, false}, Row{"a surface", 64, 48, true}}) {
    SCOPED_TRACE(row.what);
    std::unique_ptr<CKXMatrix16> studiable = EggBox(row.nx, row.ny);
    // The document gets a bare pointer while the unique_ptr of this pass keeps the ownership. It
    // is set back to null at the end of the pass, before the matrix is freed.
    m_doc->m_pCurrentStudiable = studiable.get();
    CDialogScriptRunner runner;
    CString motifs, depth;
    // The script is queued before the command is sent, since the dialog runs inside that call.
    runner.Then(CDialogScript()
                    .Do([](CDialog* dlg) { EXPECT_EQ(DialogLooksProblems(dlg), std::vector<std::string>{}); })
                    .Grab(PngPath("segmentation").string())
                    .Do([&](CDialog* dlg) {
                      // The texts are copied while the dialog is open, for the checks made after
                      // it has closed.
                      motifs = Text(dlg, IDC_SEG_MOTIFS);
                      depth = Text(dlg, IDC_SEG_MEAN_DEPTH);
                    })
                    .Click(IDOK));
    Command(ID_TEST_SEGMENTATION);
    EXPECT_EQ(runner.m_shownTemplates, row.opens ? std::vector<UINT>{IDD_SEGMENTATION} : std::vector<UINT>{});
    if (row.opens) {
      EXPECT_NE(motifs.Find(u" pics."), -1) << motifs.ToUtf8();
      EXPECT_NE(depth.Find(u" um"), -1) << depth.ToUtf8();
    }
    m_doc->m_pCurrentStudiable = nullptr;
  }
}

// All steps run in one dialog, so each starts from the settings the step before left. The level is
// typed back to 100 after the refused 101, which leaves the resolution of 5 as the value to refuse
// when the pruning is applied.
TEST_F(SegmentationTest, SettingsRebuildWhatTheyMust) {
  std::unique_ptr<CKXMatrix16> surface = EggBox(64, 48);
  m_doc->m_pCurrentStudiable = surface.get();
  auto seg = [](CDialog* dlg) { return dynamic_cast<CSegmentationDlg*>(dlg); };
  // Kept for comparing addresses: the same pointer means that the segmentation was not rebuilt. It
  // is not dereferenced.
  CLpe* before = nullptr;
  CDialogScriptRunner runner;
  runner.Then(
      CDialogScript()
          // Defaults: smoothed 3 x 3 after the gradient filter 3 x 3.
          .Do([&](CDialog* dlg) {
            // The order counts: the gradient is taken from the surface and the mean from the
            // gradient, and the two swapped would give other samples. Each filter returns a new
            // matrix, which the unique_ptr frees.
            std::unique_ptr<CKXMatrix16> gradient(SpatialGradientFilter(surface.get(), 3, 3,
                                                                        FilteringContext(nullptr)));
            std::unique_ptr<CKXMatrix16> expected(SpatialMeanFilter(gradient.get(), 3, 3,
                                                                    FilteringContext(nullptr)));
            EXPECT_TRUE(SameSamples(*seg(dlg)->GetWorkingImage(), *expected));
          })
          // No smoothing, no filter: the surface itself.
          .Click(IDC_SEG_SMOOTH)
          .Click(IDC_SEG_NO_FILTER)
          .Do([&](CDialog* dlg) { EXPECT_TRUE(SameSamples(*seg(dlg)->GetWorkingImage(), *surface)); })
          // Filtering again: the gradient 3 x 3 of the defaults.
          .Click(IDC_SEG_NO_FILTER)
          .Do([&](CDialog* dlg) {
            // The smoothing was clicked off earlier and stays off, so the working image is the
            // bare gradient without the mean.
            std::unique_ptr<CKXMatrix16> gradient(SpatialGradientFilter(surface.get(), 3, 3,
                                                                        FilteringContext(nullptr)));
            EXPECT_TRUE(SameSamples(*seg(dlg)->GetWorkingImage(), *gradient));
            before = seg(dlg)->GetSegmentation();
          })
          // The palette alone keeps the segmentation.
          .ClickRadio(IDC_SEG_GREY)
          .Do([&](CDialog* dlg) {
            EXPECT_EQ(seg(dlg)->GetSegmentation(), before);
            EXPECT_EQ(seg(dlg)->m_nPalette, 1);
          })
          // Out of range: refused when read back, the segmentation stays.
          .Type(IDC_SEG_LEVEL, u"101")
          .Click(IDC_SEG_APPLY_DISPLAY)
          .Type(IDC_SEG_LEVEL, u"100")
          .Type(IDC_SEG_RESOLUTION, u"5")
          .Click(IDC_SEG_APPLY_PRUNING)
          .Do([&](CDialog* dlg) { EXPECT_EQ(seg(dlg)->GetSegmentation(), before); })
          // Accepted values: a new segmentation.
          .Type(IDC_SEG_RESOLUTION, u"12")
          .ClickRadio(IDC_SEG_FALLING)
          .Do([&](CDialog* dlg) {
            // Two settings have changed since the pointer was taken, the resolution from the
            // refused 5 to 12 and the direction to falling, so the old segmentation may not be
            // kept.
            EXPECT_NE(seg(dlg)->GetSegmentation(), before);
            EXPECT_EQ(seg(dlg)->m_nDirection, 1);
          })
          .Click(IDOK));
  Command(ID_TEST_SEGMENTATION);
  m_doc->m_pCurrentStudiable = nullptr;
}

TEST_F(SegmentationTest, AClickShowsTheMotifUnderIt) {
  std::unique_ptr<CKXMatrix16> surface = EggBox(64, 48);
  m_doc->m_pCurrentStudiable = surface.get();
  CString zone, depth;
  // Starts at -1, below any motif index, so that the check after the command can tell a point that
  // lies in a motif from one where none was found.
  int expected = -1;
  CDialogScriptRunner runner;
  runner.Then(CDialogScript()
                  .Do([&](CDialog* dlg) {
                    auto* seg = dynamic_cast<CSegmentationDlg*>(dlg);
                    CWnd* view = dlg->GetDlgItem(IDC_SEG_VIEW);
                    ASSERT_NE(view, nullptr);
                    // GetWindowRect answers in screen coordinates. Turned into the dialog's client
                    // coordinates, rc.left and rc.top become the offset to add to a point of the
                    // view.
                    CRect rc;
                    view->GetWindowRect(&rc);
                    dlg->ScreenToClient(&rc);
                    const CKXMatrix16* image = seg->GetRenderedImage();
                    const CPoint at(rc.Width() / 3, rc.Height() / 2);
                    // View pixels are scaled to image samples, multiplying before the integer
                    // division to keep the precision. With an image 64 samples wide and a view 300
                    // pixels wide, at.x = 100 gives 100 * 64 / 300 = 21.
                    seg->GetSegmentation()->GetMotifAt(at.x * image->GetNx() / rc.Width(),
                                                       at.y * image->GetNy() / rc.Height(), expected);
                    // The click falls on the dialog, over the view.
                    dlg->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rc.left + at.x, rc.top + at.y));
                    // The click has been handled when SendMessage returns, so the fields already
                    // hold the motif's measures.
                    zone = Text(dlg, IDC_SEG_ZONE);
                    depth = Text(dlg, IDC_SEG_ZONE_DEPTH);
                  })
                  .Grab(PngPath("segmentation_zone").string())
                  .Click(IDOK));
  Command(ID_TEST_SEGMENTATION);
  ASSERT_GE(expected, 0);
  // Motifs are indexed from 0 and shown from 1: index 4 appears as "5".
  EXPECT_EQ(zone, CString::FromUtf8(std::to_string(expected + 1)));
  EXPECT_NE(depth.Find(u" um"), -1);
  m_doc->m_pCurrentStudiable = nullptr;
}

}  // namespace
