// CParamList::ComputeArealParameters: the kernels take the surface as it is (heights about the
// mean of its used points); only the functional family and the flatness family make their own
// filtered copy. Entries of equal settings share one pass, each kernel group running once in it;
// the volume group runs once per pair of material ratios, since those are the entry's own. What
// shares no computation runs at once on the computation's threads: each value is the one a single
// thread finds.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "AmplitudeKernels.h"
#include "ArealKernels.h"
#include "Correlation.h"
#include "FillNonMeasured.h"
#include "FilterEngine.h"
#include "FilterPrefs.h"
#include "FractalDimension.h"
#include "LineCorrection.h"
#include "NoValue.h"
#include "ParallelFor.h"
#include "ParamList.h"
#include "RkKernels.h"
#include "Units.h"
#include "ComputationContext.h"

namespace {

enum EArealKernel { AK_AMPLITUDE, AK_MOMENTS, AK_SDS_SSC, AK_SK, AK_FUNCTIONAL, AK_STR, AK_FLATNESS, AK_RQ, AK_COUNT };

double MmFactorOf(const CKXMatrix16* p, SHORT nAxis) { return UnitToMillimetreFactor(p->GetLengthUnit(nAxis)); }

// Value times a factor; -8888 stays.
double Scaled(double d, double k) { return IsNoValue(d) ? NO_VALUE : d * k; }

class CArealPass {
 public:
  CArealPass(const CKXMatrix16* pSurface, const CKXMatrix16* pSource, const TParamEntry& first,
             std::unique_ptr<CMaterialRatio>& ratio, const CComputationContext& context)
      : m_s(pSurface), m_src(pSource), m_first(first), m_pRatio(ratio), m_context(context) {
    std::fill(std::begin(m_slot), std::end(m_slot), NO_VALUE);
    m_kv = StudiableZRange(m_s) * MmFactorOf(m_s, 3) / MmFactorOf(m_s, 1);
  }

  // The value of an entry; the kernel groups it reads run once per pass.
  double Compute(const TParamEntry& e);

 private:
  void Run(EArealKernel k);
  double Volume(const TParamEntry& e);
  const CMaterialRatio& Ratio();

  const CKXMatrix16* m_s;
  const CKXMatrix16* m_src;
  const TParamEntry& m_first;
  // Made once per computation, shared by the passes.
  std::unique_ptr<CMaterialRatio>& m_pRatio;
  const CComputationContext& m_context;
  double m_kv = 0;
  double m_slot[AREAL_PARAMETER_COUNT];
  bool m_done[AK_COUNT] = {};
  // The volume group's ratios belong to each entry, not to the pass: its four values are kept for
  // the last pair of ratios computed.
  double m_volumeRatios[2] = {};
  bool m_bVolumes = false;
};

// The material ratio of the surface's heights, which every value read on the material-ratio curve
// takes.
const CMaterialRatio& CArealPass::Ratio() {
  if (!m_pRatio) m_pRatio = std::make_unique<CMaterialRatio>(m_s);
  return *m_pRatio;
}

double CArealPass::Volume(const TParamEntry& e) {
  // Bitwise comparison, so that equal NaN settings from a document reuse the run too.
  const double ratios[2] = {e.option1, e.option2};
  if (!m_bVolumes || std::memcmp(ratios, m_volumeRatios, sizeof ratios) != 0) {
    m_bVolumes = true;
    std::memcpy(m_volumeRatios, ratios, sizeof ratios);
    double vmp, vmc, vvc, vvv;
    ComputeVolumeParameters(vmp, vmc, vvc, e.option1, e.option2, vvv, m_s, Ratio());
    m_slot[38] = Scaled(vmp, m_kv), m_slot[39] = Scaled(vmc, m_kv);
    m_slot[40] = Scaled(vvc, m_kv), m_slot[41] = Scaled(vvv, m_kv);
  }
  return m_slot[e.id];
}

void CArealPass::Run(EArealKernel k) {
  if (m_done[k]) return;
  m_done[k] = true;
  const CKXMatrix16* s = m_s;
  switch (k) {
    case AK_AMPLITUDE: {
      ComputeSaSpSvSt(s, m_slot[0], m_slot[4], m_slot[2], m_slot[3]);
      // Volumes per area, heights in the X length unit the label names.
      const double ka = MmFactorOf(s, 3) / MmFactorOf(s, 1);
      m_slot[10] = Scaled(m_slot[3], ka);
      m_slot[11] = Scaled(m_slot[2], ka);
      break;
    }
    case AK_MOMENTS: ComputeSqSskSku(s, m_slot[1], m_slot[5], m_slot[6]); break;
    case AK_SDS_SSC:
      if (m_context.parameters.bArealIsoBased)
        ComputeSdsSscIso(s, m_slot[13], m_slot[15], 0.05, m_context);
      else
        ComputeSdsSscEur(s, m_slot[13], m_slot[15], m_context);
      break;
    case AK_SK: {
      if (!LengthSettingFits(m_first.cutoff, m_src)) break;
      CKXMatrix16 *pRough = nullptr, *pCurve = nullptr, *pDepth = nullptr;
      double mr1 = NO_VALUE, mr2 = NO_VALUE, t = NO_VALUE, b = NO_VALUE, p = NO_VALUE, q = NO_VALUE;
      ComputeRkParametersOfProfile(TRUE, m_first.filterType, m_src, s->GetMask(), &pRough, &pCurve, &pDepth, mr1, mr2,
                                   t, b, p, q, m_first.cutoff, m_context);
      std::unique_ptr<CKXMatrix16> rough(pRough), curve(pCurve), depth(pDepth);
      if (!rough || IsNoValue(mr1) || IsNoValue(t) || IsNoValue(b)) break;
      const double U = StudiableZRange(rough.get());
      m_slot[17] = U * (b - t);
      m_slot[18] = U * p;
      m_slot[19] = U * q;
      m_slot[20] = 100 * mr1;
      m_slot[21] = 100 * mr2;
      break;
    }
    case AK_FUNCTIONAL: ComputeSbiSciSvi(s, m_slot[22], m_slot[23], m_slot[24]); break;
    case AK_STR: ComputeStrSal(m_slot[26], s, m_slot[25], m_context); break;
    case AK_FLATNESS: {
      if (m_first.filterType != 0 && !LengthSettingFits(m_first.cutoff, s)) break;
      auto level = std::make_unique<CKXMatrix16>(*s);
      if (!LevelMatrix16InPlace(level.get(), nullptr)) break;
      level->RecomputeZRange();
      double sa, ssk, sku;
      if (m_first.filterType == 0) {
        ComputeSaSpSvSt(level.get(), sa, m_slot[42], m_slot[43], m_slot[44]);
        ComputeSqSskSku(level.get(), m_slot[45], ssk, sku);
        break;
      }
      std::unique_ptr<CKXMatrix16> filled = FillNonMeasuredPointsMatrix(level.get(), FALSE);
      const CKXMatrix16* pIn = filled ? filled.get() : level.get();
      CKXMatrix16* pWave = nullptr;
      if (!ApplyStudiableFilter(pIn, s->GetMask(), nullptr, FALSE, &pWave, TRUE, m_first.filterType,
                                m_first.manageEndEffects ? FALSE : TRUE, TRUE, CProxyBarGraph(nullptr), m_first.cutoff,
                                m_first.cutoff, m_context.filter, m_context)) {
        delete pWave;
        break;
      }
      std::unique_ptr<CKXMatrix16> wave(pWave);
      if (!wave) break;
      wave->CompactZRange(m_context);
      // The filter may give the waviness Z units of its own: its values are taken into the surface's.
      const double f = MmFactorOf(wave.get(), 3) / MmFactorOf(s, 3);
      double t, p, v, q;
      ComputeSaSpSvSt(wave.get(), sa, t, p, v);
      ComputeSqSskSku(wave.get(), q, ssk, sku);
      m_slot[42] = Scaled(t, f), m_slot[43] = Scaled(p, f), m_slot[44] = Scaled(v, f), m_slot[45] = Scaled(q, f);
      break;
    }
    case AK_RQ: {
      double pq, vq, mq;
      ComputeRpqRvqRmq(s, pq, vq, mq);
      const double f = MmFactorOf(s, 3);
      m_slot[51] = IsNoValue(pq) ? NO_VALUE : pq / f;
      m_slot[52] = IsNoValue(vq) ? NO_VALUE : vq / f;
      m_slot[53] = Scaled(mq, 100);
      break;
    }
    case AK_COUNT: break;
  }
}

double CArealPass::Compute(const TParamEntry& e) {
  const CKXMatrix16* s = m_s;
  const int id = e.id;
  switch (id) {
    case 0: case 2: case 3: case 4: case 10: case 11: Run(AK_AMPLITUDE); return m_slot[id];
    case 1: case 5: case 6: Run(AK_MOMENTS); return m_slot[id];
    case 7: return m_context.parameters.bArealIsoBased ? StudiableZRange(s) : ComputeSz(m_src, s, m_context);
    case 8: case 35: return MaterialRatioAtHeight(TruncateSetting(e.option2), e.option1, e.option3, Ratio(), s);
    case 9: case 47: return AbbottHeightDifference(e.option1, e.option2, s, Ratio());
    case 12: return ComputeSPc(s, e.option1, e.option2, m_context);
    case 13: case 15: Run(AK_SDS_SSC); return m_slot[id];
    case 14: return ComputeSdq(s);
    case 16: return ComputeSdr(s);
    case 17: case 18: case 19: case 20: case 21: Run(AK_SK); return m_slot[id];
    case 22: case 23: case 24: Run(AK_FUNCTIONAL); return m_slot[id];
    case 25: case 26: Run(AK_STR); return m_slot[id];
    case 27: return ComputeStd(s, m_src);
    case 28: {
      const double d = FractalDimensionValue(TruncateSetting(e.option1), s, 95);
      const double lo = s->m_ny <= 1 ? 1.0 : 2.0;
      return !IsNoValue(d) && d >= lo && d <= lo + 1 ? d : NO_VALUE;
    }
    case 36: return Scaled(ComputeVvAtRatio(Ratio(), s, e.option1 / 100.0), m_kv);
    case 37: return Scaled(ComputeVmAtRatio(Ratio(), s, e.option1 / 100.0), m_kv);
    case 38: case 39: case 40: case 41: return Volume(e);
    case 42: case 43: case 44: case 45: Run(AK_FLATNESS); return m_slot[id];
    case 46: return ComputeSzfid(s);
    case 48: return StudiableZRange(s);
    case 49: case 50: {
      double a = NO_VALUE;
      if (id == 49) ComputeSlopeX(s, a);
      else ComputeSlopeY(s, a);
      return a;
    }
    case 51: case 52: case 53: Run(AK_RQ); return m_slot[id];
    default: return NO_VALUE;  // 29 to 34: the twist evaluation is not available
  }
}

bool SameArealPass(const TParamEntry& a, const TParamEntry& b) {
  return a.family == b.family && a.filterType == b.filterType && a.cutoff == b.cutoff &&
         a.manageEndEffects == b.manageEndEffects;
}

// The autocorrelations the table's passes compute: one per Sz entry (EUR definition) and one per
// pass holding Sal or Str.
int CorrelationReaders(const TParamEntry* entries, int nCount, BOOL bIsoBased) {
  int n = 0;
  std::vector<const TParamEntry*> passes;
  for (int i = 0; i < nCount; ++i) {
    const TParamEntry& e = entries[i];
    if (e.id == 7 && !bIsoBased) {
      ++n;
    } else if ((e.id == 25 || e.id == 26) &&
               std::none_of(passes.begin(), passes.end(), [&](const TParamEntry* p) { return SameArealPass(*p, e); })) {
      passes.push_back(&e);
      ++n;
    }
  }
  return n;
}

// What an entry's value shares with others: a kernel group of its pass, the material ratio or the
// autocorrelation of every pass, or nothing (its own value in its pass). Entries of one share run
// one after another in one task; tasks share nothing but the surface they read, and run at once.
enum : int { SHARE_RATIO = AK_COUNT, SHARE_CORRELATION, SHARE_OWN };

struct TArealShare {
  int nPass;  // -1: every pass
  int nKey;   // an EArealKernel, SHARE_RATIO, SHARE_CORRELATION, or SHARE_OWN + the id
  bool operator==(const TArealShare&) const = default;
};

TArealShare ShareOf(int id, BOOL bIsoBased, int nPass) {
  switch (id) {
    case 0: case 2: case 3: case 4: case 10: case 11: return {nPass, AK_AMPLITUDE};
    case 1: case 5: case 6: return {nPass, AK_MOMENTS};
    case 7: return bIsoBased ? TArealShare{nPass, SHARE_OWN + id} : TArealShare{-1, SHARE_CORRELATION};
    case 8: case 35: case 9: case 47: case 36: case 37: case 38: case 39: case 40: case 41: return {-1, SHARE_RATIO};
    case 13: case 15: return {nPass, AK_SDS_SSC};
    case 17: case 18: case 19: case 20: case 21: return {nPass, AK_SK};
    case 22: case 23: case 24: return {nPass, AK_FUNCTIONAL};
    case 25: case 26: return {-1, SHARE_CORRELATION};
    case 42: case 43: case 44: case 45: return {nPass, AK_FLATNESS};
    case 51: case 52: case 53: return {nPass, AK_RQ};
    default: return {nPass, SHARE_OWN + id};
  }
}

// A rough relative cost a sample, only to start the long tasks first.
int CostOf(int nKey) {
  switch (nKey) {
    case SHARE_CORRELATION: return 100;
    case SHARE_OWN + 27: return 80;  // the angular spectrum
    case AK_SK: return 90;  // the filtering
    case AK_FLATNESS: return 70;
    case SHARE_OWN + 28: return 50;  // the fractal dimension
    case SHARE_RATIO: return 40;
    case AK_SDS_SSC: case SHARE_OWN + 12: case SHARE_OWN + 46: return 20;
    default: return 10;
  }
}

struct TArealTask {
  TArealShare share;
  std::vector<int> entries;
  int nCost;
};

}  // namespace

void CParamList::ComputeArealParameters(CKXObject* pSurfaceObject, CKXObject* pSourceObject,
                                        const CComputationContext& callerContext) {
  // The kernels tell nothing during the whole list: they take this context, the caller keeps its own.
  const CComputationContext context = callerContext.WithoutKernelWarnings();
  ResetResults();
  const auto* pSurface = dynamic_cast<const CKXMatrix16*>(pSurfaceObject);
  const auto* pSource = dynamic_cast<const CKXMatrix16*>(pSourceObject);
  if (pSource == nullptr) pSource = pSurface;
  if (pSurface == nullptr) {
    for (int i = 0; i < m_nCount; ++i) m_pEntries[i].ok = 1;
    return;
  }
  const BOOL bIso = context.parameters.bArealIsoBased;
  // The passes: each takes the first entry no pass holds yet, with every later one of its settings.
  std::vector<int> passOf(static_cast<size_t>(m_nCount), -1);
  std::vector<TParamEntry> firsts;
  for (int first = 0; first < m_nCount; ++first) {
    if (passOf[first] >= 0) continue;
    const int nPass = static_cast<int>(firsts.size());
    firsts.push_back(m_pEntries[first]);
    passOf[first] = nPass;
    for (int i = first + 1; i < m_nCount; ++i)
      if (passOf[i] < 0 && SameArealPass(m_pEntries[i], firsts.back())) passOf[i] = nPass;
  }
  std::unique_ptr<CMaterialRatio> ratio;
  std::vector<std::unique_ptr<CArealPass>> passes;
  for (const TParamEntry& first : firsts) passes.push_back(std::make_unique<CArealPass>(pSurface, pSource, first, ratio, context));

  // The tasks: the entries that share a computation, in list order, one task each share.
  std::vector<TArealTask> tasks;
  for (int i = 0; i < m_nCount; ++i) {
    const TArealShare share = ShareOf(m_pEntries[i].id, bIso, passOf[i]);
    auto it = std::find_if(tasks.begin(), tasks.end(), [&](const TArealTask& t) { return t.share == share; });
    if (it == tasks.end()) it = tasks.insert(tasks.end(), TArealTask{share, {}, CostOf(share.nKey)});
    it->entries.push_back(i);
  }
  // The costliest first, so that the last to end starts early.
  std::stable_sort(tasks.begin(), tasks.end(), [](const TArealTask& a, const TArealTask& b) { return a.nCost > b.nCost; });

  // Sz, Sal and Str read one autocorrelation; it is kept for the next reader, and given back with
  // the table, only where the table holds a second reader (a lone one pays no fingerprint or copy).
  std::optional<CCorrelationReuse> reuse;
  if (CorrelationReaders(m_pEntries.get(), m_nCount, bIso) > 1) reuse.emplace();
  // A task on another thread shows no progress: the window is its own thread's.
  std::vector<std::exception_ptr> failures(tasks.size());
  auto run = [&](int t) {
    try {
      for (int i : tasks[static_cast<size_t>(t)].entries) {
        TParamEntry& e = m_pEntries[i];
        e.value = passes[static_cast<size_t>(passOf[i])]->Compute(e);
      }
    } catch (...) {
      failures[static_cast<size_t>(t)] = std::current_exception();
    }
  };
  qpar::ParallelFor(static_cast<int>(tasks.size()), run);
  for (const std::exception_ptr& f : failures)
    if (f) std::rethrow_exception(f);
  for (int i = 0; i < m_nCount; ++i) m_pEntries[i].ok = 1;
}
