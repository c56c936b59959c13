// The step-height study in documents: schema 22 written, 1 to 21 read with the conversions of their
// time (integer margins, the four-bar layout of the manual method, the older label order of the
// cursor sets).
#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "FrameBaseArchive.h"
#include "ModelArchive.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StepHeightMeasurementReserve.h"
#include "StudyFrameArchive.h"
#include "resource.h"

namespace {

// Has to stay equal to the schema in the frame's IMPLEMENT_SERIAL. A new stored member needs both
// raised and a schema test in the reading part.
constexpr UINT kLatestSchema = 22;
constexpr int kMaxStandardColour = 42;

}  // namespace

// Storing and reading follow the same order. A member that came with a later schema is read under
// a test of that schema and otherwise keeps the value it already had.
void CStepHeightMeasurementReserve::Serialize(CArchive& ar) {
  const UINT schema = study_archive::SerializeBase<CProfileMeasureReserve>(ar, *this, kLatestSchema);
  if (ar.IsStoring()) {
    ar << m_dMarginSize << static_cast<LONG>(m_MarginColor) << static_cast<LONG>(m_nStepMethod)
       << static_cast<LONG>(m_bPositiveSteps) << static_cast<LONG>(bLevelProfile) << static_cast<LONG>(m_nbSteps)
       << static_cast<LONG>(m_bCursorSetMode) << static_cast<LONG>(m_bAutomaticMargin)
       << static_cast<LONG>(nRefLineCalculationMethod) << static_cast<LONG>(nCoupleOfBarsNb)
       << static_cast<LONG>(nCoupleOfBarsForRefLineNb) << static_cast<LONG>(m_aRefLineBars.size());
    for (CMeasureBar& b : m_aRefLineBars) ar.WriteObject(&b);
    ar << static_cast<LONG>(m_nNbStepMaxi) << m_dHorizontalDiscrimination;
    study_archive::SerializeReserved(ar);
    return;
  }

  if (schema >= 6) {
    ar >> m_dMarginSize;
  } else {
    // Before schema 6 the margin was stored as a divisor: 5 stands for 1/5 = 0.2, and 0 for no
    // margin.
    const LONG n = study_archive::ReadLong(ar);
    m_dMarginSize = n != 0 ? 1.0 / n : 0.0;
  }
  // The same range as ValidMargin accepts. A NaN would pass both comparisons, hence the isfinite
  // test.
  if (!std::isfinite(m_dMarginSize) || m_dMarginSize < 0.0 || m_dMarginSize > 0.45)
    study_archive::Fail(ar, CArchiveException::badIndex);
  int colour = study_archive::ReadLong(ar);
  // Remapped before the range test, so that the test applies to the current numbering.
  RemapLegacyColorIndex(colour);
  if (colour < 0 || colour > kMaxStandardColour) study_archive::Fail(ar, CArchiveException::badIndex);
  m_MarginColor = colour;
  m_nStepMethod = study_archive::ReadLong(ar);
  if (schema >= 2) m_bPositiveSteps = study_archive::ReadLong(ar) != 0;
  if (schema >= 4) bLevelProfile = study_archive::ReadLong(ar) != 0;
  if (schema >= 5) m_nbSteps = std::max<LONG>(study_archive::ReadLong(ar), 0);
  if (schema >= 10) {
    m_bCursorSetMode = study_archive::ReadLong(ar) != 0;
    m_nToolbarId = GetToolbarForMode();
  }
  if (schema >= 11) m_bAutomaticMargin = study_archive::ReadLong(ar) != 0;
  if (schema >= 20) {
    nRefLineCalculationMethod = study_archive::ReadLong(ar);
    nCoupleOfBarsNb = study_archive::ReadLong(ar);
    nCoupleOfBarsForRefLineNb = study_archive::ReadLong(ar);
    // The result arrays hold six couples, the reference line two.
    if (nCoupleOfBarsNb < 1 || nCoupleOfBarsNb > MAX_BAR_COUPLES || nCoupleOfBarsForRefLineNb < 1 ||
        nCoupleOfBarsForRefLineNb > MAX_REF_COUPLES)
      study_archive::Fail(ar, CArchiveException::badIndex);
    const LONG n = study_archive::ReadLong(ar);
    if (n < 0) study_archive::Fail(ar, CArchiveException::badIndex);
    // Every bar is at least an object tag.
    model_archive::RequireRemaining(ar, static_cast<ULONGLONG>(n) * 2, CArchiveException::endOfFile);
    // The bytes left have bounded the count before memory is taken for it. At least REF_BAR_COUNT
    // bars are made even when fewer were stored, because other methods index that many directly.
    std::vector<CMeasureBar> bars(static_cast<size_t>(std::max<LONG>(n, REF_BAR_COUNT)));
    for (LONG i = 0; i < n; ++i) {
      // Owned: the bar is copied and freed, so no later reference may hand it out again.
      std::unique_ptr<CObject> p(ar.ReadOwnedObject(RUNTIME_CLASS(CMeasureBar)));
      if (!p || p->GetRuntimeClass() != RUNTIME_CLASS(CMeasureBar))
        study_archive::Fail(ar, CArchiveException::badClass);
      bars[static_cast<size_t>(i)] = *static_cast<CMeasureBar*>(p.get());
    }
    m_aRefLineBars = std::move(bars);
    // The movers hold pointers to the bars, and the move has just replaced the bars' storage.
    LinkRefLineMovers();
  }
  if (schema >= 21) {
    const LONG maxi = study_archive::ReadLong(ar);
    // The limit must lie from 1 to one below the maximum, the rule InitDefaults keeps as well.
    if (maxi < 1 || maxi >= m_nMaxNbStepsForAutomaticMethod2) study_archive::Fail(ar, CArchiveException::badIndex);
    m_nNbStepMaxi = maxi;
  }
  if (schema >= 22) {
    ar >> m_dHorizontalDiscrimination;
    if (!std::isfinite(m_dHorizontalDiscrimination)) study_archive::Fail(ar, CArchiveException::badIndex);
  }
  if (schema >= 3) study_archive::SerializeReserved(ar);

  // Room for six couples at least, so that the conversion below can index bars 0 to 3.
  EnsureBaseBars(std::max(static_cast<int>(m_Bars.size()), 2 * MAX_BAR_COUPLES));
  if (schema < 20 && m_nStepMethod == STEP_METHOD_MANUAL) {
    // The first manual layout: bars 0-1 were the reference, bars 2-3 the measured zone.
    nRefLineCalculationMethod = nCoupleOfBarsNb = nCoupleOfBarsForRefLineNb = 1;
    // The reference positions are taken out of bars 0-1 before those receive the measured zone:
    // 0.1, 0.2, 0.5, 0.6 become reference 0.1, 0.2 and measure 0.5, 0.6.
    m_aRefLineBars[0].m_dPosition = m_Bars[0].m_dPosition;
    m_aRefLineBars[1].m_dPosition = m_Bars[1].m_dPosition;
    m_Bars[0].m_dPosition = m_Bars[2].m_dPosition;
    m_Bars[1].m_dPosition = m_Bars[3].m_dPosition;
    m_Bars[0].m_bActive = m_Bars[1].m_bActive = TRUE;
    m_aRefLineBars[0].m_bActive = m_aRefLineBars[1].m_bActive = TRUE;
    for (size_t i = 2; i < m_Bars.size(); ++i) m_Bars[i].m_bActive = FALSE;
    // Gives the bars switched off above default positions and makes them active;
    // ActivateBarCouples then leaves one couple of each kind on.
    PlaceDefaultBars(TRUE);
    ActivateBarCouples();
  }
  // Documents of the older cursor-set order listed the 23 per-step values first.
  if (m_bCursorSetMode && m_Descriptors.GetSize() >= DISPLAYED_VALUE_COUNT && m_Descriptors[PER_STEP_VALUE_COUNT - 1] &&
      m_Descriptors[PER_STEP_VALUE_COUNT - 1]->m_nNameStringId == IDS_STEP_WH) {
    // This relabels by position and leaves the visibility flags where they were, so for the manual
    // method the flags are moved separately.
    SetStepHeightResultLabels(m_Descriptors);
    if (m_nStepMethod == STEP_METHOD_MANUAL) {
      // The old and new places of the per-step flags overlap, so they are copied out first;
      // otherwise a flag just written could be read again as an old one.
      BOOL flags[DISPLAYED_VALUE_COUNT];
      for (int i = 0; i < DISPLAYED_VALUE_COUNT; ++i) flags[i] = m_Descriptors[i] ? m_Descriptors[i]->m_bVisible : FALSE;
      for (int i = 0; i < PER_STEP_VALUE_COUNT; ++i)
        if (m_Descriptors[i + SUMMARY_VALUE_COUNT]) m_Descriptors[i + SUMMARY_VALUE_COUNT]->m_bVisible = flags[i];
    }
  }
}
