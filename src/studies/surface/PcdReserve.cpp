// The peak count frame: data, copies, archive, settings and the counting itself.
#include "PcdReserve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Archive.h"
#include "Axis.h"
#include "BankItem.h"
#include "CmdTarget.h"
#include "FrameBaseArchive.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXMatrix16.h"
#include "Lpe.h"
#include "Mask.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "PeakCount.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "Saturated.h"
#include "SettingsExchange.h"
#include "StandardColors.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyGraphAxes.h"
#include "ZAxisDisplayPrefs.h"
#include "Zoom.h"
#include "resource.h"
#include "ComputationContext.h"

// The schema number goes with the layout in Serialize, which also passes 6 to ReadStudyFrameBase.
// A new field needs a higher number in both places and a test on the schema when reading.
IMPLEMENT_SERIAL(CPcdReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 6)

namespace {

// Written at the end of each archive and skipped by the same length on loading, so changing it
// breaks the reading of existing documents.
constexpr size_t kPcdReservedBytes = 64;

// A deep copy: the shown profile and its cache must not share a matrix, since UpdateAxes changes
// the step and range of the shown one.
std::unique_ptr<CKXMatrix16> CopyOf(const std::unique_ptr<CKXMatrix16>& p) {
  return p ? std::make_unique<CKXMatrix16>(*p) : nullptr;
}

// zmax (or zmin) of a profile in its Z length unit, as the axes show it.
double ScaledZ(const CKXMatrix16& p, LONG z) {
  // For example, a raw 5000 with a ratio of 1000 and a step of 0.5 gives 2.5. A zero ratio is left
  // out of the division.
  const double ratio = p.GetUnitRatio(AXIS_Z);
  return (ratio != 0 ? z / ratio : static_cast<double>(z)) * p.GetStep(AXIS_Z);
}

}  // namespace

CReserve* NewPcdReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CPcdReserve(pView, rect, nBankPosition);
}

CPcdReserve::CPcdReserve() { InitDefaults(); }

CPcdReserve::CPcdReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults();
}

// InitDefaults runs first because the assignments below write into axes that must already exist.
// The segmentation is not copied, so the new frame builds its own at its first peak count.
CPcdReserve::CPcdReserve(const CPcdReserve& o) : CStudyFrameOf() {
  InitDefaults();
  o.CopyMetrologyTo(*this);
  m_BkColor = o.m_BkColor;
  m_BarsColor = o.m_BarsColor;
  m_CurveColor = o.m_CurveColor;
  m_nSlices = o.m_nSlices;
  m_nDisplay = o.m_nDisplay;
  m_bWithLines = o.m_bWithLines;
  m_nBaseLevel = o.m_nBaseLevel;
  m_bUseLpe = o.m_bUseLpe;
  m_nPruningHeight = o.m_nPruningHeight;
  m_bUseDensity = o.m_bUseDensity;
  *m_pAltitudeAxis = *o.m_pAltitudeAxis;
  *m_pCountAxis = *o.m_pCountAxis;
  *m_pAreaAxis = *o.m_pAreaAxis;
  *m_pLogAxis = *o.m_pLogAxis;
  m_pLogAxis->m_bLogScale = o.m_pLogAxis->m_bLogScale;
  // The three profiles are taken together or not at all, so that the copy does not mix a count
  // with another state's curves. Each cache likewise needs its flag and its matrices.
  if (o.m_pCountProfile && o.m_pAreaProfile && o.m_pLogProfile) {
    m_pCountProfile = CopyOf(o.m_pCountProfile);
    m_pAreaProfile = CopyOf(o.m_pAreaProfile);
    m_pLogProfile = CopyOf(o.m_pLogProfile);
  }
  if (o.m_bGrainCacheValid && o.m_pGrainCountCache && o.m_pGrainAreaCache && o.m_pGrainLogCache) {
    m_pGrainCountCache = CopyOf(o.m_pGrainCountCache);
    m_pGrainAreaCache = CopyOf(o.m_pGrainAreaCache);
    m_pGrainLogCache = CopyOf(o.m_pGrainLogCache);
    m_bGrainCacheValid = TRUE;
  }
  if (o.m_bPeakCacheValid && o.m_pPeakCountCache && o.m_pPeakAreaCache) {
    m_pPeakCountCache = CopyOf(o.m_pPeakCountCache);
    m_pPeakAreaCache = CopyOf(o.m_pPeakAreaCache);
    m_bPeakCacheValid = TRUE;
  }
}

CPcdReserve::~CPcdReserve() = default;

void CPcdReserve::DeleteProfiles() {
  m_pCountProfile.reset();
  m_pAreaProfile.reset();
  m_pLogProfile.reset();
}

// Called by each constructor. It resets the profiles and caches and creates the four axes, which
// the rest of the class uses mostly without a null test.
void CPcdReserve::InitDefaults() {
  m_nBaseLevel = 1;
  m_nPruningHeight = 50;
  m_bMetric = IsMetricSystem();
  DeleteProfiles();
  m_pGrainCountCache.reset();
  m_pGrainAreaCache.reset();
  m_pGrainLogCache.reset();
  m_pPeakCountCache.reset();
  m_pPeakAreaCache.reset();
  m_bGrainCacheValid = m_bPeakCacheValid = FALSE;
  m_pLpe.reset();
  SetStudyFrameKind(*this, IDR_PCD_STUDY_TOOLBAR, IDS_PCDRES_SECTION, FRAME_ACTIVATABLE | FRAME_OWN_VERTICAL_SCALE);
  m_bGraphLayout = TRUE;
  SetStudyMargins(*this, 60, 30, 40, 35);
  m_BkColor = 6;
  m_BarsColor = 13;
  m_CurveColor = 32;
  m_pZDisplay->m_bAllowCentered = FALSE;
  m_pZDisplay->m_bAllowAbsolute = FALSE;
  m_pZDisplay->m_bAllowAutomatic = FALSE;
  m_pAltitudeAxis = std::make_unique<CAxis>();
  m_pCountAxis = std::make_unique<CAxis>();
  m_pAreaAxis = std::make_unique<CAxis>();
  m_pLogAxis = std::make_unique<CLogAxis>();
  m_pAltitudeAxis->Reset(1);
  m_pAltitudeAxis->m_nPosition = m_pAltitudeAxis->m_nLabelSide = 2;
  m_pAltitudeAxis->m_bFixedCount = TRUE;
  m_pAltitudeAxis->m_nFixedIntervals = m_nSlices;
  // The cast gives the list a single element type; CLogAxis* next to CAxis* would not compile.
  for (CAxis* a : {m_pCountAxis.get(), m_pAreaAxis.get(), static_cast<CAxis*>(m_pLogAxis.get())}) {
    a->Reset(0);
    a->m_nPosition = a->m_nLabelSide = 3;
  }
  for (CAxis* a : {m_pAltitudeAxis.get(), m_pCountAxis.get(), m_pAreaAxis.get(), static_cast<CAxis*>(m_pLogAxis.get())}) {
    a->m_nAxisColor = a->m_nTextColor = a->m_nGridColor = 0;
    a->m_bArrow = FALSE;
    a->m_bExtension = FALSE;
    a->m_bGrid = m_bWithLines;
    a->m_dMin = a->m_dMax = 0;
  }
  // This has to come after the four axes are created, since it passes their pointers on.
  ApplyAxisStyle();
}

void CPcdReserve::ApplyAxisStyle() {
  ApplyGraphAxisStyle(*this, {m_pAltitudeAxis.get(), m_pCountAxis.get(), m_pAreaAxis.get(), m_pLogAxis.get()});
}

// ---- life ----

BOOL CPcdReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  // The axes get their units before the count, so they are labelled even when it fails.
  UpdateAxes();
  m_bLpeBuilt = FALSE;
  // The caches do not record which surface they were counted on. Left valid, they would show the
  // previous surface's result after a new binding.
  m_bGrainCacheValid = m_bPeakCacheValid = FALSE;
  ComputeDistribution();
  // The frame stays on the page with empty axes when the surface cannot be counted.
  return TRUE;
}

const CKXMatrix16* CPcdReserve::CountedSurface() {
  auto* bound = dynamic_cast<CKXMatrix16*>(GetNodeStudiable());
  if (!bound || !m_pDocument) return nullptr;
  const CKXMatrix16* s = bound;
  if (bound->GetMask()) {
    // Without a bank position, an item or a matrix to display, the bound surface itself is
    // counted. The pointer returned is borrowed and must not be deleted.
    CBankItem* item = m_nBankPosition >= 0 ? m_pDocument->m_Bank.GetItemAt(m_nBankPosition) : nullptr;
    int code = 0;
    if (auto* shown = item ? dynamic_cast<CKXMatrix16*>(item->GetDisplayStudiable(FALSE, code)) : nullptr) s = shown;
  }
  return s->GetStudiableType() == STUDIABLE_SURFACE ? s : nullptr;
}

std::unique_ptr<CKXMatrix16> CPcdReserve::NewResultProfile(const CKXMatrix16& s, double dSliceHeight) const {
  auto p = std::make_unique<CKXMatrix16>(m_nSlices, 1);
  // Slices that a count does not fill read as 0.
  std::fill(p->GetSamples(), p->GetSamples() + p->GetSampleCount(), 0);
  p->m_strXLengthUnit = s.m_strZLengthUnit;
  p->m_strXStepUnit = s.m_strZStepUnit;
  p->m_dXRatio = s.m_dZRatio;
  // The surface's Z units become the X units here, so the step is one slice: a Z step of 0.01 and
  // a slice of 400 raw units give 4.
  p->m_dXStep = s.m_dZStep * dSliceHeight;
  p->m_dXOffset = 0;
  p->m_strZLengthUnit.Empty();
  p->m_strZStepUnit.Empty();
  p->m_dZRatio = 1;
  p->m_dZOffset = 0;
  const double area = s.GetXLengthMm() * s.GetYLengthMm();
  // Samples hold whole counts and this step turns them into densities per mm2. ComputeDistribution
  // replaces it for the area profile, and UpdateAxes resets it for the count profile to suit the
  // number or density choice.
  p->m_dZStep = area > 0 ? 1.0 / area : 1.0;
  p->SetZRange(0, 0);
  return p;
}

// Restores the profiles of the current mode from its cache or counts them anew, then sets the axes
// in both cases. A surface is needed even after a restore, because the axes take their units from
// it.
BOOL CPcdReserve::ComputeDistribution() {
  BOOL bRestored = FALSE;
  if (!m_bUseLpe && m_bGrainCacheValid) {
    m_pCountProfile = CopyOf(m_pGrainCountCache);
    m_pAreaProfile = CopyOf(m_pGrainAreaCache);
    m_pLogProfile = CopyOf(m_pGrainLogCache);
    bRestored = TRUE;
  } else if (m_bUseLpe && m_bPeakCacheValid) {
    m_pCountProfile = CopyOf(m_pPeakCountCache);
    // There is no logarithmic curve for peaks, so this profile gets a copy of the counts; the
    // modes' setters keep the display on the histogram.
    m_pLogProfile = CopyOf(m_pPeakCountCache);
    m_pAreaProfile = CopyOf(m_pPeakAreaCache);
    bRestored = TRUE;
  }
  const CKXMatrix16* s = CountedSurface();
  if (!s) return FALSE;
  if (!bRestored) {
    CWaitCursor wait;
    CNewProxyBagraphLevel level;
    level.SetText(CString());
    // A slice count the one-byte level map cannot hold, from a hand-edited profile, falls back.
    if (m_nSlices < kMinSlices || m_nSlices > kMaxSlices) m_nSlices = kDefaultSlices;
    const LONG zmin = s->GetZMin(), zmax = s->GetZMax();
    // The cast comes before the subtraction because the difference of two LONG heights can exceed
    // a LONG. A range of 10000 in 25 slices gives 400 raw units each.
    const double h = (static_cast<double>(zmax) - zmin) / m_nSlices;
    BOOL ok = !s->HasNoUsableHeights();
    if (ok) {
      // A flat surface has slices of no height: the axis gets one Z step per slice instead.
      m_pCountProfile = NewResultProfile(*s, h > 0 ? h : 1.0);
      m_pAreaProfile = NewResultProfile(*s, h > 0 ? h : 1.0);
      const double nPoints = static_cast<double>(s->GetNx()) * s->GetNy();
      // One point is worth 100 / nPoints percent of the whole grid: 250000 points out of 1000000
      // read as 25 %. The product is formed in double so that a large grid does not overflow.
      m_pAreaProfile->m_dZStep = 100.0 / nPoints;
      m_pAreaProfile->m_strZLengthUnit = m_pAreaProfile->m_strZStepUnit = u"%";
      ok = m_bUseLpe ? CountPeaks(*s) : CountGrains(*s, h);
    }
    if (!ok) {
      // A count that stopped halfway leaves partly filled profiles; dropping them makes DoDrawings
      // show the axes alone.
      DeleteProfiles();
      return FALSE;
    }
  }
  // SetAxisRanges must run first. It needs the density step and true minimum of the count profile,
  // which UpdateAxes then replaces with a step of 1 in number mode and a minimum of 0; the
  // logarithmic axis would otherwise get the wrong range.
  SetAxisRanges();
  UpdateAxes();
  return TRUE;
}

// Gives each point its slice in a map, counts the islands slice by slice, and derives the
// logarithmic curve from the counts. The count and area profiles must already exist, with
// m_nSlices samples each.
BOOL CPcdReserve::CountGrains(const CKXMatrix16& s, double) {
  const int n = m_nSlices;
  CNewProxyBagraphLevel level;
  CMask map(s.GetNx(), s.GetNy());
  level.SetStage(15, 100);
  if (!MakeSliceLevelMap(s, n, map, level)) return FALSE;
  level.SetStage(90, 100);
  std::vector<int> counts;
  std::vector<LONG> areas;
  int jmax = n - 1;
  if (!CountIslandsPerSlice(map, n, counts, areas, jmax, level)) return FALSE;
  level.SetStage(100, 100);
  // Both vectors are read up to n - 1, so the island count has to deliver n entries in each.
  for (int j = 0; j < n; ++j) {
    m_pCountProfile->At(j, 0) = counts[static_cast<size_t>(j)];
    m_pAreaProfile->At(j, 0) = areas[static_cast<size_t>(j)];
  }
  m_pCountProfile->RecomputeZRange();
  m_pAreaProfile->RecomputeZRange();
  m_pLogProfile = std::make_unique<CKXMatrix16>(*m_pCountProfile);
  for (int j = 0; j < n; ++j) {
    const int c = counts[static_cast<size_t>(j)];
    // Samples are integers, so the logarithm is kept in thousandths: 50 islands give 1699, where a
    // plain rounding would give 2. An empty slice has no logarithm and is stored as 0, the same as
    // a single island.
    m_pLogProfile->At(j, 0) = c > 0 ? SaturatedRound(1000.0 * std::log10(static_cast<double>(c))) : 0;
  }
  // Takes the factor of 1000 back out of the scale.
  m_pLogProfile->m_dZStep *= 0.001;
  m_pLogProfile->RecomputeZRange();
  if (m_nBaseLevel == 1) {
    // The window is in fractions of the curve's length: with jmax = 10 and n = 25 it keeps the
    // part from 0.4 to 1. Base level 0 skips the cut and keeps the whole curve.
    const double window[4] = {static_cast<double>(jmax) / n, 0.0, 1.0, 0.0};
    std::unique_ptr<CKXMatrix16> cut = ZoomMatrix16(window, m_pLogProfile.get(), FALSE, CurrentComputationContext());
    if (!cut) return FALSE;
    m_pLogProfile = std::move(cut);
  }
  // Reached after the last step that can fail, so a cancelled count is not cached. The copies are
  // taken before UpdateAxes rescales the count profile, and the logarithmic one is already cut,
  // which is why SetBaseLevel drops this cache.
  m_bGrainCacheValid = TRUE;
  m_pGrainCountCache = CopyOf(m_pCountProfile);
  m_pGrainAreaCache = CopyOf(m_pAreaProfile);
  m_pGrainLogCache = CopyOf(m_pLogProfile);
  return TRUE;
}

// Segments the surface once and keeps the result in m_pLpe, so that a new slice count repeats just
// the distribution of the peaks over the slices.
BOOL CPcdReserve::CountPeaks(const CKXMatrix16& s) {
  CNewProxyBagraphLevel level;
  // The segmentation reads the surface it was built on: another one (a replaced studiable, a new
  // display copy) needs a new segmentation.
  if (m_bLpeBuilt && (!m_pLpe || m_pLpe->GetSource() != &s)) m_bLpeBuilt = FALSE;
  if (!m_bLpeBuilt) {
    level.SetStage(20, 100);
    m_pLpe = std::make_unique<CLpe>(&s, 1, 16, 1.0);
    if (m_nPruningHeight > 0) {
      level.SetStage(40, 100);
      if (!m_pLpe->BuildDaleTree(level, CurrentComputationContext())) return FALSE;
      m_pLpe->ResetCriteria();
      // The height is in tenths of a percent of the Z range: 50 x 0.001 is 5 %, so a range of
      // 0.010 mm gives a threshold of 0.0005 mm.
      m_pLpe->EnableCriterion(LPE_CRITERION_HEIGHT, 1, MatrixGetZRangeMm(s) * m_nPruningHeight * 0.001);
      level.SetStage(80, 100);
      if (!m_pLpe->Run(1, 0, 0, 0, level)) return FALSE;
    } else {
      level.SetStage(80, 100);
      if (!m_pLpe->BuildDaleTree(level, CurrentComputationContext())) return FALSE;
      // With a pruning height of zero or less, the criteria are reset and none is enabled before
      // the run.
      m_pLpe->ResetCriteria();
      if (!m_pLpe->Run(1, 0, 0, 0, level)) return FALSE;
    }
    // Set after the run has succeeded; an early return leaves it FALSE and the next call starts
    // the segmentation over.
    m_bLpeBuilt = TRUE;
  }
  level.SetStage(100, 100);
  // Keeps the three profiles present, as the copy constructor takes them only together.
  m_pLogProfile = std::make_unique<CKXMatrix16>(*m_pCountProfile);
  std::vector<int> counts;
  const double dz = s.GetStepMm(AXIS_Z);
  // The limits are raw heights times the Z step in millimetres, the same unit as the pruning
  // threshold above.
  if (!m_pLpe->CountPeaksPerSlice(counts, m_nSlices, s.GetZMin() * dz, s.GetZMax() * dz)) return FALSE;
  // Stops at the shorter of the two lengths; slices beyond the returned counts keep the 0 from
  // NewResultProfile.
  for (int j = 0; j < m_nSlices && j < static_cast<int>(counts.size()); ++j)
    m_pCountProfile->At(j, 0) = counts[static_cast<size_t>(j)];
  m_pCountProfile->RecomputeZRange();
  m_bPeakCacheValid = TRUE;
  m_pPeakCountCache = CopyOf(m_pCountProfile);
  m_pPeakAreaCache = CopyOf(m_pAreaProfile);
  return TRUE;
}

// Sets the upper bounds from the profiles while their steps still mean densities per mm2. In
// imperial units 2 per mm2 become 1290.32 per in2.
void CPcdReserve::SetAxisRanges() {
  if (!m_pCountProfile || !m_pAreaProfile) return;
  const double unit = m_bMetric ? 1.0 : kMm2PerIn2;
  m_pCountAxis->m_dMax = ScaledZ(*m_pCountProfile, m_pCountProfile->GetZMax()) * unit;
  if (!m_bUseLpe) {
    m_pAreaAxis->m_dMax = ScaledZ(*m_pAreaProfile, m_pAreaProfile->GetZMax());
    // The bounds are densities and not logarithms, taken from the whole count profile even when
    // the curve is cut at its base level.
    m_pLogAxis->m_dMin = ScaledZ(*m_pCountProfile, m_pCountProfile->GetZMin()) * unit;
    m_pLogAxis->m_dMax = ScaledZ(*m_pCountProfile, m_pCountProfile->GetZMax()) * unit;
  } else {
    // Peak counting fills no areas, so the axis gets the full percentage range.
    m_pAreaAxis->m_dMax = 100;
  }
}

// ---- settings ----

BOOL CPcdReserve::ExchangeSettings(CSettingsExchange& x) {
  constexpr int kAbsent = -1000000;
  // Settings without a bars colour are refused before a field of this class changes.
  if (!CMetrologyReserve::ExchangeSettings(x) || !x.Has(u"m_BarsColor", kAbsent)) return FALSE;
  x.Colour(u"m_BarsColor", m_BarsColor, 11, kMaxFrameColorIndex, TRUE);
  x.Colour(u"m_CurveColor", m_CurveColor, 32, kMaxFrameColorIndex, TRUE);
  // The level map holds slices in one byte: outside the bars dialog's range, the default.
  x.Int(u"m_nSlices", m_nSlices, kDefaultSlices, CSettingsExchange::InRange(kMinSlices, kMaxSlices));
  x.Int(u"m_nDisplay", m_nDisplay, DISPLAY_HISTOGRAM, CSettingsExchange::InRange(DISPLAY_HISTOGRAM, DISPLAY_LOG));
  // Only 0 passes the test and other values take the default of 1, so the field ends as 0 or 1.
  x.Int(u"m_nBaseLevel", m_nBaseLevel, 1, [](int n) { return n == 0; });
  x.Bool(u"m_bWithLines", m_bWithLines, 1);
  x.Bool(u"m_bUseLpe", m_bUseLpe, 0);
  x.Int(u"m_nPruningHeight", m_nPruningHeight, 1);
  x.Bool(u"m_bUseDensity", m_bUseDensity, 1);
  // What follows brings a loaded state in line with itself and does not concern saving.
  if (x.IsSaving()) return TRUE;
  // The curves exist for island counting only.
  if (m_bUseLpe) m_nDisplay = DISPLAY_HISTOGRAM;
  m_pAltitudeAxis->m_nFixedIntervals = m_nSlices;
  return TRUE;
}

// ---- archive ----

void CPcdReserve::Serialize(CArchive& ar) {
  // The reading branch below follows this order field by field. Profiles and caches are not
  // written; InitReserve counts them again.
  if (ar.IsStoring()) {
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    ar << static_cast<LONG>(m_nSlices) << static_cast<LONG>(m_BarsColor) << static_cast<LONG>(m_CurveColor);
    ar.WriteObject(m_pAltitudeAxis.get());
    ar.WriteObject(m_pCountAxis.get());
    ar.WriteObject(m_pAreaAxis.get());
    ar.WriteObject(m_pLogAxis.get());
    ar << static_cast<LONG>(m_nDisplay) << static_cast<LONG>(m_bWithLines) << static_cast<LONG>(m_nBaseLevel);
    ar << static_cast<LONG>(m_bUseLpe) << static_cast<LONG>(m_nPruningHeight) << static_cast<LONG>(m_bUseDensity);
    model_archive::WriteZeros(ar, kPcdReservedBytes);
    return;
  }
  // Two numbers guide the reading: the document's format version decides how colour indices are
  // translated, and the schema of this class decides which fields are present.
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, 6);
  auto bad = [&] { AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName); };
  auto readInt = [&] {
    LONG v = 0;
    ar >> v;
    return static_cast<int>(v);
  };
  const int slices = readInt();
  // The level map holds slices in one byte and no slice would divide by zero.
  if (slices < kMinSlices || slices > kMaxSlices) bad();
  m_nSlices = slices;
  if (schema < 6) {
    int c = readInt();
    // -1 is the older mark for no colour and is translated first, because the range check would
    // refuse it as negative. The single colour of these schemas serves both the frame and the
    // graph.
    if (c == -1) c = kNoColourEntry;
    else if (version >= 0 && version <= 5) RemapLegacyColorIndex(c);
    if (c < 0 || c > kMaxFrameColorIndex) bad();
    m_BkColor = m_GraphBkColor = c;
  }
  m_BarsColor = ReadColourIndex(ar, version);
  m_CurveColor = ReadColourIndex(ar, version);
  auto readAxis = [&](const CRuntimeClass* pClass) {
    std::unique_ptr<CObject> p(ar.ReadOwnedObject(pClass));
    auto* axis = dynamic_cast<CAxis*>(p.get());
    // A null object is accepted and leaves the axis from InitDefaults in place. Another class or a
    // bound that is not finite throws.
    if (p && (!axis || !std::isfinite(axis->m_dMin) || !std::isfinite(axis->m_dMax))) bad();
    // Ownership passes on after the checks, so p still frees the object if one of them throws.
    p.release();
    return std::unique_ptr<CAxis>(axis);
  };
  for (std::unique_ptr<CAxis>* owner : {&m_pAltitudeAxis, &m_pCountAxis, &m_pAreaAxis})
    if (std::unique_ptr<CAxis> a = readAxis(RUNTIME_CLASS(CAxis))) *owner = std::move(a);
  if (schema >= 4) {
    std::unique_ptr<CAxis> a = readAxis(RUNTIME_CLASS(CLogAxis));
    // The static_cast below is valid only for a real CLogAxis, hence the class check before it.
    if (a && !a->IsKindOf(RUNTIME_CLASS(CLogAxis))) bad();
    if (a) m_pLogAxis.reset(static_cast<CLogAxis*>(a.release()));
  } else {
    // Before schema 4 there is no logarithmic axis to read, so it takes the colours of the area
    // axis.
    m_pLogAxis->m_nAxisColor = m_pAreaAxis->m_nAxisColor;
    m_pLogAxis->m_nTextColor = m_pAreaAxis->m_nTextColor;
  }
  if (schema < 6) {
    // Before schema 6 the frame takes its axis and text colours from the altitude axis. They are
    // translated and checked as copies, then ApplyAxisStyle passes them to the four axes.
    int a = m_pAltitudeAxis->m_nAxisColor, t = m_pAltitudeAxis->m_nTextColor;
    if (version >= 0 && version <= 5) RemapLegacyColorIndex(a), RemapLegacyColorIndex(t);
    if (a < 0 || a > kMaxFrameColorIndex || t < 0 || t > kMaxFrameColorIndex) bad();
    m_nAxisColor = a;
    m_nTextColor = t;
    ApplyAxisStyle();
  }
  const int display = readInt();
  if (display < DISPLAY_HISTOGRAM || display > DISPLAY_LOG) bad();
  m_nDisplay = display;
  m_bWithLines = readInt() != 0;
  if (schema >= 2) {
    const int base = readInt();
    if (base != 0 && base != 1) bad();
    m_nBaseLevel = base;
  }
  // Earlier schemas keep the values set at construction: island counting, a pruning height of 50
  // and densities.
  if (schema >= 5) {
    m_bUseLpe = readInt() != 0;
    m_nPruningHeight = readInt();
    m_bUseDensity = readInt() != 0;
  }
  // An archive can pair peak counting with a curve view, which that mode does not offer.
  if (m_bUseLpe) m_nDisplay = DISPLAY_HISTOGRAM;
  if (schema >= 3) model_archive::SkipBytes(ar, kPcdReservedBytes, CArchiveException::endOfFile);
}
