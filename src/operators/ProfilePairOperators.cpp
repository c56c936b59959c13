/*
 * Combines two profiles into one, either by subtracting the second from the first or by joining
 * them end to end. Both runs go through RunOnCommonSteps, which brings the inputs to common X and
 * Z steps before samples are compared or combined by index. The X shift or the overlap is then
 * typed, derived from the axis offsets, or searched for by scoring trial positions with
 * DifferenceVariance. The value used is limited to the profiles' lengths and kept in the operator,
 * where Serialize can store it. DefineOperator runs before that and may also change which two
 * studiables are the inputs.
 */
#include "ProfilePairOperators.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "BankItem.h"
#include "DocumentServices.h"
#include "Exceptions.h"
#include "FillNonMeasured.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "LineCorrection.h"
#include "Mask.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "ProfileJoin.h"
#include "ProxyBarGraph.h"
#include "Resample.h"
#include "Zoom.h"
#include "OperatorRunSupport.h"
#include "resource.h"
#include "ComputationContext.h"
#include "Saturated.h"

using namespace operator_support;

IMPLEMENT_SERIAL(CProfileSubstractionOperator, COperator,
                 CProfileSubstractionOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CJoinProfilesOperator, COperator, CJoinProfilesOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

constexpr const WCHAR* kSubtractionSection = u"Dialogs\\ProfileSubtration";

// The profile itself, or a copy with its non-measured points filled, for comparing raw samples.
const CKXMatrix16* Comparable(const CKXMatrix16* p, std::unique_ptr<CKXObject>& filled) {
  // A filled copy belongs to the caller's unique_ptr, which must live as long as the returned
  // pointer is used. When filling gives no matrix, the profile itself is compared, with its
  // samples as they are.
  if (!p->GetMask()) return p;
  filled = FillNonMeasuredPoints(p, FALSE);
  const auto* m = dynamic_cast<const CKXMatrix16*>(filled.get());
  return m ? m : p;
}

// Variance of a[i] - b[i] over n pairs: mean of squares minus square of mean.
double DifferenceVariance(const LONG* a, const LONG* b, int n) {
  double s = 0.0, s2 = 0.0;
  for (int i = 0; i < n; ++i) {
    // A constant height difference does not count: 1, 2, 3 against 11, 12, 13 gives -10 three
    // times, so 100 - 100 = 0. The samples are widened before the subtraction because it could
    // overflow a LONG.
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    s += d;
    s2 += d * d;
  }
  // n must be at least 1; the searches below choose their ranges so that it is.
  const double mean = s / n;
  return s2 / n - mean * mean;
}

// The shift of lowest score over [from, to) in steps of nStep; a later equal score wins. bFound
// and dBest carry the search from one pass to the next.
template <class FScore>
int SearchLowest(int from, int to, int nStep, const FScore& score, bool& bFound, double& dBest, int nBest) {
  // With an empty range nothing is scored, and nBest and bFound stay as they came in.
  for (int h = from; h < to; h += nStep) {
    const double s = score(h);
    if (!bFound || s <= dBest) {
      bFound = true;
      dBest = s;
      nBest = h;
    }
  }
  return nBest;
}

// Profile inputs of the run: both must be matrices.
bool PairOfMatrices(const COperator& op, const CKXMatrix16*& pA, const CKXMatrix16*& pB) {
  pA = dynamic_cast<const CKXMatrix16*>(op.GetInputStudiable(0));
  pB = dynamic_cast<const CKXMatrix16*>(op.GetInputStudiable(1));
  return pA && pB;
}

// Both inputs at common X and Z steps (the inputs themselves where they already agree), under a
// wait cursor and a progress level; step(a, b, level) makes the result.
template <class FStep>
BOOL RunOnCommonSteps(const COperator& op, FStep step) {
  // Outside the guarded step, so the cursor is also restored after a run that failed.
  COperatorWaitCursor wait;
  const CKXMatrix16 *pA = nullptr, *pB = nullptr;
  if (!PairOfMatrices(op, pA, pB)) return FALSE;
  return RunGuarded([&]() -> BOOL {
    CRunProgress level;
    level.Stage(30);
    // The copies live only until the step returns. The step must not keep a pointer to a or b in
    // its result.
    std::unique_ptr<CKXMatrix16> copyA, copyB;
    if (!ResampleToCommonStep(pA, pB, copyA, copyB, ShowUserMessage, CurrentComputationContext())) return FALSE;
    level.Stage(60);
    // A copy that stayed null means that this input already has the common step, so the input
    // itself is passed on.
    return step(copyA ? copyA.get() : pA, copyB ? copyB.get() : pB, level);
  });
}

// The part of a profile between the X fractions, levelled when asked.
std::unique_ptr<CKXMatrix16> ProfilePart(const CKXMatrix16* p, double f0, double f1, BOOL bLevel) {
  // The two corners differ only in X, since a profile has a single row. Clamping keeps a fraction
  // that rounding pushed just outside 0 to 1 within the profile.
  const double window[4] = {std::clamp(f0, 0.0, 1.0), 0.0, std::clamp(f1, 0.0, 1.0), 0.0};
  std::unique_ptr<CKXMatrix16> part = ZoomMatrix16(window, p, TRUE, CurrentComputationContext());
  if (part && part->GetMask()) part->CompactZRange(CurrentComputationContext());
  if (part && bLevel) LevelMatrix16InPlace(part.get(), nullptr);
  return part;
}

// A profile cut to its first n points (its mask alike).
std::unique_ptr<CKXMatrix16> FirstPoints(const CKXMatrix16& p, int n) {
  // n must not be above the number of points of p, because that many samples are copied without a
  // check.
  auto out = std::make_unique<CKXMatrix16>(n, 1);
  out->CopyHeader(&p, TRUE);
  std::copy_n(p.GetSamples(), n, out->GetSamples());
  if (const CMask* m = p.GetMask()) {
    auto* mask = new CMask(n, 1);
    mask->Fill(MASK_NOT_MEASURED);
    for (int x = 0; x < n; ++x) mask->Cell(x, 0) = m->Cell(x, 0);
    out->SetMask(mask);
  }
  // The samples were written directly, and the part cut off may have held the highest or lowest
  // point.
  out->RecomputeZRange();
  return out;
}

}  // namespace

// ---- subtraction -----------------------------------------------------------------------------------

std::unique_ptr<CKXMatrix16> SubtractProfiles(const CKXMatrix16* pA, const CKXMatrix16* pB) {
  if (!pA || !pB) return nullptr;
  const int nx = pA->GetNx();
  // Samples are paired by index, so both profiles need the same number of points, at least two,
  // and a single row.
  if (nx != pB->GetNx() || pA->GetNy() > 1 || pB->GetNy() > 1 || nx <= 1) return nullptr;
  auto out = std::make_unique<CKXMatrix16>(nx, 1);
  out->CopyHeader(pA, TRUE);
  // The header comes from A, but the difference does not keep A's place: its axis offsets are set
  // to zero.
  for (SHORT axis : {AXIS_X, AXIS_Y, AXIS_Z}) out->SetAxisOffset(axis, 0.0);
  out->m_bXAbsolute = FALSE;
  out->m_bYAbsolute = FALSE;
  const LONG* a = pA->GetSamples();
  const LONG* b = pB->GetSamples();
  LONG* d = out->GetSamples();
  const CMask* ma = pA->GetMask();
  const CMask* mb = pB->GetMask();
  if (!ma && !mb) {
    // Raw samples are subtracted without any scaling, which gives heights only when both profiles
    // have the same Z step. RunOnCommonSteps takes care of that for the operator.
    for (int x = 0; x < nx; ++x) d[x] = a[x] - b[x];
  } else {
    auto* mask = new CMask(nx, 1);
    mask->Fill(MASK_MEASURED);
    for (int x = 0; x < nx; ++x) {
      // A point missing in either profile is missing in the difference. Its sample is set to 0
      // merely as a filler; the mask tells that it does not count.
      const bool bMissing = (ma && !ma->IsMeasured(x, 0)) || (mb && !mb->IsMeasured(x, 0));
      mask->Cell(x, 0) = bMissing ? MASK_NOT_MEASURED : MASK_MEASURED;
      d[x] = bMissing ? 0 : a[x] - b[x];
    }
    out->SetMask(mask);
  }
  out->RecomputeZRange();
  return out;
}

void CProfileSubstractionOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_nDisplacementType) << static_cast<LONG>(m_bLevelProfiles)
       << static_cast<LONG>(m_nInitialDisplacementType) << m_dDisplacement;
    model_archive::WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  // Only the check matters here: the accepted schemas share one layout, so the number itself is
  // not used.
  ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  LONG nType = 0, bLevel = 0, nInitial = 0;
  ar >> nType >> bLevel >> nInitial >> m_dDisplacement;
  m_nDisplacementType = nType;
  m_bLevelProfiles = bLevel != 0;
  m_nInitialDisplacementType = nInitial;
  model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
}

BOOL CProfileSubstractionOperator::InitOperator(BOOL) {
  if (!m_bInputTypeKnown) DetermineInputType();
  // On re-application the parameters read from the document must hold, so the user's stored
  // defaults are not loaded over them.
  if (IsReapplying(m_pDocument)) return TRUE;
  m_nDisplacementType = static_cast<int>(ShellGetProfileInt(kSubtractionSection, u"m_nDisplacementType", 0));
  m_bLevelProfiles = ShellGetProfileInt(kSubtractionSection, u"m_bLevelProfiles", 0) != 0;
  m_nInitialDisplacementType = static_cast<int>(ShellGetProfileInt(kSubtractionSection, u"m_nDisplacementType", 0));
  return TRUE;
}

// The operator changes only after the dialog was confirmed; a cancel leaves its parameters and
// inputs as they were.
BOOL CProfileSubstractionOperator::DefineOperator(CView* pView) {
  COperatorWaitCursor wait;
  CProfileSubtractionDialogRecord record;
  record.m_pParent = pView;
  record.m_pOperator = this;
  record.m_bMacroMode = IsReapplying(m_pDocument);
  record.m_pInput = GetInputStudiable(0);
  record.m_dDisplacement = m_dDisplacement;
  record.m_bBestFit = m_nDisplacementType == DISPLACEMENT_BEST_FIT;
  record.m_bFromOrigins = m_nDisplacementType == DISPLACEMENT_FROM_ORIGINS;
  record.m_bLevelProfiles = m_bLevelProfiles;
  record.m_pFirst = GetInputStudiable(0);
  record.m_pSecond = GetInputStudiable(1);
  if (!OperatorHost().RunDialog(record)) return FALSE;
  m_dDisplacement = std::isfinite(record.m_dDisplacement) ? record.m_dDisplacement : 0.0;
  // Three choices travel as two flags. Best fit wins when both are set, and with neither set the
  // displacement is the typed one.
  m_nDisplacementType = record.m_bBestFit      ? DISPLACEMENT_BEST_FIT
                        : record.m_bFromOrigins ? DISPLACEMENT_FROM_ORIGINS
                                                : DISPLACEMENT_TYPED;
  m_bLevelProfiles = record.m_bLevelProfiles;
  // The dialog can exchange or replace the two profiles, so the input ids are set again from its
  // choice. The order matters: the second is subtracted from the first.
  SetInputsFromStudiables(*this, {record.m_pFirst, record.m_pSecond});
  ShellWriteProfileInt(kSubtractionSection, u"m_nDisplacementType", m_nDisplacementType);
  ShellWriteProfileInt(kSubtractionSection, u"m_bLevelProfiles", m_bLevelProfiles ? 1 : 0);
  return TRUE;
}

// The displacement is where B's start lies on A, in millimetres; a negative one puts it before A's
// start.
double CProfileSubstractionOperator::ComputeDisplacement(int nType, const CKXMatrix16* pA, const CKXMatrix16* pB) {
  if (!pA || !pB) return 0.0;
  if (nType == DISPLACEMENT_FROM_ORIGINS) return pB->GetAxisOffsetMm(AXIS_X) - pA->GetAxisOffsetMm(AXIS_X);
  // Centres B on A: lengths of 10 and 6 mm give 2 mm, which leaves 2 mm of A free on each side.
  if (nType != DISPLACEMENT_BEST_FIT) return (pA->GetXLengthMm() - pB->GetXLengthMm()) / 2.0;

  std::unique_ptr<CKXObject> filledA, filledB;
  const CKXMatrix16* a = Comparable(pA, filledA);
  const CKXMatrix16* b = Comparable(pB, filledB);
  const int nA = a->GetNx(), nB = b->GetNx();
  // With 1000 and 500 points r is 200, and h runs from -300 to 799. Each of these shifts leaves at
  // least 200 common samples; a very short overlap could match well by chance.
  const int r = std::max(16, SaturatedLong(0.2 * std::max(nA, nB)));
  const int lo = r - nB, hi = nA - r;
  // Long profiles are searched in two passes to save time. With 4096 points the first pass tries
  // every fourth shift; if 100 is best there, the second tries 97 to 103 one by one.
  const int o = std::max(1, nA / 1024);
  const LONG* sa = a->GetSamples();
  const LONG* sb = b->GetSamples();
  // For a positive h, B's first sample meets A's sample h; for a negative one, B's first -h
  // samples lie before A and are skipped.
  auto score = [&](int h) {
    const int n = std::min(nB + h, nA) - std::max(h, 0);
    return DifferenceVariance(sa + std::max(h, 0), sb + std::max(-h, 0), n);
  };
  bool bFound = false;
  double dBest = 0.0;
  int nBest = SearchLowest(lo, hi, o, score, bFound, dBest, 0);
  if (bFound && o > 1) nBest = SearchLowest(std::max(lo, nBest - o + 1), std::min(hi, nBest + o), 1, score, bFound, dBest, nBest);
  // When the profiles are too short for any trial, such as 10 points each against the minimum of
  // 16, the displacement is 0.
  return bFound ? nBest * pA->GetStepMm(AXIS_X) : 0.0;
}

// Keeps about 32 steps of overlap at either end. With a step of 0.1 mm and lengths of 100 mm for A
// and 50 mm for B, d stays within -46.8 and 96.8. B comes before A in the parameters, unlike in
// ComputeDisplacement.
void CProfileSubstractionOperator::ClampDisplacement(const CKXMatrix16* pB, const CKXMatrix16* pA, double& d) {
  if (!pA || !pB) return;
  const double dHigh = pA->GetXLengthMm() - 32.0 * pA->GetStepMm(AXIS_X);
  if (d > dHigh) d = dHigh;
  const double dLow = 32.0 * pB->GetStepMm(AXIS_X) - pB->GetXLengthMm();
  if (d < dLow) d = dLow;
}

BOOL CProfileSubstractionOperator::RunOperator() {
  m_lstResults.RemoveAll();
  return RunOnCommonSteps(*this, [&](const CKXMatrix16* a, const CKXMatrix16* b, const CRunProgress& level) -> BOOL {
    // A typed displacement is used as it is; the other two kinds are worked out anew for each run,
    // since the inputs may have changed.
    if (m_nDisplacementType != DISPLACEMENT_TYPED) m_dDisplacement = ComputeDisplacement(m_nDisplacementType, a, b);
    level.Stage(100);
    if (!std::isfinite(m_dDisplacement)) m_dDisplacement = 0.0;
    ClampDisplacement(b, a, m_dDisplacement);
    const double d = m_dDisplacement;
    const double lA = a->GetXLengthMm(), lB = b->GetXLengthMm();
    if (!(lA > 0.0) || !(lB > 0.0)) return FALSE;
    // Each window is the common stretch as fractions of its own profile. With lengths of 10 and 6
    // mm and d = 2, A is cut from 0.2 to 0.8 and B is used whole. With d = -2, A is cut from 0 to
    // 0.4 and B from one third to 1.
    std::unique_ptr<CKXMatrix16> partA = ProfilePart(a, std::max(0.0, d / lA), std::min(1.0, (lB + d) / lA), m_bLevelProfiles);
    std::unique_ptr<CKXMatrix16> partB = ProfilePart(b, std::max(0.0, -d / lB), std::min(1.0, (lA - d) / lB), m_bLevelProfiles);
    if (!partA || !partB) return FALSE;
    // The corners are rounded to columns: a displacement between two steps can leave one part a
    // point longer than the other.
    if (partA->GetNx() > partB->GetNx()) partA = FirstPoints(*partA, partB->GetNx());
    if (partB->GetNx() > partA->GetNx()) partB = FirstPoints(*partB, partA->GetNx());
    std::unique_ptr<CKXMatrix16> difference = SubtractProfiles(partA.get(), partB.get());
    if (!difference) return FALSE;
    difference->CompactZRange(CurrentComputationContext());
    m_lstResults.InsertAt(0, difference.release());
    return TRUE;
  });
}

CString CProfileSubstractionOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  // A null result still gets the text; only a result that is no matrix gives an empty string.
  if (pResult && !dynamic_cast<const CKXMatrix16*>(pResult)) return CString();
  return operator_support::DescribeByKind(nKind, IDS_PROFILE_SUBTRACTION, IDS_PROFILE_SUBTRACTED);
}

// ---- joining ---------------------------------------------------------------------------------------

void CJoinProfilesOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << m_dOverlap << static_cast<LONG>(m_bLevel) << static_cast<LONG>(m_nOverlapMode) << static_cast<LONG>(m_bAlign);
    model_archive::WriteZeros(ar, RESERVED_BYTES);
    return;
  }
  // Schema 1 holds just the base and the reserve, schema 2 adds the overlap and levelling, schema
  // 3 the overlap mode and alignment. Members that the record lacks keep the values they had.
  const UINT nSchema = ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  if (nSchema > 1) {
    LONG bLevel = 0;
    ar >> m_dOverlap >> bLevel;
    m_bLevel = bLevel != 0;
  }
  if (nSchema > 2) {
    LONG nMode = 0, bAlign = 0;
    ar >> nMode >> bAlign;
    m_nOverlapMode = nMode;
    m_bAlign = bAlign != 0;
  }
  model_archive::SkipBytes(ar, RESERVED_BYTES, CArchiveException::endOfFile);
}

BOOL CJoinProfilesOperator::DefineOperator(CView* pView) {
  CJoinProfilesDialogRecord record;
  record.m_pParent = pView;
  record.m_pOperator = this;
  record.m_bMacroMode = IsReapplying(m_pDocument);
  record.m_pInput = GetInputStudiable(0);
  record.m_dOverlap = m_dOverlap;
  record.m_bLevel = m_bLevel;
  record.m_bAlign = m_bAlign;
  record.m_bAutomatic = m_nOverlapMode == OVERLAP_DETECTED;
  record.m_bFromOffsets = m_nOverlapMode == OVERLAP_FROM_OFFSETS;
  record.m_pFirst = GetInputStudiable(0);
  record.m_pSecond = GetInputStudiable(1);
  if (!OperatorHost().RunDialog(record)) return FALSE;
  m_dOverlap = std::isfinite(record.m_dOverlap) ? record.m_dOverlap : 1.0;
  m_bLevel = record.m_bLevel;
  m_bAlign = record.m_bAlign;
  // Detection wins when both flags are set; with neither, the typed overlap holds.
  m_nOverlapMode = record.m_bAutomatic ? OVERLAP_DETECTED : record.m_bFromOffsets ? OVERLAP_FROM_OFFSETS : OVERLAP_TYPED;
  SetInputsFromStudiables(*this, {record.m_pFirst, record.m_pSecond});
  return TRUE;
}

// Looks for the number of shared points g at which A's end and B's beginning differ least in
// shape. A constant height difference between the two does not disturb the search.
double CJoinProfilesOperator::DetectOverlap(const CKXMatrix16* pA, const CKXMatrix16* pB) {
  if (!pA || !pB) return 0.0;
  std::unique_ptr<CKXObject> filledA, filledB;
  const CKXMatrix16* a = Comparable(pA, filledA);
  const CKXMatrix16* b = Comparable(pB, filledB);
  const int nA = a->GetNx(), nB = b->GetNx();
  // The overlap may take up to three quarters of A but not more than B has. With 1000 and 800
  // points the trials run from 25 to 749 shared points.
  const int e = std::min(SaturatedLong(0.75 * nA), nB);
  const int g0 = std::min(nA, nB) / 32;
  const int m = std::max(1, nA / 1024);
  const LONG* sa = a->GetSamples();
  const LONG* sb = b->GetSamples();
  // A's last g samples against B's first g.
  auto score = [&](int g) { return DifferenceVariance(sa + nA - g, sb, g); };
  bool bFound = false;
  double dBest = 0.0;
  // A trial needs at least one pair.
  const int from = std::max(g0, 1);
  int w = SearchLowest(from, e, m, score, bFound, dBest, 0);
  // The second pass looks at single points around the coarse best, kept within the limits of the
  // first so that the score does not read outside the samples.
  if (bFound && m > 1) w = SearchLowest(std::max(w - m + 1, from), std::min(e, w + m), 1, score, bFound, dBest, w);
  // w shared points span w - 1 steps: the overlap as the X offsets define it, which the join counts
  // back as w points. At least one step, as when no trial ran.
  const double dStep = pA->GetStepMm(AXIS_X);
  // With 101 shared points and a step of 0.5 mm the overlap is 50 mm.
  return bFound && w > 2 ? (w - 1) * dStep : dStep;
}

// A's end minus B's start on the common X axis: a length of 10 mm from 0 against a start at 8 mm
// overlaps by 2 mm. A gap between the profiles would be negative and counts as 0.
double CJoinProfilesOperator::OverlapFromOffsets(const CKXMatrix16* pA, const CKXMatrix16* pB) {
  if (!pA || !pB) return 0.0;
  const double d = pA->GetXLengthMm() + pA->GetAxisOffsetMm(AXIS_X) - pB->GetAxisOffsetMm(AXIS_X);
  return d < 0.0 ? 0.0 : d;
}

BOOL CJoinProfilesOperator::RunOperator() {
  m_lstResults.RemoveAll();
  return RunOnCommonSteps(*this, [&](const CKXMatrix16* a, const CKXMatrix16* b, const CRunProgress& level) -> BOOL {
    if (m_nOverlapMode == OVERLAP_DETECTED) m_dOverlap = DetectOverlap(a, b);
    if (m_nOverlapMode == OVERLAP_FROM_OFFSETS) m_dOverlap = OverlapFromOffsets(a, b);
    level.Stage(100);
    if (!std::isfinite(m_dOverlap)) m_dOverlap = 0.0;
    m_dOverlap = std::min(m_dOverlap, std::min(a->GetXLengthMm(), b->GetXLengthMm()));
    // The lower limit is applied last, so the overlap passed to the join is at least one step even
    // when detection or the offsets gave 0.
    m_dOverlap = std::max(m_dOverlap, std::max(a->GetStepMm(AXIS_X), b->GetStepMm(AXIS_X)));
    std::unique_ptr<CKXMatrix16> joined = JoinTwoProfiles(a, b, m_bLevel, m_bAlign, m_dOverlap, CurrentComputationContext());
    // The exception is caught by RunGuarded in RunOnCommonSteps, so the run ends with FALSE and an
    // empty result list.
    if (!joined) AfxThrowMemoryException();
    joined->CompactZRange(CurrentComputationContext());
    m_lstResults.InsertAt(0, joined.release());
    return TRUE;
  });
}

CString CJoinProfilesOperator::GetDescription(int nKind, const CKXObject*) const {
  return operator_support::DescribeByKind(nKind, IDS_JOINING_TWO_PROFILES, IDS_JOINED_PROFILE);
}
