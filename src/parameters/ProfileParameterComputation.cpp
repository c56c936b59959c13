// CParamList::ComputeProfileParameters: entries that need the same profile (group, filter, cut-off,
// end effects, and the limit B of the motif group) are computed together in one pass, so that each
// filtering happens once; within a pass each kernel runs once and feeds every entry that reads it.
#include <algorithm>
#include <cmath>
#include <memory>

#include "AmplitudeKernels.h"
#include "ComputationContext.h"
#include "FilterEngine.h"
#include "FilteredParameterGroup.h"
#include "FillNonMeasured.h"
#include "FilterPrefs.h"
#include "FormFit.h"
#include "FractalDimension.h"
#include "LineCorrection.h"
#include "MotifParameters.h"
#include "NoValue.h"
#include "ParamList.h"
#include "RkKernels.h"
#include "SpacingKernels.h"
#include "Units.h"

namespace {

enum EProfileKernel {
  PK_AMPLITUDE, PK_MOMENTS, PK_SPACING, PK_DQ, PK_DA, PK_JIS, PK_MOTIF_R, PK_MOTIF_W, PK_MOTIF_E, PK_RK, PK_RQ,
  PK_STRAIGHTNESS, PK_ROUNDNESS, PK_PLASTICS, PK_ROUGHNESS_10, PK_COUNT
};

// Identifiers of the three profile kinds served by one kernel run: primary, roughness, waviness.
struct TTriple {
  int p, r, w;
};

double ProfileZRange(const CKXMatrix16* p) { return p ? StudiableZRange(p) : NO_VALUE; }

// Value / d, -8888 when the value has none or d is 0.
double SafeRatio(double dValue, double d) {
  if (IsNoValue(dValue) || IsNoValue(d) || d == 0) return NO_VALUE;
  return dValue / d;
}

std::unique_ptr<CKXMatrix16> CopyOf(const CKXMatrix16* p) { return std::make_unique<CKXMatrix16>(*p); }

// The profile itself when all its points (by its own mask, or the one given) are measured; else a
// copy whose holes hold heights filled in from the measured points, kept in holder. Kernels that
// read every point then read no height a hole holds.
const CKXMatrix16* MeasuredOrFilled(const CKXMatrix16* p, std::unique_ptr<CKXMatrix16>& holder,
                                    const CMask* pMask = nullptr) {
  if (p == nullptr) return p;
  if (pMask == nullptr) pMask = p->GetMask();
  if (pMask == nullptr || pMask->GetNx() != p->m_nx || pMask->GetNy() != p->m_ny) return p;
  CKXMatrix16 masked(*p);
  masked.SetMask(new CMask(*pMask));
  if (!masked.HasNonMeasuredPoints()) return p;
  if (!holder) {
    holder = FillNonMeasuredPointsMatrix(&masked, FALSE);
    if (!holder) return p;
    holder->RecomputeZRange();
  }
  return holder.get();
}

// A filtered profile may take units suited to its own extent (um on a short profile), while every
// value is labelled with the units of the profile it was made from: it gets those units back, the
// same steps and offsets in them.
void TakeUnitsOf(CKXMatrix16& v, const CKXMatrix16& P) {
  for (SHORT axis : {SHORT(AXIS_X), SHORT(AXIS_Z)}) {
    const CString len = P.GetLengthUnit(axis), step = P.GetStepUnit(axis);
    if (v.GetLengthUnit(axis) == len && v.GetStepUnit(axis) == step && v.GetUnitRatio(axis) == P.GetUnitRatio(axis))
      continue;
    const double fStep = UnitToMillimetreFactor(step), fLen = UnitToMillimetreFactor(len);
    const double fOldLen = UnitToMillimetreFactor(v.GetLengthUnit(axis));
    if (!(fStep > 0) || !(fLen > 0) || !(fOldLen > 0) || !(v.GetStepMm(axis) > 0)) continue;
    const double offset = v.GetAxisOffset(axis) * fOldLen / fLen;
    v.SetStep(axis, v.GetStepMm(axis) / fStep);
    v.SetStepUnit(axis, step);
    v.SetLengthUnit(axis, len);
    v.SetUnitRatio(axis, P.GetUnitRatio(axis));
    v.SetAxisOffset(axis, offset);
  }
}

class CProfilePass {
 public:
  CProfilePass(const CKXMatrix16* P, const CKXMatrix16* m, const CKXMatrix16* v, int n, int nCount,
               const TParamEntry& first, const CComputationContext& context)
      : m_P(P), m_m(m), m_v(v), m_n(n), m_nCount(nCount), m_first(first), m_context(context) {
    std::fill(std::begin(m_slot), std::end(m_slot), NO_VALUE);
  }

  double Compute(TParamEntry& e);

 private:
  void Run(EProfileKernel k);
  const CMaterialRatio& Ratio();
  void SetTriple(TTriple t, int nKind, double d) { m_slot[nKind == 0 ? t.p : nKind == 1 ? t.r : t.w] = d; }
  void SetAll(std::initializer_list<int> ids, double d) {
    for (int id : ids) m_slot[id] = d;
  }
  void MotifsOfV();
  void EnvelopeOfV();
  // The limits A and B of the pass's first entry: its cut-off and its first option.
  TMotifLimits MotifLimits() const {
    TMotifLimits limits;
    SetMotifLimits(limits, m_first.cutoff, m_first.option1);
    return limits;
  }
  // Millimetres per X and per Z length unit of the values' profile.
  double XMm() const { return UnitToMillimetreFactor(m_v->GetLengthUnit(1)); }
  double ZMm() const { return UnitToMillimetreFactor(m_v->GetLengthUnit(3)); }
  std::unique_ptr<CKXMatrix16> RoughnessOfM();

  const CKXMatrix16* m_P;
  const CKXMatrix16* m_m;
  const CKXMatrix16* m_v;
  int m_n;
  int m_nCount;
  const TParamEntry& m_first;
  const CComputationContext& m_context;
  double m_slot[PROFILE_PARAMETER_COUNT];
  bool m_done[PK_COUNT] = {};
  std::unique_ptr<CMaterialRatio> m_pRatio;
  // Motif work shared by the three motif groups.
  std::unique_ptr<CMotifs> m_pRoughMotifs, m_pWavyMotifs;
  std::unique_ptr<CKXMatrix16> m_pProcessed, m_pEnvelope;
  double m_dRx = NO_VALUE;
  bool m_bMotifsTried = false, m_bEnvelopeTried = false;
  // The surface under the envelope and its curve (Trc, HTrc).
  std::unique_ptr<CKXMatrix16> m_pUnder, m_pUnderCurve;
  // v with its holes filled, made once for the values that read every point.
  std::unique_ptr<CKXMatrix16> m_filledV;
};

// The material ratio of v's heights, which every value read on the material-ratio curve takes.
const CMaterialRatio& CProfilePass::Ratio() {
  if (!m_pRatio) m_pRatio = std::make_unique<CMaterialRatio>(m_v);
  return *m_pRatio;
}

void CProfilePass::MotifsOfV() {
  if (m_bMotifsTried) return;
  m_bMotifsTried = true;
  m_pProcessed = ComputeMotifsOfProfile(m_v, MotifLimits(), m_pRoughMotifs, m_dRx);
}

void CProfilePass::EnvelopeOfV() {
  MotifsOfV();
  if (m_bEnvelopeTried) return;
  m_bEnvelopeTried = true;
  if (m_pProcessed && m_pRoughMotifs)
    m_pEnvelope = ComputeWavinessMotifs(m_v, MotifLimits(), m_pWavyMotifs, m_pProcessed.get(), *m_pRoughMotifs);
}

std::unique_ptr<CKXMatrix16> CProfilePass::RoughnessOfM() {
  return std::unique_ptr<CKXMatrix16>(FilterAtCutoff(m_m, m_P->GetMask(), m_first.filterType, FALSE,
                                                     m_first.manageEndEffects ? FALSE : TRUE, TRUE, m_first.cutoff,
                                                     nullptr, m_context.filter, m_context));
}

void CProfilePass::Run(EProfileKernel k) {
  if (m_done[k]) return;
  m_done[k] = true;
  const CKXMatrix16* v = m_v;
  switch (k) {
    case PK_AMPLITUDE: {
      double ra, rt, rp, rv, rz, rmax;
      ComputeRaRtRpRvRz(v, m_n, m_nCount, ra, rt, rp, rv, rz, rmax);
      const TTriple a{0, 10, 20}, t{4, 14, 24}, p{2, 12, 22}, vv{3, 13, 23}, z{7, 17, 27};
      for (int kind = 0; kind < 3; ++kind) {
        SetTriple(a, kind, ra), SetTriple(t, kind, rt), SetTriple(p, kind, rp), SetTriple(vv, kind, rv);
        SetTriple(z, kind, rz);
      }
      SetAll({101, 102, 105, 106}, rmax);
      SetAll({103, 104}, rz);
      // CH from a missing or zero Ra has no value; Ra is read in micrometres, whatever the Z unit.
      m_slot[127] = !IsNoValue(ra) && ra > 0 ? 20.0 * std::log10(10.0 * ra * ZMm() * 1000.0) : NO_VALUE;
      break;
    }
    case PK_MOMENTS: {
      double q, sk, ku;
      ComputeRqRskRku(v, m_n, m_nCount, q, sk, ku);
      SetAll({1, 11, 21, 128, 129, 130}, q);
      SetAll({5, 15, 25}, sk);
      SetAll({6, 16, 26}, ku);
      break;
    }
    case PK_SPACING: {
      double w, h;
      ComputeElementSpacingAndHeight(v, m_n, m_nCount, w, h);
      SetAll({60, 62, 64}, w);
      SetAll({87, 88, 89}, h);
      SetAll({110, 111, 112}, !IsNoValue(w) && w > 0 ? 1.0 / w : NO_VALUE);
      break;
    }
    case PK_DQ: {
      double dq, lq;
      ComputeDqAndLambdaq(m_n, m_nCount, v, dq, lq);
      SetAll({61, 63, 65}, dq);
      SetAll({72, 75, 80}, lq);
      break;
    }
    case PK_DA: {
      double da, la;
      ComputeDeltaaAndLambdaa(v, m_n, m_nCount, da, la);
      SetAll({95, 97, 99}, da);
      SetAll({96, 98, 100}, la);
      break;
    }
    case PK_JIS: {
      double jis, r3z;
      ComputeRzJisR3z(v, m_n, m_nCount, jis, r3z);
      SetAll({85, 77, 82}, jis);
      SetAll({86, 78, 83}, r3z);
      break;
    }
    case PK_MOTIF_R: {
      MotifsOfV();
      m_slot[32] = ProfileZRange(m_P);
      if (!m_pProcessed || !m_pRoughMotifs) break;
      m_slot[31] = m_dRx;
      double R, SR;
      int Nr = 0;
      ComputeMotifDepthStatistics(*m_pRoughMotifs, m_pProcessed.get(), R, SR, Nr);
      m_slot[30] = R, m_slot[36] = SR, m_slot[35] = Nr;
      if (Nr >= 3) {
        double maxDepth, AR, SAR;
        ComputeMotifWidthStatistics(*m_pRoughMotifs, m_pProcessed.get(), maxDepth, AR, SAR);
        m_slot[33] = AR, m_slot[37] = SAR;
        m_slot[34] = SafeRatio(IsNoValue(R) ? NO_VALUE : 2 * R * ZMm(), IsNoValue(AR) ? NO_VALUE : AR * XMm());
      }
      break;
    }
    case PK_MOTIF_W: {
      EnvelopeOfV();
      if (!m_pEnvelope || !m_pWavyMotifs) break;
      double W, SW;
      int Nw = 0;
      ComputeMotifDepthStatistics(*m_pWavyMotifs, m_pEnvelope.get(), W, SW, Nw);
      m_slot[38] = W, m_slot[44] = SW, m_slot[43] = Nw;
      m_slot[40] = ProfileZRange(m_pEnvelope.get());
      if (Nw > 0) {
        double Wx, AW, SAW;
        ComputeMotifWidthStatistics(*m_pWavyMotifs, m_pEnvelope.get(), Wx, AW, SAW);
        m_slot[39] = Wx;
        if (Nw >= 3) {
          m_slot[41] = AW, m_slot[45] = SAW;
          m_slot[42] = SafeRatio(IsNoValue(W) ? NO_VALUE : 2 * W * ZMm(), IsNoValue(AW) ? NO_VALUE : AW * XMm());
        }
      }
      break;
    }
    case PK_MOTIF_E: {
      EnvelopeOfV();
      if (!m_pEnvelope || !m_pProcessed) break;
      m_pUnder = SubtractEnvelope(m_pEnvelope.get(), m_pProcessed.get(), m_context);
      if (!m_pUnder) break;
      m_pUnderCurve = std::make_unique<CKXMatrix16>(BEARING_CURVE_POINTS, 1);
      auto density = std::make_unique<CKXMatrix16>(BEARING_CURVE_POINTS, 1);
      if (!ComputeAbbottCurve(density.get(), m_pUnder.get(), m_pUnderCurve.get())) {
        m_pUnderCurve.reset();
        break;
      }
      double s0 = NO_VALUE, s1, rk, top, mr1, mr2, h1 = NO_VALUE, h2 = NO_VALUE, rpk = NO_VALUE, rvk = NO_VALUE;
      ComputeRkFromHeights(m_pUnder.get(), s0, s1, rk, top, mr1, mr2, h1, h2, rpk, rvk);
      if (IsNoValue(s0)) break;
      const double range = ProfileZRange(m_pUnder.get());
      m_slot[48] = range * (h2 - h1);
      m_slot[49] = range * rpk;
      m_slot[50] = range * rvk;
      break;
    }
    case PK_RK: {
      if (v->HasNoUsableHeights()) break;
      CKXMatrix16 *pRough = nullptr, *pCurve = nullptr, *pDepth = nullptr;
      double mr1 = NO_VALUE, mr2 = NO_VALUE, t = NO_VALUE, b = NO_VALUE, p = NO_VALUE, q = NO_VALUE;
      ComputeRkParametersOfProfile(m_first.manageEndEffects, m_first.filterType, v, nullptr, &pRough, &pCurve, &pDepth,
                                   mr1, mr2, t, b, p, q, m_first.cutoff, m_context);
      std::unique_ptr<CKXMatrix16> rough(pRough), curve(pCurve), depth(pDepth);
      // Without a roughness profile the family has no value.
      if (!rough || IsNoValue(mr1) || IsNoValue(mr2) || IsNoValue(t) || IsNoValue(b)) break;
      const double U = ProfileZRange(rough.get());
      const double k = UnitToMillimetreFactor(rough->GetLengthUnit(1)) / UnitToMillimetreFactor(rough->GetLengthUnit(3));
      m_slot[51] = (b - t) * U;
      m_slot[52] = U * p;
      m_slot[53] = U * q;
      m_slot[54] = 100 * mr1;
      m_slot[55] = 100 * mr2;
      m_slot[56] = k * mr1 * m_slot[52] / 2;
      m_slot[57] = k * (1 - mr2) * m_slot[53] / 2;
      m_slot[58] = U * t;
      m_slot[59] = U * (1 - b);
      break;
    }
    case PK_RQ: {
      if (v->HasNoUsableHeights()) break;
      CKXMatrix16 *pRough = nullptr, *pCurve = nullptr, *pDepth = nullptr;
      double d[6];
      ComputeRkParametersOfProfile(m_first.manageEndEffects, m_first.filterType, v, nullptr, &pRough, &pCurve, &pDepth,
                                   d[0], d[1], d[2], d[3], d[4], d[5], m_first.cutoff, m_context);
      std::unique_ptr<CKXMatrix16> rough(pRough), curve(pCurve), depth(pDepth);
      if (!rough) break;
      double pq, vq, mq;
      ComputeRpqRvqRmq(rough.get(), pq, vq, mq);
      const double f = UnitToMillimetreFactor(rough->GetLengthUnit(3));
      SetAll({158, 161}, IsNoValue(pq) ? NO_VALUE : pq / f);
      SetAll({159, 162}, IsNoValue(vq) ? NO_VALUE : vq / f);
      SetAll({160, 163}, IsNoValue(mq) ? NO_VALUE : mq * 100);
      break;
    }
    case PK_STRAIGHTNESS: {
      auto level = CopyOf(m_m);
      if (!LevelMatrix16InPlace(level.get(), nullptr)) break;
      level->RecomputeZRange();
      std::unique_ptr<CKXMatrix16> w;
      const CKXMatrix16* pOn = level.get();
      if (m_first.filterType != 0) {
        w.reset(FilterAtCutoff(level.get(), m_P->GetMask(), m_first.filterType, TRUE,
                               m_first.manageEndEffects ? FALSE : TRUE, TRUE, m_first.cutoff, nullptr,
                               m_context.filter, m_context));
        if (!w) break;
        pOn = w.get();
      }
      double ra, rt, rp, rv, rz, rmax, q, sk, ku;
      ComputeRaRtRpRvRz(pOn, 0, 0, ra, rt, rp, rv, rz, rmax);
      ComputeRqRskRku(pOn, 0, 0, q, sk, ku);
      m_slot[131] = rt, m_slot[132] = rp, m_slot[133] = rv, m_slot[134] = q;
      break;
    }
    case PK_ROUNDNESS: {
      CKXMatrix16* pForm = nullptr;
      double radius = NO_VALUE;
      if (!FitAndRemoveSphere(m_P, &pForm, radius, m_P->GetMask())) break;
      std::unique_ptr<CKXMatrix16> form(pForm);
      const double f = UnitToMillimetreFactor(m_P->GetLengthUnit(1));
      m_slot[139] = IsNoValue(radius) || f <= 0 ? NO_VALUE : radius / f;
      auto rest = CopyOf(m_m);
      if (!form || !rest->Subtract(*form)) break;
      rest->RecomputeZRange();
      std::unique_ptr<CKXMatrix16> w(FilterAtCutoff(rest.get(), m_P->GetMask(), FILTER_CODE_GAUSSIAN, TRUE,
                                                    m_first.manageEndEffects, TRUE, m_first.cutoff, nullptr,
                                                    m_context.filter, m_context));
      if (!w) break;
      double ra, rt, rp, rv, rz, rmax, q, sk, ku;
      ComputeRaRtRpRvRz(w.get(), 0, 0, ra, rt, rp, rv, rz, rmax);
      ComputeRqRskRku(w.get(), 0, 0, q, sk, ku);
      m_slot[135] = rt, m_slot[136] = rp, m_slot[137] = rv, m_slot[138] = q;
      break;
    }
    case PK_PLASTICS:
      ComputeFilteredParameterGroup(m_P, m_slot[140], m_slot[141], m_slot[142], m_slot[143], m_slot[144], m_slot[145],
                                    m_slot[146], m_context);
      break;
    case PK_ROUGHNESS_10: {
      auto rough = RoughnessOfM();
      if (!rough) break;
      m_slot[147] = ComputeMaxRa(rough.get(), m_n, m_nCount, m_context);
      m_slot[151] = RmsAboutIntegerMean(rough.get());
      break;
    }
    case PK_COUNT: break;
  }
}

double CProfilePass::Compute(TParamEntry& e) {
  const CKXMatrix16* v = m_v;
  const int id = e.id;
  switch (id) {
    case 0: case 2: case 3: case 4: case 7: case 10: case 12: case 13: case 14: case 17: case 101: case 103:
    case 105: case 127: case 20: case 22: case 23: case 24: case 27: case 102: case 104: case 106:
      Run(PK_AMPLITUDE);
      return m_slot[id];
    case 1: case 5: case 6: case 128: case 11: case 15: case 16: case 129: case 21: case 25: case 26: case 130:
      Run(PK_MOMENTS);
      return m_slot[id];
    case 107: case 108: case 109:
      return AbbottHeightDifference(5, 95, v, Ratio());
    case 8: case 119: case 18: case 120: case 28: case 121:
      return MaterialRatioAtHeight(TruncateSetting(e.option2), e.option1, e.option3, Ratio(), v);
    case 9: case 122: case 19: case 123: case 29: case 124:
    case 125: case 126:
      return AbbottHeightDifference(e.option1, e.option2, v, Ratio());
    case 152:
      return MaterialRatioAtHeight(0, e.option1 - v->GetAxisOffsetMm(3), e.option3, Ratio(), v);
    case 153: {
      const double d = AbbottHeightDifference(0, e.option1, v, Ratio());
      if (IsNoValue(d)) return NO_VALUE;
      return v->GetAxisOffset(3) + (v->GetZMax() * ZStepOf(v) - d);
    }
    case 60: case 87: case 110: case 62: case 88: case 111: case 64: case 89: case 112:
      Run(PK_SPACING);
      return m_slot[id];
    case 61: case 72: case 63: case 75: case 65: case 80:
      Run(PK_DQ);
      return m_slot[id];
    case 95: case 96: case 97: case 98: case 99: case 100:
      Run(PK_DA);
      return m_slot[id];
    case 85: case 86: case 77: case 78: case 82: case 83:
      Run(PK_JIS);
      return m_slot[id];
    case 73: case 76: case 81:
      return DevelopedLengthRatio(v);
    case 74: case 79: case 84:
      return CountPeaksPerLength(v, TruncateSetting(e.option2), e.option1, e.option3, m_context);
    case 156: case 157: {
      e.option2 = 1;
      // Counted per mm (per inch in the imperial system), given per X length unit as labelled.
      double pc = CountPeaksPerLength(v, 1, e.option1, e.option3 - v->GetAxisOffset(3), m_context);
      if (!IsNoValue(pc)) pc *= XMm() / (m_context.units.bMetricSystem ? 1.0 : 25.4);
      return id == 156 ? pc : SafeRatio(1.0, IsNoValue(pc) || pc == 0 ? NO_VALUE : pc);
    }
    case 92: case 93: case 94:
      return CountHighSpots(TruncateSetting(e.option2), TRUE, e.option1, v);
    case 154: case 155: {
      const double h = CountHighSpots(TruncateSetting(e.option2), FALSE, e.option1 - v->GetAxisOffsetMm(3), v);
      const double L = v->GetXExtent();
      if (IsNoValue(h)) return NO_VALUE;
      return id == 154 ? SafeRatio(h, L) : (h == 0 ? NO_VALUE : SafeRatio(L, h));
    }
    case 90: case 91:
      return FractalDimensionValue(TruncateSetting(e.option1), v, 95);
    case 113: case 114: case 115:
      return ComputeSParameter(v);
    case 116: case 117: case 118:
      return VoidVolumeAtRatio(Ratio(), e.option1, v);
    case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37:
      Run(PK_MOTIF_R);
      return m_slot[id];
    case 38: case 39: case 40: case 41: case 42: case 43: case 44: case 45:
      Run(PK_MOTIF_W);
      return m_slot[id];
    case 48: case 49: case 50:
      Run(PK_MOTIF_E);
      return m_slot[id];
    case 46:
      Run(PK_MOTIF_E);
      return m_pUnderCurve ? MaterialRatioAtHeight(TruncateSetting(e.option3), e.option2, e.option3,
                                                   m_pUnderCurve.get(), m_pUnder.get())
                           : NO_VALUE;
    case 47:
      Run(PK_MOTIF_E);
      return m_pUnderCurve ? AbbottHeightDifference(e.option2, e.option3, m_pUnder.get(), m_pUnderCurve.get())
                           : NO_VALUE;
    case 51: case 52: case 53: case 54: case 55: case 56: case 57: case 58: case 59:
      Run(PK_RK);
      return m_slot[id];
    case 158: case 159: case 160: case 161: case 162: case 163:
      Run(PK_RQ);
      return m_slot[id];
    case 131: case 132: case 133: case 134:
      Run(PK_STRAIGHTNESS);
      return m_slot[id];
    case 135: case 136: case 137: case 138: case 139:
      Run(PK_ROUNDNESS);
      return m_slot[id];
    case 140: case 141: case 142: case 143: case 144: case 145: case 146:
      Run(PK_PLASTICS);
      return m_slot[id];
    case 147: case 151:
      Run(PK_ROUGHNESS_10);
      return m_slot[id];
    case 148:
      return MeanPeakAboveSegmentMean(MeasuredOrFilled(v, m_filledV), 5);
    case 149:
      return RmsSlopeDeviation(MeasuredOrFilled(v, m_filledV));
    default:  // 66 to 71 and 150: no value defined
      return NO_VALUE;
  }
}

// Group 6 makes its profile by identifier: PG on a band, AF and CH on a roughness.
int BandKind(const TParamEntry& e) { return e.family == 6 && e.id == 125 ? 1 : 0; }

bool SamePass(const TParamEntry& a, const TParamEntry& first) {
  if (a.family == 9) return true;
  if (a.family != first.family || a.filterType != first.filterType || a.cutoff != first.cutoff ||
      a.manageEndEffects != first.manageEndEffects)
    return false;
  if (a.family == 4 && a.option1 != first.option1) return false;
  return BandKind(a) == BandKind(first);
}

// The profile of a pass; null when it cannot be made. n receives the cut-off in points when the
// filter sets it.
std::unique_ptr<CKXMatrix16> MakePassProfile(const TParamEntry& e, const CKXMatrix16* P, const CKXMatrix16* m, int& n,
                                             const CComputationContext& context) {
  const BOOL bCutEnds = e.manageEndEffects ? FALSE : TRUE;
  auto filter = [&](const CKXMatrix16* src, BOOL bWaviness, double c, int* pn) {
    return std::unique_ptr<CKXMatrix16>(FilterAtCutoff(src, P->GetMask(), e.filterType, bWaviness, bCutEnds, TRUE, c,
                                                       pn, context.filter, context));
  };
  switch (e.family) {
    case 1: return filter(m, FALSE, e.cutoff, &n);
    case 2: return filter(m, TRUE, e.cutoff, &n);
    case 3: return CopyOf(m);
    case 4: {
      // The motifs read every point: holes take heights filled in from the measured points.
      std::unique_ptr<CKXMatrix16> filled;
      return CopyProfileForMotifs(MeasuredOrFilled(m, filled, P->GetMask()), context);
    }
    case 6:
      if (e.id == 125) {
        auto w = filter(m, TRUE, e.cutoff, &n);
        if (w && context.parameters.bPlastics8mmFilter)
          w = filter(w.get(), FALSE, 8.0, nullptr);
        return w;
      }
      return filter(m, FALSE, e.cutoff, &n);
    default: return nullptr;  // the primary profile itself
  }
}

// The primary profile's group, the waviness group, and the functional group when no filter makes its
// roughness.
bool NeedsLeastSquaresMeanLine(const TParamEntry& e) {
  return e.family == 0 || e.family == 2 || (e.family == 3 && e.filterType == 0);
}

bool UsesPrimaryProfile(const TParamEntry& e) { return e.family < 1 || e.family > 6 || e.family == 5; }

// The groups that filter or cut by their cut-off (and the motif group by its limit B) need lengths
// the profile can hold; a stored list may carry anything.
bool PassSettingsFit(const TParamEntry& e, const CKXMatrix16* P) {
  if (e.family == 0 || e.family == 5 || e.family == 9) return true;
  return LengthSettingFits(e.cutoff, P) && (e.family != 4 || LengthSettingFits(e.option1, P));
}

}  // namespace

void CParamList::ComputeProfileParameters(CKXObject* pProfileObject, CKXObject* pSourceObject,
                                          const CComputationContext& callerContext) {
  // The kernels tell nothing during the whole list: they take this context, the caller keeps its own.
  const CComputationContext context = callerContext.WithoutKernelWarnings();
  ResetResults();
  const auto* pProfile = dynamic_cast<const CKXMatrix16*>(pProfileObject);
  const auto* pSource = dynamic_cast<const CKXMatrix16*>(pSourceObject);
  if (pSource == nullptr) pSource = pProfile;
  if (pProfile == nullptr) {
    for (int i = 0; i < m_nCount; ++i) m_pEntries[i].ok = 1;
    return;
  }
  // Copies only to level them: the passes read the profile and its source without changing them.
  const CKXMatrix16* P = pProfile;
  const CKXMatrix16* m = pSource;
  std::unique_ptr<CKXMatrix16> pOwn, mOwn;
  if (context.parameters.bLevelOn2DParam) {
    pOwn = CopyOf(pProfile);
    if (pSource != pProfile) mOwn = CopyOf(pSource);
    for (CKXMatrix16* x : {pOwn.get(), mOwn.get()})
      if (x && LevelMatrix16InPlace(x, nullptr)) x->RecomputeZRange();
    P = pOwn.get();
    m = mOwn ? mOwn.get() : P;
  }

  for (;;) {
    int first = 0;
    while (first < m_nCount && m_pEntries[first].ok) ++first;
    if (first >= m_nCount) break;
    const TParamEntry firstEntry = m_pEntries[first];
    int n = P->m_nx;
    int nCount = 0;
    std::unique_ptr<CKXMatrix16> vOwn;
    const CKXMatrix16* v = P;
    if (!PassSettingsFit(firstEntry, P)) {
      m_pEntries[first].ok = 1;  // no value, as for a failed filtering
      continue;
    }
    if (!UsesPrimaryProfile(firstEntry)) {
      vOwn = MakePassProfile(firstEntry, P, m, n, context);
      if (!vOwn) {
        m_pEntries[first].ok = 1;  // stays -8888; entries of the same settings try again in their passes
        continue;
      }
      TakeUnitsOf(*vOwn, *P);
      vOwn->RecomputeZRange();
      v = vOwn.get();
    }
    // The primary and the waviness profile carry their form and offset: their mean line is their
    // least-squares line, which every height, spacing and material-ratio value of theirs reads.
    if (NeedsLeastSquaresMeanLine(firstEntry)) {
      vOwn = ProfileAboutMeanLine(v);
      v = vOwn.get();
    }
    if (context.parameters.nSamplingLengthMode == SAMPLING_LENGTHS_FIXED_COUNT)
      nCount = context.parameters.nSamplingLengthCount;
    else if (context.parameters.nSamplingLengthMode == SAMPLING_LENGTHS_WHOLE)
      n = v->m_nx;

    CProfilePass pass(P, m, v, n, nCount, firstEntry, context);
    for (int i = first; i < m_nCount; ++i) {
      TParamEntry& e = m_pEntries[i];
      // The first entry always belongs to its own pass, whatever its settings hold.
      if (e.ok || (i != first && !SamePass(e, firstEntry))) continue;
      e.value = pass.Compute(e);
      e.ok = 1;
    }
  }
}
