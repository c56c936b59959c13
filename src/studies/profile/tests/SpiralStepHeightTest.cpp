// The summits height frame: summits of rectangular bumps in closed form, the rules of the search as a
// table, the results it lists and publishes, copies, settings and the frame in documents.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "KXMenu.h"
#include "Mask.h"
#include "NoValue.h"
#include "ProfileAccess.h"
#include "SpiralStepHeightReserve.h"
#include "archive_bytes.h"
#include "resource.h"
#include "step_height_fixture.h"

namespace step_height_test {
namespace {

using Summits = CSpiralStepHeightReserve;
using frames_test::Bytes;

struct TBump {
  int from, to;  // points, [from, to)
  double height;  // nm
};

class SummitsTest : public StepHeightTest {
 protected:
  // Bumps on a line rising slope nm per point; 1 µm per point.
  CKXMatrix16* AddBumps(int nx, const std::vector<TBump>& bumps, double slope = 0) {
    return AddProfile(nx, [=](int i) {
      double z = slope * i;
      for (const TBump& b : bumps)
        if (i >= b.from && i < b.to) z += b.height;
      return z;
    });
  }
  std::unique_ptr<Summits> NewSummits(std::function<void(Summits&)> before = {}) {
    return NewFrameOnLast<Summits>(CRect(20, 20, 620, 420), before, TRUE);
  }
  // Five bumps 0.1 mm wide, 0.45 mm apart, of heights 1, 2, 3, 2, 1 µm on 2.5 mm.
  static std::vector<TBump> FiveBumps(std::vector<double> heightsUm = {1, 2, 3, 2, 1}) {
    std::vector<TBump> bumps;
    for (size_t k = 0; k < heightsUm.size(); ++k)
      bumps.push_back({300 + 450 * static_cast<int>(k), 400 + 450 * static_cast<int>(k), 1000 * heightsUm[k]});
    return bumps;
  }
};

TEST_F(SummitsTest, FiveBumpsInClosedForm) {
  for (const bool level : {true, false}) {
    SCOPED_TRACE(level ? "levelled" : "not levelled");
    // 1 nm per µm: a tilt of 1e-3
    CKXMatrix16* source = AddBumps(2501, FiveBumps(), 1.0);
    auto f = NewSummits([&](Summits& s) { s.m_bLevelOnUpperEnvelope = level; });
    ASSERT_EQ(5, f->m_nbSteps);
    // the bound profile is never changed; the opening is kept either way
    EXPECT_NE(source, f->GetMatrix());
    EXPECT_EQ(2500, source->GetSamples()[2500] - source->GetSamples()[0]);
    ASSERT_TRUE(f->m_pOpenedProfile);
    ASSERT_TRUE(f->m_pMeanLineProfile);
    const LONG* w = f->GetMatrix()->GetSamples();
    const double rise = (w[2500] - w[0]) * f->GetMatrix()->GetStepMm(AXIS_Z);
    EXPECT_NEAR(level ? 0.0 : 2.5e-3, rise, 1e-5);
    if (!level) continue;
    EXPECT_NEAR(2.0, Result(*f, u"Summits Height Deviation"), 0.003);
    EXPECT_EQ(3, Result(*f, u"Max Height Index"));
    EXPECT_EQ(1, Result(*f, u"Min Height Index"));
    EXPECT_NEAR(0.1, Result(*f, u"Mean width"), 0.002);
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(350 + 450 * j, f->m_aStepPositions[j], 2) << j;
    // what the list shows
    const std::vector<std::string> rows = Rows(*f);
    ASSERT_EQ(5u, rows.size());
    EXPECT_EQ("Max Height Index|3", rows[2]);
    EXPECT_EQ("Mean width|0.1 mm", rows[4]);
    EXPECT_TRUE(Warnings().empty());
  }
}

TEST_F(SummitsTest, SearchRules) {
  const struct {
    const char* name;
    int nx;
    std::vector<TBump> bumps;
    double minWidth, spacing;  // mm, as set before the computation
    int summits;
    int maxIndex, minIndex;  // 0: not checked
  } cases[] = {
      // 20 points make w: a run of 20 stays, one of 19 goes
      {"w and w - 1 points", 2501, {{500, 520, 1000}, {1500, 1519, 1000}}, 0.02, 0.1, 1, 0, 0},
      {"the first of equal maxima and minima", 2501, FiveBumps({1, 3, 2, 3, 1}), 0.01, 0.1, 5, 2, 1},
      // under 5 % of the Z range above the mean line: no summit
      {"a low bump beside a tall one", 2501, {{500, 600, 10000}, {1500, 1600, 300}}, 0.01, 0.1, 1, 1, 1},
      {"within 0.125 mm of the ends", 2501, {{20, 120, 1000}, {2390, 2480, 1000}}, 0.01, 0.1, 0, 0, 0},
      {"one point", 1, {}, 0.01, 0.1, 0, 0, 0},
      {"two points", 2, {{1, 2, 1000}}, 0.01, 0.1, 0, 0, 0},
      {"shorter than the mean line's cut-off", 101, {{40, 60, 1000}}, 0.01, 0.01, 0, 0, 0},
      {"lengths beyond a quarter", 2501, FiveBumps(), 9.0, -1.0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AddBumps(c.nx, c.bumps);
    auto f = NewSummits([&](Summits& s) {
      s.m_StepMinWidth = c.minWidth;
      s.m_StepSpacing = c.spacing;
    });
    EXPECT_EQ(c.summits, f->m_nbSteps);
    if (c.maxIndex) {
      EXPECT_EQ(c.maxIndex, Result(*f, u"Max Height Index"));
      EXPECT_EQ(c.minIndex, Result(*f, u"Min Height Index"));
    }
    // profiles too short to be opened list nothing
    if (c.summits == 0 && HasResult(*f, u"Max Height Index")) {
      for (const char16_t* name : {u"Summits Height Deviation", u"Max Height Index", u"Min Height Index", u"Mean width"})
        EXPECT_EQ(NO_VALUE, Result(*f, name)) << CString(name).ToUtf8();
      const std::vector<std::string> rows = Rows(*f);
      for (size_t r = 1; r < rows.size(); ++r) EXPECT_NE(std::string::npos, rows[r].find("*****")) << rows[r];
    }
  }
  // the clamp is stored back
  AddBumps(2501, FiveBumps());
  auto f = NewSummits([](Summits& s) {
    s.m_StepMinWidth = 9.0;
    s.m_StepSpacing = -1.0;
  });
  EXPECT_DOUBLE_EQ(2.5 / 4, f->m_StepMinWidth);
  EXPECT_EQ(0.0, f->m_StepSpacing);
}

TEST_F(SummitsTest, OpeningWidthIsOdd) {
  // 5 + 5 µm make 10 points, opened with 11: a bump of 10 points is taken away, one of 12 is not
  for (const int bumpWidth : {10, 12}) {
    SCOPED_TRACE(bumpWidth);
    AddBumps(2501, {{1000, 1000 + bumpWidth, 1000}});
    auto f = NewSummits([](Summits& s) {
      s.m_StepMinWidth = 0.005;
      s.m_StepSpacing = 0.005;
      s.m_bLevelOnUpperEnvelope = 0;
    });
    ASSERT_TRUE(f->m_pOpenedProfile);
    const LONG* o = f->m_pOpenedProfile->GetSamples();
    EXPECT_EQ(bumpWidth > 11 ? 1000 : 0, *std::max_element(o, o + 2501));
  }
}

TEST_F(SummitsTest, NewFramesCopiesAndTheirMenu) {
  AddBumps(2501, FiveBumps());
  auto f = NewSummits([](Summits& s) {
    s.m_bLevelOnUpperEnvelope = 0;
    s.m_StepMinWidth = 0.02;
    s.m_StepSpacing = 0.2;
    s.m_dMarginSize = 0.1;
  });
  EXPECT_EQ(IDR_SUMMITS_TOOLBAR, Summits().m_nToolbarId);
  std::unique_ptr<Summits> copy(static_cast<Summits*>(f->Clone()));
  EXPECT_EQ(1, copy->m_bLevelOnUpperEnvelope);  // a copy levels again
  EXPECT_EQ(0.02, copy->m_StepMinWidth);
  EXPECT_EQ(0.2, copy->m_StepSpacing);
  EXPECT_EQ(0.0, copy->m_dMarginSize);
  EXPECT_EQ(IDR_SUMMITS_TOOLBAR, copy->m_nToolbarId);
  ASSERT_EQ(4, copy->m_Descriptors.GetSize());
  copy->m_pDocument = m_doc.get();
  copy->m_nReserveId = m_doc->m_nNextReserveId++;
  ASSERT_TRUE(copy->InitReserve());
  EXPECT_EQ(5, copy->m_nbSteps);
  const LONG* w = copy->GetMatrix()->GetSamples();
  EXPECT_NEAR(0, w[2500] - w[0], 2);

  ASSERT_TRUE(f->BuildContextMenu());
  for (UINT gone : {ID_STEP_AUTOMATIC_METHOD, ID_STEP_ISO_METHOD, ID_STEP_MANUAL_METHOD, ID_STEP_POSITIVE, ID_STEP_NEGATIVE})
    EXPECT_LT(f->m_pMenu->FindPosition(gone), 0) << gone;
  EXPECT_GE(f->m_pMenu->FindPosition(ID_STUDY_PARAMETER_LIST), 0);

  // the toolbar's margin width, picked from its own popup: 10 % cut at both ends of each summit
  auto g = NewSummits();
  EXPECT_NEAR(0.1, Result(*g, u"Mean width"), 0.002);
  g->OnCommand(ID_STEP_MARGIN_WIDTH);
  EXPECT_EQ(static_cast<UINT>(ID_STEP_MARGIN_WIDTH), g->m_nPendingFillInCommand);
  g->OnCommand(KX_FIRST_AUTO_COMMAND + 11);
  EXPECT_EQ(0.1, g->m_dMarginSize);
  EXPECT_EQ(5, g->m_nbSteps);
  EXPECT_NEAR(0.08, Result(*g, u"Mean width"), 0.002);
}

TEST_F(SummitsTest, SettingsUnderTheirOwnSection) {
  AddBumps(2501, FiveBumps());
  auto f = NewSummits([](Summits& s) {
    s.m_StepMinWidth = 0.03;
    s.m_StepSpacing = 0.15;
  });
  f->m_Descriptors[2]->m_bVisible = FALSE;
  f->SaveSettings(FALSE, u"Memo");
  EXPECT_EQ(0, static_cast<int>(ShellGetProfileInt(u"Spiral Step Height Reserve\\Memo", u"MeanWidth", 1)));
  EXPECT_EQ(1, static_cast<int>(ShellGetProfileInt(u"Spiral Step Height Reserve\\Memo", u"MeanHeight", 0)));
  Summits g;
  ASSERT_TRUE(g.LoadSettings(FALSE, u"Memo"));
  EXPECT_EQ(0.03, g.m_StepMinWidth);
  EXPECT_EQ(0.15, g.m_StepSpacing);
  EXPECT_FALSE(g.m_Descriptors[2]->m_bVisible);
  EXPECT_TRUE(g.m_Descriptors[3]->m_bVisible);
  Summits h;
  EXPECT_FALSE(h.LoadSettings(FALSE, u"default"));
  EXPECT_EQ(0.01, h.m_StepMinWidth);
  // deleting its settings leaves the step-height study's
  CStepHeightMeasurementReserve step;
  step.SaveSettings(FALSE, u"Memo");
  g.DeleteSettings(u"Memo");
  EXPECT_FALSE(Summits().LoadSettings(FALSE, u"Memo"));
  EXPECT_TRUE(CStepHeightMeasurementReserve().LoadSettings(FALSE, u"Memo"));
}

TEST_F(SummitsTest, InDocuments) {
  AddBumps(2501, FiveBumps());
  auto f = NewSummits([](Summits& s) {
    s.m_bLevelOnUpperEnvelope = 0;
    s.m_StepMinWidth = 0.02;
    s.m_StepSpacing = 0.25;
  });
  const Bytes once = Store(f.get());
  // the fields close the record: two lengths, the inverted levelling byte, 60 zero bytes
  Bytes tail;
  profile_study_test::PutDouble(tail, 0.02);
  profile_study_test::PutDouble(tail, 0.25);
  tail.push_back(1);
  tail.resize(tail.size() + 60);
  ASSERT_GE(once.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), once.end() - static_cast<std::ptrdiff_t>(tail.size())));
  auto g = Load<Summits>(once);
  ASSERT_TRUE(g);
  EXPECT_EQ(0, g->m_bLevelOnUpperEnvelope);
  EXPECT_EQ(0, g->m_nbSteps);
  EXPECT_EQ(0.25, g->m_StepSpacing);
  // the summits are counted again by the next computation; the record is then the same
  ASSERT_TRUE(g->InitReserve());
  EXPECT_EQ(5, g->m_nbSteps);
  EXPECT_EQ(once, Store(g.get()));

  const size_t flag = once.size() - 61, width = once.size() - 77;
  struct {
    const char* name;
    std::function<void(Bytes&)> damage;
    int cause;
  } damaged[] = {
      {"levelling byte 2", [&](Bytes& b) { b[flag] = 2; }, CArchiveException::badIndex},
      {"width not finite",
       [&](Bytes& b) {
         const double nan = std::nan("");
         std::memcpy(&b[width], &nan, 8);
       },
       CArchiveException::badIndex},
      {"schema 2", [](Bytes& b) { b[2] = 2; }, CArchiveException::badSchema},
      {"truncated", [](Bytes& b) { b.resize(b.size() - 30); }, CArchiveException::endOfFile},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.name);
    Bytes b = once;
    d.damage(b);
    EXPECT_EQ(d.cause, LoadCause(b));
  }
}

}  // namespace
}  // namespace step_height_test
