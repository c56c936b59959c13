// Every operator of the catalogue that takes a surface, walked over one texture on pixels 2.5 times
// taller than wide and over the same texture transposed, its steps swapped: each operator declares
// the law it keeps, and an operator of the catalogue without one fails, so that a new one is walked
// the day it is registered. An operator reading both axes gives the transposed result (steps,
// offsets and heights); one that reads one axis's step for the other's does not. The filters also
// give, at the points the two share, what they give on square pixels. The texture direction that the
// studies and Std read keeps its angle on any pixels and turns with the transposition.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AngularSpectrum.h"
#include "FilterEngine.h"
#include "GrainMeasures.h"
#include "FilteringOperator.h"
#include "FlatnessOperator.h"
#include "LevellingOperator.h"
#include "MorphologicalFilteringOperator.h"
#include "OperatorCatalogue.h"
#include "OperatorCommands.h"
#include "ResamplingOperator.h"
#include "RotationOperator.h"
#include "SpatialFilteringOperator.h"
#include "SymmetryOperator.h"
#include "operator_fixture.h"

using namespace op_test;

namespace {

constexpr double kDy = 2.5;  // the tall pixels' Y step, in X steps

// A texture in um at (x, y) in um: crossed waves, a slanted one and a tilt steeper along Y, so that
// one axis's slope or step standing for the other's shows.
double Texture(double x, double y) {
  return 0.6 * std::sin(2 * M_PI * x / 23.0) * std::cos(2 * M_PI * y / 31.0) + 0.4 * std::sin(2 * M_PI * (x + 2 * y) / 57.0) +
         0.02 * x + 0.15 * y;
}

enum class ELaw {
  kTransposes,      // on the transposed input, the transposed result
  kReadsNoLateral,  // reads the heights point by point, or edits axes: no step enters it
  kNotWalked,       // not run here (the reason says why)
};

// The dialog of one run, answered for the input as it is or transposed.
using TFill = std::function<void(COperatorDialogRecord&, bool bTransposed)>;

struct TRun {
  const char* name;
  TFill fill;
  double tolerance;  // of the heights, relative to the result's range
};

struct TLaw {
  ELaw law;
  const char* reason = "";
  std::vector<TRun> runs;
};

template <class TRecord>
TFill Answer(std::function<void(TRecord&, bool)> f) {
  return [f](COperatorDialogRecord& r, bool bTransposed) { f(dynamic_cast<TRecord&>(r), bTransposed); };
}

TFill Filter(SHORT nCode) {
  return Answer<CFilteringDialogRecord>([nCode](CFilteringDialogRecord& r, bool) {
    r.m_nFilterType = nCode;
    r.m_dCutoff = 0.025;
    r.m_bManageEndEffects = TRUE;
    r.m_bWantWaviness = r.m_bWantRoughness = TRUE;
  });
}

// The laws of the catalogue's classes that take a profile, surface or binary image.
const std::map<std::string, TLaw>& Laws() {
  static const std::map<std::string, TLaw> laws = {
      {"CFilteringOperator",
       {ELaw::kTransposes,
        "",
        {{"Gaussian", Filter(FILTER_CODE_GAUSSIAN), 1e-3},
         {"2RC", Filter(FILTER_CODE_RC2), 1e-3},
         {"spline", Filter(FILTER_CODE_SPLINE), 1e-3}}}},
      {"CLevellingOperator",
       {ELaw::kTransposes, "", {{"least-squares plane", Answer<CLevellingDialogRecord>([](auto&, bool) {}), 1e-4}}}},
      {"CFlatnessOperator",
       {ELaw::kTransposes,
        "",
        {{"spikes removed, mean filter",
          Answer<CFlatnessDialogRecord>([](CFlatnessDialogRecord& r, bool) {
            r.m_nFilterTypeIndex = 1;
            r.m_nThresholdPercent = 0;
          }),
          1e-4}}}},
      {"CSymmetryOperator",
       {ELaw::kTransposes,
        "",
        {{"mirror in X", Answer<CSymmetryDialogRecord>([](CSymmetryDialogRecord& r, bool t) {
            r.m_bXSymmetry = !t;
            r.m_bYSymmetry = t;
          }),
          0}}}},
      {"CRotationOperator",
       {ELaw::kTransposes,
        "",
        {{"30 degrees", Answer<CRotationDialogRecord>([](CRotationDialogRecord& r, bool t) {
            r.m_nRotationType = ROTATION_TYPED;
            r.m_dAngle = t ? 330.0 : 30.0;  // the transposition turns a rotation the other way
          }),
          2e-2}}}},
      {"CResamplingOperator",
       {ELaw::kTransposes,
        "",
        {{"to 61 x 37 points", Answer<CResamplingDialogRecord>([](CResamplingDialogRecord& r, bool t) {
            r.m_nXYChoice = RESAMPLING_BY_SIZES;
            r.m_bMaintainRatio = FALSE;
            r.m_dXSize = t ? 37 : 61;
            r.m_dYSize = t ? 61 : 37;
          }),
          1e-3}}}},
      {"CSpatialFilteringOperator",
       {ELaw::kTransposes,
        "",
        {{"median 3 x 5", Answer<CSpatialFilteringDialogRecord>([](CSpatialFilteringDialogRecord& r, bool t) {
            r.m_nFilterType = SPATIAL_MEDIAN;
            r.m_bUseSameSize = FALSE;
            r.m_nWidth = t ? 5 : 3;
            r.m_nHeight = t ? 3 : 5;
          }),
          0}}}},
      {"CMorphologicalFilteringOperator",
       {ELaw::kTransposes,
        "",
        {{"closing by a 12 um disc", Answer<CMorphologicalFilteringDialogRecord>([](CMorphologicalFilteringDialogRecord& r, bool) {
            r.m_nOperation = 0;
            r.m_nElementForm = MORPHO_ELEMENT_DISC;
            r.m_dElementSize = 0.012;
          }),
          1e-3}}}},
      {"CSpectrumOperator", {ELaw::kTransposes, "", {{"amplitude spectrum", [](COperatorDialogRecord&, bool) {}, 1e-3}}}},
      {"CAutoCorrelationOperator", {ELaw::kTransposes, "", {{"autocorrelation", [](COperatorDialogRecord&, bool) {}, 1e-3}}}},
      // Point by point, or the axes' own texts and steps.
      {"CThresholdingOperator", {ELaw::kReadsNoLateral, "heights clamped point by point"}},
      {"CBinaryThresholdingOperator", {ELaw::kReadsNoLateral, "a binary image of the heights, point by point"}},
      {"CBinaryMaskingOperator", {ELaw::kReadsNoLateral, "a binary image applied point by point"}},
      {"CAxisEditionOperator", {ELaw::kReadsNoLateral, "edits each axis's own texts and steps"}},
      {"CSurfaceSubstractionOperator", {ELaw::kReadsNoLateral, "two surfaces subtracted point by point"}},
      {"CProfileSubstractionOperator", {ELaw::kReadsNoLateral, "two profiles subtracted point by point"}},
      {"CSurfaceGeneratorOperator", {ELaw::kReadsNoLateral, "makes a surface of its own from typed steps"}},
      // Profiles only, or shapes the user draws.
      {"CEnvelopeOperator", {ELaw::kNotWalked, "profiles only"}},
      {"CJoinProfilesOperator", {ELaw::kNotWalked, "profiles only"}},
      {"CSeriesProfileAdditionOperator", {ELaw::kNotWalked, "profiles only"}},
      {"CProfileExtractionOperator", {ELaw::kNotWalked, "a line the user draws on the surface"}},
      {"CZoomOperator", {ELaw::kNotWalked, "a window the user draws"}},
      {"COpDefectsAndNMPTreatment", {ELaw::kNotWalked, "defects the user draws"}},
      {"CFrequenciesEditionOperator", {ELaw::kNotWalked, "frequency shapes the user draws"}},
      {"CPartitionLevellingOperator", {ELaw::kNotWalked, "partitions the user draws"}},
      {"CFormRemovalOperator", {ELaw::kNotWalked, "the form's dialog types its own form text"}},
      {"CLineCorrectionOperator", {ELaw::kNotWalked, "corrects rows or columns, the direction chosen in its dialog"}},
      {"CNonMeasuredPtsErasingOperator", {ELaw::kNotWalked, "needs points not measured"}},
      {"CSurfaceToSeriesOperator", {ELaw::kNotWalked, "cuts rows or columns into a series, as its dialog chooses"}},
      {"CSurfaceToDiscOperator", {ELaw::kNotWalked, "a disc about a centre the user places"}},
      {"CIntercorrelationOperator", {ELaw::kNotWalked, "two surfaces"}},
      {"CSurfacePatchingOperator", {ELaw::kNotWalked, "two surfaces"}},
      {"CMorphoOperator", {ELaw::kNotWalked, "binary images only"}},
      {"CGrainSortingOperator", {ELaw::kNotWalked, "binary images only"}},
      {"CBinaryPatternOperator", {ELaw::kNotWalked, "binary images only"}},
      {"CAddonOperator", {ELaw::kNotWalked, "an add-on's own code"}},
  };
  return laws;
}

// The texture on nx x ny pixels of dx x dy um, or the same texture transposed (its steps swapped).
CKXMatrix16* Sampled(int nx, int ny, double dx, double dy, bool bTransposed) {
  auto* m = new CKXMatrix16(bTransposed ? ny : nx, bTransposed ? nx : ny);
  for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) {
    m->SetStepUnit(axis, u"mm");
    m->SetLengthUnit(axis, u"mm");
    m->SetUnitRatio(axis, 1.0);
  }
  m->SetStep(AXIS_X, 0.001 * (bTransposed ? dy : dx));
  m->SetStep(AXIS_Y, 0.001 * (bTransposed ? dx : dy));
  m->SetStep(AXIS_Z, 1e-6);
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const LONG z = static_cast<LONG>(std::lround(Texture(i * dx, j * dy) * 1000.0));
      if (bTransposed) m->At(j, i) = z;
      else m->At(i, j) = z;
    }
  m->RecomputeZRange();
  m->SetName(u"S");
  return m;
}

double HeightMm(const CKXMatrix16& m, int i, int j) {
  return m.At(i, j) * m.GetStepMm(AXIS_Z) + m.GetAxisOffsetMm(AXIS_Z);
}

// b is a transposed with its steps and offsets swapped, its heights within tolerance x a's range.
void ExpectTransposed(const CKXMatrix16& a, const CKXMatrix16& b, double tolerance, const std::string& where) {
  ASSERT_EQ(b.GetNx(), a.GetNy()) << where;
  ASSERT_EQ(b.GetNy(), a.GetNx()) << where;
  EXPECT_NEAR(b.GetStepMm(AXIS_X) / a.GetStepMm(AXIS_Y), 1.0, 1e-9) << where << ": X step of the transposed";
  EXPECT_NEAR(b.GetStepMm(AXIS_Y) / a.GetStepMm(AXIS_X), 1.0, 1e-9) << where << ": Y step of the transposed";
  const double scale = std::max(a.GetStepMm(AXIS_X), a.GetStepMm(AXIS_Y));
  EXPECT_NEAR(b.GetAxisOffsetMm(AXIS_X), a.GetAxisOffsetMm(AXIS_Y), 1e-6 * scale) << where << ": X offset";
  EXPECT_NEAR(b.GetAxisOffsetMm(AXIS_Y), a.GetAxisOffsetMm(AXIS_X), 1e-6 * scale) << where << ": Y offset";
  double lo = 1e300, hi = -1e300;
  for (int j = 0; j < a.GetNy(); ++j)
    for (int i = 0; i < a.GetNx(); ++i) lo = std::min(lo, HeightMm(a, i, j)), hi = std::max(hi, HeightMm(a, i, j));
  const double allowed = tolerance * (hi - lo) + 1.01 * std::max(a.GetStepMm(AXIS_Z), b.GetStepMm(AXIS_Z));
  double worst = 0;
  int wi = 0, wj = 0;
  for (int j = 0; j < a.GetNy(); ++j)
    for (int i = 0; i < a.GetNx(); ++i) {
      const double d = std::fabs(HeightMm(a, i, j) - HeightMm(b, j, i));
      if (d > worst) worst = d, wi = i, wj = j;
    }
  EXPECT_LE(worst, allowed) << where << ": heights, worst at " << wi << ", " << wj << " of the untransposed";
}

}  // namespace

class LateralLawsTest : public OperatorTest {
 protected:
  // The studiables a run of the command added to the bank, in order.
  std::vector<CKXMatrix16*> Run(UINT nCommand, CKXMatrix16* pInput, const TFill& fill, bool bTransposed) {
    AddSource(pInput);
    m_host.m_script = [&](COperatorDialogRecord& r) {
      fill(r, bTransposed);
      return TRUE;
    };
    const INT_PTR before = m_doc->m_Bank.GetCount();
    std::vector<CKXMatrix16*> out;
    // Some kernels report to the program's progress window, and run only with one.
    CDepthBarGraph bars;
    IBarGraph* saved = SetCurrentBarGraph(&bars);
    const BOOL bRun = RunOperatorCommand(m_doc.get(), nCommand, nullptr);
    SetCurrentBarGraph(saved);
    if (!bRun) return out;
    for (INT_PTR k = before; k < m_doc->m_Bank.GetCount(); ++k)
      if (CBankItem* item = m_doc->m_Bank.GetItemAt(k))
        if (auto* m = dynamic_cast<CKXMatrix16*>(item->m_pStudiable)) out.push_back(m);
    return out;
  }
};

TEST_F(LateralLawsTest, EveryOperatorOnASurfaceKeepsItsLawUnderTransposition) {
  int nWalked = 0;
  for (const TOperatorCatalogueEntry& e : GetOperatorCatalogue().GetEntries()) {
    if (!(e.nFamilies & FAMILY_MATRIX)) continue;
    const auto found = Laws().find(e.pszClass);
    if (found == Laws().end()) {
      ADD_FAILURE() << e.pszClass << " (command " << e.nCommand << ") declares no law on non-square pixels";
      continue;
    }
    const TLaw& law = found->second;
    if (law.law != ELaw::kTransposes) {
      EXPECT_TRUE(law.runs.empty()) << e.pszClass;
      EXPECT_GT(std::string(law.reason).size(), 0u) << e.pszClass << " gives no reason";
      continue;
    }
    ASSERT_TRUE(e.pfnCreate) << e.pszClass;
    for (const TRun& run : law.runs) {
      const std::string where = std::string(e.pszClass) + ", " + run.name;
      const std::vector<CKXMatrix16*> a = Run(e.nCommand, Sampled(96, 40, 1.0, kDy, false), run.fill, false);
      const std::vector<CKXMatrix16*> b = Run(e.nCommand, Sampled(96, 40, 1.0, kDy, true), run.fill, true);
      ASSERT_FALSE(a.empty()) << where << ": no result";
      ASSERT_EQ(a.size(), b.size()) << where;
      for (size_t k = 0; k < a.size(); ++k) ExpectTransposed(*a[k], *b[k], run.tolerance, where + ", result " + std::to_string(k + 1));
      ++nWalked;
    }
  }
  // A law for a class the catalogue no longer makes is a law nobody keeps.
  for (const auto& [name, law] : Laws()) {
    bool bListed = false;
    for (const TOperatorCatalogueEntry& e : GetOperatorCatalogue().GetEntries())
      bListed = bListed || ((e.nFamilies & FAMILY_MATRIX) && name == e.pszClass);
    EXPECT_TRUE(bListed) << name << " declares a law but the catalogue makes no such operator of a surface";
  }
  std::printf("operators walked on transposed non-square pixels: %d runs\n", nWalked);
}

// The filters at points the tall and the square pixels share: a Y wave at the cut-off passes half.
TEST_F(LateralLawsTest, FiltersGiveOnTallPixelsWhatTheyGiveOnSquareOnes) {
  for (const SHORT nCode : {FILTER_CODE_GAUSSIAN, FILTER_CODE_SPLINE}) {
    const std::string where = nCode == FILTER_CODE_GAUSSIAN ? "Gaussian" : "spline";
    auto wave = [](double, double y) { return std::sin(2 * M_PI * y / 25.0); };  // at the 25 um cut-off
    auto make = [&](int nx, int ny, double dy) {
      auto* m = Sampled(nx, ny, 1.0, dy, false);
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) m->At(i, j) = static_cast<LONG>(std::lround(wave(i, j * dy) * 1000.0));
      m->RecomputeZRange();
      return m;
    };
    const std::vector<CKXMatrix16*> tall = Run(33200, make(40, 80, kDy), Filter(nCode), false);
    const std::vector<CKXMatrix16*> square = Run(33200, make(40, 200, 1.0), Filter(nCode), false);
    ASSERT_EQ(tall.size(), 2u) << where;
    ASSERT_EQ(square.size(), 2u) << where;
    for (size_t k = 0; k < 2; ++k) {
      // Rows of the tall pixels that the square ones hold, away from the ends: 2.5 um x j = 1 um x 2.5 j.
      double worst = 0, amplitude = 0;
      for (int j = 20; j <= 60; j += 2) {
        const double t = HeightMm(*tall[k], 20, j), s = HeightMm(*square[k], 20, j * 5 / 2);
        worst = std::max(worst, std::fabs(t - s));
        amplitude = std::max(amplitude, std::fabs(s));
      }
      EXPECT_NEAR(amplitude * 1000.0, 0.5, 0.05) << where << ", result " << k + 1 << ": half the wave";
      EXPECT_LT(worst * 1000.0, 0.02) << where << ", result " << k + 1 << " (um)";
    }
  }
}

// The direction of the strongest frequency (what Std and the texture-direction study read): the same
// on any pixels, and 90 degrees less it on the transposed surface.
TEST_F(LateralLawsTest, TheTextureDirectionKeepsItsAngleOnAnyPixels) {
  // Wave vectors on the bins of both samplings (1 / 256 um along X, 1 / 64 um along Y), so that the
  // strongest class is the wave's own.
  for (const auto& [p, q] : {std::pair{12, 2}, std::pair{8, 3}, std::pair{20, 1}}) {
    const double kx = p / 256.0, ky = q / 64.0;  // per um
    const double phi = std::atan2(ky, kx) * 180 / M_PI;
    auto wave = [&](double x, double y) { return std::sin(2 * M_PI * (kx * x + ky * y)); };
    struct TPixels {
      const char* name;
      double dy;
      bool bTransposed;
    };
    for (const TPixels& px : {TPixels{"square", 1.0, false}, TPixels{"tall", kDy, false}, TPixels{"tall, transposed", kDy, true}}) {
      const int ny = static_cast<int>(std::lround(256 / px.dy));
      std::unique_ptr<CKXMatrix16> s(Sampled(256, ny, 1.0, px.dy, px.bTransposed));
      for (int j = 0; j < ny; ++j)
        for (int i = 0; i < 256; ++i) {
          const LONG z = static_cast<LONG>(std::lround(wave(i, j * px.dy) * 1000.0));
          if (px.bTransposed) s->At(j, i) = z;
          else s->At(i, j) = z;
        }
      s->RecomputeZRange();
      double degrees = 0;
      ASSERT_TRUE(FindAngularPowerSpectrumMaximum(s.get(), degrees)) << px.name;
      const double expected = px.bTransposed ? 90.0 - phi : phi;
      EXPECT_NEAR(degrees, expected, 0.25) << "a plane wave at " << phi << " degrees, " << px.name << " pixels";
    }
  }
}

// The measures the grain studies show: an elliptical grain the same on any pixels, within what its
// pixels decide, and the same on the transposed image, its steps swapped, but for its angles, which
// turn to 90 degrees less them.
TEST_F(LateralLawsTest, GrainMeasuresKeepTheirValuesOnAnyPixels) {
  const double a = 30.0, b = 12.0, theta = 30.0 * M_PI / 180;  // semi-axes in um, the major one's direction
  auto grain = [&](double dy, bool bTransposed) {
    const int nx = 160, ny = static_cast<int>(std::lround(160 / dy));
    auto img = std::make_unique<CBinaryMatrix>(bTransposed ? ny : nx, bTransposed ? nx : ny);
    for (SHORT axis : {AXIS_X, AXIS_Y}) img->SetStepUnit(axis, u"\u00B5m");
    img->SetStep(AXIS_X, bTransposed ? dy : 1.0);
    img->SetStep(AXIS_Y, bTransposed ? 1.0 : dy);
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const double x = i - 80.0, y = j * dy - 80.0;
        const double u = x * std::cos(theta) + y * std::sin(theta), v = -x * std::sin(theta) + y * std::cos(theta);
        if ((u / a) * (u / a) + (v / b) * (v / b) <= 1) {
          if (bTransposed) img->At(j, i) = BINARY_SET;
          else img->At(i, j) = BINARY_SET;
        }
      }
    img->SetZRange(BINARY_SET, 0);
    std::vector<CGrainMeasures> grains;
    int nCount = 0;
    EXPECT_TRUE(ComputeAllGrainMeasures(img.get(), grains, nCount, nullptr));
    EXPECT_EQ(nCount, 1);
    return grains.empty() ? CGrainMeasures() : grains[0];
  };
  const CGrainMeasures square = grain(1.0, false), tall = grain(kDy, false), turned = grain(kDy, true);
  auto angle = [](double d) { return std::fmod(d + 360.0, 180.0); };
  auto angleDiff = [&](double x, double y) {
    const double d = std::fabs(angle(x) - angle(y));
    return std::min(d, 180.0 - d);
  };
  struct TMeasure {
    const char* name;
    double CGrainMeasures::*field;
    double tall;  // relative, against square pixels: what 2.5 um rows decide (negative: not compared)
    bool bAngle;
  };
  for (const TMeasure& m : {TMeasure{"area", &CGrainMeasures::m_dArea, 0.02, false},
                            TMeasure{"equivalent diameter", &CGrainMeasures::m_dEquivalentDiameter, 0.01, false},
                            // Its corner pixels count their diagonal: on tall pixels the estimate
                            // reads some per cent more, its own discretisation; only transposed.
                            TMeasure{"perimeter", &CGrainMeasures::m_dPerimeter, -1, false},
                            TMeasure{"mean diameter", &CGrainMeasures::m_dMeanDiameter, 0.03, false},
                            TMeasure{"largest diameter", &CGrainMeasures::m_dMaxDiameter, 0.03, false},
                            TMeasure{"smallest diameter", &CGrainMeasures::m_dMinDiameter, 0.1, false},
                            TMeasure{"orientation", &CGrainMeasures::m_dOrientation, 1.0, true},
                            TMeasure{"largest diameter's angle", &CGrainMeasures::m_dMaxDiameterAngle, 3.0, true}}) {
    const double s = square.*m.field, t = tall.*m.field, r = turned.*m.field;
    if (m.bAngle) {
      EXPECT_LE(angleDiff(t, s), m.tall) << m.name << " on tall pixels: " << t << " for " << s;
      EXPECT_LE(angleDiff(r, 90.0 - t), 1e-6) << m.name << " transposed: " << r << " for " << t;
    } else {
      if (m.tall >= 0) EXPECT_NEAR(t / s, 1.0, m.tall) << m.name << " on tall pixels: " << t << " for " << s;
      EXPECT_NEAR(r / t, 1.0, 1e-9) << m.name << " transposed: " << r << " for " << t;
    }
  }
  // The closed forms on square pixels, to what the pixels decide.
  EXPECT_NEAR(square.m_dArea / (M_PI * a * b), 1.0, 0.01);
  EXPECT_LE(angleDiff(square.m_dOrientation, 150.0), 0.5);  // counted with Y up: the rows run down
  // A chord ends at the first pixel outside, each way: up to a column's step along the chord, 1 / cos 33.
  EXPECT_NEAR(square.m_dMaxDiameter, 2 * a, 2.0 / std::cos(33.0 * M_PI / 180));
}

// The flatness surface reads the slopes of the surface itself: on tall pixels as on square ones each
// axis's step grows by its own slope's cosine, that of the texture's tilt (0.02 along X, 0.15 along Y).
TEST_F(LateralLawsTest, FlatnessCorrectsEachStepByItsOwnSlopeOnAnyPixels) {
  const TFill fill = Answer<CFlatnessDialogRecord>([](CFlatnessDialogRecord& r, bool) {
    r.m_nFilterTypeIndex = 1;
    r.m_nThresholdPercent = 0;
  });
  for (const double dy : {1.0, kDy}) {
    CKXMatrix16* in = Sampled(96, static_cast<int>(std::lround(100 / dy)), 1.0, dy, false);
    const double x = in->GetStepMm(AXIS_X), y = in->GetStepMm(AXIS_Y);
    const std::vector<CKXMatrix16*> out = Run(33236, in, fill, false);
    ASSERT_FALSE(out.empty()) << dy;
    EXPECT_NEAR(out[0]->GetStepMm(AXIS_X) / x, std::hypot(1.0, 0.02), 2e-4) << "X step, pixels 1 x " << dy << " um";
    EXPECT_NEAR(out[0]->GetStepMm(AXIS_Y) / y, std::hypot(1.0, 0.15), 2e-4) << "Y step, pixels 1 x " << dy << " um";
  }
}
