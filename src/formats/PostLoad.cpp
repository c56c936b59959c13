/*
 * Brings a loaded studiable into the form the rest of the program works with, and checks the axes
 * of a whole load. PostProcessLoadedStudiable runs the steps in a fixed order: positive steps,
 * non-measured points, absolute axes, unit system, unit texts, then the short-wave filter on
 * profiles. Most steps reach the samples through ForEachMatrix, which treats a single matrix and
 * the members of a series alike. Results are 1 to go on, 2 for a cancel and 0 for a failure, and
 * the first one other than 1 ends the run.
 */
#include "PostLoad.h"

#include <algorithm>

#include "Array.h"
#include "FillNonMeasured.h"
#include "FilterPrefs.h"
#include "NonMeasuredTreatment.h"
#include "FilterEngine.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "LoadQuestions.h"
#include "LoadingStudiableParams.h"
#include "MessageBoxes.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "ReaderCore.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "ComputationContext.h"

namespace {

// Reverses the points within each row.
void ReverseColumns(CKXMatrix16& m) {
  for (int j = 0; j < m.GetNy(); ++j) {
    LONG* row = m.GetSamples() + static_cast<size_t>(j) * m.GetNx();
    std::reverse(row, row + m.GetNx());
    // The mask is mirrored with the samples, or the non-measured marks would land on other points.
    // Half the width is enough: with 5 columns, 0 swaps with 4 and 1 with 3, and column 2 stays.
    if (CMask* mask = m.GetMask())
      for (int i = 0; i < m.GetNx() / 2; ++i) std::swap(mask->Cell(i, j), mask->Cell(m.GetNx() - 1 - i, j));
  }
}

// Reverses the order of the rows.
void ReverseRows(CKXMatrix16& m) {
  const int nx = m.GetNx(), ny = m.GetNy();
  // Stops at half the rows, as going on would swap each pair back again.
  for (int j = 0; j < ny / 2; ++j) {
    std::swap_ranges(m.GetSamples() + static_cast<size_t>(j) * nx, m.GetSamples() + static_cast<size_t>(j + 1) * nx,
                     m.GetSamples() + static_cast<size_t>(ny - 1 - j) * nx);
    if (CMask* mask = m.GetMask())
      for (int i = 0; i < nx; ++i) std::swap(mask->Cell(i, j), mask->Cell(i, ny - 1 - j));
  }
}

void MakeMatrixStepsPositive(CKXMatrix16& m) {
  // Each axis with the mirror that reverses the samples along that axis.
  if (m.GetStep(1) < 0) {
    ReverseColumns(m);
    m.SetStep(1, -m.GetStep(1));
    m.SetAxisOffset(1, -m.GetAxisOffset(1));
  }
  // A matrix of a single row has nothing to mirror along Y, so its Y step is left as it is.
  if (m.GetNy() > 1 && m.GetStep(2) < 0) {
    ReverseRows(m);
    m.SetStep(2, -m.GetStep(2));
    m.SetAxisOffset(2, -m.GetAxisOffset(2));
  }
  if (m.GetStep(3) < 0) {
    // A Z axis pointing down: the heights are turned over, step and offset negated.
    LONG* p = m.GetSamples();
    // The lowest 32-bit value has no positive counterpart and negating it would overflow, so it
    // becomes the highest one.
    for (size_t k = 0; k < m.GetSampleCount(); ++k) p[k] = p[k] == INT32_MIN ? INT32_MAX : -p[k];
    m.SetStep(3, -m.GetStep(3));
    m.SetAxisOffset(3, -m.GetAxisOffset(3));
    // Turning the heights over exchanges lowest and highest, so the stored range has to be taken
    // again.
    m.RecomputeZRange();
  }
}

// Calls fn on the matrix itself or on each member of a series that is not null. Null or another
// kind of object is passed over without an error.
template <class F>
void ForEachMatrix(CKXObject* p, F&& fn) {
  if (auto* m = dynamic_cast<CKXMatrix16*>(p)) {
    fn(*m);
  } else if (auto* s = dynamic_cast<CKXMatrix16Series*>(p)) {
    for (INT_PTR k = 0; k < s->GetMemberArraySize(); ++k)
      if (CKXMatrix16* member = s->GetMember(k)) fn(*member);
  }
}

// Measures between the outer points: 5 points at 0.5 mm span 2 mm. A single point gives 0, which
// ValidateLoadedAxes refuses.
double AxisLengthMm(const CKXMatrix16& m, SHORT axis) {
  const int n = axis == 1 ? m.GetNx() : m.GetNy();
  return m.GetStepMm(axis) * (n - 1);
}

}  // namespace

BOOL MakeAxisStepsPositive(CKXObject* pStudiable) {
  ForEachMatrix(pStudiable, [](CKXMatrix16& m) { MakeMatrixStepsPositive(m); });
  return TRUE;
}

int OfferNonMeasuredPointsTreatment(CKXObject* pStudiable, BOOL bSilent, BOOL bBatch) {
  bool bMasked = false;
  ForEachMatrix(pStudiable, [&](CKXMatrix16& m) { bMasked = bMasked || m.HasNonMeasuredPoints(); });
  if (!bMasked) return 1;
  // The preference defaults to 0, so nothing is offered until it is switched on.
  if (ShellGetProfileInt(u"Prefs", u"NonMeasuredPoints", 0) == 0 || bSilent) return 1;
  // Without the window layer (neither the load questions nor the fill-in dialog) a load asks nothing.
  if (GetLoadQuestions() == nullptr && !IsNonMeasuredPointsDialogInstalled()) return 1;
  BOOL bCancelled = FALSE;
  const int r = RunNonMeasuredPointsTreatment(pStudiable, bCancelled, bBatch);
  // The cancel is tested first because a cancelled treatment returns 1 as well.
  if (bCancelled) return 2;
  return r == 0 ? 0 : 1;
}

int ApplyAbsoluteAxesPreference(CKXObject* pStudiable, BOOL bSilent, BOOL bBatch) {
  if (auto* m = dynamic_cast<CKXMatrix16*>(pStudiable))
    if (m->GetZMin() == m->GetZMax()) m->CompactZRange(CurrentComputationContext());
  const int nOperation = static_cast<int>(ShellGetProfileInt(u"Prefs", u"nAbsoluteAxesOperation", 0));
  auto setAll = [&](BOOL b) {
    ForEachMatrix(pStudiable, [&](CKXMatrix16& m) { m.m_bXAbsolute = m.m_bYAbsolute = m.m_bZAbsolute = b; });
    if (auto* s = dynamic_cast<CKXMatrix16Series*>(pStudiable)) s->UpdateSummaryMatrix();
  };
  // 1 marks all three axes absolute, 2 asks the user, and other values, the default 0 among them,
  // clear the flags. Where 2 cannot ask, in a silent or batch load or without questions, the flags
  // stay as the reader set them.
  if (nOperation == 1) {
    setAll(TRUE);
  } else if (nOperation == 2) {
    ILoadQuestions* pQuestions = GetLoadQuestions();
    if (!bSilent && !bBatch && pQuestions != nullptr) {
      if (pQuestions->AskAbsoluteAxes(*pStudiable) == IDCANCEL) return 2;
    }
  } else {
    setAll(FALSE);
  }
  return 1;
}

int NormaliseAxisUnitTexts(CKXObject* pStudiable) {
  if (auto* m = dynamic_cast<CKXMatrix16*>(pStudiable)) {
    for (SHORT axis = 1; axis <= 3; ++axis) {
      m->SetLengthUnit(axis, SubstituteMicroSign(NormaliseMicroPrefix(m->GetLengthUnit(axis))));
      m->SetStepUnit(axis, SubstituteMicroSign(NormaliseMicroPrefix(m->GetStepUnit(axis))));
    }
  }
  return 1;
}

int ApplyLambdaSFilterOnLoad(const CLoadingStudiableParams& params, CKXObject* pStudiable,
                             const CProxyBarGraph& progress) {
  const CMicroroughnessPrefs& prefs = params.m_MicroroughnessPrefs;
  if (!prefs.m_bFilter) return 1;
  const double dLambdaS = prefs.GetLambdaS();
  // The filter's own refusal (a profile shorter than twice the cut-off) leaves the profile as it came.
  if (auto* m = dynamic_cast<CKXMatrix16*>(pStudiable)) {
    // The filter works on profiles, so a matrix with more than one row passes unchanged.
    if (m->GetNy() == 1) ReplaceProfileByMeanLine(m, dLambdaS, ReadFilterPrefs(), CurrentComputationContext());
  } else if (auto* s = dynamic_cast<CKXMatrix16Series*>(pStudiable)) {
    if (s->GetReferenceMember() == nullptr) s->UpdateReferenceMember();
    const CKXMatrix16* pReference = s->GetReferenceMember();
    const INT_PTR n = s->GetMemberArraySize();
    // The reference member stands for the whole series: if it is not a single row, no member is
    // filtered.
    if (pReference == nullptr || pReference->GetNy() != 1 || n == 0) return 1;
    progress.PushLevel();
    for (INT_PTR k = 0; k < n; ++k) {
      // Each member gets an equal whole share of the bar: 3 members take 33 each.
      progress.SetStage(static_cast<double>(100 / n), 100.0);
      if (CKXMatrix16* member = s->GetMember(k)) ReplaceProfileByMeanLine(member, dLambdaS, ReadFilterPrefs(), CurrentComputationContext());
    }
    progress.PopLevel();
    // The members have changed, so the summary is built anew from them.
    s->UpdateSummaryMatrix();
  }
  return 1;
}

// The steps work in place, so after a 0 or 2 the studiable is already partly changed, for example
// with its axes mirrored.
int PostProcessLoadedStudiable(CKXObject* pStudiable, const CProxyBarGraph& progress, BOOL bSilent, BOOL bBatch,
                               CLoadingStudiableParams& params) {
  if (!MakeAxisStepsPositive(pStudiable)) return 0;
  int r = OfferNonMeasuredPointsTreatment(pStudiable, bSilent, bBatch);
  if (r != 1) return r;
  r = ApplyAbsoluteAxesPreference(pStudiable, bSilent, bBatch);
  if (r != 1) return r;
  if (params.m_NumbersPrefs.m_bMetricSystem) pStudiable->ConvertToMetric(CurrentComputationContext());
  else pStudiable->ConvertToImperial(CurrentComputationContext());
  // Comes after the conversion, so that unit texts set there are normalised too.
  NormaliseAxisUnitTexts(pStudiable);
  return ApplyLambdaSFilterOnLoad(params, pStudiable, progress);
}

// Stops at the first refusal and writes pstrReason only then. Objects in the list that are not
// studiables are skipped.
BOOL ValidateLoadedAxes(const CObArray& results, CString* pstrReason) {
  auto refuse = [&](const char16_t* pszWhat) {
    if (pstrReason) *pstrReason = CString(u"invalid value: ") + pszWhat;
    return FALSE;
  };
  // A lateral axis: a length above 0, and a step and a length that a float of the own files holds.
  auto axisOk = [](const CKXMatrix16& m, SHORT axis) {
    const int n = axis == 1 ? m.GetNx() : m.GetNy();
    // The step times n is checked besides the step, as both must fit a float: a step of 1e36 fits,
    // but over 1000 points it makes 1e39, which is refused.
    return AxisLengthMm(m, axis) > 0 && IsStoredStepRepresentable(m.GetStep(axis)) &&
           IsStoredStepRepresentable(m.GetStep(axis) * n);
  };
  for (INT_PTR k = 0; k < results.GetSize(); ++k) {
    auto* p = dynamic_cast<CKXObject*>(results[k]);
    if (p == nullptr) continue;
    const int kind = p->GetStudiableType();
    if (auto* m = dynamic_cast<CKXMatrix16*>(p)) {
      // Surfaces and discs need both lateral axes, a profile just X.
      if ((kind == STUDIABLE_SURFACE || kind == STUDIABLE_DISC) && !axisOk(*m, 2)) return refuse(u"Y step");
      if ((kind == STUDIABLE_SURFACE || kind == STUDIABLE_DISC || kind == STUDIABLE_PROFILE) && !axisOk(*m, 1))
        return refuse(u"X step");
    } else if (auto* s = dynamic_cast<CKXMatrix16Series*>(p)) {
      if (s->GetMemberArraySize() < 2 && kind == STUDIABLE_PROFILE_SERIES) return refuse(u"profile count");
      for (INT_PTR i = 0; i < s->GetMemberArraySize(); ++i) {
        CKXMatrix16* member = s->GetMember(i);
        if (member == nullptr) return refuse(u"series member");
        if (kind == STUDIABLE_SURFACE_SERIES && !axisOk(*member, 2)) return refuse(u"Y step");
        if (!axisOk(*member, 1)) return refuse(u"X step");
        // A member without a height range is marked, not refused. The negated comparison also
        // catches a range that is not a number.
        if (!(MatrixGetZRangeMm(*member) > 0)) member->SetNoUsableHeights(TRUE);
      }
      if (kind == STUDIABLE_SURFACE_SERIES && s->GetMemberArraySize() < 2) return refuse(u"surface count");
    }
  }
  return TRUE;
}
