// Every parameter the catalogue lists, walked through a table of transformations of its input, each
// parameter declaring the law it keeps under each one: the same value, the value of its partner,
// its angle turned with the surface, converted by its dimension, or no value at all. The references
// are the same parameters on the untransformed input, computed here; a parameter of the catalogue
// without a declared law fails, so that a new one is walked the day it is listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ArealTestSurfaces.h"
#include "NoValue.h"
#include "ParamList.h"
#include "ParameterCatalogue.h"
#include "ComputationSettings.h"
#include "Preferences.h"
#include "ParameterTestProfiles.h"
#include "Units.h"
#include "registry_fixture.h"

namespace {

// Laws, one character per transformation:
//   '=' the same value (converted by its dimension where units change), to a part in a million;
//   '~' the same within the row's tolerance (what the sampling or a window's placement moves);
//   'w' the same within the row's wide tolerance (what a coarser sampling moves);
//   's' the value of its partner (the row names it);
//   'a' an angle of the surface's texture, turned as the surface turns (degrees, modulo 180);
//   '0' no value, on the untransformed input and the transformed one;
//   'x' none: the value reads what the transformation moves by its definition (a level given as an
//       absolute height under a lift, sampling lengths counted from the start under a mirror).
struct TLaws {
  const char* names;  // the parameters that keep these laws, separated by spaces
  const char* laws;
  double tolerance;  // relative, for '~' (and the angle's degrees for 'a')
  const char* partners = "";  // for 's': partner of each name, in order
  double absolute = 0;        // added to the relative tolerance, for values near 0
  double wide = 0;            // relative, for 'w': what a coarser sampling moves
};

// The law a parameter declares, by its catalogue name; empty when it declares none.
struct TDeclared {
  std::string laws, partner;
  double tolerance = 0, absolute = 0, wide = 0;
};

std::map<std::string, TDeclared> Declare(const std::vector<TLaws>& rows, size_t nTransformations) {
  std::map<std::string, TDeclared> m;
  for (const TLaws& r : rows) {
    EXPECT_EQ(std::string(r.laws).size(), nTransformations) << r.names;
    std::istringstream names(r.names), partners(r.partners);
    std::string name;
    while (names >> name) {
      TDeclared d{r.laws, "", r.tolerance, r.absolute, r.wide};
      partners >> d.partner;
      EXPECT_EQ(m.count(name), 0u) << name << " declares its laws twice";
      m[name] = d;
    }
  }
  return m;
}

std::string NameOf(const TParamEntry& e) {
  std::string s;
  for (int i = 0; i < 9 && e.name[i]; ++i) s += static_cast<char>(e.name[i]);
  return s;
}

// Millimetres per unit of the axes a value's dimension reads: X and Z powers by the catalogue's unit
// kind (lengths along X, heights, their products), so that a change of units scales it.
struct TDimension {
  int x = 0, z = 0;
};
TDimension DimensionOfKind(int nKind) {
  switch (nKind) {
    case 1: return {0, 1};    // Z length
    case 3: return {1, 0};    // X length
    case 5: return {1, 0};    // volume per area in the X unit
    case 13: return {-1, 2};  // Z^2 / X
    case 14: return {-1, 0};  // per X length
    default: return {};       // ratios, angles, densities in fixed units, counts
  }
}

// The value in new units of a value in old ones, for the mm factors of X and Z before and after.
double Converted(double v, TDimension d, double fxOld, double fxNew, double fzOld, double fzNew) {
  if (IsNoValue(v)) return v;
  return v * std::pow(fxOld / fxNew, d.x) * std::pow(fzOld / fzNew, d.z);
}

// Every row of a catalogue with its name, the settings the walk gives it.
std::vector<TParamEntry> CatalogueRows(BOOL b2D, const std::function<void(TParamEntry&)>& fit) {
  std::vector<TParamEntry> rows;
  const int n = b2D ? PROFILE_PARAMETER_COUNT : AREAL_PARAMETER_COUNT;
  for (int id = 0; id < n; ++id) {
    TParamEntry e = *GetCatalogueRow(b2D, id);
    if (e.name[0] == 0) continue;
    e.id = id;
    fit(e);
    rows.push_back(e);
  }
  return rows;
}

// The values of all rows on one input, by row index.
std::vector<double> ValuesOf(BOOL b2D, const std::vector<TParamEntry>& rows, const CKXMatrix16* p) {
  std::vector<double> v;
  for (const TParamEntry& e : rows) {
    CParamList list;
    list.Set2D(b2D);
    list.SetSize(1);
    list.SetEntry(0, e);
    list.Compute(const_cast<CKXMatrix16*>(p), const_cast<CKXMatrix16*>(p), ParameterComputationContext());
    v.push_back(list.GetEntry(0)->value);
  }
  return v;
}

void SetLengthUnit(CKXMatrix16& m, SHORT axis, const char16_t* unit) {
  const double from = UnitToMillimetreFactor(m.GetLengthUnit(axis)), to = UnitToMillimetreFactor(CString(unit));
  m.SetLengthUnit(axis, unit);
  m.SetUnitRatio(axis, m.GetUnitRatio(axis) * to / from);
}

// A matrix of nx x ny points whose point (x, y) is the source's (at(x, y)), with the source's header
// (the caller swaps axes where it transposes) and mask.
std::unique_ptr<CKXMatrix16> Remapped(const CKXMatrix16& s, int nx, int ny, const std::function<std::pair<int, int>(int, int)>& at) {
  auto r = std::make_unique<CKXMatrix16>(nx, ny);
  r->CopyHeader(&s, FALSE);
  const CMask* m = s.GetMask();
  CMask* rm = nullptr;
  if (m) {
    rm = new CMask(nx, ny);
    rm->Fill(MASK_MEASURED);
  }
  for (int y = 0; y < ny; ++y)
    for (int x = 0; x < nx; ++x) {
      const auto [px, py] = at(x, y);
      r->At(x, y) = s.At(px, py);
      if (rm) rm->Cell(x, y) = m->Cell(px, py);
    }
  if (rm) r->SetMask(rm);
  r->RecomputeZRange();
  return r;
}

void SwapLateralAxes(CKXMatrix16& m) {
  const double sx = m.GetStep(1), sy = m.GetStep(2), rx = m.GetUnitRatio(1), ry = m.GetUnitRatio(2);
  const double ox = m.GetAxisOffset(1), oy = m.GetAxisOffset(2);
  const CString sux = m.GetStepUnit(1), suy = m.GetStepUnit(2), lux = m.GetLengthUnit(1), luy = m.GetLengthUnit(2);
  m.SetStep(1, sy), m.SetStep(2, sx), m.SetUnitRatio(1, ry), m.SetUnitRatio(2, rx);
  m.SetStepUnit(1, suy), m.SetStepUnit(2, sux), m.SetLengthUnit(1, luy), m.SetLengthUnit(2, lux);
  m.SetAxisOffset(1, oy), m.SetAxisOffset(2, ox);
}

void Lift(CKXMatrix16& m, LONG d) {
  for (size_t i = 0; i < m.GetSampleCount(); ++i) m.GetSamples()[i] += d;
  m.RecomputeZRange();
}

// A transformed input and how its values read against the untransformed ones.
struct TTransformed {
  std::string name;
  std::unique_ptr<CKXMatrix16> p;
  std::unique_ptr<CKXMatrix16> reference;  // another reference input than the untransformed one
  int angle = 0;                           // 'a': 1 transposed, 2 mirrored, 3 turned by 90 degrees
};

// Compares one transformed input's values with the references under each parameter's law at
// position k of its law string.
void CheckLaws(BOOL b2D, const std::vector<TParamEntry>& rows, const std::map<std::string, TDeclared>& laws,
               size_t k, const CKXMatrix16& base, const std::vector<double>& ref, const TTransformed& t) {
  const std::vector<double> refOwn = t.reference ? ValuesOf(b2D, rows, t.reference.get()) : std::vector<double>();
  const CKXMatrix16& from = t.reference ? *t.reference : base;
  const std::vector<double>& r0 = t.reference ? refOwn : ref;
  const std::vector<double> got = ValuesOf(b2D, rows, t.p.get());
  const double fx0 = UnitToMillimetreFactor(from.GetLengthUnit(1)), fx1 = UnitToMillimetreFactor(t.p->GetLengthUnit(1));
  const double fz0 = UnitToMillimetreFactor(from.GetLengthUnit(3)), fz1 = UnitToMillimetreFactor(t.p->GetLengthUnit(3));
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string name = NameOf(rows[i]);
    const auto it = laws.find(name);
    if (it == laws.end()) continue;  // reported once by the caller
    const TDeclared& d = it->second;
    const char law = d.laws[k];
    const std::string where = name + " (" + std::to_string(rows[i].id) + "), " + t.name;
    const TDimension dim = DimensionOfKind(GetCatalogueRow(b2D, rows[i].id)->typeUnit);
    double expected = Converted(r0[i], dim, fx0, fx1, fz0, fz1);
    double tol = 1e-6 * std::fabs(expected) + 1e-12;
    switch (law) {
      case '0':
        EXPECT_TRUE(IsNoValue(r0[i]) && IsNoValue(got[i])) << where << ": " << r0[i] << " / " << got[i];
        continue;
      case 's': {
        size_t j = 0;
        while (j < rows.size() && NameOf(rows[j]) != d.partner) ++j;
        ASSERT_LT(j, rows.size()) << where << ": no partner " << d.partner;
        expected = Converted(r0[j], dim, fx0, fx1, fz0, fz1);
        tol = d.tolerance > 0 ? d.tolerance * std::fabs(expected) : 1e-6 * std::fabs(expected) + 1e-12;
        break;
      }
      case 'a': {
        ASSERT_FALSE(IsNoValue(r0[i]) || IsNoValue(got[i])) << where;
        const double a = r0[i];
        const double turned = t.angle == 1 ? 90 - a : t.angle == 2 ? 180 - a : t.angle == 3 ? a + 90 : a;
        const double diff = std::remainder(got[i] - turned, 180.0);
        EXPECT_LE(std::fabs(diff), d.tolerance) << where << ": " << got[i] << " for " << turned;
        continue;
      }
      case '~': tol = d.tolerance * std::fabs(expected) + d.absolute + 1e-12; break;
      case 'w': tol = d.wide * std::fabs(expected) + d.absolute + 1e-12; break;
      case '=': break;
      case 'x': continue;
      default: ADD_FAILURE() << where << ": unknown law " << law; continue;
    }
    // A value the reference input has must be there after the transformation too, and the other
    // way round; a law over no value says nothing and is declared as '0'.
    EXPECT_FALSE(IsNoValue(r0[i])) << where << ": no value on the reference input; declare '0'";
    if (IsNoValue(expected) || IsNoValue(got[i])) {
      EXPECT_EQ(IsNoValue(expected), IsNoValue(got[i])) << where << ": " << expected << " / " << got[i];
      continue;
    }
    EXPECT_NEAR(got[i], expected, tol) << where << ": " << got[i] << " for " << expected;
  }
}

void ExpectEveryRowDeclared(BOOL b2D, const std::vector<TParamEntry>& rows, const std::map<std::string, TDeclared>& laws) {
  for (const TParamEntry& e : rows)
    EXPECT_EQ(laws.count(NameOf(e)), 1u) << (b2D ? "profile" : "areal") << " parameter " << NameOf(e) << " ("
                                          << e.id << ") declares no law";
  for (const auto& [name, d] : laws) {
    const bool listed = std::any_of(rows.begin(), rows.end(), [&](const TParamEntry& e) { return NameOf(e) == name; });
    EXPECT_TRUE(listed) << name << " declares laws but the catalogue does not list it";
  }
}

class CatalogueLaws : public RegistryTest {};

// ---- areal -------------------------------------------------------------------------------------

// Transformations of the areal walk, in the order of the law strings.
constexpr const char* kArealOrder = "transposed, mirrored in X, mirrored in Y, turned by 90 degrees, lifted +1e6 and "
                                    "-5e6 nm, Z in nm and mm, X or Y or both in mm, pixels 1 x 2.5 and 2.5 x 1, Z step 10x "
                                    "finer, holes holding garbage";

// A smooth texture, 2 um high (x, y in um; nm): a wave of 47 um at 35 degrees that sets its
// direction, over crossed waves of 29 to 61 um.
double Texture(double x, double y) {
  const double c = std::cos(35 * M_PI / 180), s = std::sin(35 * M_PI / 180);
  return 1500 * std::sin(2 * M_PI * (c * x + s * y) / 47) + 500 * std::sin(2 * M_PI * x / 43) * std::cos(2 * M_PI * y / 37) +
         300 * std::cos(2 * M_PI * (0.6 * x - y) / 29) + 200 * std::sin(2 * M_PI * (x + 1.7 * y) / 61);
}

std::unique_ptr<CKXMatrix16> TextureSurface(double dxUm, double dyUm, double dzNm, double w = 250, double h = 185) {
  const int nx = static_cast<int>(std::lround(w / dxUm)) + 1, ny = static_cast<int>(std::lround(h / dyUm)) + 1;
  auto s = MakeTestSurface(nx, ny, dxUm, dzNm, [&](int x, int y) { return Texture(x * dxUm, y * dyUm) / dzNm; });
  s->SetStep(2, dyUm);
  return s;
}

const std::vector<TLaws>& ArealLaws() {
  // The windowed Sz and the segmentation's summits move with where their windows and crests fall;
  // the fractal dimension with its boxes' placement.
  static const std::vector<TLaws> rows = {
      {"Sa Sq Sp Sv St Sdc Smmr Smvr Vv Vm Vmp Vmc Vvc Vvv Sbi Sci Svi TIR3D", "=======~~=", 0.015},
      // Read at the highest point or about it: its tail moves with the sampling.
      {"Smr STp SHTp", "=======~~=", 0.05},
      {"Ssk Sku", "=======~~=", 0.05, "", 0.003},
      {"Spq Svq Smq", "=======~~=", 0.03},
      {"Sk Spk Svk Sr1 Sr2", "=======~~=", 0.05},
      {"FLTt FLTp FLTv FLTq", "~~~~===~~=", 0.03},
      {"Sdq Sdr", "~~~~===~~0", 0.015},  // neighbours' differences refuse holes
      {"Szfid", "=======~~=", 0.05},
      {"Sz", "~~~~===~~=", 0.05},
      {"SPc", "=======~~=", 0.05},
      {"Sds Ssc", "~~~~===~~~", 0.25},
      {"Str Sal", "~~~~===~~0", 0.03},
      // Its spectrum resolves directions to a few degrees on the coarse pixels.
      {"Std", "aaaa===aaa", 5},
      // Its finest boxes follow the coarser step: 2.5 um X steps leave out the smooth scales below.
      {"Sfd", "~~~~===w~~", 0.03, "", 0, 0.15},
      {"SlopeX SlopeY", "s==s===~~=", 0.015, "SlopeY SlopeX"},
      {"Lambda Tiefe Steigung FQ Gang Winkel", "0000000000", 0},  // the twist evaluation is not available
  };
  return rows;
}

void FitArealSettings(TParamEntry& e) {
  // Cut-offs within the 250 um surface, and a peak band within its heights.
  if (e.filterType != 0 || e.family == 4 || e.family == 6) e.cutoff = 0.05;
  if (e.id == 12) e.option1 = 0.0015, e.option2 = 0.0005;
  if (e.id == 36 || e.id == 37) e.option1 = 10;  // the void and material at 10 %, not 0.01 %
}

TEST_F(CatalogueLaws, ArealParametersKeepTheirLaws) {
  const int isoBased = GetPreferences().m_3DParametersPrefs.m_bISOBased;
  GetPreferences().m_3DParametersPrefs.m_bISOBased = 1;
  const std::vector<TParamEntry> rows = CatalogueRows(FALSE, FitArealSettings);
  const auto laws = Declare(ArealLaws(), 10);
  ExpectEveryRowDeclared(FALSE, rows, laws);
  std::printf("transformations: %s\n", kArealOrder);

  auto base = TextureSurface(1.0, 1.0, 1.0);
  const std::vector<double> ref = ValuesOf(FALSE, rows, base.get());
  const int nx = base->m_nx, ny = base->m_ny;
  std::vector<std::vector<TTransformed>> walks(10);
  {
    auto t = Remapped(*base, ny, nx, [](int x, int y) { return std::pair{y, x}; });
    SwapLateralAxes(*t);
    walks[0].push_back({"transposed", std::move(t), nullptr, 1});
  }
  walks[1].push_back({"mirrored in X", Remapped(*base, nx, ny, [&](int x, int y) { return std::pair{nx - 1 - x, y}; }), nullptr, 2});
  walks[2].push_back({"mirrored in Y", Remapped(*base, nx, ny, [&](int x, int y) { return std::pair{x, ny - 1 - y}; }), nullptr, 2});
  {
    // (x, y) of the turned surface is (y, ny - 1 - x) of the base's: the base turned by 90 degrees.
    auto t = Remapped(*base, ny, nx, [&](int x, int y) { return std::pair{y, ny - 1 - x}; });
    SwapLateralAxes(*t);
    walks[3].push_back({"turned by 90 degrees", std::move(t), nullptr, 3});
  }
  for (LONG d : {1000000, -5000000}) {
    auto t = std::make_unique<CKXMatrix16>(*base);
    Lift(*t, d);
    walks[4].push_back({d > 0 ? "lifted 1e6 nm" : "lifted -5e6 nm", std::move(t)});
  }
  for (const char16_t* u : {u"nm", u"mm"}) {
    auto t = std::make_unique<CKXMatrix16>(*base);
    SetLengthUnit(*t, 3, u);
    walks[5].push_back({std::string("Z in ") + (u[0] == u'n' ? "nm" : "mm"), std::move(t)});
  }
  for (int axes : {1, 2, 3}) {
    auto t = std::make_unique<CKXMatrix16>(*base);
    if (axes & 1) SetLengthUnit(*t, 1, u"mm");
    if (axes & 2) SetLengthUnit(*t, 2, u"mm");
    walks[6].push_back({axes == 1 ? "X in mm" : axes == 2 ? "Y in mm" : "X and Y in mm", std::move(t)});
  }
  walks[7].push_back({"pixels 1 x 2.5 um", TextureSurface(1.0, 2.5, 1.0)});
  walks[7].push_back({"pixels 2.5 x 1 um", TextureSurface(2.5, 1.0, 1.0)});
  walks[8].push_back({"Z step 0.1 nm", TextureSurface(1.0, 1.0, 0.1)});
  {
    // 2 % of the points not measured, holding 900 um, against the same holes holding their heights.
    auto sane = std::make_unique<CKXMatrix16>(*base);
    CMask* m = AddMeasuredMask(*sane);
    std::mt19937 rng(3);
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        if (rng() % 50 == 0) m->Cell(x, y) = MASK_NOT_MEASURED;
    sane->RecomputeZRange();
    auto wild = std::make_unique<CKXMatrix16>(*sane);
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        if (!m->IsMeasured(x, y)) wild->At(x, y) = 900000;
    wild->RecomputeZRange();
    walks[9].push_back({"2 % holes holding 900 um", std::move(wild), std::move(sane)});
  }
  for (size_t k = 0; k < walks.size(); ++k)
    for (const TTransformed& t : walks[k]) CheckLaws(FALSE, rows, laws, k, *base, ref, t);
  GetPreferences().m_3DParametersPrefs.m_bISOBased = isoBased;
}

}  // namespace

namespace {

// ---- profiles ----------------------------------------------------------------------------------

constexpr const char* kProfileOrder = "mirrored, lifted +1e6 and -5e6 nm, Z in nm and mm, X in um and inch, Z step 10x "
                                      "finer, holes holding garbage";

// A 6 mm profile of 1 um steps: a 2 mm form, a 0.1 mm roughness and finer waves (x in um; nm).
double ProfileHeight(double x) {
  return 1000 * std::sin(2 * M_PI * x / 2000) + 300 * std::sin(2 * M_PI * x / 100) + 80 * std::sin(2 * M_PI * x / 13) +
         40 * std::cos(2 * M_PI * x / 7.3) + 25 * std::sin(2 * M_PI * x / 31.7);
}

std::unique_ptr<CKXMatrix16> LawProfile(double dzNm) {
  return MakeTestProfile(6001, 1.0, dzNm, [&](int i) { return ProfileHeight(i) / dzNm; });
}

const std::vector<TLaws>& ProfileLaws() {
  // Filtered profiles come on a Z step of their own, from a transform in single precision: a lift
  // or a finer input step moves their heights by parts in a million of the level.
  static const std::vector<TLaws> rows = {
      {"Pa Pq Pp Pv Pt Psk Pku Pz Pmr Pdc Prms PH PTp PHTp PVo Pc Pdq PLq PLo Pfd", "~===~=", 0.02, "", 0.002},
      // Refuses non-measured points.
      {"PzJIS P3z Pda PLa PHSC", "~===~0", 0.02, "", 0.002},
      // Spacings and counts of whole elements, from the start.
      {"PSm PPc PD", "x===~=", 0.1, "", 0.002},
      // Refuses non-measured points.
      {"PS", "x===~0", 0.1, "", 0.002},
      {"Ra Rq Rp Rv Rt Rsk Rku Rz Rmr Rdc Rrms RH RTp RHTp RVo Rc Rdq RLq RLo Rfd RSm RPc RD Rmax Rtm Ry", "x~==~=", 0.02, "", 0.002},
      // Refuses non-measured points.
      {"RzJIS R3z Rda RLa RHSC RS", "x~==~0", 0.02, "", 0.002},
      {"Wa Wq Wp Wv Wt Wsk Wku Wz Wmr Wdc Wrms WH WTp WHTp WVo Wc Wdq WLq WLo WSm WPc WD Wmax Wtm Wy", "x~==~=", 0.05, "", 0.002},
      // Refuses non-measured points.
      {"Wda WLa WHSC WS", "x~==~0", 0.05, "", 0.002},
      // Ten-point heights of a smooth waviness: a quantisation step decides its peaks.
      {"WzJIS W3z", "x~==x0", 0.05, "", 0.002},
      {"R Rx AR Kr Nr W Wx Wte AW Kw Nw SW SAW Trc HTrc Rke Rpke Rvke", "x===~=", 0.05, "", 0.002},
      // Spreads of the motifs' depths and widths: a quantisation step decides where motifs join.
      {"SR SAR", "x===w=", 0.05, "", 0.002, 0.4},
      {"Rk Rpk Rvk MR1 MR2 A1 A2 Rpk* Rvk*", "~~==~0", 0.03, "", 0.002},
      {"Ppq Pvq Pmq Rpq Rvq Rmq", "000000", 0},  // this profile's heights on the normal scale have no two lines
      {"RaEBT Rav Rap Mcd Ndc AMcd", "000000", 0},  // no value defined
      {"Lq", "000000", 0},
      {"PG", "000000", 0},  // its 8 mm filter needs a longer profile
      {"AF CH", "~~==~=", 0.02, "", 0.002},
      {"STRt STRp STRv STRq RONt RONp RONv RONq LSRad", "~~==~=", 0.02, "", 0.002},
      {"Rg Po Ts Ra1 Np1 Ra2 Np2", "x~==~=", 0.05, "", 0.002},
      {"MaxRa SD Rpm Dq", "x~==~=", 0.02, "", 0.002},
      // Read at a level given as an absolute height.
      {"Tp CutDp PC SmPC", "xx==~=", 0.02, "", 0.002},
      // Refuses non-measured points.
      {"HSC SmHSC", "xx==~0", 0.02, "", 0.002},
  };
  return rows;
}

void FitProfileSettings(TParamEntry& e) {
  // The tenth family's cut-off in the profile's step range.
  if (e.family == 10) e.cutoff = 0.08;
}

TEST_F(CatalogueLaws, ProfileParametersKeepTheirLaws) {
  const std::vector<TParamEntry> rows = CatalogueRows(TRUE, FitProfileSettings);
  const auto laws = Declare(ProfileLaws(), 6);
  ExpectEveryRowDeclared(TRUE, rows, laws);
  std::printf("transformations: %s\n", kProfileOrder);
  auto base = LawProfile(1.0);
  const std::vector<double> ref = ValuesOf(TRUE, rows, base.get());
  const int nx = base->m_nx;
  std::vector<std::vector<TTransformed>> walks(6);
  walks[0].push_back({"mirrored", Remapped(*base, nx, 1, [&](int x, int) { return std::pair{nx - 1 - x, 0}; }), nullptr, 2});
  for (LONG d : {1000000, -5000000}) {
    auto t = std::make_unique<CKXMatrix16>(*base);
    Lift(*t, d);
    walks[1].push_back({d > 0 ? "lifted 1e6 nm" : "lifted -5e6 nm", std::move(t)});
  }
  for (const char16_t* u : {u"nm", u"mm"}) {
    auto t = std::make_unique<CKXMatrix16>(*base);
    SetLengthUnit(*t, 3, u);
    walks[2].push_back({std::string("Z in ") + (u[0] == u'n' ? "nm" : "mm"), std::move(t)});
  }
  for (const char16_t* u : {u"\u00B5m", u"in"}) {
    auto t = std::make_unique<CKXMatrix16>(*base);
    SetLengthUnit(*t, 1, u);
    walks[3].push_back({std::string("X in ") + (u[0] == u'i' ? "inch" : "um"), std::move(t)});
  }
  walks[4].push_back({"Z step 0.1 nm", LawProfile(0.1)});
  {
    // Ten short stretches not measured, holding 900 um, against the same holding their heights.
    auto sane = std::make_unique<CKXMatrix16>(*base);
    CMask* m = AddMeasuredMask(*sane);
    for (int k = 0; k < 10; ++k)
      for (int i = 0; i < 6; ++i) m->Cell(300 + 571 * k + i, 0) = MASK_NOT_MEASURED;
    sane->RecomputeZRange();
    auto wild = std::make_unique<CKXMatrix16>(*sane);
    for (int i = 0; i < nx; ++i)
      if (!m->IsMeasured(i, 0)) wild->At(i, 0) = 900000;
    wild->RecomputeZRange();
    walks[5].push_back({"holes holding 900 um", std::move(wild), std::move(sane)});
  }
  for (size_t k = 0; k < walks.size(); ++k)
    for (const TTransformed& t : walks[k]) CheckLaws(TRUE, rows, laws, k, *base, ref, t);
}

}  // namespace
