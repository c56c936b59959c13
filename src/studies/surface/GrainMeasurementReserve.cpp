// The measurement of one grain: data, archive, settings, the measures and the results.
#include "GrainMeasurementReserve.h"

#include <algorithm>

#include "AngleFormat.h"
#include "Archive.h"
#include "BinaryMatrix.h"
#include "DIB.h"
#include "FrameBaseArchive.h"
#include "GrainImages.h"
#include "KXDocument.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "ResultManager.h"
#include "SettingsExchange.h"
#include "StandardColors.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyValueTable.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Utilities.h"
#include "resource.h"

// Stored objects carry this schema number, and Serialize branches on the one it reads back. A
// change in the written layout needs a higher number here, the same limit in ReadStudyFrameBase
// and a new branch for reading.
IMPLEMENT_SERIAL(CGrainMeasurementReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 11)

namespace {

// Zero bytes written after the grain and skipped again from schema 4 on. Writer and reader must
// agree on the size, or whatever follows in the archive is misread.
constexpr size_t kGrainReservedBytes = 64;

// One displayed value: the string that names it in the list, its key in the settings, and whether
// it is shown when the settings say nothing.
struct TGrainValue {
  UINT nNameId;
  const WCHAR* pszKey;
  BOOL bVisible;
};

// Rows must stay in the order of the VALUE_ enum: the same index picks the row here, the
// descriptor and the case in UpdateResultsTable. Index 3, for example, is
// VALUE_EQUIVALENT_DIAMETER in all three.
const TGrainValue kGrainValues[CGrainMeasurementReserve::VALUE_COUNT] = {
    {IDS_GRAIN_NUMBER, u"IDS_GRAIN_NUMBER", TRUE},
    {IDS_GRAIN_AREA, u"IDS_GRAIN_AREA", TRUE},
    {IDS_GRAIN_PERIMETER, u"IDS_GRAIN_PERIMETER", FALSE},
    {IDS_GRAIN_EQUIVALENT_DIAMETER, u"IDS_EQUIVALENT_DIAMETER", FALSE},
    {IDS_GRAIN_MEAN_DIAMETER, u"IDS_MEAN_DIAMETER", FALSE},
    {IDS_GRAIN_MIN_MAX_DIAMETER, u"IDS_MIN_MAX_DIAMETER", FALSE},
    {IDS_GRAIN_MIN_MAX_DIAMETER_ANGLE, u"IDS_MIN_MAX_DIAMETER_ANGLE", FALSE},
    {IDS_GRAIN_FORM_FACTOR, u"IDS_FORM_FACTOR", FALSE},
    {IDS_GRAIN_ASPECT_RATIO, u"IDS_ASPECT_RATIO", FALSE},
    {IDS_GRAIN_ROUNDNESS, u"IDS_ROUNDNESS", FALSE},
    {IDS_GRAIN_COMPACITY, u"IDS_COMPACITY", FALSE},
    {IDS_GRAIN_ORIENTATION, u"IDS_ORIENTATION", FALSE}};

const CString kDegree(u"\u00b0");

// A colour code read from a document: renumbered for old formats, refused outside the table.
int ReadGrainColour(CArchive& ar, int nVersion) { return ReadColourIndex(ar, nVersion); }

}  // namespace

CReserve* NewGrainMeasurementReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CGrainMeasurementReserve(pView, rect, nBankPosition);
}

CGrainMeasurementReserve::CGrainMeasurementReserve() { InitDefaults(); }

CGrainMeasurementReserve::CGrainMeasurementReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults();
}

// InitDefaults clears the grain and drops the image, so it has to run before the frame's own
// members are copied. The copy has no image until InvalidateResults builds one.
CGrainMeasurementReserve::CGrainMeasurementReserve(const CGrainMeasurementReserve& o) : CStudyFrameOf() {
  o.CopyMetrologyTo(*this);
  InitDefaults();
  m_GrainBkColor = o.m_GrainBkColor;
  m_FrColor = o.m_FrColor;
  m_GrainColor = o.m_GrainColor;
  m_Grain = o.m_Grain;
}

CGrainMeasurementReserve::~CGrainMeasurementReserve() { m_pImageCache.reset(); }

// Shared by all constructors. The list gets two columns, name and value, and a row for each of the
// twelve values, hidden ones included.
void CGrainMeasurementReserve::InitDefaults() {
  m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 10;
  SetStudyFrameKind(*this, IDR_GRAIN_MEASUREMENT_TOOLBAR, IDS_GRAIN_MEASUREMENT_SECTION,
                    FRAME_INTERACTIVE | FRAME_ACTIVATABLE | FRAME_NORMALISABLE | FRAME_OWN_VERTICAL_SCALE);
  m_Grain.Clear();
  SetValueDescriptors(m_Descriptors, kGrainValues);
  if (m_pListText) {
    m_pListText->ClearTexts();
    m_pListText->SetLineCount(2, VALUE_COUNT, FALSE);
  }
  m_pImageCache.reset();
}

// An index out of range or a missing descriptor counts as hidden, so callers need no test of their
// own.
BOOL CGrainMeasurementReserve::Visible(int nValue) const {
  return nValue >= 0 && nValue < m_Descriptors.GetSize() && m_Descriptors[nValue] && m_Descriptors[nValue]->m_bVisible;
}

// Null when the node holds nothing or something other than a binary image; callers test for it.
CBinaryMatrix* CGrainMeasurementReserve::BinaryImage() const { return dynamic_cast<CBinaryMatrix*>(GetNodeStudiable()); }

BOOL CGrainMeasurementReserve::SetPalette(CKXPalette* pPalette) {
  // The base recolours the cached image with the palette: the grain image is kept out of its reach.
  std::unique_ptr<CDIB> image = std::move(m_pImageCache);
  const BOOL done = CMetrologyReserve::SetPalette(pPalette);
  // The base saw no image during its call. Putting ours back also drops anything it may have left
  // in the member.
  m_pImageCache = std::move(image);
  return done;
}

int CGrainMeasurementReserve::GetMinHeight() const {
  return (m_pListText ? m_pListText->GetHeight() : 0) + 100;
}

// ---- life ----

BOOL CGrainMeasurementReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  CBinaryMatrix* image = BinaryImage();
  if (!image) return FALSE;
  image->Binarize();
  // From here on GetZMax is read as the highest label, so the check of the stored selection has to
  // come after it.
  image->LabelRegions();
  // A selection beyond the labels (an image replaced under the frame) is no selection.
  if (m_Grain.m_nLabel > image->GetZMax() || m_Grain.m_nLabel < 0) m_Grain.Clear();
  m_bShowParameters = TRUE;
  // The selection must be settled by now, because its label is drawn into the image. A frame whose
  // image cannot be built fails to initialise.
  if (!InvalidateResults()) return FALSE;
  ComputeResults();
  return TRUE;
}

// Builds the picture only. The measures and the list are left as they are until ComputeResults
// runs.
BOOL CGrainMeasurementReserve::InvalidateResults() {
  const CBinaryMatrix* image = BinaryImage();
  if (!image) return FALSE;
  m_pImageCache.reset(BuildGrainImageDIB(image, m_GrainBkColor, m_FrColor, m_Grain.m_nLabel, m_GrainColor));
  return m_pImageCache != nullptr;
}

void CGrainMeasurementReserve::ComputeResults() {
  const CBinaryMatrix* image = BinaryImage();
  if (!image) return;
  // Nothing selected, nothing measured: the background is no grain.
  if (m_Grain.m_nLabel > 0) {
    // The label is set aside because m_Grain itself is handed over to be filled by the calls
    // below.
    const int label = m_Grain.m_nLabel;
    ComputeGrainMeasures(image, label, m_Grain);
    ComputeGrainPerimeter(image, label, m_Grain);
    ComputeGrainDiameters(image, label, m_Grain);
  }
  // Done without a selection too, so that the list shows its names with empty values.
  const CRect rb = GetResultsRect();
  UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
}

// ---- results ----

void CGrainMeasurementReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  CMetrologyReserve::GetResultsTableSize(nColumns, nRows);
  // A value takes a name cell and a value cell, so one column of the base becomes two.
  nColumns *= 2;
}

// Fills the list and publishes the results in one pass over the visible values. Text stays empty
// without a selection, while the results are still published, so that the document keeps an entry
// for them.
void CGrainMeasurementReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  CResultManager* results = BeginResultsTable(*this);
  const CBinaryMatrix* image = BinaryImage();
  if (!image) return;
  const BOOL selected = m_Grain.m_nLabel > 0;
  // Lengths are measured in X steps; they are shown in the X length unit.
  const CString stepUnit = image->GetStepUnit(AXIS_X), lengthUnit = image->GetLengthUnit(AXIS_X);
  // With a step unit of factor 0.001 and a length unit of factor 1, a measured 250 is shown as
  // 0.25. A length unit without a factor would divide by zero, so its values stay as measured.
  const double toLength = UnitToMillimetreFactor(lengthUnit) != 0
                              ? UnitToMillimetreFactor(stepUnit) / UnitToMillimetreFactor(lengthUnit)
                              : 1.0;
  auto length = [&](double d) { return d * toLength; };
  // Does nothing when there is no result manager; the list is filled all the same.
  auto publish = [&](UINT nNameId, double dValue, const CString& strUnit) {
    if (!results) return;
    // Without a selection the lengths are published as 0 without unit.
    results->AddResult(m_nReserveId, LoadStringById(nNameId), strUnit, dValue, CString());
  };
  auto withUnit = [](double d, const CString& unit) { return FormatDisplayValue(d) + u" " + unit; };
  // Counts visible values only, so a hidden one leaves no empty row.
  int row = 0;
  for (int i = 0; i < VALUE_COUNT; ++i) {
    if (!Visible(i)) continue;
    CString text;
    switch (i) {
      case VALUE_NUMBER:
        if (selected) text = FormatNumberWithPrefs(m_Grain.m_nLabel);
        break;
      case VALUE_AREA: {
        // Copies, because AdjustUnitPrefix changes both number and unit and m_Grain must keep the
        // measured area. The exponent 2 makes a prefix step of 1000 in length count as 1000000 in
        // area. The "2" is appended afterwards, so that the prefix is chosen on the bare unit.
        double area = m_Grain.m_dArea;
        CString unit = stepUnit;
        AdjustUnitPrefix(&area, &unit, 2);
        unit += u"2";
        if (selected) text = withUnit(area, unit);
        publish(IDS_GRAIN_AREA, selected ? area : 0, selected ? unit : CString());
        break;
      }
      case VALUE_PERIMETER:
      case VALUE_EQUIVALENT_DIAMETER:
      case VALUE_MEAN_DIAMETER: {
        const double d = length(i == VALUE_PERIMETER            ? m_Grain.m_dPerimeter
                                : i == VALUE_EQUIVALENT_DIAMETER ? m_Grain.m_dEquivalentDiameter
                                                                 : m_Grain.m_dMeanDiameter);
        if (selected) text = withUnit(d, lengthUnit);
        publish(kGrainValues[i].nNameId, selected ? d : 0, selected ? lengthUnit : CString());
        break;
      }
      // One row of the list but two results, each under a name of its own instead of the row's.
      case VALUE_MIN_MAX_DIAMETER: {
        const double lo = length(m_Grain.m_dMinDiameter), hi = length(m_Grain.m_dMaxDiameter);
        if (selected) text = withUnit(lo, lengthUnit) + u" / " + withUnit(hi, lengthUnit);
        publish(IDS_GRAIN_MIN_DIAMETER, selected ? lo : 0, selected ? lengthUnit : CString());
        publish(IDS_GRAIN_MAX_DIAMETER, selected ? hi : 0, selected ? lengthUnit : CString());
        break;
      }
      case VALUE_MIN_MAX_ANGLE:
        if (selected)
          text = FormatAngleWithPrefs(m_Grain.m_dMinDiameterAngle) + kDegree + u" / " +
                 FormatAngleWithPrefs(m_Grain.m_dMaxDiameterAngle) + kDegree;
        // Unlike the lengths, angles are published with their unit and with whatever m_Grain
        // holds, selection or not.
        publish(IDS_GRAIN_MIN_DIAMETER_ANGLE, m_Grain.m_dMinDiameterAngle, kDegree);
        publish(IDS_GRAIN_MAX_DIAMETER_ANGLE, m_Grain.m_dMaxDiameterAngle, kDegree);
        break;
      case VALUE_FORM_FACTOR:
      case VALUE_ASPECT_RATIO:
      case VALUE_ROUNDNESS:
      case VALUE_COMPACTNESS: {
        // Pure ratios: no conversion to the length unit and no unit text.
        const double d = i == VALUE_FORM_FACTOR    ? m_Grain.m_dFormFactor
                         : i == VALUE_ASPECT_RATIO ? m_Grain.m_dAspectRatio
                         : i == VALUE_ROUNDNESS    ? m_Grain.m_dRoundness
                                                   : m_Grain.m_dCompactness;
        if (selected) text = FormatDisplayValue(d);
        publish(kGrainValues[i].nNameId, d, CString());
        break;
      }
      // Serves VALUE_ORIENTATION, the last value. A value added to the enum without a case would
      // end up here and be shown as an orientation.
      default:
        if (selected) text = FormatAngleWithPrefs(m_Grain.m_dOrientation) + kDegree;
        publish(IDS_GRAIN_ORIENTATION, m_Grain.m_dOrientation, kDegree);
        break;
    }
    if (m_pListText) {
      const int id = static_cast<int>(kGrainValues[i].nNameId);
      m_pListText->SetCell(0, row, id, SubstituteMicroSign(LoadStringById(kGrainValues[i].nNameId)), 1, 2);
      m_pListText->SetCell(1, row, id, SubstituteMicroSign(text), 1, 2);
    }
    ++row;
  }
  // Must follow the loop: results of this frame that were not published again, such as those of a
  // value now hidden, are removed.
  if (results) results->PurgeStaleResults(m_nReserveId);
  CMetrologyReserve::UpdateResultsTable(left, top, right, bottom);
}

// ---- settings ----

BOOL CGrainMeasurementReserve::ExchangeSettings(CSettingsExchange& x) {
  // Without the first colour's entry there are no settings for this frame, and its own members
  // stay untouched.
  if (!CMetrologyReserve::ExchangeSettings(x) || !x.Has(u"m_GrainBkColor")) return FALSE;
  // Codes outside the colour table keep what the frame had: an archive would refuse them.
  const auto keep = CSettingsExchange::kKeepMember;
  // The defaults 0, 11 and 24 repeat the initial values in the header; change them together.
  x.Colour(u"m_GrainBkColor", m_GrainBkColor, 0, kMaxFrameColorIndex, FALSE, keep);
  x.Colour(u"m_FrColor", m_FrColor, 11, kMaxFrameColorIndex, FALSE, keep);
  x.Colour(u"m_GrainColor", m_GrainColor, 24, kMaxFrameColorIndex, FALSE, keep);
  x.Visibility(m_Descriptors, VALUE_COUNT, [](int i) { return kGrainValues[i].pszKey; },
               [](int i) { return kGrainValues[i].bVisible; });
  // What follows applies loaded colours and has no part in saving.
  if (x.IsSaving()) return TRUE;
  m_ImageBkColor = m_GrainBkColor;
  // The image holds indices, so new colours need only entries 0 (background), 1 (grains) and 2
  // (selected grain), not a rebuild. Without an image the members are used when the next one is
  // built.
  if (m_pImageCache) {
    m_pImageCache->SetColorTableEntry(0, m_GrainBkColor);
    m_pImageCache->SetColorTableEntry(1, m_FrColor);
    m_pImageCache->SetColorTableEntry(2, m_GrainColor);
  }
  return TRUE;
}

// ---- archive ----

void CGrainMeasurementReserve::Serialize(CArchive& ar) {
  // The order written here is the one the newest schema reads below: base, three colours, grain,
  // reserved bytes.
  if (ar.IsStoring()) {
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    ar << static_cast<LONG>(m_GrainBkColor) << static_cast<LONG>(m_FrColor) << static_cast<LONG>(m_GrainColor);
    ar.WriteObject(&m_Grain);
    model_archive::WriteZeros(ar, kGrainReservedBytes);
    return;
  }
  // Two numbers steer the reading: the format version decides how colour codes are translated, the
  // schema which blocks are present.
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, 11);
  // Schemas below 3 have 32 bytes here that nothing uses; they are stepped over to reach the next
  // field.
  if (schema < 3) model_archive::SkipBytes(ar, 32, CArchiveException::endOfFile);
  // Before schema 5 two flags stood for whole groups. The first covers perimeter to min/max angle
  // (values 2 to 6), the second form factor to compactness (7 to 10). Number, area and orientation
  // keep their visibility.
  if (schema < 5) {
    LONG diameters = 0, ratios = 0;
    ar >> diameters >> ratios;
    for (int i = VALUE_PERIMETER; i <= VALUE_MIN_MAX_ANGLE; ++i)
      if (m_Descriptors[i]) m_Descriptors[i]->m_bVisible = diameters != 0;
    for (int i = VALUE_FORM_FACTOR; i <= VALUE_COMPACTNESS; ++i)
      if (m_Descriptors[i]) m_Descriptors[i]->m_bVisible = ratios != 0;
  }
  // Schema 1 stored no colours and keeps those of the frame.
  if (schema >= 2) {
    // Schema 10 alone puts the frame's background colour ahead of the other three.
    if (schema == 10) m_BkColor = ReadGrainColour(ar, version);
    m_GrainBkColor = ReadGrainColour(ar, version);
    m_FrColor = ReadGrainColour(ar, version);
    m_GrainColor = ReadGrainColour(ar, version);
    m_ImageBkColor = m_GrainBkColor;
  }
  m_Grain.Clear();
  // Up to schema 3 the grain's fields lie directly in the stream; from 4 on it is a stored object
  // followed by the reserved bytes. A null object leaves the grain cleared.
  if (schema <= 3) {
    m_Grain.Serialize(ar);
  } else {
    std::unique_ptr<CObject> p(ar.ReadOwnedObject(RUNTIME_CLASS(CGrainMeasures)));
    if (p) m_Grain = *static_cast<CGrainMeasures*>(p.get());
    model_archive::SkipBytes(ar, kGrainReservedBytes, CArchiveException::endOfFile);
  }
  CBinaryMatrix* image = BinaryImage();
  m_pImageCache.reset();
  if (!image) return;
  // A highest value of 0 means that no labels are there yet. They are needed before the stored
  // label can be checked against them.
  if (image->GetZMax() <= 0) image->LabelRegions();
  // A label the image does not hold is no selection.
  if (m_Grain.m_nLabel > image->GetZMax() || m_Grain.m_nLabel < 0) m_Grain.Clear();
  // The image is rebuilt with the accepted label, then the stored measures are replaced by fresh
  // ones. Without a selection there is nothing to measure and the list is left to InitReserve.
  InvalidateResults();
  if (m_Grain.m_nLabel > 0) ComputeResults();
}
