// The motifs analysis frame: data, archive, settings, the segmentation and the results.
#include "LpeReserve.h"

#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "FilterPrefs.h"
#include "FrameBaseArchive.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "Lpe.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "Placeholders.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "RegistryHelpers.h"
#include "ResultManager.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "Snake.h"
#include "SpatialFilter.h"
#include "StandardColors.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyValueTable.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Utilities.h"
#include "resource.h"
#include "ComputationSettings.h"

IMPLEMENT_SERIAL(CLpeReserve, CImageReserve, VERSIONABLE_SCHEMA | 2)

namespace {

// Size of the zero-filled tail that Serialize writes after the members and skips on reading.
// Another value would misplace whatever follows in archives already written.
constexpr size_t kLpeReservedBytes = 64;
const CString kLpeNoValueText(u"*****");

struct TLpeValue {
  UINT nNameId;
  const WCHAR* pszKey;
  BOOL bVisible;
};

// Indexed by the VALUE_ constants: entries 0 to 3 describe the whole surface and 4 to 7 the
// selected motif, the split that FirstRowOf relies on. The keys identify the visibility settings
// in ExchangeSettings, so a changed spelling would no longer find what was saved under the old
// one.
const TLpeValue kLpeValues[CLpeReserve::VALUE_COUNT] = {
    {IDS_LPE_MOTIF_COUNT, u"NumberOfMotifs", TRUE}, {IDS_LPE_MEAN_HEIGHT, u"MeanDepht", TRUE},
    {IDS_LPE_MEAN_AREA, u"MeanArea", TRUE},         {IDS_LPE_MEAN_VOLUME, u"MeanVolume", FALSE},
    {IDS_LPE_MOTIF_TYPE, u"MotifType", TRUE},       {IDS_LPE_HEIGHT, u"Depht", TRUE},
    {IDS_GRAIN_AREA, u"Area", TRUE},                  {IDS_HOLE_VALUE_VOLUME, u"Volume", FALSE}};

// First row of the group a display mode shows.
int FirstRowOf(int nDisplay) { return nDisplay == CLpeReserve::DISPLAY_SELECTABLE ? 4 : 0; }

// AfxThrowArchiveException does not return, so Serialize needs no other exit after a failed check.
void ThrowBadIndex(CArchive& ar) { AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName); }

}  // namespace

CReserve* NewLpeReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CLpeReserve(pView, rect, nBankPosition);
}

CLpeReserve::CLpeReserve() { SetDefaults(); }

CLpeReserve::CLpeReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  SetDefaults();
}

CLpeReserve::CLpeReserve(const CLpeReserve& o) : CStudyFrameOf(o) {
  // SetDefaults has to come first, as it would overwrite the members assigned below. The body
  // copies settings and the selection, but neither the work matrix, the segmentation nor the
  // outlines, which the copy has to compute for itself.
  SetDefaults();
  m_PointColor = o.m_PointColor;
  m_LPEColor = o.m_LPEColor;
  m_ImageBkColor = o.m_ImageBkColor;
  m_PointsDescriptor = o.m_PointsDescriptor;
  SetDisplay(o.m_nDisplay);
  m_bAnalysePeaks = o.m_bAnalysePeaks;
  m_nFilterSize = o.m_nFilterSize;
  m_bUseHeightAsThreshold = o.m_bUseHeightAsThreshold;
  m_dThresholdHeight = o.m_dThresholdHeight;
  m_bUseAreaAsThreshold = o.m_bUseAreaAsThreshold;
  m_dThresholdArea = o.m_dThresholdArea;
  m_bShowOpenedMotifs = o.m_bShowOpenedMotifs;
  m_bShowClosedMotifs = o.m_bShowClosedMotifs;
  m_nSelectedMotif = o.m_nSelectedMotif;
  m_dSelectedX = o.m_dSelectedX;
  m_dSelectedY = o.m_dSelectedY;
}

CLpeReserve::~CLpeReserve() {
  EmptyOutlines(m_SelectedOutline);
  EmptyOutlines(m_MotifOutlines);
  m_pWorkMatrix.reset();
  m_pLpe.reset();
}

// The list owns its CSnake objects through plain pointers, so each is deleted as it is taken out.
// RemoveAll on its own would leak them.
void CLpeReserve::EmptyOutlines(CObList& list) {
  while (!list.IsEmpty()) delete static_cast<CSnake*>(list.RemoveHead());
}

void CLpeReserve::SetDefaults() {
  m_PointsDescriptor = CCurveDescriptor();
  m_PointsDescriptor.m_dThickness = 1.0;
  m_PointsDescriptor.m_nColor = 10;
  m_PointsDescriptor.m_bJoined = 1;
  m_PointsDescriptor.m_bSymbols = 0;
  m_PointsDescriptor.m_nSymbolKind = 1;
  m_PointsDescriptor.m_nSymbolSize = 6;
  SetDisplay(DISPLAY_OVERLAY);
  m_dSelectedX = m_dSelectedY = -1;
  m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 10;
  SetStudyFrameKind(*this, IDR_LPE_STUDY_TOOLBAR, IDS_LPERES_SECTION, FRAME_OWN_VERTICAL_SCALE);
  m_WithScale = FALSE;
  m_bWithGrid = FALSE;
  m_ImageBkColor = 11;
  m_pWorkMatrix.reset();
  // Filled only when there are none, so that descriptors already present keep their visibility.
  if (m_Descriptors.GetSize() == 0) SetValueDescriptors(m_Descriptors, kLpeValues);
  ResetResultsList(*this);
}

// Sets the mode and the click handling together. Assigning m_nDisplay directly would leave
// m_bInteractive at the value of the former mode.
void CLpeReserve::SetDisplay(int nDisplay) {
  m_nDisplay = nDisplay;
  // The page view passes clicks to the frame only in the selectable mode.
  m_bInteractive = nDisplay == DISPLAY_SELECTABLE;
}

void CLpeReserve::GetMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const {
  // Each side is reported as 0 whatever the margin members hold, and a null pointer is skipped.
  for (int* p : {pLeft, pTop, pRight, pBottom})
    if (p) *p = 0;
}

BOOL CLpeReserve::Visible(int nValue) const {
  // An index out of range or a null descriptor counts as hidden, so the result loops can ask
  // without checking first.
  return nValue >= 0 && nValue < m_Descriptors.GetSize() && m_Descriptors[nValue] && m_Descriptors[nValue]->m_bVisible;
}

// ---- life ----

BOOL CLpeReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  if (!m_pDocument || m_nBankPosition < 0 || !GetNodeStudiable()) return FALSE;
  m_bShowParameters = TRUE;
  UpdateAxes();
  CNewProxyBagraphLevel progress;
  progress.SetStage(20, 100);
  // The segmentation is built on a raw pointer to the work matrix, so it is dropped before
  // PrepareWorkMatrix replaces that matrix. A null m_pLpe also makes ComputeSegmentation build a
  // new tree.
  m_pLpe.reset();
  if (!PrepareWorkMatrix()) return FALSE;
  progress.SetStage(100, 100);
  if (ComputeSegmentation()) {
    RefreshResults();
    return TRUE;
  }
  // After a failed segmentation the frame gets a matrix for non-measured points in place of the
  // work matrix, and FALSE is still returned. The cast comes before the release, so an object of
  // another type stays owned by the unique_ptr and is deleted.
  std::unique_ptr<CKXObject> empty = CloneForNonMeasuredPoints(GetNodeStudiable(), FALSE);
  if (auto* m = dynamic_cast<CKXMatrix16*>(empty.get())) {
    empty.release();
    m_pWorkMatrix.reset(m);
  }
  return FALSE;
}

// Derives the matrix to segment from the studied one, which is only read: a clone for non-measured
// points when it has no usable heights, a mean filter when m_nFilterSize is above 0 (5 gives 5 by
// 5), otherwise a plain copy. The result is built in a local and moved in at the end, so a failure
// keeps the former work matrix.
BOOL CLpeReserve::PrepareWorkMatrix() {
  const auto* m = dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
  if (!m) return FALSE;
  std::unique_ptr<CKXMatrix16> work;
  if (m->HasNoUsableHeights()) {
    std::unique_ptr<CKXObject> clone = CloneForNonMeasuredPoints(m, TRUE);
    if (auto* c = dynamic_cast<CKXMatrix16*>(clone.get())) {
      clone.release();
      work.reset(c);
    }
  } else if (m_nFilterSize > 0) {
    work.reset(SpatialMeanFilter(m, m_nFilterSize, m_nFilterSize,
                                 FilteringContext(ShowUserMessage)));
  } else {
    work = std::make_unique<CKXMatrix16>(*m);
  }
  if (!work) return FALSE;
  m_pWorkMatrix = std::move(work);
  m_nRedrawState = 3;
  return TRUE;
}

// Needed after a change of m_bAnalysePeaks or m_nFilterSize: the first is passed only when the
// CLpe is constructed, the second takes effect only in PrepareWorkMatrix. The segmentation goes
// first because it points to the matrix being replaced. Nothing is recomputed until
// ComputeSegmentation is called.
void CLpeReserve::ResetSegmentation() {
  m_pLpe.reset();
  PrepareWorkMatrix();
}

// The order matters: tree, criteria, outlines of the motifs, selection and its outline, and last
// the results table, which reads the segmentation and m_nSelectedMotif left by the earlier steps.
// A threshold change needs only this call, without ResetSegmentation.
BOOL CLpeReserve::ComputeSegmentation() {
  if (!m_pWorkMatrix) return FALSE;
  const CRect rb = GetResultsRect();
  // A matrix without usable heights is not an error: the table is refreshed, no tree is built and
  // the result is TRUE.
  if (m_pWorkMatrix->HasNoUsableHeights()) {
    UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
    m_nRedrawState = 3;
    return TRUE;
  }
  CNewProxyBagraphLevel level;
  level.SetText(CString());
  m_nSelectedMotif = -1;
  // Drops the segmentation together with both outline lists, so that no outline of an earlier run
  // outlives it. The next call then starts again from a new tree.
  auto fail = [&]() {
    m_pLpe.reset();
    EmptyOutlines(m_MotifOutlines);
    EmptyOutlines(m_SelectedOutline);
    return FALSE;
  };
  level.SetStage(50, 100);
  // The tree is kept between calls, as it does not depend on the thresholds. It does depend on the
  // work matrix and on m_bAnalysePeaks, so a change of either requires m_pLpe to be null here.
  if (!m_pLpe) {
    m_pLpe = std::make_unique<CLpe>(m_pWorkMatrix.get(), m_bAnalysePeaks ? 1 : 0, 16, 1.0);
    if (!m_pLpe->BuildDaleTree(level, CurrentComputationContext())) return fail();
  }
  level.SetStage(80, 100);
  if (!ApplyCriteriaAndRun()) return fail();
  level.SetStage(100, 100);
  BuildMotifOutlines();
  // The selection is kept as a position in fractions of the width and height, since motif numbers
  // belong to one segmentation. After each run the number is looked up again: 0.25 on 1024 columns
  // asks for column 256. Both coordinates at -1 mean no selection, and a position where no motif
  // is found is reset to that.
  if (m_nDisplay == DISPLAY_SELECTABLE && (m_dSelectedX != -1 || m_dSelectedY != -1)) {
    const double fx = std::clamp(m_dSelectedX, 0.0, 1.0), fy = std::clamp(m_dSelectedY, 0.0, 1.0);
    int motif = -1;
    m_pLpe->GetMotifAt(SaturatedLong(fx * m_pWorkMatrix->GetNx()), SaturatedLong(fy * m_pWorkMatrix->GetNy()),
                       motif);
    m_nSelectedMotif = motif;
    if (motif < 0) m_dSelectedX = m_dSelectedY = -1;
  }
  BuildSelectedMotifOutline();
  UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
  m_nRedrawState = 3;
  return TRUE;
}

BOOL CLpeReserve::ApplyCriteriaAndRun() {
  if (!m_pLpe || !m_pWorkMatrix) return FALSE;
  const CKXMatrix16& m = *m_pWorkMatrix;
  CNewProxyBagraphLevel level;
  level.SetText(CString());
  m_pLpe->ResetCriteria();
  // The fraction applies to the whole surface: 0.0001 of 2 mm by 3 mm is 0.0006 mm2.
  const double dArea = m_dThresholdArea * m.GetYLengthMm() * m.GetXLengthMm();
  int bKeep = 1;
  if (m_bUseHeightAsThreshold) {
    level.SetStage(50, 100);
    // The height fraction applies to the full Z range, brought to mm by the Z step. With extremes
    // -1000 and 3000 and a step of 0.00001 mm the range is 0.04 mm, and a threshold of 0.05 gives
    // 0.002 mm.
    const double dRange = (static_cast<double>(m.GetZMax()) - m.GetZMin()) * m.GetStepMm(3);
    m_pLpe->EnableCriterion(LPE_CRITERION_HEIGHT, 1, m_dThresholdHeight * dRange);
    if (!m_pLpe->Run(1, 0, 0, 0, level)) return FALSE;
    // With both criteria ticked, height is run on its own first, then replaced by area for the
    // final Run. With height alone, its criterion stays enabled for that Run too.
    if (m_bUseAreaAsThreshold) {
      m_pLpe->ResetCriteria();
      m_pLpe->EnableCriterion(LPE_CRITERION_AREA, 1, dArea);
    }
    bKeep = 1;
  } else if (m_bUseAreaAsThreshold) {
    m_pLpe->EnableCriterion(LPE_CRITERION_AREA, 1, dArea);
    // 0 is passed only when area is the sole criterion; the other three combinations pass 1.
    bKeep = 0;
  }
  level.SetStage(100, 100);
  const bool bSelectable = m_nDisplay == DISPLAY_SELECTABLE;
  // The last two flags are the show settings inverted, so 1 stands for a hidden kind of motif. The
  // selectable mode passes 0 for both, whatever the show settings are.
  return m_pLpe->Run(1, bKeep, bSelectable ? 0 : !m_bShowOpenedMotifs, bSelectable ? 0 : !m_bShowClosedMotifs, level);
}

// ---- results ----

void CLpeReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  nColumns = 2;
  nRows = 0;
  if (m_nDisplay < DISPLAY_OVERLAY || m_nDisplay > DISPLAY_SELECTABLE) return;
  const int first = FirstRowOf(m_nDisplay);
  // Counts the visible values among the four that the mode shows, which must agree with the update
  // methods, as they add one row for each visible value. With the default visibility the volume is
  // hidden and 3 rows remain. A mode out of range has none.
  for (int i = first; i < first + 4; ++i) nRows += Visible(i) ? 1 : 0;
}

void CLpeReserve::RefreshResults() {
  const CRect rb = GetResultsRect();
  UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
}

void CLpeReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  // The list is emptied before the rows are added from 0 again, otherwise rows of the former mode
  // could remain below a shorter table.
  ResetResultsList(*this);
  if (m_nDisplay >= DISPLAY_OVERLAY && m_nDisplay <= DISPLAY_COLOURS)
    UpdateGlobalResults();
  else if (m_nDisplay == DISPLAY_SELECTABLE)
    UpdateSelectedMotifResults();
  CImageReserve::UpdateResultsTable(left, top, right, bottom);
}

namespace {

// A height in mm in the Z length unit of the matrix.
double HeightInZUnit(const CKXMatrix16& m, double dMm) {
  // With a factor of 0.001 for micrometres, 0.005 mm becomes 5. A factor of 0 would divide by
  // zero, so the value then stays in mm.
  const double f = UnitToMillimetreFactor(m.GetLengthUnit(AXIS_Z));
  return f != 0 ? dMm / f : dMm;
}

// An area (power 2) or a volume (power 3) in mm^n, in the unit of the current unit system that fits.
void ScaleToUnit(double& dValue, CString& strUnit, int nPower) {
  const bool bMetric = IsMetricSystem() != FALSE;
  strUnit = bMetric ? CString(u"mm") : CString(u"in");
  // The divisors are 25.4 squared and cubed, the mm2 in a square inch and the mm3 in a cubic inch:
  // 1290.32 mm2 gives 2 in2. This comes before AdjustUnitPrefix, which has to start from a value
  // that matches the unit, and the exponent is appended to the unit it settles on.
  if (!bMetric) dValue /= nPower == 2 ? 645.16 : 16387.064;
  AdjustUnitPrefix(&dValue, &strUnit, nPower);
  strUnit += nPower == 2 ? u"2" : u"3";
}

// A measure of the watershed (a height in mm, an area in mm2 or a volume in mm3: nPower 1, 2, 3) as
// the results show it; the value is the no-value marker when the measure failed.
void MeasureForDisplay(const CKXMatrix16* m, int nPower, bool bMeasured, double d, double& value, CString& unit) {
  // Starting from the marker means that a failed measure or a missing matrix needs no branch of
  // its own.
  value = NO_VALUE;
  if (nPower == 1) {
    unit = m ? m->GetLengthUnit(AXIS_Z) : CString();
    if (bMeasured && m) value = HeightInZUnit(*m, d);
    return;
  }
  // Called even after a failed measure, because the unit is still wanted beside the marker. The
  // parameter d is a copy, so the caller's value stays in mm2 or mm3.
  ScaleToUnit(d, unit, nPower);
  if (bMeasured) value = d;
}

}  // namespace

void CLpeReserve::AddResultRow(int nValue, int& nRow, const CString& strText) {
  const CString name = LoadStringById(kLpeValues[nValue].nNameId);
  // Without a list nothing is written and the row number does not advance.
  if (!m_pListText) return;
  m_pListText->SetCell(0, nRow, static_cast<int>(kLpeValues[nValue].nNameId), SubstituteMicroSign(name), 1, 2);
  m_pListText->SetCell(1, nRow, static_cast<int>(kLpeValues[nValue].nNameId), SubstituteMicroSign(strText), 1, 2);
  ++nRow;
}

void CLpeReserve::UpdateGlobalResults() {
  // The frame's registered results are marked stale first, the visible ones are added again in the
  // loop, and the purge comes last. Purging earlier would come before the values had been renewed.
  // The manager can be null, in which case only the table is filled.
  CResultManager* results = MarkFrameResultsStale(*this);
  const CKXMatrix16* m = m_pWorkMatrix.get();
  int row = 0;
  for (int i = VALUE_COUNT_OF_MOTIFS; i <= VALUE_MEAN_VOLUME; ++i) {
    if (!Visible(i)) continue;
    double value = NO_VALUE;
    CString unit, text;
    // Without a segmentation, as for a matrix with no usable heights, each visible row is still
    // added and shows the no-value text.
    const bool bSegmented = m_pLpe && m;
    double d = 0;
    switch (i) {
      case VALUE_COUNT_OF_MOTIFS: {
        int n = 0;
        if (bSegmented && m_pLpe->GetMotifCount(n)) value = n;
        break;
      }
      case VALUE_MEAN_HEIGHT: {
        const bool bMeasured = bSegmented && m_pLpe->GetMeanHeight(d);
        MeasureForDisplay(m, 1, bMeasured, d, value, unit);
        break;
      }
      case VALUE_MEAN_AREA: {
        const bool bMeasured = bSegmented && m_pLpe->GetMeanArea(d);
        MeasureForDisplay(m, 2, bMeasured, d, value, unit);
        break;
      }
      default: {
        const bool bMeasured = bSegmented && m_pLpe->GetMeanVolume(d);
        MeasureForDisplay(m, 3, bMeasured, d, value, unit);
        break;
      }
    }
    // The marker is tested before formatting, so it is never shown as a number. The count has no
    // unit and takes its own number format.
    if (value == NO_VALUE)
      text = kLpeNoValueText;
    else if (i == VALUE_COUNT_OF_MOTIFS)
      text = FormatNumberWithPrefs(value);
    else
      text = FormatDisplayValue(value) + u" " + unit;
    AddResultRow(i, row, text);
    // A value that could not be measured is registered too, with the marker as its value.
    if (results) results->AddResult(m_nReserveId, LoadStringById(kLpeValues[i].nNameId), unit, value, CString());
  }
  if (results) results->PurgeStaleResults(m_nReserveId);
}

void CLpeReserve::UpdateSelectedMotifResults() {
  CResultManager* results = MarkFrameResultsStale(*this);
  const CKXMatrix16* m = m_pWorkMatrix.get();
  const bool bSelected = m_nSelectedMotif >= 0;
  int row = 0;
  for (int i = VALUE_MOTIF_TYPE; i <= VALUE_VOLUME; ++i) {
    if (!Visible(i)) continue;
    double value = NO_VALUE;
    CString unit, text;
    const bool bSegmented = m_pLpe && m;
    double d = 0;
    switch (i) {
      case VALUE_MOTIF_TYPE: {
        BOOL bClosed = FALSE;
        // The type is a text only: value keeps the marker, so this row is left out of the
        // formatting below and is not registered as a result.
        if (bSegmented && m_pLpe->IsMotifClosed(m_nSelectedMotif, bClosed))
          text = LoadStringById(bClosed ? IDS_LPE_CLOSED_MOTIF : IDS_LPE_OPEN_MOTIF);
        else
          text = kLpeNoValueText;
        break;
      }
      case VALUE_HEIGHT: {
        const bool bMeasured = bSegmented && m_pLpe->GetKeptMotifHeight(m_nSelectedMotif, d);
        MeasureForDisplay(m, 1, bMeasured, d, value, unit);
        break;
      }
      case VALUE_AREA: {
        const bool bMeasured = bSegmented && m_pLpe->GetKeptMotifArea(m_nSelectedMotif, d);
        MeasureForDisplay(m, 2, bMeasured, d, value, unit);
        break;
      }
      default: {
        const bool bMeasured = bSegmented && m_pLpe->GetKeptMotifVolume(m_nSelectedMotif, d);
        MeasureForDisplay(m, 3, bMeasured, d, value, unit);
        break;
      }
    }
    if (i != VALUE_MOTIF_TYPE) text = value == NO_VALUE ? kLpeNoValueText : FormatDisplayValue(value) + u" " + unit;
    // Without a selection the names stand alone and nothing is registered.
    if (!bSelected) text.Empty();
    AddResultRow(i, row, text);
    if (results && bSelected && i != VALUE_MOTIF_TYPE)
      results->AddResult(m_nReserveId, LoadStringById(kLpeValues[i].nNameId), unit, value, CString());
  }
  if (results) results->PurgeStaleResults(m_nReserveId);
}

// ---- settings ----

BOOL CLpeReserve::ExchangeSettings(CSettingsExchange& x) {
  // Settings without this key are taken as not belonging to this frame, and nothing is changed.
  if (!x.Has(u"m_PointColor")) return FALSE;
  // Values out of their range keep what the frame has.
  const auto colour = CSettingsExchange::InRange(0, STANDARD_COLOR_COUNT - 1);
  const auto keep = CSettingsExchange::kKeepMember;
  // The mode goes through a local so that loading applies it with SetDisplay, which also updates
  // m_bInteractive.
  int display = m_nDisplay;
  x.Int(u"m_PointColor", m_PointColor, 6, colour, keep);
  x.Int(u"m_nPointsType", m_PointsDescriptor.m_nSymbolKind, m_PointsDescriptor.m_nSymbolKind,
        CSettingsExchange::InRange(1, 7), keep);
  x.Int(u"m_LPEColor", m_LPEColor, 0, colour, keep);
  x.Int(u"m_ImageBkColor", m_ImageBkColor, 11, colour, keep);
  x.Int(u"m_nDisplay", display, 1, CSettingsExchange::InRange(DISPLAY_OVERLAY, DISPLAY_SELECTABLE));
  if (x.IsLoading()) SetDisplay(display);
  x.Bool(u"m_bAnalysePeaks", m_bAnalysePeaks, 1);
  // Only 0, for no filtering, and the odd sizes 3 to 9 are accepted, the same set that Serialize
  // allows.
  x.Int(u"m_nFilterSize", m_nFilterSize, 3, [](int n) { return n == 0 || n == 3 || n == 5 || n == 7 || n == 9; }, keep);
  x.Bool(u"m_bUseHeightAsThreshold", m_bUseHeightAsThreshold, m_bUseHeightAsThreshold);
  // Thresholds are fractions, so 1 is the full height range here and the full surface for the area
  // below.
  x.Double(u"m_dThresholdHeight", m_dThresholdHeight, m_dThresholdHeight, CSettingsExchange::FiniteIn(0, 1), keep);
  x.Bool(u"m_bUseAreaAsThreshold", m_bUseAreaAsThreshold, m_bUseAreaAsThreshold);
  x.Double(u"m_dThresholdArea", m_dThresholdArea, m_dThresholdArea, CSettingsExchange::FiniteIn(0, 1), keep);
  x.Bool(u"m_bShowOpenedMotifs", m_bShowOpenedMotifs, 1);
  x.Bool(u"m_bShowClosedMotifs", m_bShowClosedMotifs, 1);
  x.Visibility(m_Descriptors, VALUE_COUNT, [](int i) { return kLpeValues[i].pszKey; },
               [](int i) { return kLpeValues[i].bVisible; });
  if (x.IsLoading()) {
    // With both kinds hidden no motif would be left to show, so loaded settings that ask for it
    // show both instead.
    if (!m_bShowOpenedMotifs && !m_bShowClosedMotifs) m_bShowOpenedMotifs = m_bShowClosedMotifs = TRUE;
    RefreshResults();
  }
  return CImageReserve::ExchangeSettings(x);
}

// ---- archive ----

void CLpeReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The order and the LONG and double widths written here are the archive format. The reading
    // branch below has to follow them exactly, and a new member needs either the reserved bytes or
    // a new schema.
    SerializeFrameBase<CImageReserve>(ar, *this);
    ar << static_cast<LONG>(m_PointColor) << static_cast<LONG>(m_LPEColor) << static_cast<LONG>(m_ImageBkColor);
    ar.WriteObject(&m_PointsDescriptor);
    ar << static_cast<LONG>(m_nDisplay) << static_cast<LONG>(m_bAnalysePeaks) << static_cast<LONG>(m_nFilterSize)
       << static_cast<LONG>(m_bUseHeightAsThreshold) << m_dThresholdHeight << static_cast<LONG>(m_bUseAreaAsThreshold)
       << m_dThresholdArea << static_cast<LONG>(m_bShowOpenedMotifs) << static_cast<LONG>(m_bShowClosedMotifs)
       << m_dSelectedX << m_dSelectedY;
    model_archive::WriteZeros(ar, kLpeReservedBytes);
    return;
  }
  const UINT schema = GetPrefsReadSchema(ar, 2);
  if (schema < 1 || schema > 2) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
  SerializeFrameBase<CImageReserve>(ar, *this);
  LONG v = 0;
  // Schema 1 holds one more LONG, the background colour, between the frame base and the three
  // colours. Leaving it unread would shift each later value.
  if (schema < 2) {
    ar >> v;
    m_BkColor = v;
  }
  // The values are read into locals and checked before the members below are assigned, so a bad
  // one throws while those members still hold their former values. The base part has already been
  // loaded by then.
  LONG point = 0, lpe = 0, imageBk = 0;
  ar >> point >> lpe >> imageBk;
  for (LONG c : {point, lpe, imageBk})
    if (c < 0 || c >= STANDARD_COLOR_COUNT) ThrowBadIndex(ar);
  // The unique_ptr owns the object read, so it is also freed when a check throws. The descriptor
  // is copied into the member further down.
  std::unique_ptr<CObject> descriptor(ar.ReadOwnedObject(RUNTIME_CLASS(CCurveDescriptor)));
  auto* loaded = dynamic_cast<CCurveDescriptor*>(descriptor.get());
  if (!loaded || loaded->m_nSymbolKind < 1 || loaded->m_nSymbolKind > 7 || !std::isfinite(loaded->m_dThickness))
    ThrowBadIndex(ar);
  LONG display = 0, peaks = 0, filter = 0, useHeight = 0, useArea = 0, showOpen = 0, showClosed = 0;
  double height = 0, area = 0, sx = 0, sy = 0;
  ar >> display >> peaks >> filter >> useHeight >> height >> useArea >> area >> showOpen >> showClosed >> sx >> sy;
  if (display < DISPLAY_OVERLAY || display > DISPLAY_SELECTABLE) ThrowBadIndex(ar);
  if (filter != 0 && filter != 3 && filter != 5 && filter != 7 && filter != 9) ThrowBadIndex(ar);
  if (!std::isfinite(height) || height < 0 || height > 1 || !std::isfinite(area) || area < 0 || area > 1)
    ThrowBadIndex(ar);
  if (!std::isfinite(sx) || !std::isfinite(sy)) ThrowBadIndex(ar);
  model_archive::SkipBytes(ar, kLpeReservedBytes, CArchiveException::endOfFile);
  m_PointColor = point;
  m_LPEColor = lpe;
  m_ImageBkColor = imageBk;
  m_PointsDescriptor = *loaded;
  SetDisplay(display);
  m_bAnalysePeaks = peaks != 0;
  m_nFilterSize = filter;
  m_bUseHeightAsThreshold = useHeight != 0;
  m_dThresholdHeight = height;
  m_bUseAreaAsThreshold = useArea != 0;
  m_dThresholdArea = area;
  m_bShowOpenedMotifs = showOpen != 0;
  m_bShowClosedMotifs = showClosed != 0;
  m_dSelectedX = sx;
  m_dSelectedY = sy;
  // A stored position counts only in the selectable mode. The motif number is not archived: it
  // stays at -1 until ComputeSegmentation finds it again from the position.
  if (display != DISPLAY_SELECTABLE) m_dSelectedX = m_dSelectedY = -1;
  m_nSelectedMotif = -1;
}
