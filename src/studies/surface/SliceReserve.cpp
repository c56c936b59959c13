// The slices: data, thresholds in their references, archive, settings, the computation and the
// results.
#include "SliceReserve.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Archive.h"
#include "FrameBaseArchive.h"
#include "NumbersPrefs.h"
#include "HoleVolume.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "ProfileAccess.h"
#include "ResultManager.h"
#include "SettingsExchange.h"
#include "SpyLog.h"
#include "StandardColors.h"
#include "StudiableImages.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StudyValueTable.h"
#include "SurfaceLevels.h"
#include "Units.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// VERSIONABLE_SCHEMA lets Serialize receive files of lower schemas and branch on them; without it
// the archive would refuse them. The 8 goes with the one given to ReadStudyFrameBase.
IMPLEMENT_SERIAL(CSliceReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 8)

namespace {

constexpr size_t kSliceReservedBytes = 64;
constexpr int kSliceStripWidth = 90;

// A row's index also serves for the descriptors, the result arrays and the visibility settings, so
// rows cannot be moved on their own.
struct TSliceValue {
  UINT nNameId;
  const WCHAR* pszKey;
  BOOL bVisible;        // at construction
  BOOL bStoredDefault;  // when the profile lacks it
};

const TSliceValue kSliceValues[CSliceReserve::VALUE_COUNT] = {
    {IDS_SLICE_AREA, u"Area", TRUE, TRUE},
    {IDS_SLICE_VOID_PERCENT, u"VolumeOfVoid%", TRUE, TRUE},
    {IDS_SLICE_MATERIAL_PERCENT, u"VolumeOfMaterial%", TRUE, TRUE},
    {IDS_SLICE_VOID_VOLUME, u"VolumeOfVoidUnit", TRUE, FALSE},
    {IDS_SLICE_MATERIAL_VOLUME, u"VolumeOfMaterialUnit", FALSE, FALSE},
    {IDS_SLICE_MEAN_VOID, u"MeanTicknessOfVoid", FALSE, TRUE},
    {IDS_SLICE_MEAN_MATERIAL, u"MeanTicknessOfMaterial", FALSE, TRUE}};

BOOL IsSliceColour(int c) { return c >= 0 && c < STANDARD_COLOR_COUNT; }

// The unit of the volumes per unit area, from the length units of the three axes.
CString SliceVolumeUnit(const CKXMatrix16& m) {
  const CString x = m.GetLengthUnit(AXIS_X), y = m.GetLengthUnit(AXIS_Y), z = m.GetLengthUnit(AXIS_Z);
  if (x == y && x == z) return FormatStringById(IDS_SLICE_VOLUME_UNIT_SAME, x.GetString(), x.GetString());
  if (x == y) return FormatStringById(IDS_SLICE_VOLUME_UNIT_Z, z.GetString(), x.GetString(), x.GetString());
  // When z shares its unit with only one plane axis, one text serves both cases: the shared unit
  // goes first, the other second, then x and y for the area. With x and z in mm and y in µm the
  // arguments are mm, µm, mm, µm.
  if (x == z) return FormatStringById(IDS_SLICE_VOLUME_UNIT_XY, x.GetString(), y.GetString(), x.GetString(), y.GetString());
  if (y == z) return FormatStringById(IDS_SLICE_VOLUME_UNIT_XY, y.GetString(), x.GetString(), x.GetString(), y.GetString());
  return FormatStringById(IDS_SLICE_VOLUME_UNIT_ALL, x.GetString(), y.GetString(), z.GetString(), x.GetString(),
                          y.GetString());
}

// Altitude of the fraction t of the Z range, in the Z length unit.
double AltitudeOf(const CKXMatrix16& m, double t) {
  // Widened to double before the subtraction, since the difference of two LONG heights can
  // overflow.
  const double zmin = m.GetZMin(), range = static_cast<double>(m.GetZMax()) - m.GetZMin();
  return (zmin + t * range) * m.GetStepInLengthUnits(AXIS_Z);
}

}  // namespace

CReserve* NewSliceReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CSliceReserve(pView, rect, nBankPosition);
}

CSliceReserve::CSliceReserve() { InitDefaults(); }

CSliceReserve::CSliceReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  // The rectangle comes first: InitDefaults lays out the plot in m_rect to place the thresholds.
  SetRect(rect);
  InitDefaults();
}

CSliceReserve::CSliceReserve(const CSliceReserve& o) : CStudyFrameOf() {
  o.CopyMetrologyTo(*this);
  // Sets margins, frame kind and default thresholds, so the slice members must be copied after it
  // or they would be lost. The mean thicknesses are not copied: UpdateResultsTable derives them
  // from the volumes.
  InitDefaults();
  m_pImageCache.reset();
  m_bDragging = o.m_bDragging;
  m_dThreshold1 = o.m_dThreshold1;
  m_dThreshold2 = o.m_dThreshold2;
  m_nLowSliceColor = o.m_nLowSliceColor;
  m_nMidSliceColor = o.m_nMidSliceColor;
  m_nHighSliceColor = o.m_nHighSliceColor;
  m_nNbSlices = o.m_nNbSlices;
  m_nAxisDirection = o.m_nAxisDirection;
  m_bAltitudeInPercent = o.m_bAltitudeInPercent;
  for (int k = 0; k < 3; ++k) {
    m_dSliceArea[k] = o.m_dSliceArea[k];
    m_dVoidPercent[k] = o.m_dVoidPercent[k];
    m_dMaterialPercent[k] = o.m_dMaterialPercent[k];
    m_dVoidVolume[k] = o.m_dVoidVolume[k];
    m_dMaterialVolume[k] = o.m_dMaterialVolume[k];
  }
  m_nGrabbedThreshold = o.m_nGrabbedThreshold;
  BuildSlicePalette();
}

// A frame destroyed in the middle of a drag must not leave the pointer confined.
CSliceReserve::~CSliceReserve() { ReleaseClip(); }

void CSliceReserve::InitDefaults() {
  m_dibColorStrip.DeleteObject();
  m_nMarginLeft = m_nMarginTop = m_nMarginRight = m_nMarginBottom = 10;
  SetStudyFrameKind(*this, IDR_SLICE_STUDY_TOOLBAR, IDS_SLICERES_SECTION,
                    FRAME_INTERACTIVE | FRAME_ACTIVATABLE | FRAME_NORMALISABLE | FRAME_DOUBLE_CLICKS |
                    FRAME_PREFERRED_VIEW | FRAME_OWN_VERTICAL_SCALE);
  m_nScaleStripWidth = kSliceStripWidth;
  m_WithScale = FALSE;
  if (m_pListText) m_bShowParameters = TRUE;
  // Descriptors already present are kept, and their visibility with them.
  if (m_Descriptors.GetSize() == 0) SetValueDescriptors(m_Descriptors, kSliceValues);
  // A quarter and three quarters of the plot's height, in whole pixels.
  CRect plot;
  GetLayoutRect(&plot, m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  // Rounding to whole rows makes a default line fall on a pixel. For h = 201 the thresholds are 50
  // / 201 and 151 / 201; with no usable height they are 0.25 and 0.75.
  const int h = plot.Height() + 1;
  m_dThreshold1 = h > 1 ? RoundToLong(h / 4.0) / static_cast<double>(h) : 0.25;
  m_dThreshold2 = h > 1 ? RoundToLong(3.0 * h / 4.0) / static_cast<double>(h) : 0.75;
  ClampToRange(m_dThreshold1, 0, 1);
  ClampToRange(m_dThreshold2, 0, 1);
}

BOOL CSliceReserve::Visible(int nValue) const {
  return nValue >= 0 && nValue < m_Descriptors.GetSize() && m_Descriptors[nValue] && m_Descriptors[nValue]->m_bVisible;
}

// Null when there is no studiable or it is of another class, so the result has to be tested before
// use.
const CKXMatrix16* CSliceReserve::Surface() const { return dynamic_cast<const CKXMatrix16*>(GetNodeStudiable()); }

int CSliceReserve::GetMinHeight() const { return (m_pListText ? m_pListText->GetHeight() : 0) + 100; }

void CSliceReserve::GetMargins(int* pLeft, int* pTop, int* pRight, int* pBottom) const {
  if (pLeft) *pLeft = 0;
  if (pTop) *pTop = 0;
  if (pRight) *pRight = m_nScaleStripWidth;
  if (pBottom) *pBottom = 20;
}

void CSliceReserve::OrderThresholds() {
  if (m_nNbSlices != 3 || m_dThreshold1 <= m_dThreshold2) return;
  std::swap(m_dThreshold1, m_dThreshold2);
  if (m_nGrabbedThreshold == 1) m_nGrabbedThreshold = 2;
  else if (m_nGrabbedThreshold == 2) m_nGrabbedThreshold = 1;
}

// ---- life ----

BOOL CSliceReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  m_dibColorStrip.DeleteObject();
  const CKXMatrix16* m = Surface();
  if (!m) return FALSE;
  // A placeholder has no heights: the thresholds keep their fractions for the real studiable.
  if (m->HasNoUsableHeights()) m_bAltitudeInPercent = TRUE;
  // Made before InvalidateResults, which builds the palette: the strip is coloured only once it
  // has bits.
  MakeColourStrip(m_dibColorStrip);
  if (!InvalidateResults()) return FALSE;
  BuildSlicePalette();
  ComputeResults();
  return TRUE;
}

BOOL CSliceReserve::InvalidateResults() {
  const CKXMatrix16* m = Surface();
  if (!m) return FALSE;
  m_pImageCache.reset(MakeSurfaceImage(m_pZDisplay.get(), 1, 1, nullptr, 0, 0, m));
  if (m_pImageCache && m->GetMask()) PaintNonMeasuredPoints(m_NMPtsColor, m_pImageCache.get(), m->GetMask());
  // The general palette goes in first; the slice colours then overwrite entries 0..249. In the
  // other order the slices would lose their colours.
  if (m_pPalette) SetPalette(m_pPalette);
  // The slice colours at once, also after a pick of the non-measured colour that remade the image.
  BuildSlicePalette();
  return TRUE;
}

void CSliceReserve::ComputeResults() {
  const CKXMatrix16* m = Surface();
  if (!m) return;
  // With two slices the second threshold is passed as both bounds, which leaves the middle slice
  // no height. Low and high keep the indexes 0 and 2, and the table skips index 1.
  SliceStatistics(m, m_nNbSlices == 3 ? m_dThreshold1 : m_dThreshold2, m_dThreshold2, m_dSliceArea, m_dVoidPercent,
                  m_dMaterialPercent, m_dVoidVolume, m_dMaterialVolume);
  const CRect rb = GetResultsRect();
  UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
}

void CSliceReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  CMetrologyReserve::GetResultsTableSize(nColumns, nRows);
  // One column for the names and one per slice: 4 with three slices, 3 with two.
  nColumns *= m_nNbSlices == 3 ? 4 : 3;
}

void CSliceReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  const CKXMatrix16* m = Surface();
  ResetResultsList(*this);
  const CString names[3] = {LoadStringById(IDS_SLICE_LOW), LoadStringById(IDS_SLICE_MIDDLE), LoadStringById(IDS_SLICE_HIGH)};
  // The results are marked stale, added again below and purged at the end, so those no longer
  // produced disappear, such as the middle slice's after a change to two slices.
  CResultManager* results = MarkFrameResultsStale(*this);
  // Tiny areas are shown as a plain 0; the no-value mark is spared, whatever number stands for it.
  for (double& a : m_dSliceArea)
    if (a < 0.01 && !IsNoValue(a)) a = 0;
  for (int k = 0; k < 3; ++k) {
    // A volume per unit area is a mean height, so the number is the same and only the unit
    // differs: 5 µm³/µm² is 5 µm.
    m_dMeanVoidThickness[k] = m_dVoidVolume[k];
    m_dMeanMaterialThickness[k] = m_dMaterialVolume[k];
  }
  const CString zUnit = m ? m->GetLengthUnit(AXIS_Z) : CString();
  const CString volumeUnit = m ? SliceVolumeUnit(*m) : CString();
  const double* arrays[VALUE_COUNT] = {m_dSliceArea, m_dVoidPercent, m_dMaterialPercent, m_dVoidVolume,
                                       m_dMaterialVolume, m_dMeanVoidThickness, m_dMeanMaterialThickness};
  int row = 0;
  for (int i = 0; i < VALUE_COUNT; ++i) {
    if (!Visible(i)) continue;
    const UINT id = kSliceValues[i].nNameId;
    const CString base = LoadStringById(id);
    CString label = base, unit = u"%";
    if (i == VALUE_VOID_VOLUME || i == VALUE_MATERIAL_VOLUME) {
      label = base + u" (" + SubstituteMicroSign(volumeUnit) + u")";
      unit = volumeUnit;
    } else if (i >= VALUE_MEAN_VOID) {
      // The text is a format with one place: here it takes the unit for the row's label, further
      // down the slice's name for the stored result.
      label = FormatStringById(id, zUnit.GetString());
      unit = zUnit;
    }
    if (m_pListText) m_pListText->SetCell(0, row, static_cast<int>(id), SubstituteMicroSign(label), 1, 2);
    int column = 1;
    for (int k = 0; k < 3; ++k) {
      if (k == 1 && m_nNbSlices != 3) continue;
      const double v = arrays[i][k];
      // The stars are for the table only; the result manager receives v itself, with the mark.
      const CString text = IsNoValue(v) ? CString(u"*****") : FormatDisplayValue(v);
      if (m_pListText) m_pListText->SetCell(column, row, static_cast<int>(id), SubstituteMicroSign(text), 1, 2);
      ++column;
      CString name;
      if (i <= VALUE_MATERIAL_PERCENT) {
        name = base;
        name.Replace(u"%", names[k]);
      } else if (i <= VALUE_MATERIAL_VOLUME) {
        name = base + u" B (" + names[k] + u")";
      } else {
        name = FormatStringById(id, names[k].GetString());
      }
      if (results) results->AddResult(m_nReserveId, name, unit, v, CString());
    }
    ++row;
  }
  if (results) results->PurgeStaleResults(m_nReserveId);
  CMetrologyReserve::UpdateResultsTable(left, top, right, bottom);
}

// ---- references ----

double CSliceReserve::LabelValue(double t) const {
  const CKXMatrix16* m = Surface();
  // For t = 0.75 on an extent of 8, direction 1 reads 6 above the lowest point and direction 2
  // reads -2 below the highest. In percent they read 75 and 25.
  if (m_bAltitudeInPercent) return m_nAxisDirection == 1 ? 100 * t : 100 * (1 - t);
  if (!m) return t;
  const double e = MatrixGetZExtent(m);
  switch (m_nAxisDirection) {
    case 1: return t * e;
    case 2: return (t - 1) * e;
    case 3: return AltitudeOf(*m, t);
    default: return 0;
  }
}

double CSliceReserve::StoredForm(double t) const {
  const CKXMatrix16* m = Surface();
  // A direction outside the three references is stored as the fraction, like the percent form.
  if (m_bAltitudeInPercent || !m || m_nAxisDirection < 1 || m_nAxisDirection > 3) return t;
  // Levels are stored in millimetres, whatever the display unit. Depths are positive here, unlike
  // in LabelValue: t = 0.75 of a 0.008 mm range gives 0.006 as a height and 0.002 as a depth.
  // FromStoredForm must stay the exact inverse.
  const double rmm = MatrixGetZRangeMm(*m);
  switch (m_nAxisDirection) {
    case 1: return t * rmm;
    case 2: return (1 - t) * rmm;
    default: return AltitudeOf(*m, t) * UnitToMillimetreFactor(m->GetLengthUnit(AXIS_Z));
  }
}

BOOL CSliceReserve::FromStoredForm(double v, double& t) const {
  const CKXMatrix16* m = Surface();
  if (!m) return FALSE;
  const double rmm = MatrixGetZRangeMm(*m), range = static_cast<double>(m->GetZMax()) - m->GetZMin();
  // A flat surface keeps the default thresholds.
  if (!(rmm > 0) || !(range > 0)) return TRUE;
  switch (m_nAxisDirection) {
    case 1: t = v / rmm; break;
    case 2: t = 1 - v / rmm; break;
    case 3: {
      // Millimetres per height count, so v / step is a raw height. With step 0.001, lowest point
      // -100 and range 400, v = 0.1 gives 100, and (100 + 100) / 400 = 0.5. A zero step leaves t
      // alone.
      const double step = UnitToMillimetreFactor(m->GetLengthUnit(AXIS_Z)) * m->GetStepInLengthUnits(AXIS_Z);
      if (step != 0) t = (v / step - m->GetZMin()) / range;
      break;
    }
    default: break;
  }
  return TRUE;
}

void CSliceReserve::OnStudiableReplaced(const CStudiableRef* pChange, CKXObject* pNew) {
  const auto* before = pChange ? dynamic_cast<const CKXMatrix16*>(pChange->m_pOld) : nullptr;
  const auto* after = dynamic_cast<const CKXMatrix16*>(pNew);
  // Percent thresholds are kept as fractions; the other references need both surfaces to convert.
  if (!m_bAltitudeInPercent && (!before || !after)) return;
  if (!m_bAltitudeInPercent) {
    // The physical level is kept, not the fraction. When the range grows from 8 to 16, t = 0.5
    // becomes 0.25 measured from the lowest point and 0.75 measured from the highest, 4 away from
    // its end in both cases.
    const double rOld = MatrixGetZRangeMm(*before), rNew = MatrixGetZRangeMm(*after);
    const double rangeNew = static_cast<double>(after->GetZMax()) - after->GetZMin();
    for (double* t : {&m_dThreshold1, &m_dThreshold2}) {
      // Starts from the old fraction, which remains when the new surface is flat. The new one is
      // not clamped: a level outside the new surface gives a value outside 0..1.
      double v = *t;
      if (m_nAxisDirection == 1 && rNew > 0) v = *t * rOld / rNew;
      else if (m_nAxisDirection == 2 && rNew > 0) v = 1 - rOld * (1 - *t) / rNew;
      else if (m_nAxisDirection == 3 && rangeNew > 0) {
        const double altitude = (before->GetZMin() + *t * (static_cast<double>(before->GetZMax()) - before->GetZMin())) *
                                before->GetStepMm(AXIS_Z);
        const double step = UnitToMillimetreFactor(after->GetLengthUnit(AXIS_Z)) * after->GetStepInLengthUnits(AXIS_Z);
        if (step != 0) v = (altitude / step - after->GetZMin()) / rangeNew;
      }
      if (std::isfinite(v)) *t = v;
    }
  }
  CMetrologyReserve::OnStudiableReplaced(pChange, pNew);
}

// ---- settings ----

BOOL CSliceReserve::ExchangeSettings(CSettingsExchange& x) {
  // Without the first slice key the slice members stay untouched, though the base class has
  // already exchanged its part. The thresholds are not settings; Serialize carries them.
  if (!CMetrologyReserve::ExchangeSettings(x) || !x.Has(u"m_nLowSliceColor")) return FALSE;
  const auto keep = CSettingsExchange::kKeepMember;
  x.Int(u"m_nLowSliceColor", m_nLowSliceColor, 32, IsSliceColour, keep);
  x.Int(u"m_nMidSliceColor", m_nMidSliceColor, 24, IsSliceColour, keep);
  x.Int(u"m_nHighSliceColor", m_nHighSliceColor, 10, IsSliceColour, keep);
  x.Int(u"m_nNbSlices", m_nNbSlices, 3, [](int n) { return n == 2 || n == 3; }, keep);
  x.Bool(u"m_bAltitudeInPercent", m_bAltitudeInPercent, 0);
  // Taken without a range check: outside 1..3 LabelValue gives 0 unless in percent, and StoredForm
  // falls back to the fraction.
  x.Int(u"m_nAxisDirection", m_nAxisDirection, 1);
  x.Visibility(m_Descriptors, VALUE_COUNT, [](int i) { return kSliceValues[i].pszKey; },
               [](int i) { return kSliceValues[i].bStoredDefault; });
  return TRUE;
}

// ---- archive ----

void CSliceReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    // The form depends on the direction and the percent flag, which are written only later; the
    // reader therefore holds both numbers in a and b until it knows them.
    ar << StoredForm(m_dThreshold1) << StoredForm(m_dThreshold2);
    ar << static_cast<LONG>(m_nLowSliceColor) << static_cast<LONG>(m_nMidSliceColor)
       << static_cast<LONG>(m_nHighSliceColor);
    ar << static_cast<LONG>(m_nNbSlices) << static_cast<LONG>(m_nAxisDirection)
       << static_cast<LONG>(m_bAltitudeInPercent);
    model_archive::WriteZeros(ar, kSliceReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, 8);
  // Each schema test must consume exactly the bytes its files hold, or everything read afterwards
  // shifts. Schema 1 has 48 more bytes here.
  if (schema == 1) model_archive::SkipBytes(ar, 48, CArchiveException::endOfFile);
  double a = 0, b = 0;
  ar >> a >> b;
  if (!std::isfinite(a) || !std::isfinite(b))
    AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
  m_nLowSliceColor = ReadSliceColourIndex(ar, version);
  m_nMidSliceColor = ReadSliceColourIndex(ar, version);
  m_nHighSliceColor = ReadSliceColourIndex(ar, version);
  // Below schema 8 these two colours stand here in the slice's own data, so they must be read
  // before the slice count.
  if (schema < 8) {
    m_BkColor = ReadColourIndex(ar, version);
    m_nTextColor = ReadColourIndex(ar, version);
  }
  LONG slices = 0, direction = 0, percent = 0;
  ar >> slices >> direction >> percent;
  if (slices != 2 && slices != 3) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
  m_nNbSlices = slices;
  m_nAxisDirection = direction;
  m_bAltitudeInPercent = percent != 0;
  // These are the cases stored as plain fractions, as are all files below schema 7. The direction
  // and the percent flag must be set by now, because FromStoredForm reads the direction.
  if (schema < 7 || m_bAltitudeInPercent || m_nAxisDirection < 1 || m_nAxisDirection > 3) {
    m_dThreshold1 = a;
    m_dThreshold2 = b;
  } else if (!FromStoredForm(a, m_dThreshold1) || !FromStoredForm(b, m_dThreshold2)) {
    // Levels in physical units need the surface; without one the frame keeps its default levels.
    SpyLogPrintf(u"WARNING: the slices of frame %d keep their default levels: no surface to read them against.\n",
                   m_nReserveId);
  }
  if (schema > 2 && schema < 6) {
    LONG skipped = 0;
    ar >> skipped;
    std::unique_ptr<CObject> drawn(ar.ReadOwnedObject(RUNTIME_CLASS(CDefineDrawParam)));
    const auto* p = dynamic_cast<const CDefineDrawParam*>(drawn.get());
    // In schemas 3 to 5 the visibility comes as flags in a separate object, at most 8 of them
    // used. A value without a flag, or a missing object, ends up hidden.
    for (INT_PTR i = 0; i < m_Descriptors.GetSize(); ++i)
      if (m_Descriptors[i]) m_Descriptors[i]->m_bVisible = p && i < p->m_nCount && i < 8 ? p->m_C[i] != 0 : FALSE;
  }
  if (schema > 3 && schema < 8) m_NMPtsColor = ReadColourIndex(ar, version);
  // Skips the zeros that storing puts at the end; files below schema 5 have none.
  if (schema > 4) model_archive::SkipBytes(ar, kSliceReservedBytes, CArchiveException::endOfFile);
}
