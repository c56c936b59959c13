// The micro-valley network frame: its results in closed form over known vectors (depth bounds,
// imperial units, non-measured points), the results it publishes with its mode line, the image, the
// sorting dialog's answer, its settings and its archive in every schema, damaged ones refused.
#include <QCoreApplication>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include "Archive.h"
#include "DIB.h"
#include "DialogTestKit.h"
#include "FurrowsSortingDlg.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "MicroValleysNetworkReserve.h"
#include "NumbersPrefs.h"
#include "ResultHolder.h"
#include "ResultManager.h"
#include "ShellState.h"
#include "level_archive_bytes.h"
#include "resource.h"
#include "surface_fixture.h"

namespace surface_test {
namespace network_frame {

using frames_test::Bytes;

using level_bytes::Doubles;
using level_bytes::Ints;
using level_bytes::Join;
using level_bytes::WithSchema;

// Fixture for the furrow network frame. A test adds a surface, opens a frame on it, and either
// checks the network found there or swaps in vectors of known size and runs ComputeNetworkResults
// alone. The results are then read back from the frame, its text list and the document's result
// manager.
class MicroValleysNetworkTest : public SurfaceStudyTest {
 protected:
  // 101 x 51 points 1 µm apart (0.1 x 0.05 mm), three V-grooves along X 4 µm deep.
  CKXMatrix16* AddGrooves() {
    // Heights are in nm. With j % 17 = 8 the height is 0, and from a distance of 4 rows it stays
    // at 4000. The bottoms are therefore rows 8, 25 and 42, with flat tops between the grooves.
    return AddSurface(101, 51, [](int, int j) { return 1000.0 * std::min(std::abs(j % 17 - 8), 4); });
  }
  // The frame opens on the surface added last, so it has to be made before the next AddSurface
  // call.
  std::unique_ptr<CMicroValleysNetworkReserve> NewNetwork() {
    return NewFrame<CMicroValleysNetworkReserve>(LastPosition());
  }
  // Vectors of known length (mm) and depth (µm) in place of the computed ones.
  static void SetVectors(CMicroValleysNetworkReserve& f, std::initializer_list<std::pair<double, double>> v) {
    // The array size and m_nVectorCount are separate, so both are set; a count left from the
    // computed network would not match the new array.
    f.m_Vectors.SetSize(static_cast<INT_PTR>(v.size()));
    int k = 0;
    for (const auto& [length, depth] : v) {
      f.m_Vectors[k].x1 = 0.1, f.m_Vectors[k].x2 = 0.9;
      f.m_Vectors[k].y1 = f.m_Vectors[k].y2 = 0.1 + 0.2 * k;
      // The length is set apart from the end points: these lie 0.8 apart in x whatever the length
      // given, so the expected densities follow from dLength and not from the coordinates.
      f.m_Vectors[k].dLength = length;
      f.m_Vectors[k].dDepth = depth;
      ++k;
    }
    f.m_nVectorCount = k;
  }
  // Looks the result up by this frame's id and the text of its name; null means that the frame
  // publishes no such result.
  const CResultHolder* Published(const CMicroValleysNetworkReserve& f, UINT name) {
    return m_doc->m_pResultManager->FindResultByName(f.m_nReserveId, LoadStringById(name));
  }
};

TEST_F(MicroValleysNetworkTest, ResultsInClosedFormOverTheKeptVectors) {
  AddGrooves();
  auto f = NewNetwork();
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->m_pNetworkMatrix);
  // One mm per mm2 is 10 cm per cm2. Three vectors of 0.1 mm on 0.005 mm2 make 60 mm/mm2, or 600
  // cm/cm2, and times 2.54 that is 1524 in/in2.
  const double area = 0.1 * 0.05;  // mm2
  const struct {
    const char* name;
    double lower, upper;
    int mode;
    BOOL metric;
    double maxDepth, meanDepth, density;
    const char* densityUnit;
  } rows[] = {
      {"all", 0, 10, 0, TRUE, 3, 2, 10 * 0.3 / area, "cm/cm2"},
      {"shallow", 0, 2.5, 1, TRUE, 2, 1.5, 10 * 0.2 / area, "cm/cm2"},
      {"deep", 2.5, 10, 2, TRUE, 3, 3, 10 * 0.1 / area, "cm/cm2"},
      {"none kept", 5, 10, 2, TRUE, 0, 0, 0, "cm/cm2"},
      {"imperial", 0, 10, 0, FALSE, 3, 2, 2.54 * 10 * 0.3 / area, "in/in2"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    GetNumbersPrefs().m_bMetricSystem = r.metric;
    // Depths 1, 2 and 3 µm against the bounds: 0 to 2.5 keeps the first two, mean 1.5 and density
    // 400; 2.5 to 10 keeps the last, density 200; 5 to 10 keeps none and gives zeros, not a
    // division by zero.
    SetVectors(*f, {{0.1, 1}, {0.1, 2}, {0.1, 3}});
    f->m_dMinDepth = r.lower;
    f->m_dMaxDepth = r.upper;
    f->m_nFurrowDisplayMode = r.mode;
    f->ComputeNetworkResults();
    EXPECT_DOUBLE_EQ(f->m_dMaxVectorDepth, r.maxDepth);
    EXPECT_DOUBLE_EQ(f->m_dMeanVectorDepth, r.meanDepth);
    // The member stays in cm/cm2 in both unit systems; only the published value is converted. When
    // no vector is kept the tolerance is 0 too, so the density must be exactly 0.
    EXPECT_NEAR(r.metric ? f->m_dVectorDensity : 2.54 * f->m_dVectorDensity, r.density, 1e-9 * r.density);
    const CResultHolder* density = Published(*f, IDS_FURROW_DENSITY);
    ASSERT_TRUE(density);
    EXPECT_NEAR(density->m_dValue, r.density, 1e-9 * r.density);
    EXPECT_EQ(density->m_strUnit, CString::FromUtf8(r.densityUnit));
    const CResultHolder* deepest = Published(*f, IDS_MAX_FURROW_DEPTH);
    ASSERT_TRUE(deepest);
    // Depths stay in µm even with imperial units; only the density changes its unit.
    EXPECT_EQ(deepest->m_strUnit, CString(u"µm"));
    // The mode line, a blank line, then the three values.
    ASSERT_TRUE(f->m_pListText);
    // The mode is added to the first string id, so the three mode texts must keep consecutive ids
    // in the order all, shallow, deep.
    EXPECT_EQ(f->m_pListText->GetCellText(0, 0), LoadStringById(IDS_FURROWS_ALL_SHOWN + r.mode));
    EXPECT_EQ(f->m_pListText->GetCellText(1, 0), CString());
    // Row 4 is the last of the three values. Only its 26-character label and 6-character unit are
    // compared, which leaves the number's format free.
    const CString line = f->m_pListText->GetCellText(4, 0);
    EXPECT_EQ(line.Left(26), CString(u"Mean density of furrows : "));
    EXPECT_EQ(line.Right(6), CString::FromUtf8(r.densityUnit));
  }
  // The unit system is a shared preference, not a member of the frame, so it is put back for what
  // runs next.
  GetNumbersPrefs().m_bMetricSystem = TRUE;
  // All three hidden: no line at all.
  for (INT_PTR i = 0; i < f->m_Descriptors.GetSize(); ++i) f->m_Descriptors[i]->m_bVisible = FALSE;
  f->ComputeNetworkResults();
  // The mode line goes away with the values, and the density published by the loop above is
  // withdrawn as well.
  EXPECT_EQ(f->m_pListText->GetLineCount(), 0);
  EXPECT_FALSE(Published(*f, IDS_FURROW_DENSITY));
}

TEST_F(MicroValleysNetworkTest, NonMeasuredPointsRaiseAndScaleTheDensity) {
  CKXMatrix16* m = AddGrooves();
  m->NewMask();
  CMask* mask = m->GetMask();
  mask->Fill(MASK_MEASURED);
  // The last 20 of 101 columns non-measured: M / (M + U) = 81 / 101.
  for (int y = 0; y < 51; ++y)
    for (int x = 81; x < 101; ++x) mask->Cell(x, y) = MASK_NOT_MEASURED;
  auto f = NewNetwork();
  ASSERT_TRUE(f);
  SetVectors(*f, {{0.1, 1}, {0.1, 2}, {0.1, 3}});
  f->m_dMinDepth = 0;
  f->m_dMaxDepth = 10;
  f->ComputeNetworkResults();
  // The area in the formula is still the whole 0.1 x 0.05 mm; the missing part enters as the ratio
  // of points: 600 x 101 / 81 is about 748.1 cm/cm2.
  EXPECT_NEAR(f->m_dVectorDensity, 10 * 0.3 / (0.1 * 0.05) * 101.0 / 81.0, 1e-9);
  // The image shows the non-measured part in its colour.
  ASSERT_TRUE(f->m_pImageCache);
  const CDIB& image = *f->m_pImageCache;
  // Two neighbours near the right edge, inside the masked fifth of the width, share one flat
  // colour; a pixel near the left edge, on measured points, must differ from it.
  EXPECT_EQ(*image.GetPixelAddress(image.Width() - 2, image.Height() / 2),
            *image.GetPixelAddress(image.Width() - 3, image.Height() / 2));
  EXPECT_NE(*image.GetPixelAddress(image.Width() - 2, image.Height() / 2),
            *image.GetPixelAddress(2, image.Height() / 2 + 1));
  // Each sorting mode as the page shows it.
  ASSERT_TRUE(f->InvalidateResults());
  const double R = f->NetworkDepthRange();
  // One row per mode, lower then upper bound: all, the shallow half, the deep half of the depth
  // range.
  const double bounds[3][2] = {{0, R}, {0, R / 2}, {R / 2, R}};
  for (int mode = 0; mode < 3; ++mode) {
    f->m_nFurrowDisplayMode = mode;
    f->m_dMinDepth = bounds[mode][0];
    f->m_dMaxDepth = bounds[mode][1];
    f->ComputeNetworkResults();
    f->m_nRedrawState = 3;
    Picture pic;
    f->Draw(&pic.dc, f->m_rect);
    pic.Save("micro_valleys_network_nm_mode" + std::to_string(mode) + ".png");
  }
}

TEST_F(MicroValleysNetworkTest, NonMeasuredPointsAreRaisedToTheTopBeforeTheNetworkIsBuilt) {
  // The middle of three grooves (rows 18..32) non-measured: the network is that of the same surface
  // with those rows at the highest level, and its density refers to the measured part only.
  auto groove = [](int, int j) { return 1000.0 * std::min(std::abs(j % 17 - 8), 4); };
  // The groove around row 25 is below the top only in rows 22 to 28, so these 15 rows cover it
  // whole, with a flat margin on both sides.
  auto hidden = [](int j) { return j >= 18 && j <= 32; };
  CKXMatrix16* masked = AddSurface(101, 51, groove);
  masked->NewMask();
  masked->GetMask()->Fill(MASK_MEASURED);
  for (int y = 0; y < 51; ++y)
    for (int x = 0; x < 101; ++x)
      if (hidden(y)) masked->GetMask()->Cell(x, y) = MASK_NOT_MEASURED;
  auto fMasked = NewNetwork();
  // 4000 nm is the level of the flat tops, so the middle groove is filled flush and leaves no step
  // at the edge of the hidden rows.
  AddSurface(101, 51, [&](int i, int j) { return hidden(j) ? 4000.0 : groove(i, j); });
  auto fRaised = NewNetwork();
  AddGrooves();
  auto fPlain = NewNetwork();
  ASSERT_TRUE(fMasked && fRaised && fPlain);
  // Without this check two empty networks would pass the comparison below, as its loop would not
  // run.
  ASSERT_GT(fRaised->m_nVectorCount, 0);
  ASSERT_EQ(fMasked->m_nVectorCount, fRaised->m_nVectorCount);
  auto total = [](const CMicroValleysNetworkReserve& f) {
    double L = 0;
    for (int k = 0; k < f.m_nVectorCount; ++k) L += f.m_Vectors[k].dLength;
    return L;
  };
  for (int k = 0; k < fRaised->m_nVectorCount; ++k) {
    const CSKVector &a = fMasked->m_Vectors[k], &b = fRaised->m_Vectors[k];
    // The vectors are compared exactly, without a tolerance: the masked surface must lead to the
    // very same network, in the same order, as the raised one.
    EXPECT_EQ(std::make_tuple(a.x1, a.y1, a.x2, a.y2, a.dLength, a.dDepth),
              std::make_tuple(b.x1, b.y1, b.x2, b.y2, b.dLength, b.dDepth)) << k;
  }
  // The hidden groove is no furrow: less length than on the whole surface.
  EXPECT_LT(total(*fMasked), total(*fPlain));
  EXPECT_DOUBLE_EQ(fMasked->m_dMaxVectorDepth, fRaised->m_dMaxVectorDepth);
  // 36 of 51 rows are measured, so the same total length gives a density 51 / 36, about 1.42
  // times, that of the raised surface.
  const double measured = 101.0 * 36 / (101.0 * 51);
  EXPECT_NEAR(fMasked->m_dVectorDensity, fRaised->m_dVectorDensity / measured, 1e-9 * fMasked->m_dVectorDensity);
}

TEST_F(MicroValleysNetworkTest, GroovesAreFoundAndModeAllFollowsTheNetworkDepth) {
  AddGrooves();
  auto f = NewNetwork();
  ASSERT_TRUE(f);
  EXPECT_GT(f->m_nVectorCount, 0);
  const double R = f->NetworkDepthRange();
  EXPECT_GT(R, 0);
  EXPECT_DOUBLE_EQ(f->m_dMaxDepth, R);
  EXPECT_GT(f->m_dVectorDensity, 0);
  EXPECT_LE(f->m_dMaxVectorDepth, R);
  // Shallow furrows kept, then all again: the upper bound returns to the depth range.
  f->m_nFurrowDisplayMode = 1;
  // In mode 1 the upper bound belongs to the user and survives InvalidateResults; in mode 0 the
  // same call sets it to the depth range again.
  f->m_dMaxDepth = R / 2;
  ASSERT_TRUE(f->InvalidateResults());
  EXPECT_DOUBLE_EQ(f->m_dMaxDepth, R / 2);
  f->m_nFurrowDisplayMode = 0;
  ASSERT_TRUE(f->InvalidateResults());
  EXPECT_DOUBLE_EQ(f->m_dMaxDepth, R);
  Picture pic;
  f->m_nRedrawState = 3;
  f->Draw(&pic.dc, f->m_rect);
  pic.Save("micro_valleys_network.png");
}

TEST_F(MicroValleysNetworkTest, SortingTakesTheDialogsBoundsModeAndVisibility) {
  AddGrooves();
  auto f = NewNetwork();
  ASSERT_TRUE(f);
  const double R = f->NetworkDepthRange();
  CDialogScriptRunner runner;
  CDialogScript deep;
  deep.ClickRadio(IDC_FURROWS_DEEP).Type(IDC_FURROWS_PERCENT, u"50").Leave(IDC_FURROWS_PERCENT).Do([](CDialog* p) {
    auto* list = static_cast<CCheckListBox*>(p->GetDlgItem(IDC_PSTYLE_LIST));
    // Unchecks the second result; the list's entries stand in the order of m_Descriptors, so
    // descriptor 1 is the one hidden.
    list->SetCheck(1, 0);
  });
  deep.Click(IDOK);
  // The script must be queued before OnCommand, which runs the dialog and comes back with its
  // answer already applied.
  runner.Then(deep);
  EXPECT_TRUE(f->OnCommand(ID_STUDY_SORT_FURROWS));
  EXPECT_EQ(f->m_nFurrowDisplayMode, 2);
  // 50 % of the depth range becomes the lower bound in deep mode, while the upper bound stays at
  // the full range. The tolerance is relative to R because the bound passes through a typed
  // percentage.
  EXPECT_NEAR(f->m_dMinDepth, R / 2, 1e-9 * R);
  EXPECT_DOUBLE_EQ(f->m_dMaxDepth, R);
  EXPECT_FALSE(f->m_Descriptors[1]->m_bVisible);
  EXPECT_EQ(f->m_nRedrawState, 4);
  EXPECT_EQ(f->m_pListText->GetCellText(0, 0), LoadStringById(IDS_FURROWS_DEEP_SHOWN));
  // Cancel changes nothing and handles nothing.
  CDialogScript cancel;
  // Another mode is chosen before Cancel, so a dialog that wrote straight into the frame would
  // show up as mode 0 below.
  cancel.ClickRadio(IDC_FURROWS_ALL).Click(IDCANCEL);
  runner.Then(cancel);
  EXPECT_FALSE(f->OnCommand(ID_STUDY_SORT_FURROWS));
  EXPECT_EQ(f->m_nFurrowDisplayMode, 2);
}

TEST_F(MicroValleysNetworkTest, ImageBackgroundPicksSkipTheEntryWithoutColour) {
  AddGrooves();
  auto f = NewNetwork();
  ASSERT_TRUE(f);
  // The pending command says which colour the next pick is meant for; it is set once and serves
  // all three picks.
  f->m_nPendingFillInCommand = ID_STUDY_IMAGE_BK_COLOR;
  const struct {
    int pick;
    BOOL handled;
    int colour;
  } rows[] = {{7, FALSE, 0}, {12, TRUE, 12}, {12, FALSE, 12}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.pick);
    EXPECT_EQ(f->OnCommand(KX_FIRST_AUTO_COMMAND + r.pick), r.handled);
    EXPECT_EQ(f->m_ImageBkColor, r.colour);
  }
}

TEST_F(MicroValleysNetworkTest, SettingsKeepTheVisibleResults) {
  AddGrooves();
  auto f = NewNetwork();
  f->m_Descriptors[2]->m_bVisible = FALSE;
  f->SaveSettings(FALSE, u"Memo");
  // The settings are loaded into a frame with no document or surface, so the descriptors must
  // exist from construction on.
  auto g = std::make_unique<CMicroValleysNetworkReserve>();
  EXPECT_TRUE(g->LoadSettings(FALSE, u"Memo"));
  EXPECT_TRUE(g->m_Descriptors[0]->m_bVisible);
  EXPECT_FALSE(g->m_Descriptors[2]->m_bVisible);
  auto h = std::make_unique<CMicroValleysNetworkReserve>();
  EXPECT_FALSE(h->LoadSettings(FALSE, u"Never saved"));
}

TEST_F(MicroValleysNetworkTest, ArchiveInEverySchema) {
  AddGrooves();
  auto f = NewNetwork();
  ASSERT_TRUE(f);
  f->m_nFurrowDisplayMode = 1;
  f->m_dMaxDepth = 2.5;  // µm, stored in mm
  const Bytes stored = Store(f.get());
  auto same = Load<CMicroValleysNetworkReserve>(stored);
  ASSERT_TRUE(same);
  // The bank position is set by hand before the second store, so that both stores are made for the
  // same position.
  same->m_nBankPosition = LastPosition();
  EXPECT_EQ(Store(same.get()), stored);
  EXPECT_DOUBLE_EQ(same->m_dMaxDepth, 2.5);
  EXPECT_EQ(same->m_nFurrowDisplayMode, 1);
  // Without a network the bound is stored as with one: a load gives it back.
  auto bare = std::make_unique<CMicroValleysNetworkReserve>();
  // InitReserve is not called here, so no network exists; the conversion between µm and mm must
  // not depend on one.
  bare->m_pDocument = m_doc.get();
  bare->m_nBankPosition = LastPosition();
  bare->m_dMaxDepth = 2.5;
  auto back = Load<CMicroValleysNetworkReserve>(Store(bare.get()));
  ASSERT_TRUE(back);
  EXPECT_DOUBLE_EQ(back->m_dMaxDepth, 2.5);

  // The last 84 bytes are the frame's own fields: two doubles (16), the mode (4) and a reserve of
  // 64. What stands before them serves as the head for each schema below.
  const Bytes head(stored.begin(), stored.end() - 84);
  // Schemas 1 to 3 hold the upper bound in µm, 4 and later in mm, so 0.0025 reads as 2.5; the
  // lower bound is read as it stands in each case. Schema 2 adds the image colour, 3 the reserve,
  // 10 has a second colour, and 11 has neither here. An imageBk of -1 means not checked.
  const struct {
    UINT schema;
    Bytes body;
    double maxDepth;
    int imageBk;
  } cases[] = {
      {11, Join({Doubles({0.0025, 0.5}), Ints({2}), Bytes(64, 0)}), 2.5, -1},
      {10, Join({Doubles({0.0025, 0.5}), Ints({2, 3, 9}), Bytes(64, 0)}), 2.5, 3},
      {4, Join({Doubles({0.0025, 0.5}), Ints({2, 3}), Bytes(64, 0)}), 2.5, 3},
      {3, Join({Doubles({2.5, 0.5}), Ints({2, 3}), Bytes(64, 0)}), 2.5, 3},
      {2, Join({Doubles({2.5, 0.5}), Ints({2, 3})}), 2.5, 3},
      {1, Join({Doubles({2.5, 0.5}), Ints({2})}), 2.5, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.schema);
    auto old = Load<CMicroValleysNetworkReserve>(WithSchema(Join({head, c.body}), c.schema));
    ASSERT_TRUE(old);
    EXPECT_NEAR(old->m_dMaxDepth, c.maxDepth, 1e-12);
    EXPECT_DOUBLE_EQ(old->m_dMinDepth, 0.5);
    EXPECT_EQ(old->m_nFurrowDisplayMode, 2);
    if (c.imageBk >= 0) EXPECT_EQ(old->m_ImageBkColor, c.imageBk);
    if (c.schema == 10) EXPECT_EQ(old->m_BkColor, 9);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Modes run from 0 to 2, so 3 and -1 test both sides. The last row holds 20 of the 64 reserve
  // bytes, and the read runs out of data.
  const struct {
    const char* name;
    Bytes body;
    int cause;
  } damaged[] = {
      {"upper bound not a number", Join({Doubles({nan, 0}), Ints({0}), Bytes(64, 0)}), CArchiveException::badIndex},
      {"lower bound infinite", Join({Doubles({1, inf}), Ints({0}), Bytes(64, 0)}), CArchiveException::badIndex},
      {"mode 3", Join({Doubles({1, 0}), Ints({3}), Bytes(64, 0)}), CArchiveException::badIndex},
      {"mode -1", Join({Doubles({1, 0}), Ints({-1}), Bytes(64, 0)}), CArchiveException::badIndex},
      {"cut reserve", Join({Doubles({1, 0}), Ints({0}), Bytes(20, 0)}), CArchiveException::endOfFile},
  };
  for (const auto& d : damaged) EXPECT_EQ(LoadCause(Join({head, d.body})), d.cause) << d.name;
  // The body also holds the bound that is not a number, yet the cause is the schema: an unknown
  // schema is refused before the fields are judged.
  EXPECT_EQ(LoadCause(WithSchema(Join({head, damaged[0].body}), 12)), CArchiveException::badSchema);
}

}  // namespace network_frame
}  // namespace surface_test
