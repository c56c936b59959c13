// The two disc dialogs with their real operators: the side of the surface made from a disc (typed
// between 16 and 5000 or the best one, with the memory it takes) and the new radial and angular
// counts of a resampled disc (10..10000 and 2..720, each kept or typed), stored on OK.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>
#include <string>

#include "DialogPictures.h"
#include "DialogTestKit.h"
#include "DiscMatrix.h"
#include "DiscOperators.h"
#include "DiscResamplingDlg.h"
#include "DiscKernels.h"
#include "DiscTestData.h"
#include "DiscToSurfaceDlg.h"
#include "KXMatrix16.h"
#include "ProfileExtFromDiscDlg.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "ViewTestHost.h"
#include "operator_dialog_fixture.h"
#include "resource.h"
#include "ComputationContext.h"

namespace disc_dialog_test {

using namespace operator_dialog_test;

namespace {

// The base set-up runs first, then the dialog classes are registered with their record types.
// GoogleTest calls SetUp before each test body, so the names are known by the time Define runs an
// operator.
class DiscDialogs : public OperatorDialogTest {
 protected:
  void SetUp() override {
    OperatorDialogTest::SetUp();
    Register<CDiscToSurfaceDlg, CDiscToSurfaceDialogRecord>(u"CDiscToSurfaceDlg");
    Register<CDiscResamplingDlg, CDiscResamplingDialogRecord>(u"CDiscResamplingDlg");
    Register<CProfileExtFromDiscDlg, CProfileFromDiscDialogRecord>(u"CProfileExtFromDiscDlg");
  }
};

}  // namespace

TEST(DiscToSurfaceSide, BestSideAndMemoryText) {
  struct Case {
    int nx;
    double dRadius;
    int nBest;
  };
  // 2 x R / step: 101 diameters points give 100; 5 give 16; 6001 give 5000.
  const Case cases[] = {{101, 1.0, 100}, {5, 1.0, 16}, {6001, 1.0, 5000}};
  // With a radius of 1 the step is 2 / (nx - 1). For 101 points that is 0.02 and 2 / 0.02 = 100; 5
  // points give 4, raised to 16; 6001 give 6000, cut to 5000.
  for (const Case& c : cases) {
    std::unique_ptr<CDiscMatrix> disc(MakeTestDisc(c.nx, 4, c.dRadius, 90.0));
    EXPECT_EQ(CDiscToSurfaceDlg::GetBestSide(*disc), c.nBest) << c.nx;
  }
  std::unique_ptr<CDiscMatrix> small(MakeTestDisc(5, 4, 1.0, 90.0));
  // With false as second argument the bounds are not applied, so the same 5 points give the bare 4
  // instead of 16.
  EXPECT_EQ(CDiscToSurfaceDlg::GetBestSide(*small, false), 4);
  const struct {
    int nSide;
    const char* text;
  } memory[] = {{8, "256.00 bytes"}, {16, "1.00 Kb"}, {100, "39.06 Kb"}, {511, "1020.00 Kb"}, {512, "1.00 Mb"}};
  // The size is side x side x 4 bytes, in units of 1024: 100 gives 40000 / 1024 = 39.06 Kb. Sides
  // 511 and 512 lie on either side of the change of unit, 1020 Kb and exactly 1 Mb.
  for (const auto& m : memory) EXPECT_EQ(CDiscToSurfaceDlg::MemoryText(m.nSide).ToUtf8(), m.text) << m.nSide;
  const struct {
    const char16_t* text;
    bool bInteger;
  } texts[] = {{u"", false}, {u"12", true}, {u"0", true}, {u"-0", false}, {u"1.5", false}, {u"x", false}};
  // Zero counts as an integer, but an empty text and a zero with a minus sign do not.
  for (const auto& t : texts) EXPECT_EQ(CDiscToSurfaceDlg::IsIntegerText(t.text, nullptr), t.bInteger);
}

TEST_F(DiscDialogs, TheSideIsTheBestOneOrTypedBetween16And5000) {
  const UINT id = Add(MakeTestDisc(101, 36, 1.0, 10.0));
  CDiscToSurfaceOperator op(id);
  // The operator is built by hand here, so the test gives it the bank and document in which its
  // disc id is to be found.
  op.m_pBank = &m_doc->m_Bank;
  op.m_pDocument = m_doc.get();
  // Records the message boxes, so that a refusal can be counted.
  CMessageBoxRecorder boxes;
  struct Seen {
    std::string side, copy, memory;
    BOOL bReadOnly, bOk;
  };
  // Copies the state of the controls into a Seen while the dialog is open; the checks come after
  // it has closed.
  auto look = [](CDialog* d, Seen& s) {
    s.side = Text(d, IDC_D2S_SIDE).ToUtf8();
    s.copy = Text(d, IDC_D2S_SIDE_COPY).ToUtf8();
    s.memory = Text(d, IDC_D2S_MEMORY).ToUtf8();
    s.bReadOnly = (d->GetDlgItem(IDC_D2S_SIDE)->GetStyle() & ES_READONLY) != 0;
    s.bOk = Enabled(d, IDOK);
  };
  Seen best, refused, typed, again;
  CDialogScript script;
  script.Do([&](CDialog* d) { look(d, best); });
  script.Grab(DialogPicture("disc-to-surface"));
  // Unticks the best size, which makes the side editable for the typing that follows.
  script.ClickBox(IDC_D2S_BEST_SIZE);
  // One below the lower limit. The check comes when the box loses the focus, hence the Leave after
  // the typing.
  script.Type(IDC_D2S_SIDE, u"15").Leave(IDC_D2S_SIDE);
  script.Do([&](CDialog* d) { look(d, refused); });
  script.Type(IDC_D2S_SIDE, u"512").Leave(IDC_D2S_SIDE);
  script.Do([&](CDialog* d) { look(d, typed); });
  // Ticking the box again must bring 100 back over the typed 512; the second click unticks it so
  // that 5000 can be typed.
  script.ClickBox(IDC_D2S_BEST_SIZE).Do([&](CDialog* d) { look(d, again); }).ClickBox(IDC_D2S_BEST_SIZE);
  script.Type(IDC_D2S_SIDE, u"5000").Leave(IDC_D2S_SIDE);
  script.Click(IDOK);
  // Define plays the script, so the lambdas run here and not where they were added; the locals
  // they capture by reference are filled in when it returns.
  ASSERT_TRUE(Define(op, std::move(script)));
  EXPECT_EQ(best.side + "/" + best.copy + "/" + best.memory, "100/100/39.06 Kb");
  EXPECT_TRUE(best.bReadOnly);
  EXPECT_TRUE(best.bOk);
  // The refused 15 is gone from the edit box and the previous side is back in both places.
  EXPECT_EQ(refused.side + "/" + refused.copy, "100/100");
  EXPECT_FALSE(refused.bReadOnly);
  // One box for the whole script: 15 raised it, while 512 and the upper limit 5000 itself were
  // taken without one.
  ASSERT_EQ(boxes.m_boxes.size(), 1u);
  EXPECT_EQ(typed.side + "/" + typed.copy + "/" + typed.memory, "512/512/1.00 Mb");
  EXPECT_EQ(again.side + "/" + again.copy, "100/100");
  EXPECT_TRUE(again.bReadOnly);
  EXPECT_EQ(op.m_nSide, 5000);
  EXPECT_FALSE(op.m_bUseBestSize);
  const WCHAR* section = u"CDiscToSurfaceOperator";
  // The default of -1 cannot be mistaken for a stored value, so a key that was not written fails
  // the check.
  EXPECT_EQ(ShellGetProfileInt(section, u"m_nSide", -1), 5000u);
  EXPECT_EQ(ShellGetProfileInt(section, u"m_bUseBestSize", -1), 0u);
  EXPECT_EQ(ShellGetProfileInt(section, u"m_bInterpolated", -1), 1u);
  // The stored choice comes back to the next operator.
  CDiscToSurfaceOperator next(id);
  EXPECT_EQ(next.m_nSide, 5000);
  EXPECT_FALSE(next.m_bUseBestSize);
}

TEST_F(DiscDialogs, ResamplingShowsTheDiscAndTakesCountsWithinTheirBounds) {
  const UINT id = Add(MakeTestDisc(101, 36, 1.0, 10.0));
  CDiscResamplingOperator op(id);
  op.m_pBank = &m_doc->m_Bank;
  op.m_pDocument = m_doc.get();
  CMessageBoxRecorder boxes;
  std::string current, start, rho, theta, kept;
  // Builds eight letters, e for enabled and d for disabled: the four radial controls first, then
  // the four angular ones.
  auto enabledRho = [](CDialog* d) {
    std::string s;
    for (UINT c : {IDC_DRS_NEW_RHO_LABEL, IDC_DRS_NEW_RHO, IDC_DRS_NEW_RHO_SPACING_LABEL, IDC_DRS_NEW_RHO_SPACING})
      s += Enabled(d, c) ? 'e' : 'd';
    for (UINT c : {IDC_DRS_NEW_THETA_LABEL, IDC_DRS_NEW_THETA, IDC_DRS_NEW_THETA_SPACING_LABEL,
                   IDC_DRS_NEW_THETA_SPACING})
      s += Enabled(d, c) ? 'e' : 'd';
    return s;
  };
  // Puts each new count beside its spacing, so that one string shows whether the spacing followed
  // the count.
  auto counts = [](CDialog* d) {
    return Text(d, IDC_DRS_NEW_RHO).ToUtf8() + " " + Text(d, IDC_DRS_NEW_RHO_SPACING).ToUtf8() + " / " +
           Text(d, IDC_DRS_NEW_THETA).ToUtf8() + " " + Text(d, IDC_DRS_NEW_THETA_SPACING).ToUtf8();
  };
  CDialogScript script;
  script.Do([&](CDialog* d) {
    for (UINT c : {IDC_DRS_RHO_LENGTH, IDC_DRS_RHO_SPACING, IDC_DRS_RHO_COUNT, IDC_DRS_THETA_LENGTH,
                   IDC_DRS_THETA_SPACING, IDC_DRS_THETA_COUNT})
      current += Text(d, c).ToUtf8() + "|";
    start = enabledRho(d) + " " + counts(d);
  });
  script.Grab(DialogPicture("disc-resampling"));
  // Unticks the kept radial size, which starts ticked; the angular size starts out free, so both
  // counts can now be typed.
  script.ClickBox(IDC_DRS_KEEP_RHO);
  // 10001 and, below, 721 are each one above the limit: both must raise a box and leave the
  // earlier counts in place.
  script.Type(IDC_DRS_NEW_RHO, u"10001").Leave(IDC_DRS_NEW_RHO);
  script.Type(IDC_DRS_NEW_THETA, u"721").Leave(IDC_DRS_NEW_THETA);
  script.Do([&](CDialog* d) { rho = counts(d); });
  // The limits themselves are accepted, so the number of boxes stays at two.
  script.Type(IDC_DRS_NEW_RHO, u"10000").Leave(IDC_DRS_NEW_RHO);
  script.Type(IDC_DRS_NEW_THETA, u"720").Leave(IDC_DRS_NEW_THETA);
  script.Do([&](CDialog* d) { theta = counts(d); });
  script.ClickBox(IDC_DRS_KEEP_THETA).Do([&](CDialog* d) { kept = enabledRho(d); });
  script.Click(IDOK);
  ASSERT_TRUE(Define(op, std::move(script)));
  // Spacings are lengths over intervals, not points: 2 mm / 100 = 0.02 mm, and 36 radii 10° apart
  // span 35 x 10 = 350°.
  EXPECT_EQ(current, "2 mm|0.02 mm|101|350 °|10 °|36|");
  // Fresh defaults: the radial size kept, 36 radii.
  EXPECT_EQ(start, "ddddeeee 256 0.00784 mm / 36 10 °");
  EXPECT_EQ(rho, "256 0.00784 mm / 36 10 °");
  ASSERT_EQ(boxes.m_boxes.size(), 2u);
  // By the same rule 2 / 9999 is shown as 0.0002 mm and 350 / 719 as 0.487°.
  EXPECT_EQ(theta, "10000 0.0002 mm / 720 0.487 °");
  EXPECT_EQ(kept, "eeeedddd");
  EXPECT_TRUE(op.m_bRhoSizeModified);
  // Keeping the angular size clears the flag but not the count: the 720 typed earlier is still
  // handed over and stored.
  EXPECT_FALSE(op.m_bThetaSizeModified);
  EXPECT_EQ(op.m_nRhoSize, 10000);
  EXPECT_EQ(op.m_nThetaSize, 720);
  const WCHAR* section = u"DiscResampling";
  EXPECT_EQ(ShellGetProfileInt(section, u"bRhoSizeModified", -1), 1u);
  EXPECT_EQ(ShellGetProfileInt(section, u"nRhoSize", -1), 10000u);
  EXPECT_EQ(ShellGetProfileInt(section, u"bThetaSizeModified", -1), 0u);
  EXPECT_EQ(ShellGetProfileInt(section, u"nThetaSize", -1), 720u);
}

TEST_F(DiscDialogs, TheTypedAngleSnapsToTheNearestLineOfTheDisc) {
  // A disc of diameters: 36 lines of 10 degrees cover twice 350 degrees.
  CDiscMatrix* disc = MakeTestDisc(41, 36, 1.0, 10.0);
  const UINT id = Add(disc);
  COpProfileExtFromDisc op(id);
  op.m_pBank = &m_doc->m_Bank;
  op.m_pDocument = m_doc.get();
  CMessageBoxRecorder boxes;
  struct Step {
    const char16_t* typed;
    double dLine;  // degrees
    size_t nBoxes;
  };
  // The limit is 2 x 350 = 700. 23 rounds to 20 and 26 to 30; 700 is 340 after one turn is taken
  // off. 701 and -1 are refused, so the line stays at 340 and the running total of boxes grows by
  // one each time. 184.9 rounds down to 180.
  const Step steps[] = {{u"23", 20.0, 0}, {u"26", 30.0, 0}, {u"700", 340.0, 0}, {u"701", 340.0, 1}, {u"-1", 340.0, 2},
                        {u"184.9", 180.0, 2}};
  std::vector<std::string> seen;
  CDialogScript script;
  script.Do([&](CDialog* d) { seen.push_back("start " + Text(d, IDC_PFD_ANGLE).ToUtf8()); });
  for (const Step& step : steps) {
    script.Type(IDC_PFD_ANGLE, step.typed).Leave(IDC_PFD_ANGLE);
    // Runs later, inside Define, once the loop is over; step is therefore captured by value.
    script.Do([&, step](CDialog* d) {
      auto* dlg = static_cast<CProfileExtFromDiscDlg*>(d);
      // The reference profile is extracted at the line's own angle, so equal samples show that the
      // dialog used the snapped angle and not the typed one.
      const auto expected = ExtractProfileFromDisc(disc, step.dLine, CurrentComputationContext(), nullptr);
      const CKXMatrix16* shown = dlg->GetResult();
      const bool same = shown && expected && shown->GetNx() == expected->GetNx() &&
                        std::equal(shown->GetSamples(), shown->GetSamples() + shown->GetSampleCount(),
                                   expected->GetSamples());
      // The view holds its angle in radians, so the line's degrees are multiplied by pi / 180
      // before the comparison.
      const bool line = std::fabs(dlg->m_DiscView.m_dAngle - step.dLine * 0.017453292519943295) < 1e-12;
      char buf[128];
      std::snprintf(buf, sizeof buf, "%s: %g %s%s boxes=%zu", Text(d, IDC_PFD_ANGLE).ToUtf8().c_str(), dlg->m_dAngle,
                    same ? "profile" : "other", line ? " line" : "", boxes.m_boxes.size());
      seen.push_back(buf);
      EXPECT_EQ(boxes.m_boxes.size(), step.nBoxes);
    });
  }
  // Goes back to 23 before OK, so that the angle stored is 20 and not the 180 of the last step.
  script.Type(IDC_PFD_ANGLE, u"23").Leave(IDC_PFD_ANGLE);
  script.Grab(DialogPicture("profile-from-disc"));
  script.Click(IDOK);
  ASSERT_TRUE(Define(op, std::move(script)));
  const std::vector<std::string> expected = {"start 0",
                                             "23: 20 profile line boxes=0",
                                             "26: 30 profile line boxes=0",
                                             "700: 340 profile line boxes=0",
                                             "701: 340 profile line boxes=1",
                                             "-1: 340 profile line boxes=2",
                                             "184.9: 180 profile line boxes=2"};
  EXPECT_EQ(seen, expected);
  EXPECT_DOUBLE_EQ(op.m_dTheta, 20.0);
  COpProfileExtFromDisc next(id);
  next.m_pBank = &m_doc->m_Bank;
  next.m_pDocument = m_doc.get();
  // A second operator on the same disc must pick up the stored angle, snapped to 20, through
  // InitOperator.
  ASSERT_TRUE(next.InitOperator(TRUE));
  EXPECT_DOUBLE_EQ(next.m_dTheta, 20.0);
}

// The extraction line drawn over the disc is the grid line the typed angle snapped to: with and without
// the line, the disc view differs only on the diameter at that line's angle (within the pixel and a
// half that stepping the line takes; 23 degrees would lie 5 pixels off at the rim), black along a third
// of it at least (a dotted pen, its gaps in the background colour).
TEST_F(DiscDialogs, TheExtractionLineLiesOnTheSnappedGridLine) {
  CDiscMatrix* disc = MakeTestDisc(41, 36, 1.0, 10.0);  // measured across its centre
  const UINT id = Add(disc);
  COpProfileExtFromDisc op(id);
  op.m_pBank = &m_doc->m_Bank;
  op.m_pDocument = m_doc.get();
  // Holds the first five stray pixels at most, enough for a readable failure message.
  std::vector<std::string> off;
  double lineLength = 0.0;
  size_t onLine = 0;
  CDialogScript script;
  script.Type(IDC_PFD_ANGLE, u"23").Leave(IDC_PFD_ANGLE);
  script.Do([&](CDialog* d) {
    CDiscView& view = static_cast<CProfileExtFromDiscDlg*>(d)->m_DiscView;
    const QImage with = view_test::Grab(&view, "disc-extraction-line");
    // The second picture differs from the first in this flag alone, so the pixels that change are
    // those of the line; the flag is set again afterwards for the rest of the run.
    view.m_bShowAngle = FALSE;
    const QImage without = view_test::Grab(&view);
    view.m_bShowAngle = TRUE;
    const CRect& r = view.m_rcImage;
    const double cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // The rim point at that angle on the disc as drawn (its image may be a little wider than high).
    const double a = 20.0 * 3.14159265358979323846 / 180.0;
    // The sine is negated because y grows downwards in the picture. Width and height are scaled
    // separately, so the point stays on the rim of a slightly flattened disc.
    const double ex = std::cos(a) * r.Width() / 2.0, ey = -std::sin(a) * r.Height() / 2.0;
    const double rx = std::hypot(ex, ey), ux = ex / rx, uy = ey / rx;
    lineLength = 2.0 * rx;
    for (int y = 0; y < with.height(); ++y)
      for (int x = 0; x < with.width(); ++x) {
        if (with.pixel(x, y) == without.pixel(x, y)) continue;
        // Projects the pixel's offset from the centre on the line's unit vector (along) and on its
        // normal (across). The rim point itself gives along = rx and across = 0.
        const double along = (x - cx) * ux + (y - cy) * uy, across = std::fabs((x - cx) * uy - (y - cy) * ux);
        const COLORREF c = view_test::PixelOf(with, x, y);
        // The dots in black, the gaps between them in the view's background colour.
        const bool dot = c == RGB(0, 0, 0), gap = c == RGB(192, 192, 192);
        if (across <= 1.5 && std::fabs(along) <= rx + 1.5 && (dot || gap))
          onLine += dot ? 1 : 0;
        else if (off.size() < 5)
          off.push_back(std::to_string(x) + "," + std::to_string(y));
      }
  });
  script.Click(IDOK);
  ASSERT_TRUE(Define(op, std::move(script)));
  EXPECT_EQ(off, std::vector<std::string>{});
  // Guards the next check, which an empty image would pass with a length of 0.
  EXPECT_GT(lineLength, 100.0);
  EXPECT_GE(onLine * 3.0, lineLength);
}

}  // namespace disc_dialog_test
