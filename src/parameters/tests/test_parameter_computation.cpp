#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ArealKernels.h"
#include "ArealTestSurfaces.h"
#include "NoValue.h"
#include "ParallelFor.h"
#include "ParamList.h"
#include "ComputationSettings.h"
#include "Preferences.h"
#include "ParameterTestProfiles.h"
#include "ProfileAccess.h"
#include "registry_fixture.h"

namespace {

// A list of catalogue rows by identifier, with edits applied to each row.
std::unique_ptr<CParamList> ListOf(BOOL b2D, std::initializer_list<int> ids,
                                   const std::function<void(TParamEntry&)>& edit = nullptr) {
  auto list = std::make_unique<CParamList>();
  list->Set2D(b2D);
  list->SetSize(static_cast<int>(ids.size()));
  int i = 0;
  for (int id : ids) {
    TParamEntry e = *GetCatalogueRow(b2D, id);
    if (edit) edit(e);
    list->SetEntry(i++, e);
  }
  return list;
}

double ValueOf(CParamList& list, int id, int nth = 0) {
  for (int i = 0; i < list.GetCount(); ++i)
    if (list.GetEntry(i)->id == id && nth-- == 0) return list.GetEntry(i)->value;
  ADD_FAILURE() << "no entry " << id;
  return NO_VALUE;
}

// Two sines: 1 um at 0.1 mm and 2 um at 1.6 mm, 1 um steps over 12 mm.
std::unique_ptr<CKXMatrix16> TwoWavelengths() {
  return MakeTestProfile(12001, 1.0, 1.0, [](int i) {
    return 1000 * std::sin(2 * M_PI * i / 100) + 2000 * std::sin(2 * M_PI * i / 1600);
  });
}

class ParameterComputation : public RegistryTest {
 protected:
  void TearDown() override {
    GetPreferences().m_3DParametersPrefs.m_bISOBased = 0;
    RegistryTest::TearDown();
  }
};

}  // namespace

TEST_F(ParameterComputation, SineThroughTheDefaultRoughnessList) {
  // Wavelength of an eighth of the 0.8 mm cut-off: Ra = 2a/pi, Rq = a/sqrt2.
  auto p = MakeSine(8001, 100, 1000);
  auto list = ListOf(TRUE, {10, 11, 17, 14, 0});
  list->Compute(p.get(), p.get(), ParameterComputationContext());
  EXPECT_NEAR(ValueOf(*list, 10), 2 / M_PI, 0.01);
  EXPECT_NEAR(ValueOf(*list, 11), 1 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(ValueOf(*list, 17), 2.0, 0.03);
  EXPECT_NEAR(ValueOf(*list, 0), 2 / M_PI, 0.005);  // Pa of the unfiltered profile
  for (int i = 0; i < list->GetCount(); ++i) EXPECT_EQ(list->GetEntry(i)->ok, 1);
}

TEST_F(ParameterComputation, EachCutoffItsOwnFiltering) {
  // The 1.6 mm wave is mostly waviness at 0.8 mm and mostly roughness at 2.5 mm.
  auto p = TwoWavelengths();
  auto list = ListOf(TRUE, {10, 10});
  list->GetEntry(1)->cutoff = 2.5;
  list->Compute(p.get(), p.get(), ParameterComputationContext());
  const double ra08 = ValueOf(*list, 10, 0), ra25 = ValueOf(*list, 10, 1);
  EXPECT_NEAR(ra08, 2 / M_PI, 0.15);
  EXPECT_GT(ra25, 1.5 * ra08);
}

TEST_F(ParameterComputation, WholeLengthSamplingMode) {
  // A spike in one sampling length: averaged over lengths Rz stays below Rmax; as one length they meet.
  auto p = MakeTestProfile(8001, 1.0, 1.0, [](int i) { return 1000 * std::sin(2 * M_PI * i / 100) + (i == 4000 ? 8000 : 0); });
  auto list = ListOf(TRUE, {17, 101});
  list->Compute(p.get(), p.get(), ParameterComputationContext());
  EXPECT_LT(ValueOf(*list, 17), 0.8 * ValueOf(*list, 101));
  CComputationContext whole = ParameterComputationContext();
  whole.parameters.nSamplingLengthMode = SAMPLING_LENGTHS_WHOLE;
  list->Compute(p.get(), p.get(), whole);
  EXPECT_DOUBLE_EQ(ValueOf(*list, 17), ValueOf(*list, 101));
}

TEST_F(ParameterComputation, LoneEntriesOfAKernelGroup) {
  // Pvq alone gets the value it has beside Ppq; the peak count entries come out in mode 1.
  // A stratified profile: normal heights, the valleys below one deviation five times as deep.
  unsigned seed = 12345u;
  auto uniform = [&seed] { return ((seed = seed * 1664525u + 1013904223u) >> 8) / 16777216.0 + 1e-9; };
  auto p = MakeTestProfile(8001, 1.0, 1.0, [&](int) {
    const double q = std::sqrt(-2 * std::log(uniform())) * std::cos(2 * M_PI * uniform());
    return 300 * (q > -1 ? q : -1 + 5 * (q + 1));
  });
  auto alone = ListOf(TRUE, {159});
  auto both = ListOf(TRUE, {158, 159});
  alone->Compute(p.get(), p.get(), ParameterComputationContext());
  both->Compute(p.get(), p.get(), ParameterComputationContext());
  EXPECT_NE(ValueOf(*alone, 159), NO_VALUE);
  EXPECT_DOUBLE_EQ(ValueOf(*alone, 159), ValueOf(*both, 159));

  auto pc = ListOf(TRUE, {156, 157}, [](TParamEntry& e) { e.option2 = 0; });
  auto sine = MakeSine(8001, 100, 1000);
  pc->Compute(sine.get(), sine.get(), ParameterComputationContext());
  EXPECT_EQ(pc->GetEntry(0)->option2, 1.0);
  EXPECT_EQ(pc->GetEntry(1)->option2, 1.0);
  const double n = ValueOf(*pc, 156);
  ASSERT_GT(n, 0);
  EXPECT_DOUBLE_EQ(ValueOf(*pc, 157), 1 / n);
}

TEST_F(ParameterComputation, GroupNineInTheFirstPass) {
  auto p = MakeSine(12001, 100, 1000);
  auto list = ListOf(TRUE, {140, 143});
  list->Compute(p.get(), p.get(), ParameterComputationContext());
  EXPECT_NEAR(ValueOf(*list, 140), 2 / M_PI, 0.005);
  EXPECT_NEAR(ValueOf(*list, 143), 2 / M_PI, 0.01);
}

TEST_F(ParameterComputation, DerivedValuesOfNothingStayEmpty) {
  // A flat profile: Ra 0 gives no CH, no peak gives no SmPC nor SmHSC.
  auto flat = MakeTestProfile(8001, 1.0, 1.0, [](int) { return 0.0; });
  auto list = ListOf(TRUE, {127, 157, 155, 154});
  list->Compute(flat.get(), flat.get(), ParameterComputationContext());
  EXPECT_EQ(ValueOf(*list, 127), NO_VALUE);
  EXPECT_EQ(ValueOf(*list, 157), NO_VALUE);
  EXPECT_EQ(ValueOf(*list, 155), NO_VALUE);
  EXPECT_EQ(ValueOf(*list, 154), 0.0);
  // Too short for the DIN filter: the Rk family has no value.
  auto shortProfile = MakeSine(300, 100, 1000);
  auto rk = ListOf(TRUE, {51, 52, 53, 54, 55, 56, 57, 58, 59});
  rk->Compute(shortProfile.get(), shortProfile.get(), ParameterComputationContext());
  for (int i = 0; i < rk->GetCount(); ++i) EXPECT_EQ(rk->GetEntry(i)->value, NO_VALUE) << i;
  // Entries the system defines no value for end processed without one.
  auto ebt = ListOf(TRUE, {66, 150});
  ebt->Compute(flat.get(), flat.get(), ParameterComputationContext());
  EXPECT_EQ(ebt->GetEntry(0)->ok, 1);
  EXPECT_EQ(ValueOf(*ebt, 150), NO_VALUE);
}

TEST_F(ParameterComputation, WarningsSwitchComesBackAfterAFailedFiltering) {
  // 1 mm profile, cut-off 8 mm: the filtering fails, Ra has no value; the caller's switch is kept.
  auto p = MakeSine(1001, 100, 1000);
  for (const int caller : {0, 1}) {
    CComputationContext context = ParameterComputationContext();
    context.KernelWarningsEnabled = caller;
    auto list = ListOf(TRUE, {10, 11}, [](TParamEntry& e) { e.cutoff = 8.0; });
    list->Compute(p.get(), p.get(), context);
    EXPECT_EQ(ValueOf(*list, 10), NO_VALUE);
    EXPECT_EQ(list->GetEntry(1)->ok, 1);
    EXPECT_EQ(context.KernelWarningsEnabled, caller);
  }
}

TEST_F(ParameterComputation, TiltedPlaneThroughTheArealList) {
  // z = t x: Sa = R/4, Sq = R/sqrt12, Sku = 1.8, Sdq = t, Sdr, SlopeX = atan t, Sdc(20, 80) = 0.6 R
  // and the ISO volumes of evenly spread heights (R in the X length unit).
  const double t = 0.5, R = 500;
  auto s = MakeTiltedPlane(1001, 5, t);
  auto list = ListOf(FALSE, {0, 1, 6, 14, 16, 49, 9, 38, 39, 40, 41, 48});
  list->Compute(s.get(), s.get(), ParameterComputationContext());
  EXPECT_NEAR(ValueOf(*list, 0), R / 4, 1e-3 * R);
  EXPECT_NEAR(ValueOf(*list, 1), R / std::sqrt(12.0), 1e-3 * R);
  EXPECT_NEAR(ValueOf(*list, 6), 1.8, 1e-2);
  EXPECT_NEAR(ValueOf(*list, 14), t, 1e-9);
  EXPECT_NEAR(ValueOf(*list, 16), (std::sqrt(1 + t * t) - 1) * 100, 1e-6);
  EXPECT_NEAR(ValueOf(*list, 49), std::atan(t) * 180 / M_PI, 1e-9);
  EXPECT_NEAR(ValueOf(*list, 9), 0.6 * R, 2e-3 * R);
  EXPECT_NEAR(ValueOf(*list, 38), 0.005 * R, 2e-4 * R);
  EXPECT_NEAR(ValueOf(*list, 39), 0.315 * R, 2e-3 * R);
  EXPECT_NEAR(ValueOf(*list, 40), 0.385 * R, 2e-3 * R);
  EXPECT_NEAR(ValueOf(*list, 41), 0.02 * R, 2e-4 * R);
  EXPECT_NEAR(ValueOf(*list, 48), R, 1e-9);
}

TEST_F(ParameterComputation, VolumeEntriesUseTheirOwnRatiosInAnyOrder) {
  // Entries that open the volume group's pass with other settings (Sbi, an unfiltered Sk, Vv) and two
  // volume entries of different ratios: every order gives each entry the value it has when alone.
  auto s = MakeTestSurface(64, 64, 1.0, 1.0, [](int x, int y) {
    return 3000 * std::sin(2 * M_PI * x / 37) * std::cos(2 * M_PI * y / 23) + 800.0 * ((x * 7 + y * 13) % 11);
  });
  struct TCase {
    int id;
    double r1, r2;
  };
  const std::vector<TCase> entries = {{22, 0, 0}, {17, 0, 0}, {36, 0.01, 0}, {38, 10, 80}, {41, 10, 80},
                                      {39, 20, 60}};
  auto listOf = [](const std::vector<TCase>& cases) {
    auto list = std::make_unique<CParamList>();
    list->Set2D(FALSE);
    list->SetSize(static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
      TParamEntry e = *GetCatalogueRow(FALSE, cases[i].id);
      if (cases[i].id == 17) e.filterType = 0, e.cutoff = 0, e.manageEndEffects = 0;
      else if (cases[i].id != 22) e.option1 = cases[i].r1, e.option2 = cases[i].r2;
      list->SetEntry(static_cast<int>(i), e);
    }
    return list;
  };
  std::vector<double> alone;
  for (const TCase& c : entries) {
    auto list = listOf({c});
    list->Compute(s.get(), s.get(), ParameterComputationContext());
    alone.push_back(list->GetEntry(0)->value);
  }
  // The two ratio pairs differ enough that mixing them up shows.
  ASSERT_GT(alone[3], 0);
  ASSERT_GT(alone[5], 0);
  ASSERT_GT(alone[4], 0);
  std::vector<int> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  do {
    std::vector<TCase> cases;
    for (int k : order) cases.push_back(entries[k]);
    auto list = listOf(cases);
    list->Compute(s.get(), s.get(), ParameterComputationContext());
    for (size_t i = 0; i < order.size(); ++i)
      ASSERT_DOUBLE_EQ(list->GetEntry(static_cast<int>(i))->value, alone[order[i]]) << "entry " << entries[order[i]].id;
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(ParameterComputation, SzFollowsTheIsoSwitch) {
  auto s = MakeEggBox(128, 32, 20000);
  auto list = ListOf(FALSE, {7, 4});
  GetPreferences().m_3DParametersPrefs.m_bISOBased = 1;
  list->Compute(s.get(), s.get(), ParameterComputationContext());
  EXPECT_DOUBLE_EQ(ValueOf(*list, 7), ValueOf(*list, 4));  // the Z range
  GetPreferences().m_3DParametersPrefs.m_bISOBased = 0;
  list->Compute(s.get(), s.get(), ParameterComputationContext());
  EXPECT_DOUBLE_EQ(ValueOf(*list, 7), ComputeSz(s.get(), s.get(), ParameterComputationContext()));
  EXPECT_NE(ValueOf(*list, 7), NO_VALUE);
}

// The context handed in decides, whatever the settings say meanwhile: the areal definitions and the
// sampling lengths are read from it alone.
TEST_F(ParameterComputation, ThePassedContextDecidesNotTheSettings) {
  auto s = MakeEggBox(128, 32, 20000);
  auto list = ListOf(FALSE, {7, 4});
  CComputationContext eur = ParameterComputationContext();
  eur.parameters.bArealIsoBased = FALSE;
  GetPreferences().m_3DParametersPrefs.m_bISOBased = 1;
  list->Compute(s.get(), s.get(), eur);
  EXPECT_DOUBLE_EQ(ValueOf(*list, 7), ComputeSz(s.get(), s.get(), eur));
  CComputationContext iso = eur;
  iso.parameters.bArealIsoBased = TRUE;
  GetPreferences().m_3DParametersPrefs.m_bISOBased = 0;
  list->Compute(s.get(), s.get(), iso);
  EXPECT_DOUBLE_EQ(ValueOf(*list, 7), ValueOf(*list, 4));
  // The unit system too: a summit density per square inch under an imperial context.
  auto sds = ListOf(FALSE, {13});
  sds->Compute(s.get(), s.get(), eur);
  const double perMm2 = ValueOf(*sds, 13);
  CComputationContext imperial = eur;
  imperial.units.bMetricSystem = FALSE;
  sds->Compute(s.get(), s.get(), imperial);
  ASSERT_NE(perMm2, NO_VALUE);
  EXPECT_DOUBLE_EQ(ValueOf(*sds, 13), perMm2 * 645.16);
}

TEST_F(ParameterComputation, ArealEntriesWithoutComputation) {
  // The twist values are not available; every entry still ends processed.
  auto s = MakeEggBox(64, 16, 5000);
  auto list = ListOf(FALSE, {29, 34, 0});
  list->Compute(s.get(), s.get(), ParameterComputationContext());
  EXPECT_EQ(ValueOf(*list, 29), NO_VALUE);
  EXPECT_EQ(ValueOf(*list, 34), NO_VALUE);
  for (int i = 0; i < list->GetCount(); ++i) EXPECT_EQ(list->GetEntry(i)->ok, 1);
}

TEST_F(ParameterComputation, FunctionalFamilyFiltersOncePerCutoff) {
  // 5 mm square, 20 um steps: a 0.2 mm wave and a 1.6 mm one. At 0.8 mm the long wave is mostly
  // waviness, at 2.5 mm mostly roughness: two passes, two filterings, two different Sk.
  auto s = MakeTestSurface(256, 256, 20.0, 1.0, [](int x, int y) {
    return 500 * std::sin(2 * M_PI * x / 10) * std::sin(2 * M_PI * y / 10) + 3000 * std::sin(2 * M_PI * x / 80);
  });
  auto list = ListOf(FALSE, {17, 18, 17});
  list->GetEntry(2)->cutoff = 2.5;
  list->Compute(s.get(), s.get(), ParameterComputationContext());
  const double sk08 = ValueOf(*list, 17, 0), sk25 = ValueOf(*list, 17, 1);
  ASSERT_NE(sk08, NO_VALUE);
  ASSERT_NE(sk25, NO_VALUE);
  EXPECT_NE(ValueOf(*list, 18), NO_VALUE);
  EXPECT_GT(sk25, 1.5 * sk08);
}

TEST_F(ParameterComputation, PrimaryProfileAboutItsLeastSquaresLine) {
  // A tilt and an offset never count in Pa or Pq: the primary profile's mean line is its
  // least-squares line, "LevelOn2DParam" or not.
  auto flat = MakeSine(4001, 100, 1000);
  auto tilted = MakeTestProfile(4001, 1.0, 1.0, [](int i) { return 1000 * std::sin(2 * M_PI * i / 100) + 2.0 * i + 5e4; });
  auto list = ListOf(TRUE, {0, 1});
  list->Compute(flat.get(), flat.get(), ParameterComputationContext());
  const double pa = ValueOf(*list, 0), pq = ValueOf(*list, 1);
  for (int level : {0, 1}) {
    ShellWriteProfileInt(u"Parameters", u"LevelOn2DParam", level);
    list->Compute(tilted.get(), tilted.get(), ParameterComputationContext());
    EXPECT_NEAR(ValueOf(*list, 0), pa, 0.001 * pa) << level;
    EXPECT_NEAR(ValueOf(*list, 1), pq, 0.001 * pq) << level;
  }
}

TEST_F(ParameterComputation, HostileSettingsEndEveryEntry) {
  // Settings read from a document may hold anything: every entry still ends processed.
  auto p = MakeSine(2001, 100, 1000);
  auto s = MakeEggBox(64, 16, 5000);
  const double nan = std::nan("");
  for (const double bad : {nan, -1.0, 1e300, -1e300}) {
    auto profileList = ListOf(TRUE, {10, 30, 38, 74, 90, 8, 156, 154, 51, 131, 135, 147}, [&](TParamEntry& e) {
      e.cutoff = bad;
      e.option1 = e.option2 = e.option3 = bad;
    });
    profileList->Compute(p.get(), p.get(), ParameterComputationContext());
    auto arealList = ListOf(FALSE, {0, 8, 9, 12, 17, 28, 36, 38, 42}, [&](TParamEntry& e) {
      e.cutoff = bad;
      e.option1 = e.option2 = e.option3 = bad;
    });
    arealList->Compute(s.get(), s.get(), ParameterComputationContext());
    for (CParamList* list : {profileList.get(), arealList.get()})
      for (int i = 0; i < list->GetCount(); ++i) {
        EXPECT_EQ(list->GetEntry(i)->ok, 1) << bad << " " << i;
        EXPECT_FALSE(std::isnan(list->GetEntry(i)->value)) << bad << " id " << list->GetEntry(i)->id;
      }
  }
}

TEST_F(ParameterComputation, TinyAndUnmeasuredStudiablesThroughWholeCatalogues) {
  // Every catalogue entry on studiables with almost nothing to measure: each ends processed.
  auto wholeList = [](BOOL b2D) {
    auto list = std::make_unique<CParamList>();
    list->Set2D(b2D);
    const int n = b2D ? PROFILE_PARAMETER_COUNT : AREAL_PARAMETER_COUNT;
    list->SetSize(n);
    for (int id = 0; id < n; ++id) list->SetEntry(id, *GetCatalogueRow(b2D, id));
    return list;
  };
  std::vector<std::unique_ptr<CKXMatrix16>> profiles, surfaces;
  profiles.push_back(MakeTestProfile(1, 1.0, 1.0, [](int) { return 5.0; }));
  profiles.push_back(MakeTestProfile(3, 1.0, 1.0, [](int i) { return 5.0 * i; }));
  profiles.push_back(MakeSine(200, 50, 100));
  AddMeasuredMask(*profiles.back())->Fill(MASK_NOT_MEASURED);
  surfaces.push_back(MakeTestSurface(1, 1, 1.0, 1.0, [](int, int) { return 3.0; }));
  surfaces.push_back(MakeTestSurface(2, 2, 1.0, 1.0, [](int x, int y) { return 10.0 * x + y; }));
  surfaces.push_back(MakeEggBox(16, 8, 100));
  auto* pMask = new CMask(16, 16);
  pMask->Fill(MASK_NOT_MEASURED);
  surfaces.back()->SetMask(pMask);
  for (auto& p : profiles) {
    auto list = wholeList(TRUE);
    list->Compute(p.get(), p.get(), ParameterComputationContext());
    for (int i = 0; i < list->GetCount(); ++i) EXPECT_EQ(list->GetEntry(i)->ok, 1) << p->m_nx << " id " << i;
  }
  for (auto& s : surfaces) {
    auto list = wholeList(FALSE);
    list->Compute(s.get(), s.get(), ParameterComputationContext());
    for (int i = 0; i < list->GetCount(); ++i) EXPECT_EQ(list->GetEntry(i)->ok, 1) << s->m_nx << " id " << i;
  }
}

// The areal values computed at once on several threads are those of one thread, bit for bit: every
// catalogue row twice (the filtered ones at a second cut-off, a pass of their own), on surfaces
// with and without non-measured points, under both areal definitions.
TEST_F(ParameterComputation, ArealCatalogueGivesTheSameValuesOnAnyThreadCount) {
  struct TThreads {
    ~TThreads() { qpar::SetThreadCount(0); }
  } restore;
  auto wholeList = [] {
    auto list = std::make_unique<CParamList>();
    list->Set2D(FALSE);
    list->SetSize(2 * AREAL_PARAMETER_COUNT);
    for (int k = 0; k < 2 * AREAL_PARAMETER_COUNT; ++k) {
      TParamEntry e = *GetCatalogueRow(FALSE, k % AREAL_PARAMETER_COUNT);
      if (e.filterType != 0) e.cutoff = k < AREAL_PARAMETER_COUNT ? 0.02 : 0.035;
      list->SetEntry(k, e);
    }
    return list;
  };
  std::vector<std::unique_ptr<CKXMatrix16>> surfaces;
  unsigned seed = 7;
  auto noisy = [&](int x, int y) {
    seed = seed * 1664525u + 1013904223u;
    return 3000 * std::sin(x / 7.0) * std::cos(y / 11.0) + 40.0 * x - 25.0 * y + static_cast<int>(seed >> 24);
  };
  surfaces.push_back(MakeTestSurface(150, 97, 1.0, 1.0, noisy));
  surfaces.push_back(MakeTestSurface(128, 128, 1.0, 1.0, noisy));
  surfaces.push_back(MakeTestSurface(131, 90, 1.0, 1.0, noisy));
  CMask* pMask = AddMeasuredMask(*surfaces.back());
  for (int y = 20; y < 45; ++y)
    for (int x = 30 + y / 3; x < 70; ++x) pMask->SetCellClamped(x, y, MASK_NOT_MEASURED);
  surfaces.back()->RecomputeZRange();
  for (const BOOL bIso : {FALSE, TRUE})
    for (const auto& s : surfaces) {
      CComputationContext context = ParameterComputationContext();
      context.parameters.bArealIsoBased = bIso;
      qpar::SetThreadCount(1);
      auto one = wholeList();
      one->Compute(s.get(), s.get(), context);
      for (const int nThreads : {2, 5}) {
        qpar::SetThreadCount(nThreads);
        auto many = wholeList();
        many->Compute(s.get(), s.get(), context);
        for (int i = 0; i < one->GetCount(); ++i) {
          const double a = one->GetEntry(i)->value, b = many->GetEntry(i)->value;
          EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0)
              << s->m_nx << "x" << s->m_ny << " ISO " << bIso << ", " << nThreads << " threads, entry " << i << " (id "
              << one->GetEntry(i)->id << "): " << a << " against " << b;
          EXPECT_EQ(many->GetEntry(i)->ok, 1);
        }
      }
    }
}
