/*
 * Measures the grains of a binary image and counts one chosen measure into equal classes for the
 * distribution frame to draw. InitReserve, the parameter dialog, the inherited bars dialog and
 * loading an archive all end in ComputeDistribution, which rebuilds the values and the histogram
 * and then updates the axes. Raw values stay in image units, with ratios multiplied by 1000, while
 * the horizontal axis holds displayed units; the unit ratio converts between them. The axis range
 * is shared state: 0 to 0 asks for the range of the values, and anything else is kept as a fixed
 * range.
 */
#include "GrainDistributionReserve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Archive.h"
#include "Axis.h"
#include "BinaryMatrix.h"
#include "CmdUI.h"
#include "DocWindows.h"
#include "FrameBaseArchive.h"
#include "GrainMeasures.h"
#include "GrainStudyDialogs.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "KXMatrixDouble.h"
#include "KXMenu.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "ProfileAccess.h"
#include "SettingsExchange.h"
#include "ShellState.h"
#include "StandardColors.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyMenus.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "Utilities.h"

// Serialize checks the schema itself and accepts 1 to 4; saving writes the layout of 4.
IMPLEMENT_SERIAL(CGrainDistributionReserve, CDistributionReserve, VERSIONABLE_SCHEMA | 4)

namespace {

// Used for both writing and skipping, so the size is part of the file format of schema 4.
constexpr size_t kGrainDistributionReservedBytes = 64;

// What the distribution keeps of each parameter: its title and whether it is a dimensionless
// ratio, stored times 1000 so that the classes work on the scaled numbers while the unit ratio
// shows them unchanged.
struct TGrainParameter {
  UINT nTitleId;
  // The kind selects the unit: areas and lengths get a fitted metric unit, angles the degree sign,
  // ratios no unit and a unit ratio of 1000.
  enum { AREA, LENGTH, ANGLE, RATIO } kind;
};

// Indexed by parameter code minus 1, so code 7, the orientation, is entry 6. The codes are kept in
// archives and settings, so reordering the rows would change what stored frames show.
const TGrainParameter kGrainParameters[13] = {
    {IDS_GRAIN_AREA, TGrainParameter::AREA},         {IDS_GRAIN_PERIMETER, TGrainParameter::LENGTH},
    {IDS_GRAIN_EQUIVALENT_DIAMETER, TGrainParameter::LENGTH},
    {IDS_GRAIN_MEAN_DIAMETER, TGrainParameter::LENGTH}, {IDS_GRAIN_MIN_DIAMETER, TGrainParameter::LENGTH},
    {IDS_GRAIN_MAX_DIAMETER, TGrainParameter::LENGTH}, {IDS_GRAIN_ORIENTATION, TGrainParameter::ANGLE},
    {IDS_GRAIN_FORM_FACTOR, TGrainParameter::RATIO},   {IDS_GRAIN_ASPECT_RATIO, TGrainParameter::RATIO},
    {IDS_GRAIN_ROUNDNESS, TGrainParameter::RATIO},     {IDS_GRAIN_COMPACITY, TGrainParameter::RATIO},
    {IDS_GRAIN_MIN_DIAMETER_ANGLE, TGrainParameter::ANGLE},
    {IDS_GRAIN_MAX_DIAMETER_ANGLE, TGrainParameter::ANGLE}};

// Any code outside the table becomes 1, which keeps the lookups at code minus 1 within bounds.
int ValidCode(int nCode) { return nCode >= 1 && nCode <= 13 ? nCode : 1; }

// The unit lengths or areas measured in the image's step unit are shown in, and the ratio of the
// values to it: the largest metric unit in which the largest value still reads 0.1 (areas 0.01) or
// more, so that the axis labels stay short (millions of nm2 read as a few um2). Other units stay.
void ChooseGrainUnit(const CString& strStepUnit, bool bArea, double dLargest, CString& strUnit, double& dRatio) {
  // Ordered from the largest unit to the smallest, because the search below takes the first one
  // that fits.
  static const struct {
    const char16_t* unit;
    double mm;
  } kUnits[] = {{u"mm", 1.0}, {u"\u00b5m", 1e-3}, {u"nm", 1e-6}};
  strUnit = strStepUnit;
  dRatio = 1.0;
  // Stays 0 for a unit that is not in the table; the unit is then kept with a ratio of 1.
  double stepMm = 0;
  for (const auto& u : kUnits)
    if (strStepUnit == u.unit || (strStepUnit == u"um" && u.mm == 1e-3)) stepMm = u.mm;
  if (stepMm > 0 && std::isfinite(dLargest) && dLargest > 0) {
    for (const auto& u : kUnits) {
      const double r = bArea ? (u.mm / stepMm) * (u.mm / stepMm) : u.mm / stepMm;
      // The smallest unit is accepted whatever the value, so the search always ends with a choice.
      if (dLargest / r >= (bArea ? 0.01 : 0.1) || u.mm == 1e-6) {
        strUnit = u.unit;
        dRatio = r;
        break;
      }
    }
  }
  if (bArea) strUnit += u"2";
}

double GrainValue(const CGrainMeasures& g, int nCode) {
  switch (nCode) {
    case 12: return g.m_dMinDiameterAngle;
    case 13: return g.m_dMaxDiameterAngle;
    default: {
      // Starts at 0 so that the value is defined even if the call does not set it.
      double v = 0;
      GetGrainParameter(g, nCode, v);
      // A ratio of 0.85 is kept as 850. The code must already have passed ValidCode, since it
      // indexes the table here.
      return kGrainParameters[nCode - 1].kind == TGrainParameter::RATIO ? v * 1000 : v;
    }
  }
}

}  // namespace

CReserve* NewGrainDistributionReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CGrainDistributionReserve(pView, rect, nBankPosition);
}

CGrainDistributionReserve::CGrainDistributionReserve() { InitGrainDefaults(); }

CGrainDistributionReserve::CGrainDistributionReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitGrainDefaults();
}

CGrainDistributionReserve::CGrainDistributionReserve(const CGrainDistributionReserve& o) : CStudyFrameOf(o) {
  InitGrainDefaults();
  // The parameter code is the only field this class adds, so it is the one carried over here;
  // nothing is measured again.
  m_nSelectedParameter = o.m_nSelectedParameter;
}

CGrainDistributionReserve::~CGrainDistributionReserve() = default;

void CGrainDistributionReserve::InitGrainDefaults() {
  SetStudyFrameKind(*this, IDR_GRAIN_DISTRIBUTION_TOOLBAR, IDS_GRAIN_DISTRIBUTION_SECTION, 0);
}

CBinaryMatrix* CGrainDistributionReserve::BinaryImage() const {
  // Looks at the node's object, not at GetStudiable, which returns the histogram. The cast gives
  // null for a missing or different kind of object, and callers test for it.
  return dynamic_cast<CBinaryMatrix*>(GetNodeStudiable());
}

BOOL CGrainDistributionReserve::InitReserve() {
  CBinaryMatrix* image = BinaryImage();
  if (!image) return FALSE;
  image->Binarize();
  // Goes past CDistributionReserve::InitReserve on purpose: that one would already call the
  // overridden ComputeDistribution, and the grains would be measured twice.
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  ComputeDistribution();
  return TRUE;
}

void CGrainDistributionReserve::ComputeDistribution() {
  CBinaryMatrix* image = BinaryImage();
  // Without an image the previous values and histogram stay as they are.
  if (!image) return;
  const int code = ValidCode(m_nSelectedParameter);
  // The count is a divisor and the width of the histogram below, so it must be at least 1.
  if (m_nSlices < 1) m_nSlices = kDefaultSlices;
  // A maximum of 0 or less means that no region carries a label yet, and the measures need the
  // labels.
  if (image->GetZMax() <= 0) image->LabelRegions();
  // Every grain over its own box; the same measures as one grain at a time over the whole image.
  std::vector<CGrainMeasures> grains;
  int count = 0;
  if (!ComputeAllGrainMeasures(image, grains, count, ShowUserMessage)) {
    // A failed measurement is treated like an image without grains, so the frame still gets a
    // valid, empty histogram.
    grains.clear();
    count = 0;
  }
  const int n = static_cast<int>(grains.size());
  // The matrix has at least one sample even with no grains. The loops below therefore run to n,
  // not to the matrix width, or the filler 0 would be counted as a grain.
  m_pValues = std::make_unique<CKXMatrixDouble>(std::max(n, 1), 1);
  double* values = m_pValues->GetSamples();
  std::fill(values, values + std::max(n, 1), 0.0);
  for (int k = 0; k < n; ++k) values[k] = GrainValue(grains[static_cast<size_t>(k)], code);
  // With no grains the former title is left in place.
  if (n > 0) m_strTitle = LoadStringById(kGrainParameters[code - 1].nTitleId);
  const auto kind = kGrainParameters[code - 1].kind;
  CString unit = kind == TGrainParameter::ANGLE ? CString(u"\u00b0") : CString();
  double ratio = kind == TGrainParameter::RATIO ? 1000.0 : 1.0;
  if (kind == TGrainParameter::AREA || kind == TGrainParameter::LENGTH)
    ChooseGrainUnit(image->GetStepUnit(AXIS_X), kind == TGrainParameter::AREA,
                    n > 0 ? *std::max_element(values, values + n) : 0.0, unit, ratio);
  m_pValues->SetStep(AXIS_Z, 1);
  m_pValues->SetLengthUnit(AXIS_Z, unit);
  m_pValues->SetStepUnit(AXIS_Z, unit);
  // UpdateAxes divides by this ratio, so it has to be set, along with the step and the range,
  // before that call.
  m_pValues->SetUnitRatio(AXIS_Z, ratio);
  m_pValues->SetStep(AXIS_X, 1);
  m_pValues->SetLengthUnit(AXIS_X, CString());
  m_pValues->SetStepUnit(AXIS_X, CString());
  m_pValues->SetUnitRatio(AXIS_X, 1);
  m_pValues->RecomputeZRange();

  m_pHistogram = std::make_unique<CKXMatrix16>(m_nSlices, 1);
  LONG* counts = m_pHistogram->GetSamples();
  std::fill(counts, counts + m_nSlices, 0);
  double start = 0, width = 0;
  // An automatic range spans the raw values: 10 to 60 in 10 classes gives a start of 10 and a
  // width of 5. Equal values give a width of 0, and all of them then fall into the first class.
  if (!m_pXAxis || (m_pXAxis->m_dMin == 0 && m_pXAxis->m_dMax == 0)) {
    if (n > 0) {
      const auto [lo, hi] = std::minmax_element(values, values + n);
      start = *lo;
      width = (*hi - *lo) / m_nSlices;
    }
  } else {
    // The axis is in displayed units and the values are raw, so the range is scaled back: 0.2 to
    // 0.7 with a ratio of 1000 and 10 classes starts at 200 with a width of 50.
    start = m_pXAxis->m_dMin * ratio;
    width = (m_pXAxis->m_dMax - m_pXAxis->m_dMin) * ratio / m_nSlices;
  }
  for (int k = 0; k < n; ++k) {
    // Values outside a fixed range count in the end classes.
    double c = width != 0 ? std::trunc((values[k] - start) / width) : 0;
    // Infinite and NaN positions go to the first class; this must come before the clamp, which
    // cannot order a NaN.
    if (!std::isfinite(c)) c = 0;
    // The clamp also catches the largest value: with a start of 10 and a width of 5, the value 60
    // gives class 10 and is put into class 9, the last.
    ++counts[SaturatedLong(std::clamp(c, 0.0, static_cast<double>(m_nSlices - 1)))];
  }
  m_pHistogram->RecomputeZRange();
  // The bars measure counts from zero.
  m_pHistogram->SetZRange(0, m_pHistogram->GetZMax());
  m_pHistogram->SetStep(AXIS_Z, 1);
  m_pHistogram->SetLengthUnit(AXIS_Z, CString());
  m_pHistogram->SetStepUnit(AXIS_Z, CString());
  m_pHistogram->SetUnitRatio(AXIS_Z, 1);
  // A zero width is replaced by 1 so that the histogram never has a step of 0.
  m_pHistogram->SetStep(AXIS_X, width != 0 ? width : 1);
  m_pHistogram->SetLengthUnit(AXIS_X, unit);
  m_pHistogram->SetStepUnit(AXIS_X, unit);
  m_pHistogram->SetUnitRatio(AXIS_X, ratio);
  // Reads the finished histogram, so it comes after the range is set; UpdateAxes then takes the
  // top of the count axis from these display settings.
  InitZAxisDisplayPrefs(m_pHistogram.get(), *m_pZDisplay);
  // Has to follow the counting, because it writes the automatic range into the axis and would turn
  // it into a fixed one.
  UpdateAxes();
}

// ---- commands ----

BOOL CGrainDistributionReserve::BuildContextMenu() {
  // The base empties the menu before filling it, so the additional items can only be appended
  // afterwards.
  if (!CDistributionReserve::BuildContextMenu()) return FALSE;
  for (UINT id : {0u, static_cast<UINT>(ID_STUDY_PARAMETER_LIST), 0u, static_cast<UINT>(ID_STUDY_FIXED_SCALE)}) {
    if (id == 0) m_pMenu->AppendTextItem(MF_SEPARATOR);
    else m_pMenu->AppendTextItem(0, id);
  }
  return TRUE;
}

BOOL CGrainDistributionReserve::ChooseParameter() {
  CGrainParameterSelectionDlg dlg(reinterpret_cast<CWnd*>(m_pView));
  // The dialog offers indices 0 to 10 for codes 1 to 11, so code 8 opens on index 7. Codes 12 and
  // 13 are not in it and open on the last entry.
  dlg.m_nIndex = std::clamp(m_nSelectedParameter, 1, 11) - 1;
  if (dlg.DoModal() != IDOK || dlg.m_nIndex < 0 || dlg.m_nIndex > 10) return FALSE;
  m_nSelectedParameter = dlg.m_nIndex + 1;
  // The old range belongs to another measure and perhaps another unit, so it is made automatic
  // before the classes are formed.
  if (m_pXAxis) m_pXAxis->m_dMin = m_pXAxis->m_dMax = 0;
  ComputeDistribution();
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  return TRUE;
}

BOOL CGrainDistributionReserve::OnCommand(UINT nID) {
  if (!DocWindows().HasMainFrame()) return FALSE;
  switch (nID) {
    case ID_STUDY_PARAMETER_LIST: return ChooseParameter();
    case ID_STUDY_FIXED_SCALE: {
      // The base changes the display scale; the count axis is then set from it here, since the
      // distribution is not recomputed and UpdateAxes does not run.
      CMetrologyReserve::OnCommand(nID);
      if (m_pYAxis) {
        m_pYAxis->m_dMin = 0;
        m_pYAxis->m_dMax = m_pZDisplay->GetRange();
      }
      if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
      return TRUE;
    }
    default: return CDistributionReserve::OnCommand(nID);
  }
}

void CGrainDistributionReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (pCmdUI && pCmdUI->m_nID == ID_STUDY_PARAMETER_LIST) {
    pCmdUI->Enable(TRUE);
    return;
  }
  CDistributionReserve::OnUpdateCommandUI(pCmdUI);
}

// ---- settings ----

BOOL CGrainDistributionReserve::ExchangeSettings(CSettingsExchange& x) {
  if (!CDistributionReserve::ExchangeSettings(x)) return FALSE;
  x.Int(u"SelectedParameter", m_nSelectedParameter, 1);
  // Settings may hold any number, so the code is corrected as soon as it is loaded.
  if (x.IsLoading()) m_nSelectedParameter = ValidCode(m_nSelectedParameter);
  // The parameter has been exchanged by now; the result depends on whether the background colour
  // entry is present.
  return x.Has(u"m_BkColor");
}

// ---- archive ----

void CGrainDistributionReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CDistributionReserve>(ar, *this);
    // With no binary image the record ends after the base part. Loading stops at the same place
    // under the same condition, so the two tests must stay alike.
    if (!BinaryImage()) return;
    BinaryImage()->Binarize();
    ar << static_cast<LONG>(m_nSelectedParameter);
    model_archive::WriteZeros(ar, kGrainDistributionReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = GetPrefsReadSchema(ar, 4);
  if (schema < 1 || schema > 4) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
  // Schemas 1 and 2 were written with CMetrologyReserve as the direct base, so the distribution
  // part must not be read for them.
  if (schema < 3) {
    if (version >= 2) ar.SerializeClass(RUNTIME_CLASS(CMetrologyReserve));
    CMetrologyReserve::Serialize(ar);
  } else {
    if (version >= 2) ar.SerializeClass(RUNTIME_CLASS(CDistributionReserve));
    CDistributionReserve::Serialize(ar);
  }
  CBinaryMatrix* image = BinaryImage();
  if (!image) return;
  image->Binarize();
  auto bad = [&] { AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName); };
  // Schema 1 stores no parameter; the current one is then kept.
  LONG parameter = m_nSelectedParameter;
  if (schema > 2) {
    ar >> parameter;
  } else {
    // The layout of the frames written before the distribution part existed.
    LONG slices = 0;
    ar >> slices;
    if (slices < 1) bad();
    m_nSlices = slices;
    // These frames wrote "no colour" as -1, as the distribution part's older schemas did.
    m_BkColor = ReadLegacyBackground(ar, version);
    m_BarsColor = ReadColourIndex(ar, version);
    for (std::unique_ptr<CAxis>* owner : {&m_pXAxis, &m_pYAxis}) {
      std::unique_ptr<CObject> p(ar.ReadOwnedObject(RUNTIME_CLASS(CAxis)));
      if (!p) continue;
      auto* axis = static_cast<CAxis*>(p.get());
      if (!std::isfinite(axis->m_dMin) || !std::isfinite(axis->m_dMax)) bad();
      // Ownership is released only after the range check, so an axis that is refused above is
      // freed when the exception leaves the loop.
      owner->reset(static_cast<CAxis*>(p.release()));
    }
    if (schema == 2) ar >> parameter;
  }
  m_nSelectedParameter = ValidCode(parameter);
  // Only schema 4 has the reserved block.
  if (schema > 3) model_archive::SkipBytes(ar, kGrainDistributionReservedBytes, CArchiveException::endOfFile);
  // The values and counts are not archived but rebuilt from the image. This comes last because it
  // depends on the class count, axis range and parameter just read.
  ComputeDistribution();
}
