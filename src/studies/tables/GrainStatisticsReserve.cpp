/*
 * Measures the grains of the bound binary image, prints the chosen statistics as tabbed rich text
 * and sends the same figures to the document's result manager. BuildText drives it:
 * ComputeStatistics fills the count, means and deviations, which are then converted to display
 * units row by row. The descriptors decide which rows are measured, printed and published, and are
 * indexed by the ROW_ values. Hidden measures are not accumulated, so showing another row means
 * measuring again.
 */
#include "GrainStatisticsReserve.h"

#include <cmath>
#include <vector>

#include "Archive.h"
#include "BinaryMatrix.h"
#include "CmdTarget.h"
#include "KXDocument.h"
#include "KXMenu.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "ResultManager.h"
#include "RichEditCtrlForTextReserve.h"
#include "SettingsExchange.h"
#include "StudyFrameKind.h"
#include "TableArchive.h"
#include "TableText.h"
#include "Units.h"
#include "resource.h"

// The schema number here and kSchema are both 10 and go up together. VERSIONABLE_SCHEMA lets
// Serialize read older archives instead of having the archive refuse them.
IMPLEMENT_SERIAL(CGrainStatisticsReserve, CTextReserve, VERSIONABLE_SCHEMA | 10)

namespace {

struct TRowDef {
  int nStringId;
  BOOL bVisible;
};
// Entries follow the order of the ROW_ values, because CreateDescriptors adds them in turn and
// BuildText looks names up by row. A new row needs its entry at the same place, or later names
// shift.
const TRowDef kRowDefs[CGrainStatisticsReserve::kRows] = {
    {IDS_GRAIN_STAT_TITLE, TRUE},          {IDS_GRAIN_STAT_COUNT, TRUE},
    {IDS_GRAIN_STAT_TOTAL_AREA, TRUE},     {IDS_GRAIN_STAT_DENSITY, TRUE},
    {IDS_GRAIN_AREA, TRUE},                {IDS_GRAIN_PERIMETER, TRUE},
    {IDS_GRAIN_EQUIVALENT_DIAMETER, FALSE}, {IDS_GRAIN_MEAN_DIAMETER, FALSE},
    {IDS_GRAIN_MIN_DIAMETER, FALSE},       {IDS_GRAIN_MAX_DIAMETER, FALSE},
    {IDS_GRAIN_FORM_FACTOR, FALSE},        {IDS_GRAIN_ASPECT_RATIO, FALSE},
    {IDS_GRAIN_ROUNDNESS, FALSE},          {IDS_GRAIN_COMPACITY, FALSE},
    {IDS_GRAIN_ORIENTATION, FALSE}};

// The measure of a row of mean and deviation.
double* MeasureOf(CGrainMeasures& m, int nRow) {
  // Rows before ROW_AREA have no single measure and give null. The callers dereference the result
  // unchecked, so they pass only rows from ROW_AREA on.
  switch (nRow) {
    case CGrainStatisticsReserve::ROW_AREA: return &m.m_dArea;
    case CGrainStatisticsReserve::ROW_PERIMETER: return &m.m_dPerimeter;
    case CGrainStatisticsReserve::ROW_EQUIVALENT_DIAMETER: return &m.m_dEquivalentDiameter;
    case CGrainStatisticsReserve::ROW_MEAN_DIAMETER: return &m.m_dMeanDiameter;
    case CGrainStatisticsReserve::ROW_MIN_DIAMETER: return &m.m_dMinDiameter;
    case CGrainStatisticsReserve::ROW_MAX_DIAMETER: return &m.m_dMaxDiameter;
    case CGrainStatisticsReserve::ROW_FORM_FACTOR: return &m.m_dFormFactor;
    case CGrainStatisticsReserve::ROW_ASPECT_RATIO: return &m.m_dAspectRatio;
    case CGrainStatisticsReserve::ROW_ROUNDNESS: return &m.m_dRoundness;
    case CGrainStatisticsReserve::ROW_COMPACTNESS: return &m.m_dCompactness;
    case CGrainStatisticsReserve::ROW_ORIENTATION: return &m.m_dOrientation;
    default: return nullptr;
  }
}

// Length units to millimetres, 1 for a unit the table does not know.
double MmFactor(const CString& unit) {
  const double f = UnitToMillimetreFactor(unit);
  return std::isfinite(f) && f > 0 ? f : 1.0;
}

}  // namespace

CReserve* NewGrainStatisticsReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CGrainStatisticsReserve(pView, rect, nBankPosition);
}

CGrainStatisticsReserve::CGrainStatisticsReserve() { InitDefaults(); }

CGrainStatisticsReserve::CGrainStatisticsReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  CWaitCursor wait;
  InitDefaults();
}

CGrainStatisticsReserve::CGrainStatisticsReserve(const CGrainStatisticsReserve& other) : CStudyFrameOf() {
  InitDefaults();
  other.CopyTextTo(*this);
  m_bDisplayDiameters = other.m_bDisplayDiameters;
  m_bDisplayFormFactor = other.m_bDisplayFormFactor;
}

void CGrainStatisticsReserve::InitDefaults() {
  m_Means.Clear();
  m_Deviations.Clear();
  SetStudyFrameKind(*this, IDR_TEXT_TOOLBAR, IDS_GRAIN_STATISTICS_SECTION, 0);
  m_bAutoUpdate = TRUE;
  m_bZScale = FALSE;
  m_bDisplayDiameters = FALSE;
  m_bDisplayFormFactor = FALSE;
  m_nSignificantDigits = GetNumbersPrefs().m_nSignificantDigits;
  CreateDescriptors();
}

void CGrainStatisticsReserve::CreateDescriptors() {
  // A complete set is kept with its visibility choices. Any other count is thrown away and rebuilt
  // from the defaults, so a frame left with 12 descriptors after loading gets all 15 rows anew.
  if (m_Descriptors.GetSize() == kRows) return;
  DeleteObArrayElements(m_Descriptors);
  for (const TRowDef& def : kRowDefs) {
    auto* d = new CDisplayedValueDescriptor(table_text::FixedTemplate(8));
    d->m_nNameStringId = def.nStringId;
    d->m_strName = LoadStringById(static_cast<UINT>(def.nStringId));
    d->m_bVisible = def.bVisible;
    m_Descriptors.Add(d);
  }
}

BOOL CGrainStatisticsReserve::Shown(int nRow) const { return table_text::IsShown(m_Descriptors, nRow); }

BOOL CGrainStatisticsReserve::InitReserve() {
  CreateDescriptors();
  table_text::Clear(m_pEdit.get());
  BuildText(nullptr);
  return TRUE;
}

void CGrainStatisticsReserve::ComputeStatistics() {
  CWaitCursor wait;
  // Reset first, so that each early return below leaves a count of zero and cleared measures
  // rather than the figures of an earlier image.
  m_nGrains = 0;
  m_Means.Clear();
  m_Deviations.Clear();
  auto* image = m_pDocument ? dynamic_cast<CBinaryMatrix*>(GetNodeStudiable()) : nullptr;
  if (!image) return;
  // The grain measures need the labels, and the labels need the binarized image, so these calls
  // keep their order. Both change the bound studiable itself.
  image->Binarize();
  image->LabelRegions();
  // Every measure of every grain in one pass over the grains' boxes: measuring label by label would
  // scan the whole image once per grain. Only the shown rows are accumulated.
  std::vector<CGrainMeasures> grains;
  int n = 0;
  if (!ComputeAllGrainMeasures(image, grains, n, ShowUserMessage) || static_cast<int>(grains.size()) < n) return;
  for (const CGrainMeasures& g : grains) {
    CGrainMeasures work = g;
    for (int r = ROW_AREA; r < kRows; ++r) {
      // The total area is the count times the mean area, so the area is accumulated even when only
      // the total row is shown.
      const BOOL wanted = Shown(r) || (r == ROW_AREA && Shown(ROW_TOTAL_AREA));
      if (!wanted) continue;
      const double v = *MeasureOf(work, r);
      *MeasureOf(m_Means, r) += v;
      *MeasureOf(m_Deviations, r) += v * v;
    }
  }
  m_nGrains = n > 0 ? n : 0;
  if (m_nGrains == 0) return;
  for (int r = ROW_AREA; r < kRows; ++r) {
    double& mean = *MeasureOf(m_Means, r);
    double& dev = *MeasureOf(m_Deviations, r);
    mean /= m_nGrains;
    // Until here dev holds the sum of squares, and the mean must already be divided. Areas 2 and 4
    // give sums 6 and 20, so the mean is 3 and the deviation sqrt(20 / 2 - 9) = 1, with n as
    // divisor and not n - 1. Rounding can push the difference just below zero; fabs keeps sqrt
    // from returning NaN.
    dev = std::sqrt(std::fabs(dev / m_nGrains - mean * mean));
  }
}

void CGrainStatisticsReserve::BuildText(void*) {
  ComputeStatistics();
  const auto* image = m_pDocument ? dynamic_cast<const CKXBaseMatrix*>(GetNodeStudiable()) : nullptr;
  // Without an edit window the statistics are computed all the same, but the published results
  // stay as they were.
  if (!image || !m_pEdit || !m_pEdit->m_hWnd) return;
  CRichEditCtrlForTextReserve* edit = m_pEdit.get();
  edit->SetSel(0, -1);
  ClearBoldItalic();
  const CString stepUnit = image->GetStepUnit(1), lengthUnit = image->GetLengthUnit(1);
  const CString su = u" " + stepUnit, lu = u" " + lengthUnit;
  const double ratio = image->GetUnitRatio(1) > 0 ? image->GetUnitRatio(1) : 1.0;
  const double n = m_nGrains;
  if (Shown(ROW_TITLE)) {
    SetAlignment(PFA_CENTER);
    SetEffect(CFM_BOLD, TRUE);
    CString title;
    title.Format(LoadStringById(IDS_GRAIN_STAT_TITLE_FORMAT), m_nGrains);
    table_text::Insert(edit, title + u"\n");
  }
  table_text::SetParagraph(edit, PFA_LEFT, {250, 2500, 4000});
  table_text::Insert(edit, u"\n");
  // The image was found through m_pDocument, so the pointer is not null here. Results are marked
  // stale before the rows publish and purged after the last one, so a row hidden since then does
  // not keep its old value.
  CResultManager* results = m_pDocument->m_pResultManager.get();
  if (results) results->MarkResultsStale(m_nReserveId);
  auto publish = [&](const CString& name, const CString& unit, double value) {
    if (results) results->AddResult(m_nReserveId, name, unit, value, CString());
  };

  // Image extents in the X length unit; one row or one column covers no area.
  const double xMm = MmFactor(stepUnit), yMm = MmFactor(image->GetStepUnit(2));
  const double lengthMm = MmFactor(lengthUnit);
  const int rows = image->GetNy();
  // Steps lie between samples, so 101 columns span 100 steps. With a step of 2 micrometres and
  // millimetres as length unit, lx is 100 * 2 * 0.001 / 1 = 0.2.
  const double lx = (image->GetNx() - 1) * image->GetStep(1) * xMm / lengthMm;
  const double ly = (rows - 1) * image->GetStep(2) * yMm / lengthMm;
  const double yRatio = image->GetUnitRatio(2) > 0 ? image->GetUnitRatio(2) : 1.0;
  // The Y extent goes from its step unit to its own length unit and from there to the X length
  // unit, so the density is right when the axes use different units.
  const double area = image->GetXExtent() * ((rows - 1) * image->GetStep(2) / yRatio) *
                      MmFactor(image->GetLengthUnit(2)) / lengthMm;
  const double meanArea = m_Means.m_dArea;
  // Grain areas are in square step units, and ratio is step units per length unit. 20 grains of
  // mean 50000 with a ratio of 1000 cover 20 * 50000 / 1000000 = 1 square length unit.
  const double total = n * meanArea / (ratio * ratio);
  const double percent = lx * ly > 0 ? 100.0 * total / (lx * ly) : 0.0;
  const double density = area > 0 ? n / area : 0.0;

  for (int r = ROW_COUNT; r < kRows; ++r) {
    if (!Shown(r)) continue;
    ApplyStyleDescriptor(m_Descriptors[r]->m_Style);
    const CString name = LoadStringById(static_cast<UINT>(kRowDefs[r].nStringId));
    CString line;
    switch (r) {
      case ROW_COUNT:
        line = name + u": " + FormatNumberWithPrefs(n) + u"\n";
        publish(name, CString(), n);
        break;
      case ROW_TOTAL_AREA: {
        line.Format(LoadStringById(IDS_GRAIN_STAT_TOTAL_AREA_FORMAT), FormatDisplayValue(total).GetString(),
                    (lengthUnit + u"2").GetString(), FormatDisplayValue(percent).GetString());
        line += u"\n";
        const CString label = LoadStringById(IDS_GRAIN_STAT_TOTAL_AREA_LABEL);
        publish(label + u" (" + lengthUnit + u"2)", lengthUnit + u"\u00B2", total);
        publish(label + u" (%)", u"%", percent);
        break;
      }
      case ROW_DENSITY:
        line.Format(LoadStringById(IDS_GRAIN_STAT_DENSITY_FORMAT), FormatDisplayValue(density).GetString(),
                    lengthUnit.GetString());
        line += u"\n\n";
        publish(u"Density of grains", u"Grains/" + lengthUnit + u"2", density);
        break;
      default: {
        double mean = *MeasureOf(m_Means, r), dev = *MeasureOf(m_Deviations, r);
        CString unit, after;
        if (r == ROW_AREA) {
          // The mean alone picks the unit and the deviation follows, so both sides of +/- agree.
          // With a ratio of 1000, a mean of 50000 prints as 0.05 in length units, while exactly
          // 10000 stays in step units.
          if (mean > 10000) {
            mean /= ratio * ratio;
            dev /= ratio * ratio;
            unit = lu + u"2";
          } else {
            unit = su + u"2";
          }
        } else if (r <= ROW_MAX_DIAMETER) {
          // This test depends on the enum order: the perimeter and the diameters lie between
          // ROW_AREA and ROW_FORM_FACTOR. The ratios after them carry no unit.
          unit = su;
        } else if (r == ROW_ORIENTATION) {
          after = u"\u00B0";
        }
        line = u"\t" + name + u"\t= " + u" " + FormatDisplayValue(mean) + after + unit + u"\t+/-" + u" " +
               FormatDisplayValue(dev) + after + unit + u"\n";
        CString resultUnit = r == ROW_ORIENTATION ? CString(u"\u00B0") : unit;
        // The unit has a leading blank to set it off in the text, which the result does not need.
        resultUnit.TrimLeft();
        publish(name, resultUnit, mean);
        break;
      }
    }
    table_text::Insert(edit, line);
  }
  if (results) results->PurgeStaleResults(m_nReserveId);
}

void CGrainStatisticsReserve::RegisterResultTitle(UINT nCommandId) {
  CTextReserve::RegisterResultTitle(nCommandId);
  // Rebuilding measures and publishes the rows again; a command id of zero leaves text and results
  // alone.
  if (nCommandId) BuildText(nullptr);
}

BOOL CGrainStatisticsReserve::BuildContextMenu() {
  if (!CTextReserve::BuildContextMenu()) return FALSE;
  m_pMenu->AppendTextItem(MF_SEPARATOR);
  m_pMenu->AppendTextItem(0, ID_STUDY_PARAMETER_LIST, KXMenuTextFromResource(ID_STUDY_PARAMETER_LIST));
  return TRUE;
}

BOOL CGrainStatisticsReserve::ExchangeSettings(CSettingsExchange& x) {
  if (!CTextReserve::ExchangeSettings(x)) return FALSE;
  x.Bool(u"DisplayDiameters", m_bDisplayDiameters, 0);
  x.Bool(u"DisplayFormFactor", m_bDisplayFormFactor, 0);
  return TRUE;
}

void CGrainStatisticsReserve::Serialize(CArchive& ar) {
  const UINT schema = table_archive::SerializeBase<CTextReserve>(ar, *this, kSchema);
  if (ar.IsStoring()) {
    // The digits are taken from the preferences at each save, so a value loaded earlier is not
    // written back.
    m_nSignificantDigits = GetNumbersPrefs().m_nSignificantDigits;
    ar << static_cast<LONG>(m_bDisplayDiameters) << static_cast<LONG>(m_bDisplayFormFactor)
       << static_cast<LONG>(m_nSignificantDigits);
    table_archive::SerializeReserved(ar);
    return;
  }
  // Each field is read only from the schema that introduced it. A schema 2 archive yields the two
  // flags, then the bank id step, and keeps the current digits. Schema 10 writes the digits right
  // after the flags, with no bank id between them.
  LONG diameters = 0, formFactor = 0, digits = m_nSignificantDigits;
  if (schema >= 2) ar >> diameters >> formFactor;
  // The first schema stored no bank id.
  if (schema >= 2) table_archive::ReadOldBankId(ar, *this, schema, 10);
  if (schema >= 3) ar >> digits;
  if (schema >= 4) table_archive::SerializeReserved(ar);
  m_bDisplayDiameters = diameters != 0;
  m_bDisplayFormFactor = formFactor != 0;
  m_nSignificantDigits = static_cast<int>(digits);
  CreateDescriptors();
}
