// The volume of islands: data, archive, settings, the computation and the results.
#include "GrainsVolumeReserve.h"

#include <algorithm>
#include <cmath>

#include "Archive.h"
#include "BinaryMatrix.h"
#include "FrameBaseArchive.h"
#include "GrainMeasures.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "NumbersPrefs.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "RegistryHelpers.h"
#include "ResultManager.h"
#include "SettingsExchange.h"
#include "StudiableImages.h"
#include "StudyFrameKind.h"
#include "StudyFrameParts.h"
#include "StandardColors.h"
#include "StudyValueTable.h"
#include "SurfaceLevels.h"
#include "UnitFamilies.h"
#include "Units.h"
#include "Utilities.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"

// Serialize reads older schemas by this number. Raise it, and the limit given to
// ReadStudyFrameBase, when the written layout changes.
IMPLEMENT_SERIAL(CGrainsVolumeReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 11)

namespace {

// Written as zeros at the end and skipped from schema 4 on; both sides must keep the same size.
constexpr size_t kIslandsReservedBytes = 64;

struct TIslandValue {
  UINT nNameId;
  const WCHAR* pszKey;
};

// In the order of the VALUE_ enum, since one index serves this table, the descriptors and the
// switch in UpdateResultsTable. The keys name the visibility entries in the settings.
const TIslandValue kIslandValues[CGrainsVolumeReserve::VALUE_COUNT] = {
    {IDS_ISLANDS_COUNT, u"NumberOfIslands"},
    {IDS_ISLANDS_MEAN_VOLUME, u"MeanIslandsVolume"},
    {IDS_ISLANDS_MEAN_HEIGHT, u"MeanIslandsHeight"},
    {IDS_ISLANDS_MEAN_SURFACE, u"MeanIslandSurface"},
    {IDS_ISLANDS_RATIO, u"MeanHeightSurfaceRatio"}};

const CString kIslandsNoValueText(u"*****");

CString BinarizationSection() { return LoadStringById(IDS_BINARIZATION_SECTION); }

// The Z display type that goes with a reference mode.
int IslandsDisplayType(int nReference) { return nReference == 1 ? 2 : nReference == 2 ? 1 : 0; }

}  // namespace

CReserve* NewGrainsVolumeReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new CGrainsVolumeReserve(pView, rect, nBankPosition);
}

CGrainsVolumeReserve::CGrainsVolumeReserve() { InitDefaults(); }

CGrainsVolumeReserve::CGrainsVolumeReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  InitDefaults();
}

// The level, reference and colour follow InitDefaults. Image and labels are not shared with the
// source: the copy has neither until InvalidateResults has run.
CGrainsVolumeReserve::CGrainsVolumeReserve(const CGrainsVolumeReserve& o) : CStudyFrameOf() {
  o.CopyMetrologyTo(*this);
  InitDefaults();
  m_pImageCache.reset();
  m_dLevel = o.m_dLevel;
  m_nReference = o.m_nReference;
  m_nLowSliceColor = o.m_nLowSliceColor;
}

CGrainsVolumeReserve::~CGrainsVolumeReserve() { ReleaseClip(); }

void CGrainsVolumeReserve::InitDefaults() {
  SetStudyFrameKind(*this, IDR_ISLANDS_STUDY_TOOLBAR, IDS_GRAINVOLUME_SECTION,
                    FRAME_INTERACTIVE | FRAME_ACTIVATABLE | FRAME_NORMALISABLE | FRAME_DOUBLE_CLICKS |
                    FRAME_PREFERRED_VIEW | FRAME_OWN_VERTICAL_SCALE);
  m_pLabelImage.reset();
  m_dMeanHeight = m_dMeanVolume = m_dMeanSurface = 0;
  m_WithScale = FALSE;
  m_nScaleStripWidth = 10;
  // The wide right margin of 85 holds the colour strip, the level marker and its value.
  SetStudyMargins(*this, 10, 10, 85, 10);
  MakeColourStrip(m_dibColorStrip);
  // Filled only while empty, so descriptors that are already there keep their visibility.
  if (m_Descriptors.GetSize() == 0) SetValueDescriptors(m_Descriptors, kIslandValues);
  ResetResultsList(*this);
  if (m_pListText) m_bShowParameters = TRUE;
}

BOOL CGrainsVolumeReserve::Visible(int nValue) const {
  return nValue >= 0 && nValue < m_Descriptors.GetSize() && m_Descriptors[nValue] && m_Descriptors[nValue]->m_bVisible;
}

// ---- levels ----

const CKXMatrix16* CGrainsVolumeReserve::Surface() const {
  return dynamic_cast<const CKXMatrix16*>(GetNodeStudiable());
}

double CGrainsVolumeReserve::ZExtent() const { return MatrixGetZExtent(Surface()); }

double CGrainsVolumeReserve::LevelFraction() const {
  const double e = ZExtent();
  // A flat surface has no level above its lowest point.
  return e > 0 ? m_dLevel / e : 0.0;
}

// m_dLevel is held as a height above the lowest point; this gives it as the user sees it. With a
// lowest point of -20, an extent of 50 and a level of 30, the mean reference gives 10, the depth
// 20 and the lowest point 30.
double CGrainsVolumeReserve::LevelToReference(double v) const {
  const CKXMatrix16* m = Surface();
  if (!m) return v;
  switch (m_nReference) {
    case REFERENCE_MEAN: return v + m->ZStepsToLengthUnit(m->GetZMin());
    case REFERENCE_DEPTH: return ZExtent() - v;
    default: return v;
  }
}

// The inverse of LevelToReference: 10 from the mean or a depth of 20 both lead back to 30 in its
// example. Without a surface both return the value unchanged, so it must be converted again once
// one is there.
double CGrainsVolumeReserve::LevelFromReference(double v) const {
  const CKXMatrix16* m = Surface();
  if (!m) return v;
  switch (m_nReference) {
    case REFERENCE_MEAN: return v - m->ZStepsToLengthUnit(m->GetZMin());
    case REFERENCE_DEPTH: return ZExtent() - v;
    default: return v;
  }
}

// Keeps reference and display type in step. The level itself stays, as it does not depend on the
// reference.
void CGrainsVolumeReserve::SetReference(int nReference) {
  m_nReference = nReference;
  m_pZDisplay->m_nDisplayType = IslandsDisplayType(nReference);
}

// ---- life ----

BOOL CGrainsVolumeReserve::InitReserve() {
  if (!CMetrologyReserve::InitReserve()) return FALSE;
  if (!Surface()) return FALSE;
  MakeColourStrip(m_dibColorStrip);
  return InvalidateResults();
}

// Does the whole computation: remembers the level, labels the islands above it, builds their
// image, averages their measures, and refreshes table and colours. FALSE means no surface or no
// labels.
BOOL CGrainsVolumeReserve::InvalidateResults() {
  const CKXMatrix16* m = Surface();
  if (!m) return FALSE;
  const double e = ZExtent();
  // Has to precede the clamp: comparisons with NaN are false, so a range check alone may let it
  // through.
  if (!std::isfinite(m_dLevel)) m_dLevel = 0;
  ClampToRange(m_dLevel, 0, e);
  // The binarization operator and the next islands frame start from this level.
  const CString section = BinarizationSection();
  ShellWriteProfileInt(section, LoadStringById(IDS_BINARIZATION_REFERENCE), m_nReference);
  m_pZDisplay->m_nDisplayType = IslandsDisplayType(m_nReference);
  // Stored in terms of the reference written just above; ExchangeSettings needs the pair to get
  // the level back.
  CRegistryHelpers::WriteUserRegistryDouble(section, LoadStringById(IDS_BINARIZATION_THRESHOLD),
                                            LevelToReference(m_dLevel));
  CNewProxyBagraphLevel progress;
  progress.SetStage(20, 100);
  const double f = LevelFraction();
  // Dropped first, so that a cancelled or failed labelling leaves no labels of another level
  // behind. UpdateResultsTable shows a missing label image as asterisks.
  m_pLabelImage.reset();
  std::unique_ptr<CBinaryMatrix> labels = LabelIslandsAbove(m, f, progress);
  if (!labels) return FALSE;
  m_pLabelImage = std::move(labels);
  // The islands image: the surface's heights on 0..249, everything off the islands on entry 251.
  CZAxisDisplayPrefs prefs;
  InitZAxisDisplayPrefs(m, prefs);
  std::unique_ptr<CDIB> image(MakeSurfaceImage(&prefs, 1, 1, nullptr, 0, 0, m));
  if (image) {
    // Entry 251 lies outside the 250 height entries, so recolouring the heights does not touch it.
    image->SetColorTableEntry(251, m_nLowSliceColor);
    // Limited to the smaller of the two sizes, so neither the label rows nor the pixel rows are
    // overrun.
    const int nx = std::min(image->Width(), m_pLabelImage->m_nx), ny = std::min(image->Height(), m_pLabelImage->m_ny);
    for (int r = 0; r < ny; ++r) {
      const LONG* labelRow = m_pLabelImage->GetSamples() + static_cast<size_t>(r) * m_pLabelImage->m_nx;
      // The image's rows run the other way: with a height of 100, label row 0 goes to pixel row
      // 99.
      BYTE* row = image->GetPixelAddress(0, image->Height() - 1 - r);
      for (int x = 0; x < nx; ++x)
        if (labelRow[x] == 0) row[x] = 251;
    }
  }
  m_pImageCache = std::move(image);
  // SetPalette works on m_pImageCache, so the image must already be in place. The non-measured
  // points are painted after it.
  if (m_pPalette) SetPalette(m_pPalette);
  if (m_pImageCache && m->GetMask()) PaintNonMeasuredPoints(m_NMPtsColor, m_pImageCache.get(), m->GetMask());
  progress.SetStage(100, 100);
  // Each island over its own box: one pass gives the boxes and the pixel counts.
  const LONG n = m_pLabelImage->GetZMax();
  m_dMeanHeight = m_dMeanVolume = m_dMeanSurface = 0;
  if (n > 0) {
    CNewProxyBagraphLevel measuring(progress);
    measuring.SetStage(100, 100);
    std::vector<CGrainMeasures> islands;
    ComputeGrainBoxes(m_pLabelImage.get(), islands);
    const double dx = m_pLabelImage->GetStep(AXIS_X);
    const double xmm = m_pLabelImage->GetStepMm(AXIS_X), ymm = m_pLabelImage->GetStepMm(AXIS_Y);
    // Brings the Y step into the X unit, so that dx * dx * aspect is the area of a pixel. With dx
    // = 2 and steps of 0.002 and 0.003 mm the aspect is 1.5 and the pixel 6; ten pixels add 60.
    const double aspect = xmm != 0 ? ymm / xmm : 1.0;
    for (size_t i = 0; i < islands.size(); ++i) {
      measuring.SetProgressThrottled(static_cast<int>(i + 1), static_cast<int>(n), 100);
      double highest = 0, volume = 0;
      ComputeGrainVolume(m, m_pLabelImage.get(), highest, volume, f, islands[i]);
      m_dMeanHeight += highest;
      m_dMeanVolume += volume;
      m_dMeanSurface += static_cast<double>(islands[i].m_nPixelCount) * dx * dx * aspect;
    }
    const double u = m->GetUnitRatio(AXIS_X);
    m_dMeanHeight /= n;
    m_dMeanVolume /= n;
    // An area scales with the square of the unit ratio: a sum of 400 over 4 islands with a ratio
    // of 10 gives 400 / (4 * 100) = 1. A ratio of 0 is taken as 1.
    m_dMeanSurface /= static_cast<double>(n) * (u != 0 ? u * u : 1.0);
  }
  // Tells RefreshAfterLevelChange that this level is done. A labelling that fails returns earlier
  // and does not move the mark.
  m_dComputedLevel = m_dLevel;
  const CRect rb = GetResultsRect();
  UpdateResultsTable(rb.left, rb.top, rb.right, rb.bottom);
  UpdateSliceColours();
  return TRUE;
}

// Colours strip and image for the current level without computing anything. Entries below k take
// the low slice colour, those from k on the palette. A level of 12.5 in an extent of 50 gives
// 62.25, so k is 62 and 188 entries remain for the palette.
void CGrainsVolumeReserve::UpdateSliceColours() {
  if (!Surface() || !m_pImageCache) return;
  const int k = std::clamp<int>(RoundToLong(LevelFraction() * 249), 0, 249);
  RGBQUAD table[250];
  const COLORREF low = GetStandardColor(m_nLowSliceColor);
  // An RGBQUAD lists blue first, hence the order. Entries from k on start black and stay so in the
  // strip when there is no palette.
  for (int i = 0; i < 250; ++i)
    table[i] = i < k ? RGBQUAD{GetBValue(low), GetGValue(low), GetRValue(low), 0} : RGBQUAD{0, 0, 0, 0};
  m_dibColorStrip.SetColorTable(0, 250, table);
  if (m_pPalette && 250 - k > 0) {
    ApplyPaletteToDIB(250 - k, m_pPalette, &m_dibColorStrip, 250 - k, 0, k);
    // The image's entries below k need no colour: pixels off the islands already carry entry 251.
    ApplyPaletteToDIB(250 - k, m_pPalette, m_pImageCache.get(), 250 - k, 0, k);
  }
  m_pImageCache->SetColorTableEntry(251, m_nLowSliceColor);
}

// ---- results ----

void CGrainsVolumeReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  CMetrologyReserve::GetResultsTableSize(nColumns, nRows);
  // Name and value each take a cell, so the base's columns are doubled.
  nColumns *= 2;
}

void CGrainsVolumeReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  const CKXMatrix16* m = Surface();
  ResetResultsList(*this);
  const CString x = m ? m->GetLengthUnit(AXIS_X) : CString(), z = m ? m->GetLengthUnit(AXIS_Z) : CString();
  // Cube of the Z unit's factor, which turns a volume in cubic millimetres into the Z unit. With a
  // factor of 0.001, 5e-9 becomes 5.
  const double c = std::pow(UnitToMillimetreFactor(z), 3);
  // Results are marked here, published again in the loop and purged after it. That order removes
  // the entries of values now hidden.
  CResultManager* results = MarkFrameResultsStale(*this);
  int row = 0;
  for (int i = 0; i < VALUE_COUNT; ++i) {
    if (!Visible(i)) continue;
    CString text, unit;
    double value = NO_VALUE;
    switch (i) {
      case VALUE_COUNT_OF_ISLANDS:
        // Without a valid label image (a cancelled or failed computation) the count has no source.
        if (m_pLabelImage) {
          value = m_pLabelImage->GetZMax();
          text = FormatNumberWithPrefs(value);
        } else {
          text = kIslandsNoValueText;
        }
        unit = LoadStringById(IDS_NO_UNIT);
        break;
      case VALUE_MEAN_VOLUME: {
        value = c != 0 ? m_dMeanVolume / c : 0;
        CString u = z;
        // The exponent 3 makes a prefix step of 1000 in length count as 1e9 in volume. The "3" is
        // added once the prefix has been chosen.
        AdjustUnitPrefix(&value, &u, 3);
        unit = u + u"3";
        text = FormatDisplayValue(value) + u" " + unit;
        break;
      }
      case VALUE_MEAN_HEIGHT:
        value = m_dMeanHeight;
        unit = z;
        text = FormatDisplayValue(value) + u" " + unit;
        break;
      case VALUE_MEAN_SURFACE:
        value = m_dMeanSurface;
        unit = x + u"2";
        text = FormatDisplayValue(value) + u" " + unit;
        break;
      // The ratio of mean height to mean surface. A surface of exactly 0 publishes NO_VALUE
      // instead of dividing, and one close to 0 is shown as hash signs.
      default:
        unit = z + u"/" + x + u"2";
        value = m_dMeanSurface != 0 ? m_dMeanHeight / m_dMeanSurface : NO_VALUE;
        text = IsNearlyEqual(m_dMeanSurface, 0) ? CString(u"#####") : FormatDisplayValue(value) + u" " + unit;
        break;
    }
    const CString name = LoadStringById(kIslandValues[i].nNameId);
    if (m_pListText) {
      m_pListText->SetCell(0, row, static_cast<int>(kIslandValues[i].nNameId), SubstituteMicroSign(name), 1, 2);
      m_pListText->SetCell(1, row, static_cast<int>(kIslandValues[i].nNameId), SubstituteMicroSign(text), 1, 2);
    }
    ++row;
    if (results) results->AddResult(m_nReserveId, name, unit, value, CString());
  }
  if (results) results->PurgeStaleResults(m_nReserveId);
  CMetrologyReserve::UpdateResultsTable(left, top, right, bottom);
}

// ---- settings ----

BOOL CGrainsVolumeReserve::ExchangeSettings(CSettingsExchange& x) {
  if (x.IsLoading()) {
    // The level the binarization operator or the last islands frame left.
    const CString section = BinarizationSection();
    // Read before the threshold is converted, because LevelFromReference goes by m_nReference.
    m_nReference = static_cast<int>(ShellGetProfileInt(section, LoadStringById(IDS_BINARIZATION_REFERENCE), 1));
    double threshold = ReadUserRegistryDouble(section, LoadStringById(IDS_BINARIZATION_THRESHOLD), 0);
    if (!std::isfinite(threshold)) threshold = 0;
    m_dLevel = LevelFromReference(threshold);
    // Without a surface there is no extent to clamp to; InvalidateResults does it later.
    if (Surface()) ClampToRange(m_dLevel, 0, ZExtent());
  }
  if (!CMetrologyReserve::ExchangeSettings(x) || !x.Has(u"m_nLowSliceColor")) return FALSE;
  x.Int(u"m_nLowSliceColor", m_nLowSliceColor, 11, CSettingsExchange::InRange(0, STANDARD_COLOR_COUNT - 1),
        CSettingsExchange::kKeepMember);
  x.Int(u"m_nReference", m_nReference, 1);
  // Values without a stored entry are shown.
  x.Visibility(m_Descriptors, VALUE_COUNT, [](int i) { return kIslandValues[i].pszKey; }, [](int) { return 1; });
  return TRUE;
}

// ---- archive ----

namespace {

// The stored level converted to or from millimetres when the Z unit is a length.
double IslandsZMillimetreFactor(const CKXMatrix16* m) {
  if (!m) return 1.0;
  const CString z = m->GetLengthUnit(AXIS_Z);
  // Other Z units are stored as they are. With a factor of 0.001, a level of 250 is stored as
  // 0.25.
  return IsLengthUnit(z) ? UnitToMillimetreFactor(z) : 1.0;
}

}  // namespace

void CGrainsVolumeReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    ar << static_cast<LONG>(m_nReference);
    // Stored as seen in the chosen reference, which is written just before it; reading needs both
    // to find the level again.
    ar << LevelToReference(m_dLevel) * IslandsZMillimetreFactor(Surface());
    ar << static_cast<LONG>(m_nLowSliceColor);
    model_archive::WriteZeros(ar, kIslandsReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, 11);
  LONG reference = 0;
  double v = 0;
  // The two fields present in every schema that is read.
  ar >> reference >> v;
  // Refused before any of the frame's own members is set, as a level that is not finite would
  // spoil each later conversion.
  if (!std::isfinite(v)) AfxThrowArchiveException(CArchiveException::genericException, ar.m_strFileName);
  // Schema 1 ends after reference and level; the low slice colour came with schema 2.
  if (schema > 1) m_nLowSliceColor = ReadSliceColourIndex(ar, version);
  // Schemas 2 to 10 keep the background and text colours at this place.
  if (schema > 1 && schema < 11) {
    m_BkColor = ReadColourIndex(ar, version);
    m_nTextColor = ReadColourIndex(ar, version);
  }
  // Schemas 3 to 9 hold a number and drawing parameters that are no longer used; they are read to
  // reach what follows.
  if (schema > 2 && schema < 10) {
    LONG skipped = 0;
    ar >> skipped;
    ReadAndDiscardDefineDrawParam(ar);
  }
  if (schema > 3) model_archive::SkipBytes(ar, kIslandsReservedBytes, CArchiveException::endOfFile);
  // Must be set before LevelFromReference, which converts according to it.
  m_nReference = reference;
  const CKXMatrix16* m = Surface();
  // From schema 5 on the level is in millimetres: 0.25 divided by 0.001 gives 250 again. Older
  // ones hold it in the surface's own unit.
  if (schema > 4) v /= IslandsZMillimetreFactor(m);
  m_dLevel = LevelFromReference(v);
  // The surface may differ from the one the level was saved with. The islands are not computed
  // here but by InvalidateResults.
  if (m) ClampToRange(m_dLevel, 0, ZExtent());
}
