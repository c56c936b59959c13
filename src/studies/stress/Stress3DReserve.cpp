/*
 * Draws a wafer disc with film stress maps computed from it, and measures that stress over zones
 * the user places on the picture. The disc comes from the node's studiable; ComputeStressMaps
 * turns it into maps, InvalidateResults turns the map on display into a cached picture, and
 * ComputeResults turns maps and zones into m_dResults and the results table. Mouse, key, menu,
 * script and settings handlers change the shared fields and must then rerun the stages that depend
 * on them, in that order. Thicknesses are held in millimetres and converted to the disc's Z unit
 * only for display and dialogs.
 */
#include "Stress3DReserve.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Archive.h"
#include "CmdUI.h"
#include "DC.h"
#include "DIB.h"
#include "DeviceScaling.h"
#include "DiscGeometry.h"
#include "DocWindows.h"
#include "FrameBaseArchive.h"
#include "ImageResultsDrawing.h"
#include "NumbersPrefs.h"
#include "Resources.h"
#include "Saturated.h"
#include "SettingsExchange.h"
#include "StudyFrameKind.h"
#include "StudyValueTable.h"
#include "Wnd.h"
#include "CmdTarget.h"
#include "FrameHost.h"
#include "GdiObject.h"
#include "KXDocument.h"
#include "KXDrawing.h"
#include "KXMenu.h"
#include "KXReserveButton.h"
#include "ListText.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NoValue.h"
#include "ProfileAccess.h"
#include "ProxyBarGraph.h"
#include "RegistryHelpers.h"
#include "ResultManager.h"
#include "SpyLog.h"
#include "StandardColors.h"
#include "StressMaps.h"
#include "StudiableImages.h"
#include "StudyFrameParts.h"
#include "StudyMenuInsertion.h"
#include "StudyMenus.h"
#include "Units.h"
#include "ZAxisDisplayPrefs.h"
#include "resource.h"
#include "BankItem.h"
#include "Snake.h"
#include "RectangularSnake.h"
#include "EllipticSnake.h"
#include "FrequencyPortionSnake.h"
#include "StressOperator.h"
#include "Stress3DDlgs.h"
#include "ValueDialogs.h"

// Schema 4 is the layout that Serialize writes. VERSIONABLE_SCHEMA lets older layouts through to
// the schema tests there instead of having the archive refuse them.
IMPLEMENT_SERIAL(C3DStressReserve, CMetrologyReserve, VERSIONABLE_SCHEMA | 4)

namespace {

// Zero bytes that close the frame's record. The reader skips exactly this many, so another size
// would shift whatever follows in existing archives.
constexpr size_t kStressReservedBytes = 64;
constexpr int kStressBackgroundEntry = 253;
constexpr int kStressButtonHeight = 34;
constexpr UINT kShiftFlag = 0x0004;
constexpr UINT kBackspaceKey = 8, kDeleteKey = 46;

// One value the results table can show. Its place in kStressValues is its RESULT_ index.
struct TStressValueRow {
  UINT nNameId;
  const WCHAR* pszKey;  // the untranslated name the settings keep
  BOOL bVisible;
};

// The row order must follow the RESULT_ constants, because one index is used for this table,
// m_dResults and m_Descriptors. The last column is the visibility used when no descriptor or
// setting says otherwise.
const TStressValueRow kStressValues[C3DStressReserve::RESULT_COUNT] = {
    {IDS_STRESS_AVERAGE_STRESS, u"Average stress", TRUE},   {IDS_STRESS_MAXIMUM_STRESS, u"Maximum stress", TRUE},
    {IDS_STRESS_CENTER_STRESS, u"Center stress", FALSE},    {IDS_STRESS_AVERAGE_RADIUS, u"Average radius", FALSE},
    {IDS_STRESS_MAXIMUM_RADIUS, u"Maximum radius", FALSE},  {IDS_STRESS_CENTER_RADIUS, u"Center radius", FALSE},
    {IDS_STRESS_3D_DEFLECTION, u"3D-Deflection", FALSE},    {IDS_STRESS_3D_RADIUS, u"3D-Radius", FALSE},
    {IDS_STRESS_3D_STRESS, u"3D-Stress", TRUE},             {IDS_STRESS_DEFLECTION_DELTA, u"3D-Deflection Delta", FALSE},
    {IDS_STRESS_RADIUS_DELTA, u"3D-Radius Delta", FALSE},   {IDS_STRESS_STRESS_DELTA, u"3D-Stress Delta", FALSE}};

// Decides two things in the results table: that the value carries the stress unit, and that it
// gets the tensile or compressive suffix. What is neither a stress nor a deflection is shown as a
// radius.
bool IsStressResult(int n) {
  return n == C3DStressReserve::RESULT_AVERAGE_STRESS || n == C3DStressReserve::RESULT_MAXIMUM_STRESS ||
         n == C3DStressReserve::RESULT_CENTER_STRESS || n == C3DStressReserve::RESULT_LINE_STRESS ||
         n == C3DStressReserve::RESULT_STRESS_DELTA;
}
bool IsDeflectionResult(int n) {
  return n == C3DStressReserve::RESULT_LINE_DEFLECTION || n == C3DStressReserve::RESULT_DEFLECTION_DELTA;
}

// Callers divide by this factor, so a unit whose factor is 0 counts as 1 and leaves the number
// unconverted.
double StudyUnitFactor(const CString& unit) {
  const double f = UnitToMillimetreFactor(unit);
  return f != 0 ? f : 1.0;
}

// The disc is drawn round: the largest square centred in the graph area, which is also the zones' area.
CRect SquareOf(const CRect& r) {
  // A 470 x 320 area gives a side of 320 and a left margin of (470 - 320) / 2 = 75. The lower
  // bound of 0 turns an area with negative width or height into an empty square.
  const int side = std::max(0, static_cast<int>(std::min(r.Width(), r.Height())));
  const int x = r.left + (r.Width() - side) / 2, y = r.top + (r.Height() - side) / 2;
  return CRect(x, y, x + side, y + side);
}

// Converts a point by sending an empty rectangle through the view's rectangle conversion. Hit
// tests work in page coordinates, so the mouse handlers start with this.
CPoint ClientToPage(CView* pView, int x, int y) { return DocWindows().ClientToPageRect(pView, CRect(x, y, x, y)).TopLeft(); }

// A whole finite number in "C" notation; anything else (empty, trailing text, inf, nan) is refused.
bool ParseCommandNumber(const CString& text, double& value) {
  if (text.IsEmpty() || text.GetLength() > 64) return false;
  std::string s;
  for (int i = 0; i < text.GetLength(); ++i) {
    const WCHAR c = text[i];
    // An embedded null would end the C string early and hide trailing text from the test below.
    // Characters above 0x7F would lose bits in the narrowing cast.
    if (c == 0 || c > 0x7F) return false;
    s.push_back(static_cast<char>(c));
  }
  char* end = nullptr;
  value = std::strtod(s.c_str(), &end);
  // "12 mm" fails because strtod stops at the blank, "" and "abc" because nothing is consumed,
  // "1e999" because it overflows to infinity. The letter search refuses "0x10", which strtod may
  // otherwise read as 16.
  return end && *end == 0 && end != s.c_str() && std::isfinite(value) && s.find_first_of("xXnNiI") == std::string::npos;
}

}  // namespace

CReserve* New3DStressReserve(CView* pView, const CRect& rect, int nBankPosition) {
  return new C3DStressReserve(pView, rect, nBankPosition);
}

// Serialization creates the object through this constructor, so fields that an older schema does
// not hold keep what is set here.
C3DStressReserve::C3DStressReserve() { SetDefaults(); }

C3DStressReserve::C3DStressReserve(CView* pView, const CRect& rect, int nBankPosition)
    : CStudyFrameOf(pView, rect, nBankPosition) {
  SetDefaults();
}

// SetDefaults resets the stress unit and the results, so it has to run before the source's fields
// are copied, not after.
C3DStressReserve::C3DStressReserve(const C3DStressReserve& o) : CStudyFrameOf() {
  o.CopyMetrologyTo(*this);
  SetDefaults();
  // Everything the user chose travels with the copy: a copy that fell back to the defaults would
  // show other numbers for the same wafer.
  m_nSnakeType = o.m_nSnakeType;
  m_b2ZonesMode = o.m_b2ZonesMode;
  // The shapes are cloned because each frame owns its own: dragging a zone in the copy must not
  // move the one in the source.
  if (o.m_pSelection) m_pSelection.reset(o.m_pSelection->Clone());
  if (o.m_pZone1) m_pZone1.reset(o.m_pZone1->Clone());
  if (o.m_pZone2) m_pZone2.reset(o.m_pZone2->Clone());
  m_bSelectionComplete = o.m_bSelectionComplete;
  m_nDisplayedMap = o.m_nDisplayedMap;
  m_bInterpolated = o.m_bInterpolated;
  m_nDiscColor = o.m_nDiscColor;
  m_bShowNotch = o.m_bShowNotch;
  m_dNotchAngle = o.m_dNotchAngle;
  m_dElasticity = o.m_dElasticity;
  m_dWaferThickness = o.m_dWaferThickness;
  m_dFilmThickness = o.m_dFilmThickness;
  m_strStressUnit = o.m_strStressUnit;
  // Deep copies of the maps let the copy draw and measure without fitting the disc again. A map
  // missing in the source stays missing here.
  if (o.m_pDeflectionMap) m_pDeflectionMap = std::make_unique<CDiscMatrix>(*o.m_pDeflectionMap);
  if (o.m_pRadiusMap) m_pRadiusMap = std::make_unique<CDiscMatrix>(*o.m_pRadiusMap);
  if (o.m_pStressMap) m_pStressMap = std::make_unique<CDiscMatrix>(*o.m_pStressMap);
  // With an unfinished polygon the results keep the NO_VALUE that SetDefaults gave them until
  // ComputeResults runs.
  if (o.m_bSelectionComplete) std::copy(o.m_dResults, o.m_dResults + RESULT_COUNT, m_dResults);
}

C3DStressReserve::~C3DStressReserve() = default;

void C3DStressReserve::SetDefaults() {
  m_strStressUnit = u"MPa";
  // NO_VALUE means "not measured" throughout: the table shows it as asterisks, and the result
  // manager receives it as it is.
  std::fill(m_dResults, m_dResults + RESULT_COUNT, NO_VALUE);
  SetStudyFrameKind(*this, IDR_3D_STRESS_TOOLBAR, IDS_3D_STRESS_SECTION,
                    FRAME_INTERACTIVE | FRAME_ACTIVATABLE | FRAME_NORMALISABLE | FRAME_PREFERRED_VIEW |
                    FRAME_OWN_VERTICAL_SCALE);
  m_nReserved1 = IDS_3D_STRESS_RESERVE;
  m_nReserved2 = IDS_LEGEND_3D_STRESS;
  m_BkColor = 6;
  SetStudyMargins(*this, 10, 35, 10, 10);
  m_nScaleStripWidth = 80;
  m_WithScale = TRUE;
  m_bZScale = TRUE;
  // The list is filled only when it is empty, so descriptors that are already there keep the
  // visibility the user gave them.
  if (m_Descriptors.GetSize() == 0) SetValueDescriptors(m_Descriptors, kStressValues);
  ResetResultsList(*this);
}

// The range and null tests let callers pass a RESULT_ index even when the descriptor list is
// shorter than RESULT_COUNT.
BOOL C3DStressReserve::Visible(int n) const {
  return n >= 0 && n < m_Descriptors.GetSize() && m_Descriptors[n] && m_Descriptors[n]->m_bVisible;
}

// Null when the node holds nothing, another class, or a disc matrix whose type is not
// STUDIABLE_DISC. Most handlers test this first and leave the work to the base class or do
// nothing.
CDiscMatrix* C3DStressReserve::Disc() const {
  auto* disc = dynamic_cast<CDiscMatrix*>(GetNodeStudiable());
  return disc && disc->GetStudiableType() == STUDIABLE_DISC ? disc : nullptr;
}

// The three computed maps are null until ComputeStressMaps has succeeded. Other indexes,
// MAP_DIFFERENCE included, give the source disc.
const CDiscMatrix* C3DStressReserve::Map(int nMap) const {
  switch (nMap) {
    case MAP_DEFLECTION: return m_pDeflectionMap.get();
    case MAP_CURVATURE: return m_pRadiusMap.get();
    case MAP_STRESS: return m_pStressMap.get();
    default: return Disc();
  }
}

// Answers with the map on display rather than the frame's input, so the picture follows
// m_nDisplayedMap. Code that needs the input itself must call Disc. The result is null when a
// computed map is chosen but could not be built.
CKXObject* C3DStressReserve::GetStudiable() const {
  if (m_nDisplayedMap == MAP_DIFFERENCE) return GetNodeStudiable();
  return const_cast<CDiscMatrix*>(Map(m_nDisplayedMap));
}

void C3DStressReserve::GetMinimumGraphSize(int* pWidth, int* pHeight) const {
  if (pWidth) *pWidth = 150;
  if (pHeight) *pHeight = 38;
}

// Sets up the Z display for the computed maps. RebuildAfterMapChange calls it after the general
// initialisation, whose display type and range mode it overrides.
void C3DStressReserve::InitAxisDescriptor() {
  if (!m_pZDisplay) m_pZDisplay = std::make_unique<CZAxisDisplayPrefs>();
  m_pZDisplay->m_nDisplayType = 3;
  m_pZDisplay->m_nRangeMode = 2;
  m_pZDisplay->m_bInitialised = TRUE;
}

// The constant k of Stoney's relation, stress = k / radius, which ComputeResults also uses the
// other way round to get a radius from a stress. It depends on both thicknesses, the elastic
// constant and the stress unit, so maps built before one of these changed no longer match it.
double C3DStressReserve::StressFactor() const {
  return StoneyStressFactor(m_dWaferThickness, m_dFilmThickness, m_dElasticity, m_strStressUnit);
}

// The square in page coordinates that limits the zones and is used for hit tests. DoDrawings
// derives its own square in the same way, so shapes and picture coincide.
CRect C3DStressReserve::GraphArea() const { return SquareOf(GetGraphRect(FALSE)); }

// Centred in the results area and half as wide: a width of 200 gives a quarter of 50 and a button
// of 100. Drawing and hit tests both call this, so the visible button is the one that reacts.
CRect C3DStressReserve::GetComputeButtonRect() const {
  const CRect results = GetResultsRect();
  const CPoint c = results.CenterPoint();
  const int quarter = results.Width() / 4;
  return CRect(c.x - quarter, c.y - kStressButtonHeight / 2, c.x + quarter, c.y + kStressButtonHeight / 2);
}

// Collects the shapes of the active mode and returns how many there are. The first n entries are
// not null, even if only the second zone exists, so callers loop without a test. The pointers are
// borrowed and end with the next CreateSelectionZones.
int C3DStressReserve::ModeShapes(CSnake* shapes[2]) const {
  shapes[0] = shapes[1] = nullptr;
  if (m_b2ZonesMode) {
    int n = 0;
    if (m_pZone1) shapes[n++] = m_pZone1.get();
    if (m_pZone2) shapes[n++] = m_pZone2.get();
    return n;
  }
  if (m_pSelection) shapes[0] = m_pSelection.get();
  return shapes[0] ? 1 : 0;
}

// ---- life ----

BOOL C3DStressReserve::InitReserve() {
  if (!Disc()) return FALSE;
  CProxyBarGraph progress;
  CNewProxyBagraphLevel level(progress);
  level.SetStage(60, 100);
  // The maps come first because the base initialisation and the picture may ask GetStudiable for
  // one of them.
  ComputeStressMaps();
  if (!CMetrologyReserve::InitReserve() || !InvalidateResults()) return FALSE;
  // Zones that were loaded or copied are kept; defaults are made only when the active mode has
  // none. They must exist before ComputeResults measures them.
  if (!(m_b2ZonesMode ? m_pZone1 : m_pSelection)) CreateSelectionZones();
  level.SetStage(100, 100);
  ComputeResults();
  return TRUE;
}

// Replaces the active mode's shapes by default ones of kind m_nSnakeType and leaves the other
// mode's alone. Returns FALSE when that mode has no such kind: two zones exist only as rectangles
// or portions.
BOOL C3DStressReserve::CreateSelectionZones() {
  const CRect graph = GraphArea();
  const RECT limits = graph;
  // The limits must be set before the points are placed, and the device points must be current
  // before the bounds are taken from them.
  auto make = [&](CSnake* s) {
    s->SetLimits(limits);
    s->SetDefaultPoints();
    s->UpdateDevicePoints();
    s->UpdateBounds();
    return s;
  };
  if (m_b2ZonesMode) {
    m_pZone1.reset();
    m_pZone2.reset();
    if (m_nSnakeType == SNAKE_RECTANGLE) {
      auto* z1 = new CRectangularSnake(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
      auto* z2 = new CRectangularSnake(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
      // The default rectangles do not overlap: they meet at 0.5 in x, but the first ends at 0.4 in
      // y and the second starts at 0.6.
      const CRealPoint c1[2] = {{0.2, 0.2}, {0.5, 0.4}}, c2[2] = {{0.5, 0.6}, {0.8, 0.8}};
      // The default points go in first, then the chosen corners replace them. Device points and
      // bounds follow in the loop below, once the corners are final.
      z1->SetDefaultPoints();
      z2->SetDefaultPoints();
      z1->SetDefiningPoints(c1);
      z2->SetDefiningPoints(c2);
      for (CSnake* z : {static_cast<CSnake*>(z1), static_cast<CSnake*>(z2)}) {
        z->UpdateDevicePoints();
        z->UpdateBounds();
      }
      m_pZone1.reset(z1);
      m_pZone2.reset(z2);
    } else if (m_nSnakeType == SNAKE_FREQUENCY_PORTION) {
      auto* z1 = static_cast<CFrequencyPortionSnake*>(make(new CFrequencyPortionSnake(&limits, 1, 0, 1, 1, CRealPoint(0, 0))));
      auto* z2 = static_cast<CFrequencyPortionSnake*>(make(new CFrequencyPortionSnake(&limits, 1, 0, 1, 1, CRealPoint(0, 0))));
      // Both portions start in the same place, so the second is mirrored to the opposite side. The
      // device points and bounds that make computed belong to the old position and are refreshed.
      z2->MirrorThroughCentre();
      z2->UpdateDevicePoints();
      z2->UpdateBounds();
      m_pZone1.reset(z1);
      m_pZone2.reset(z2);
    }
    m_bSelectionComplete = 1;
    return m_pZone1 != nullptr;
  }
  m_pSelection.reset();
  switch (m_nSnakeType) {
    case SNAKE_FREE_POLYGON:
      m_pSelection = std::make_unique<CSnake>(&limits, 1, 0, 1, 1, CRealPoint(0, 0));
      // A free polygon starts open and without default points. It stays incomplete until the user
      // has clicked at least three points and released the compute button on it.
      m_pSelection->m_bClosed = FALSE;
      m_bSelectionComplete = 0;
      return TRUE;
    case SNAKE_RECTANGLE: m_pSelection.reset(make(new CRectangularSnake(&limits, 1, 0, 1, 1, CRealPoint(0, 0)))); break;
    case SNAKE_CIRCLE: m_pSelection.reset(make(new CCircularSnake(&limits, 1, 0, 1, 1, CRealPoint(0, 0)))); break;
    case SNAKE_FREQUENCY_PORTION:
      m_pSelection.reset(make(new CFrequencyPortionSnake(&limits, 1, 0, 1, 1, CRealPoint(0, 0))));
      break;
    default: return FALSE;
  }
  m_bSelectionComplete = 1;
  return TRUE;
}

void C3DStressReserve::SetRect(const CRect& rect) {
  // The base class goes first because GraphArea depends on the new rectangle. The shapes of both
  // modes are then refitted, also the ones not on display.
  CMetrologyReserve::SetRect(rect);
  const RECT limits = GraphArea();
  for (CSnake* s : {m_pSelection.get(), m_pZone1.get(), m_pZone2.get()})
    if (s) {
      s->SetLimits(limits);
      s->UpdateDevicePoints();
      s->UpdateBounds();
    }
}

// ---- computation ----

void C3DStressReserve::ComputeStressMaps() {
  const CDiscMatrix* d = Disc();
  if (!d) return;
  // The degree comes from the stress operator of this frame's bank item. Without a document, a
  // bank position or such an operator, 5 is used.
  int degree = 5;
  if (m_pDocument && m_nBankPosition >= 0)
    if (const CBankItem* item = m_pDocument->m_Bank.GetItemAt(m_nBankPosition))
      if (const auto* op = dynamic_cast<const CStressOperator*>(item->m_pOperator)) degree = op->m_nPolynomeDegree;
  const CProxyBarGraph progress;
  std::unique_ptr<CDiscMatrix> stress, radius;
  // The old maps go before the build, so a failure leaves none rather than maps of earlier
  // constants. ComputeResults then leaves its results at NO_VALUE.
  m_pStressMap.reset();
  m_pRadiusMap.reset();
  m_pDeflectionMap.reset();
  if (!BuildStressMaps(*d, degree, StressFactor(), m_strStressUnit, stress, radius, &progress)) return;
  m_pStressMap = std::move(stress);
  m_pRadiusMap = std::move(radius);
  m_pDeflectionMap = std::make_unique<CDiscMatrix>(*m_pRadiusMap);
}

// Refills m_dResults from the stress map and the zones, then the table. It must run again after a
// change of maps, zones, constants or visible values, since hidden zone results are not measured.
void C3DStressReserve::ComputeResults() {
  CWaitCursor wait;
  CSnake* single = m_b2ZonesMode ? nullptr : m_pSelection.get();
  // The zone measurement is skipped unless one of its three values is visible. The deltas follow
  // the same rule and also need both zones.
  const BOOL lines = single && (Visible(RESULT_LINE_DEFLECTION) || Visible(RESULT_LINE_RADIUS) ||
                                Visible(RESULT_LINE_STRESS));
  const BOOL deltas = m_b2ZonesMode && m_pZone1 && m_pZone2 &&
                      (Visible(RESULT_DEFLECTION_DELTA) || Visible(RESULT_RADIUS_DELTA) || Visible(RESULT_STRESS_DELTA));
  std::fill(m_dResults, m_dResults + RESULT_COUNT, NO_VALUE);
  const CDiscMatrix* d = Disc();
  if (!d || !m_pStressMap) return;
  // Brings k / stress from micrometres to the unit of the radius map: 1 when that is µm, and 0.001
  // / 1000 = 1e-6 when it is m.
  const double ratio = UnitToMillimetreFactor(u"µm") / StudyUnitFactor(m_pRadiusMap ? m_pRadiusMap->GetLengthUnit(AXIS_Z) : CString(u"µm"));
  // The registry holds a percentage: the default of 2.0 becomes a fraction of 0.02.
  const double limit = ReadUserRegistryDouble(LoadStringById(IDS_3D_STRESS_SECTION), u"LinePortionLimit", 2.0) * 0.01;
  const double k = StressFactor();
  const double zUnit = StudyUnitFactor(d->GetLengthUnit(AXIS_Z));
  const TStressBands bands = ComputeStressBands(*m_pStressMap);
  m_dResults[RESULT_AVERAGE_STRESS] = bands.dAverage;
  m_dResults[RESULT_MAXIMUM_STRESS] = bands.dMaximum;
  m_dResults[RESULT_CENTER_STRESS] = bands.dCentre;
  // A stress of 0 has no radius: no value rather than an infinite one.
  auto radius = [&](double s) { return s != 0 && s != NO_VALUE ? k / s * ratio : NO_VALUE; };
  // The radii are obtained by inverting the stress figures, not by averaging the radius map. They
  // keep the sign, so a negative stress gives a negative radius when k is positive.
  m_dResults[RESULT_AVERAGE_RADIUS] = radius(bands.dAverage);
  m_dResults[RESULT_MAXIMUM_RADIUS] = radius(bands.dMaximum);
  m_dResults[RESULT_CENTER_RADIUS] = radius(bands.dCentre);
  // An open polygon encloses nothing to measure yet, so its line results stay at NO_VALUE.
  if (lines && m_bSelectionComplete) {
    double deflection = 0, stress = 0;
    int count = 0;
    MeasureStressZone(*d, *m_pStressMap, *single, limit, deflection, stress, count);
    // A count of 0 means that no point contributed, and the zeros in deflection and stress are
    // then not results.
    if (count > 0) {
      // The division takes millimetres to the disc's Z unit: 0.005 mm on a µm disc is 0.005 /
      // 0.001 = 5.
      m_dResults[RESULT_LINE_DEFLECTION] = deflection / zUnit;
      m_dResults[RESULT_LINE_STRESS] = stress;
      m_dResults[RESULT_LINE_RADIUS] = radius(stress);
    }
  }
  if (deltas) {
    double d1 = 0, s1 = 0, d2 = 0, s2 = 0;
    int n1 = 0, n2 = 0;
    MeasureStressZone(*d, *m_pStressMap, *m_pZone1, limit, d1, s1, n1);
    MeasureStressZone(*d, *m_pStressMap, *m_pZone2, limit, d2, s2, n2);
    // Second zone minus first, and only when both figures are non-zero; otherwise the delta stays
    // at NO_VALUE.
    if (d1 != 0 && d2 != 0) m_dResults[RESULT_DEFLECTION_DELTA] = (d2 - d1) / zUnit;
    if (s1 != 0 && s2 != 0) {
      m_dResults[RESULT_STRESS_DELTA] = s2 - s1;
      // This is the radius that belongs to the stress difference, not the difference of the two
      // zones' radii.
      m_dResults[RESULT_RADIUS_DELTA] = radius(s2 - s1);
    }
  }
  const CRect results = GetResultsRect();
  UpdateResultsTable(results.left, results.top, results.right, results.bottom);
}

// ---- results ----

void C3DStressReserve::GetResultsTableSize(int& nColumns, int& nRows) const {
  CMetrologyReserve::GetResultsTableSize(nColumns, nRows);
  // Each value takes two cells, one for its name and one for the number with its unit.
  nColumns *= 2;
}

// Sends each visible value two ways: as text into the table cells and as a raw number to the
// result manager. It reads m_dResults and measures nothing itself.
void C3DStressReserve::UpdateResultsTable(int left, int top, int right, int bottom) {
  const CDiscMatrix* d = Disc();
  if (!d) return;
  CResultManager* results = BeginResultsTable(*this);
  const CString radiusUnit = m_pRadiusMap ? m_pRadiusMap->GetLengthUnit(AXIS_Z) : CString(u"µm");
  const CString zUnit = d->GetLengthUnit(AXIS_Z);
  int row = 0, column = 0;
  for (int i = 0; i < RESULT_COUNT && i < m_Descriptors.GetSize(); ++i) {
    if (!Visible(i)) continue;
    const CString unit = IsStressResult(i) ? m_strStressUnit : IsDeflectionResult(i) ? zUnit : radiusUnit;
    // A local copy, so blanking a value for the current mode leaves m_dResults as computed.
    double v = m_dResults[i];
    // the line results belong to one zone, the deltas to two: the other mode shows no value
    const bool line = i >= RESULT_LINE_DEFLECTION && i <= RESULT_LINE_STRESS;
    const bool delta = i >= RESULT_DEFLECTION_DELTA;
    if ((line && m_b2ZonesMode) || (delta && !m_b2ZonesMode)) v = NO_VALUE;
    CString text;
    // A visible value without a number keeps its row and unit, with asterisks in place of the
    // figure.
    if (v == NO_VALUE) {
      text = u"***** " + unit;
    } else {
      text = FormatDisplayValue(v) + u" " + unit;
      if (IsStressResult(i))
        text += u" - " + LoadStringById(v > 0 ? IDS_STRESS_TENSILE : IDS_STRESS_COMPRESSIVE);
    }
    const CString name = LoadStringById(kStressValues[i].nNameId);
    CDisplayedValueDescriptor cell(*m_Descriptors[i]);
    // The unit is already part of the text, so the copied descriptor must not add it a second
    // time.
    cell.m_strUnit.Empty();
    cell.m_strName = SubstituteMicroSign(name);
    AddResultToTable(cell, CString(), row, column, FALSE);
    cell.m_strName = SubstituteMicroSign(text);
    AddResultToTable(cell, CString(), row, column, FALSE);
    if (results) results->AddResult(m_nReserveId, name, unit, v, CString());
  }
  // Must follow the loop: only then have the frame's current values been added, and what is left
  // over, such as a value now hidden, counts as stale.
  if (results) results->PurgeStaleResults(m_nReserveId);
  CMetrologyReserve::UpdateResultsTable(left, top, right, bottom);
}

// ---- image and drawing ----

BOOL C3DStressReserve::InvalidateResults() {
  // Despite its name this rebuilds the cached picture and leaves m_dResults alone. It is needed
  // after a change of map, Z display, interpolation, colours or size.
  CWaitCursor wait;
  m_pImageCache.reset();
  const auto* map = dynamic_cast<const CKXMatrix16*>(GetStudiable());
  if (!Disc()) return FALSE;
  const CRect graph = GraphArea();
  // The picture has at least 128 pixels each way, even in a small frame; DrawInRect then fits it
  // into the graph.
  const int w = std::max(128, static_cast<int>(graph.Width())), h = std::max(128, static_cast<int>(graph.Height()));
  m_pImageCache.reset(MakeDiscImage(map, w, h, m_bInterpolated, m_nDiscColor, m_BkColor, m_pZDisplay.get()));
  if (m_pImageCache && m_pPalette) ApplyPaletteToDIB(250, m_pPalette, m_pImageCache.get());
  // Marks the picture as current. DoDrawings rebuilds it when this state is 3 or more.
  m_nRedrawState = 0;
  return TRUE;
}

void C3DStressReserve::DoDrawings(CDC* pDC, int left, int top, int right, int bottom) {
  if (!pDC) return;
  CMetrologyReserve::DoDrawings(pDC, left, top, right, bottom);
  CRect graph, results;
  GetLayoutRect(&graph, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_GRAPH, FALSE);
  GetLayoutRect(&results, left, top, right, bottom, LAYOUT_FRAME, LAYOUT_RESULTS, FALSE);
  // The square is taken before any printer scaling. Different horizontal and vertical resolutions
  // may then make it unequal in device pixels, though it prints round.
  graph = SquareOf(graph);
  int pen = 1, fontHeight = StudyCaptionHeight(), gap4 = 4, gap8 = 8;
  const BOOL printing = pDC->IsPrinting();
  if (printing) {
    graph = ScaleRectToDeviceDpi(pDC, graph.left, graph.top, graph.right, graph.bottom);
    results = ScaleRectToDeviceDpi(pDC, results.left, results.top, results.right, results.bottom);
    pen = std::max(1, ScaleYToDeviceDpi(pDC, 1));
    fontHeight = ScaleYToDeviceDpi(pDC, fontHeight);
    gap4 = ScaleYToDeviceDpi(pDC, 4);
    gap8 = ScaleYToDeviceDpi(pDC, 8);
  }
  const CDiscMatrix* d = Disc();
  if (!d || (printing && !m_bPrintable)) return;
  // Loading an archive and changing maps set the state to 3, so the rebuild happens here at the
  // latest.
  if (m_nRedrawState >= 3 || !m_pImageCache) InvalidateResults();
  const int saved = pDC->SaveDC();
  std::unique_ptr<CDIB> printed;
  CDIB* picture = m_pImageCache.get();
  // Printing renders its own picture at the printer's pixel size instead of enlarging the screen
  // one. The local pointer owns it until drawing ends.
  if (printing) {
    const auto* map = dynamic_cast<const CKXMatrix16*>(GetStudiable());
    printed.reset(MakeDiscImage(map, graph.Width(), graph.Height(), m_bInterpolated, m_nDiscColor, m_BkColor,
                                m_pZDisplay.get()));
    if (printed && m_pPalette) ApplyPaletteToDIB(250, m_pPalette, printed.get());
    picture = printed.get();
  }
  if (picture)
    picture->DrawInRect(pDC, graph.left, graph.top, graph.right, graph.bottom, 1, nullptr, m_BkColor == 7,
                        kStressBackgroundEntry, SRCCOPY, COLORONCOLOR);
  CPen outline(PS_SOLID, pen, GetStandardColor(GetContrastColourIndex(m_nDiscColor)));
  CPen* oldPen = pDC->SelectObject(&outline);
  // The radial scan lines of the disc, one per row, over its picture.
  {
    // Adapter that turns line ends given as fractions of the disc into device pixels: 0.25 across
    // a 320 wide graph at left 10 gives 10 + 80 = 90. Since it uses the rectangle being drawn, it
    // serves screen and printer alike.
    struct CGraphLines : IDiscLineView {
      CRect r;
      void FractionsToLine(double x0, double y0, double x1, double y1, int line[6]) const override {
        line[0] = r.left + SaturatedRound(x0 * r.Width());
        line[1] = r.top + SaturatedRound(y0 * r.Height());
        line[2] = r.left + SaturatedRound(x1 * r.Width());
        line[3] = r.top + SaturatedRound(y1 * r.Height());
        line[4] = line[5] = 0;
      }
    } view;
    view.r = graph;
    std::vector<TDiscLine> lines;
    if (ComputeDiscRadialLines(d, view, lines))
      for (const TDiscLine& l : lines) {
        pDC->MoveTo(l.v[0], l.v[1]);
        pDC->LineTo(l.v[2], l.v[3]);
      }
  }
  if (!m_bShowNotch) {
    const POINT box[5] = {{graph.left, graph.top}, {graph.right, graph.top}, {graph.right, graph.bottom},
                          {graph.left, graph.bottom}, {graph.left, graph.top}};
    pDC->Polyline(box, 5);
  } else if (graph.Height() > 0) {
    // Angle 0 puts the notch at the bottom and angles grow counterclockwise. 0 gives -90 degrees,
    // so cos is 0, sin is -1 and y0 = c.y + r; 90 gives the right edge and 180 the top. The sine
    // is subtracted because y grows downwards.
    const double theta = m_dNotchAngle * M_PI / 180.0 - M_PI / 2;
    const CPoint c = graph.CenterPoint();
    const int h = graph.Height(), w = graph.Width(), r = h / 2;
    // The factor w / h is 1 on screen and corrects for a printer whose two resolutions differ.
    const int x0 = SaturatedRound(c.x + static_cast<double>(w) / h * r * std::cos(theta));
    const int y0 = SaturatedRound(c.y - r * std::sin(theta));
    // The tip lies on the disc's edge and the other corners 6 units outwards, 45 degrees to either
    // side. The tip is repeated to close the outline.
    const POINT tri[4] = {
        {x0, y0},
        {SaturatedRound(x0 + 6 * std::cos(theta - M_PI / 4)),
         SaturatedRound(y0 - 6 * std::sin(theta - M_PI / 4))},
        {SaturatedRound(x0 + 6 * std::cos(theta + M_PI / 4)),
         SaturatedRound(y0 - 6 * std::sin(theta + M_PI / 4))},
        {x0, y0}};
    pDC->Polyline(tri, 4);
  }
  pDC->SelectObject(oldPen);
  {
    CFont font;
    font.CreateFont(-fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_PRECIS,
                    CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FF_SWISS, LoadStringById(IDS_FONT_FACE_SANS));
    CFont* oldFont = pDC->SelectObject(&font);
    pDC->SetTextColor(GetStandardColor(m_nTextColor));
    pDC->SetBkMode(TRANSPARENT);
    pDC->SetTextAlign(TA_CENTER);
    static const UINT kTitles[4] = {IDS_DIFFERENCE_MAP_TITLE, IDS_DEFLECTION_MAP_TITLE, IDS_CURVATURE_MAP_TITLE,
                                    IDS_STRESS_MAP_TITLE};
    const CString unit = d->GetLengthUnit(AXIS_Z);
    const CString film = LoadStringById(IDS_STRESS_FILM_THICKNESS) + u" " +
                         FormatNumberWithPrefs(m_dFilmThickness / StudyUnitFactor(unit)) + u" " + unit;
    CRgn clip;
    clip.CreateRectRgn(left, top, right, graph.bottom);
    pDC->SelectClipRgn(&clip);
    // in the band above the disc, where they cross no picture
    const int first = graph.top - 2 * fontHeight - gap8 - gap4 / 2;
    pDC->TextOut(graph.CenterPoint().x, first, LoadStringById(kTitles[std::clamp(m_nDisplayedMap, 0, 3)]));
    pDC->TextOut(graph.CenterPoint().x, first + fontHeight + gap4, SubstituteMicroSign(film));
    pDC->SelectClipRgn(nullptr);
    // The font is destroyed at the end of this block, so it must leave the device context first.
    pDC->SelectObject(oldFont);
  }
  CSnake* shapes[2];
  const int n = ModeShapes(shapes);
  // On paper the shapes are given the scaled square. On screen the rectangle is empty, as their
  // limits already come from GraphArea.
  for (int i = 0; i < n; ++i) shapes[i]->Draw(pDC, printing ? static_cast<RECT>(graph) : RECT{0, 0, 0, 0});
  pDC->RestoreDC(saved);
  if (m_bSelectionComplete) {
    if (m_bShowParameters && m_pListText) m_pListText->Draw(pDC, results);
    return;
  }
  // Until the selection is complete, the results area shows the compute button instead of the
  // list. Fewer than three points enclose no area, which marks the button as not yet usable.
  const BOOL incomplete = !m_pSelection || m_pSelection->GetPointCount() < 3;
  DrawReserveButton(MakeStudyButton(*this, IDS_SH3D_COMPUTE, m_bButtonPressed, incomplete, GetComputeButtonRect()), pDC);
}

// ---- mouse and keys ----

void C3DStressReserve::UpdateCursor(UINT nFlags, int x, int y) {
  // The cursor announces what a click would do, so the tests follow the order in OnLButtonDown:
  // handles, bodies, then adding a polygon point.
  const CPoint p = ClientToPage(m_pView, x, y);
  if (!Disc() || !GraphArea().PtInRect(p)) {
    CMetrologyReserve::UpdateCursor(nFlags, x, y);
    return;
  }
  CSnake* shapes[2];
  const int n = ModeShapes(shapes);
  if (n == 0) {
    ::SetCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_CURSOR_SECTOR)));
    return;
  }
  for (int i = 0; i < n; ++i) {
    CSnake& s = *shapes[i];
    // HitTestHandle changes m_nGrabbedPoint, which also tells RemoveSelectedPoint and MovePoint
    // which point is meant. The old value is put back on a miss, so hovering over nothing does not
    // lose the selected point.
    const int grabbed = s.m_nGrabbedPoint;
    if (s.HitTestHandle(p)) {
      // Numbers from 32512 (IDC_ARROW) upwards are system cursors and load without a module;
      // smaller ones are in the program's resources.
      const UINT cursor = s.GetCursor(s.m_nGrabbedPoint);
      ::SetCursor(cursor >= 32512 ? ::LoadCursor(nullptr, MAKEINTRESOURCE(cursor))
                                  : ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(cursor)));
      return;
    }
    s.m_nGrabbedPoint = grabbed;
    if (s.GetKind() != SNAKE_FREE_POLYGON && s.HitTestBody(nFlags, p)) {
      ::SetCursor(::LoadCursor(nullptr, IDC_SIZEALL));
      return;
    }
  }
  if (nFlags & kShiftFlag) {
    CMetrologyReserve::UpdateCursor(nFlags, x, y);
    return;
  }
  if (!m_b2ZonesMode && m_nSnakeType == SNAKE_FREE_POLYGON)
    ::SetCursor(::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(IDC_CURSOR_SECTOR)));
  else ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
}

// Tries the targets in order: a handle, a shape's body, a new polygon point, the compute button,
// then the base class. The handles of both zones are tried before either body, so one zone's body
// cannot cover the other's handle.
void C3DStressReserve::OnLButtonDown(UINT nFlags, int x, int y) {
  const CPoint p = ClientToPage(m_pView, x, y);
  const CRect graph = GraphArea();
  m_ptLast = p;
  // The right and bottom sides of a clip rectangle are exclusive, so 1 is added to let the pointer
  // reach the graph's last edge.
  m_rcClip = CRect(graph.left, graph.top, graph.right + 1, graph.bottom + 1);
  m_nDragMode = DRAG_NONE;
  m_pDragged = nullptr;
  if (!Disc()) {
    CMetrologyReserve::OnLButtonDown(nFlags, x, y);
    return;
  }
  auto confine = [&]() { m_dragClip.Confine(m_pView, m_rcClip); };
  CSnake* shapes[2];
  const int n = ModeShapes(shapes);
  for (int i = 0; i < n; ++i) {
    CSnake& s = *shapes[i];
    if (s.HitTestHandle(p)) {
      m_nDragMode = DRAG_HANDLE;
      m_pDragged = &s;
      confine();
      return;
    }
  }
  for (int i = 0; i < n; ++i) {
    CSnake& s = *shapes[i];
    if (s.GetKind() != SNAKE_FREE_POLYGON && s.HitTestBody(nFlags, p)) {
      m_nDragMode = DRAG_SHAPE;
      m_pDragged = &s;
      // A portion is moved by the pointer's position rather than by an offset, so its bounding box
      // sets no limit on the pointer.
      if (s.GetKind() != SNAKE_FREQUENCY_PORTION) {
        // the whole shape stays inside the graph while it moves
        const RECT b = s.GetBoundingRect(TRUE);
        // Limits the pointer rather than the shape. In a graph from 0 to 300 with the box from 100
        // to 160 and the pointer at 120, the clip runs from 20 to 261: pointer 20 puts the box at
        // 0, pointer 260 puts its right side at 300.
        m_rcClip.left += p.x - b.left;
        m_rcClip.top += p.y - b.top;
        m_rcClip.right -= b.right - p.x;
        m_rcClip.bottom -= b.bottom - p.y;
        // A shape as large as the graph leaves no room to move. One pixel is kept so that the clip
        // is not empty or inverted.
        if (m_rcClip.right <= m_rcClip.left) m_rcClip.right = m_rcClip.left + 1;
        if (m_rcClip.bottom <= m_rcClip.top) m_rcClip.bottom = m_rcClip.top + 1;
      }
      confine();
      return;
    }
  }
  const bool freePolygon = !m_b2ZonesMode && m_nSnakeType == SNAKE_FREE_POLYGON && m_pSelection;
  // A click on free ground adds a point even to a finished polygon, which is opened again and
  // needs the compute button once more. With Shift held the click goes to the base class.
  if (freePolygon && graph.PtInRect(p) && !(nFlags & kShiftFlag)) {
    m_pSelection->SetMessageReceiver(ShowUserMessage);
    m_pSelection->AddDevicePoint(p);
    m_pSelection->UpdateBounds();
    m_pSelection->m_bClosed = FALSE;
    m_bSelectionComplete = 0;
    Redraw();
    return;
  }
  // Pressing only arms the button; OnLButtonUp does the work if the release is also on it.
  if (freePolygon && !m_bSelectionComplete && GetComputeButtonRect().PtInRect(p)) {
    m_bButtonPressed = TRUE;
    m_rcClip = m_rect;
    confine();
    Redraw();
    return;
  }
  CMetrologyReserve::OnLButtonDown(nFlags, x, y);
}

void C3DStressReserve::OnMouseMove(UINT nFlags, int x, int y) {
  if (m_nDragMode == DRAG_NONE || !m_pDragged) {
    UpdateCursor(nFlags, x, y);
    return;
  }
  CPoint p = ClientToPage(m_pView, x, y);
  // the confinement, also for moves that do not come from the system's pointer
  p.x = std::clamp<LONG>(p.x, m_rcClip.left, std::max(m_rcClip.left, m_rcClip.right - 1));
  p.y = std::clamp<LONG>(p.y, m_rcClip.top, std::max(m_rcClip.top, m_rcClip.bottom - 1));
  if (m_nDragMode == DRAG_HANDLE) {
    m_pDragged->MovePoint(m_pDragged->m_nGrabbedPoint, p);
  } else {
    const CPoint delta(p.x - m_ptLast.x, p.y - m_ptLast.y);
    // For a portion MoveBy takes the pointer position itself, for the other kinds the step since
    // the last event.
    if (m_pDragged->GetKind() == SNAKE_FREQUENCY_PORTION) m_pDragged->MoveBy(p);
    else if (delta.x != 0 || delta.y != 0) m_pDragged->MoveBy(delta);
  }
  m_pDragged->UpdateBounds();
  // The clamped point is stored, so pointer travel beyond the limits adds no movement to the next
  // step.
  m_ptLast = p;
  Redraw();
}

void C3DStressReserve::OnLButtonUp(UINT, int x, int y) {
  m_dragClip.Release();
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  if (m_bButtonPressed) {
    m_bButtonPressed = FALSE;
    const CPoint p = ClientToPage(m_pView, x, y);
    // Releasing outside the button, or with fewer than three points, abandons the press and leaves
    // the polygon open.
    if (GetComputeButtonRect().PtInRect(p) && m_pSelection && m_pSelection->GetPointCount() > 2) {
      m_pSelection->m_bClosed = TRUE;
      m_bSelectionComplete = 1;
      ComputeResults();
    }
  } else if (m_nDragMode != DRAG_NONE) {
    // The zone is measured once, when the drag ends; during the move only the shape is redrawn.
    ComputeResults();
  }
  m_nDragMode = DRAG_NONE;
  m_pDragged = nullptr;
  Redraw();
}

void C3DStressReserve::OnKeyDown(UINT nChar, UINT, UINT) {
  // Points can be removed only from a free polygon in single zone mode, and not during a drag,
  // which still refers to a point by its index.
  if (m_b2ZonesMode || m_nSnakeType != SNAKE_FREE_POLYGON || !m_pSelection || m_nDragMode != DRAG_NONE) return;
  if (nChar != kBackspaceKey && nChar != kDeleteKey) return;
  m_pSelection->SetMessageReceiver(ShowUserMessage);
  if (!m_pSelection->RemoveSelectedPoint()) return;
  m_pSelection->UpdateBounds();
  // Below three points there is no area, so the polygon opens again and the compute button
  // returns. With more, the results follow at once, though an unfinished polygon still gets no
  // line values.
  if (m_pSelection->GetPointCount() < 3) {
    m_pSelection->m_bClosed = FALSE;
    m_bSelectionComplete = 0;
  } else {
    ComputeResults();
  }
  Redraw();
}

// With a document the update goes to its views and bars; a frame without one can only invalidate
// itself.
void C3DStressReserve::Redraw() {
  if (m_pDocument) m_pDocument->UpdateViewsAndBars(nullptr, HINT_RESERVE, this);
  else InvalidateInViews();
}

// ---- commands ----

BOOL C3DStressReserve::SelectZones(int nKind, BOOL bTwoZones) {
  // The kind and the mode must be set before the zones are created, since CreateSelectionZones
  // reads both. Choosing the current kind again puts the zones back to their defaults.
  m_nSnakeType = nKind;
  m_b2ZonesMode = bTwoZones ? 1 : 0;
  CreateSelectionZones();
  // A new free polygon has no points, so there is nothing to measure yet.
  if (nKind != SNAKE_FREE_POLYGON || bTwoZones) ComputeResults();
  Redraw();
  return TRUE;
}

void C3DStressReserve::RebuildAfterMapChange() {
  // Callers set m_nDisplayedMap and build the maps first, because the Z display is read from the
  // map on display. If no picture can be made for lack of a disc, the state stays at 3 and the
  // next drawing tries again.
  m_nRedrawState = 3;
  // each map its own scale: the computed maps show their values as they are
  if (m_pZDisplay) m_pZDisplay->m_bInitialised = FALSE;
  // Clearing the flag above makes this start again from the new map. The picture comes last
  // because it uses the resulting display settings.
  InitZDisplayFromStudiable();
  if (m_pZDisplay && m_nDisplayedMap != MAP_DIFFERENCE) InitAxisDescriptor();
  InvalidateResults();
}

// The dialog works in the disc's Z unit: 0.0002 mm on a µm disc shows as 0.2 and is multiplied
// back on OK. Returns FALSE when cancelled or when a number is unusable, TRUE when the values are
// valid, changed or not.
BOOL C3DStressReserve::EditThicknesses() {
  const CDiscMatrix* d = Disc();
  if (!d) return FALSE;
  const CString unit = d->GetLengthUnit(AXIS_Z);
  const double f = StudyUnitFactor(unit);
  C3DStressStudyDlg dlg(m_pView ? static_cast<CWnd*>(m_pView) : nullptr);
  dlg.m_nStressUnit = m_strStressUnit == u"MPa" ? 0 : 1;
  dlg.m_dWaferThickness = m_dWaferThickness / f;
  dlg.m_dFilmThickness = m_dFilmThickness / f;
  dlg.m_strThicknessUnit = unit;
  dlg.m_dElasticConstant = m_dElasticity;
  if (dlg.DoModal() != IDOK) return FALSE;
  const CString newUnit = dlg.m_nStressUnit == 0 ? CString(u"MPa") : CString(u"dynes/cm²");
  const double ts = dlg.m_dWaferThickness * f, tf = dlg.m_dFilmThickness * f, e = dlg.m_dElasticConstant;
  // a number the dialog let through but no thickness can be keeps what was there
  if (!(std::isfinite(ts) && ts > 0 && std::isfinite(tf) && tf > 0 && std::isfinite(e) && e > 0)) return FALSE;
  // Unchanged values skip the rebuild. Dividing and multiplying by the factor may alter the last
  // bit, which costs no more than a rebuild.
  if (newUnit == m_strStressUnit && ts == m_dWaferThickness && tf == m_dFilmThickness && e == m_dElasticity)
    return TRUE;
  m_strStressUnit = newUnit;
  m_dWaferThickness = ts;
  m_dFilmThickness = tf;
  m_dElasticity = e;
  // The new constants change k, so the maps come first, then scale and picture, then the results
  // measured on them.
  ComputeStressMaps();
  RebuildAfterMapChange();
  ComputeResults();
  Redraw();
  return TRUE;
}

BOOL C3DStressReserve::OnCommand(UINT nID) {
  if (!Disc()) return CMetrologyReserve::OnCommand(nID);
  // A colour takes two commands: opening the popup stores its id in m_nPendingFillInCommand, and
  // the pick that follows carries only an index. The stored id tells whether the pick is for the
  // disc or the frame background.
  if (IsColourPick(nID, 999) && m_nPendingFillInCommand == ID_DISC_BACKGROUND_COLOR) {
    const int pick = static_cast<int>(nID - KX_FIRST_AUTO_COMMAND);
    if (pick == 7 || pick == m_nDiscColor || pick > kMaxFrameColorIndex) return FALSE;
    m_nDiscColor = pick;
    InvalidateResults();
    Redraw();
    return TRUE;
  }
  if (IsColourPick(nID, 999) && m_nPendingFillInCommand == ID_STUDY_BACKGROUND_COLOR) {
    const BOOL handled = CMetrologyReserve::OnCommand(nID);
    // The picture is rendered with the background colour in it, so a new colour needs a new
    // picture and not just a redraw.
    if (handled) InvalidateResults();
    Redraw();
    return handled;
  }
  switch (nID) {
    case ID_STUDY_PARAMETER_LIST: {
      const BOOL handled = CMetrologyReserve::OnCommand(nID);
      // A value that has just become visible may not have been measured, because ComputeResults
      // passes over hidden zone results.
      if (handled) ComputeResults();
      Redraw();
      return handled;
    }
    case ID_DISC_BACKGROUND_COLOR: {
      m_nPendingFillInCommand = nID;
      if (CKXMenu* sub = m_pMenu && m_pMenu->m_hMenu ? m_pMenu->GetSubMenuById(nID) : nullptr)
        FrameTrackMenuUnderToolbarButton(nID, sub);
      return TRUE;
    }
    case ID_SNAKE_FREE: return SelectZones(SNAKE_FREE_POLYGON, FALSE);
    case ID_SNAKE_RECTANGLE: return SelectZones(SNAKE_RECTANGLE, FALSE);
    case ID_SNAKE_CIRCLE: return SelectZones(SNAKE_CIRCLE, FALSE);
    case ID_STRESS_PORTION_ZONE: return SelectZones(SNAKE_FREQUENCY_PORTION, FALSE);
    case ID_STRESS_TWO_RECTANGLES: return SelectZones(SNAKE_RECTANGLE, TRUE);
    case ID_STRESS_TWO_PORTIONS: return SelectZones(SNAKE_FREQUENCY_PORTION, TRUE);
    case ID_DISC_INTERPOLATED:
    case ID_DISC_POINTS: {
      const int interpolated = nID == ID_DISC_INTERPOLATED ? 1 : 0;
      if (m_bInterpolated == interpolated) return TRUE;
      m_bInterpolated = interpolated;
      InvalidateResults();
      Redraw();
      return TRUE;
    }
    case ID_STRESS_DIFFERENCE_MAP:
    case ID_STRESS_DEFLECTION_MAP:
    case ID_STRESS_CURVATURE_MAP:
    case ID_STRESS_STRESS_MAP: {
      // The four command ids must stay consecutive and in the order of the MAP_ values, as their
      // distance from the first is the map index.
      const int map = static_cast<int>(nID - ID_STRESS_DIFFERENCE_MAP);
      if (map != m_nDisplayedMap) {
        m_nDisplayedMap = map;
        RebuildAfterMapChange();
        Redraw();
      }
      return TRUE;
    }
    case ID_STRESS_NOTCH_ANGLE: {
      CGetValueDialog dlg(m_pView ? static_cast<CWnd*>(m_pView) : nullptr);
      dlg.m_strPrompt = LoadStringById(IDS_NOTCH_ANGLE_PROMPT);
      dlg.m_strUnit = u"°";
      dlg.m_dValue = m_dNotchAngle;
      dlg.m_dMin = 0;
      dlg.m_dMax = 360;
      if (dlg.DoModal() == IDOK && std::isfinite(dlg.m_dValue)) {
        m_dNotchAngle = dlg.m_dValue;
        Redraw();
      }
      return TRUE;
    }
    case ID_STRESS_THICKNESS_UNIT: EditThicknesses(); return TRUE;
    default: break;
  }
  return CMetrologyReserve::OnCommand(nID);
}

void C3DStressReserve::OnUpdateCommandUI(CCmdUI* pCmdUI) {
  if (!pCmdUI) return;
  int index = -1;
  // Also resolves an entry of a colour popup to the command that owns the popup. The index is then
  // the colour, and stays at -1 for the command itself.
  const UINT id = CommandOfUpdate(*pCmdUI, index, 999);
  const bool single = !m_b2ZonesMode;
  auto radio = [&](bool on) {
    pCmdUI->Enable(Disc() != nullptr);
    pCmdUI->SetRadio(on);
  };
  switch (id) {
    case ID_DISC_BACKGROUND_COLOR:
      if (index >= 0) pCmdUI->SetCheck(index == m_nDiscColor);
      else pCmdUI->Enable(Disc() != nullptr);
      return;
    case ID_SNAKE_FREE: radio(single && m_nSnakeType == SNAKE_FREE_POLYGON); return;
    case ID_SNAKE_RECTANGLE: radio(single && m_nSnakeType == SNAKE_RECTANGLE); return;
    case ID_SNAKE_CIRCLE: radio(single && m_nSnakeType == SNAKE_CIRCLE); return;
    case ID_STRESS_PORTION_ZONE: radio(single && m_nSnakeType == SNAKE_FREQUENCY_PORTION); return;
    case ID_STRESS_TWO_RECTANGLES: radio(!single && m_nSnakeType == SNAKE_RECTANGLE); return;
    case ID_STRESS_TWO_PORTIONS: radio(!single && m_nSnakeType == SNAKE_FREQUENCY_PORTION); return;
    case ID_DISC_INTERPOLATED: radio(m_bInterpolated != 0); return;
    case ID_DISC_POINTS: radio(m_bInterpolated == 0); return;
    case ID_STRESS_DIFFERENCE_MAP: radio(m_nDisplayedMap == MAP_DIFFERENCE); return;
    case ID_STRESS_DEFLECTION_MAP: radio(m_nDisplayedMap == MAP_DEFLECTION); return;
    case ID_STRESS_CURVATURE_MAP: radio(m_nDisplayedMap == MAP_CURVATURE); return;
    case ID_STRESS_STRESS_MAP: radio(m_nDisplayedMap == MAP_STRESS); return;
    case ID_STRESS_NOTCH_ANGLE:
    case ID_STRESS_THICKNESS_UNIT: pCmdUI->Enable(Disc() != nullptr); return;
    default: CMetrologyReserve::OnUpdateCommandUI(pCmdUI);
  }
}

// Edits the menu the base class has built. Items are placed relative to the base's own entries, so
// a changed base menu moves them or, for the first group, leaves them out.
BOOL C3DStressReserve::BuildContextMenu() {
  if (!CMetrologyReserve::BuildContextMenu()) return FALSE;
  CKXMenu& menu = *m_pMenu;
  DeleteMenuCommand(menu, ID_STUDY_NORMALIZE);
  // The background entry may be a plain item or already a popup, so both are looked for. If
  // neither is found, the whole first group is skipped.
  int at = menu.FindPosition(ID_STUDY_BACKGROUND_COLOR);
  if (at < 0) at = menu.FindPopupByCommand(ID_STUDY_BACKGROUND_COLOR);
  if (at >= 0) {
    CMenuInserter after(menu, at);
    after.ColourPopup(ID_DISC_BACKGROUND_COLOR, TRUE);
    after.Separator();
    for (UINT id : {ID_DISC_INTERPOLATED, ID_DISC_POINTS}) after.Item(id);
    after.Separator();
    for (UINT id : {ID_STRESS_DIFFERENCE_MAP, ID_STRESS_CURVATURE_MAP, ID_STRESS_STRESS_MAP, ID_STRESS_NOTCH_ANGLE})
      after.Item(id);
    after.Separator();
  }
  // Looked up only now, as the insertions above have shifted the positions. Without the fixed
  // scale entry the zone commands go to the end of the menu.
  at = menu.FindPosition(ID_STUDY_FIXED_SCALE);
  if (at < 0) at = static_cast<int>(menu.GetMenuItemCount()) - 1;
  CMenuInserter after(menu, at);
  after.Separator();
  for (UINT id : {ID_SNAKE_RECTANGLE, ID_SNAKE_CIRCLE, ID_STRESS_PORTION_ZONE, ID_SNAKE_FREE}) after.Item(id);
  after.Separator();
  InsertMenuItems(after, {ID_STRESS_TWO_RECTANGLES, ID_STRESS_TWO_PORTIONS, 0, ID_STRESS_THICKNESS_UNIT});
  RemoveDoubledSeparators(menu);
  return TRUE;
}

// ---- script commands ----

int C3DStressReserve::ExecuteTextCommand(const CString& strCommand) {
  // Splits the text at the first blank into keyword and argument. It returns 1 in each case, also
  // for unknown keywords and refused numbers, so the result tells a script nothing about success.
  CString text = strCommand;
  text.Trim();
  const int blank = text.Find(u' ');
  const CString keyword = blank < 0 ? text : text.Left(blank);
  CString argument = blank < 0 ? CString() : text.Mid(blank);
  argument.Trim();
  enum { ELASTICITY, WAFER, FILM, RECALC, NOTCH, NONE } which = NONE;
  if (keyword == u"SET_ELASTICITY_CONSTANT") which = ELASTICITY;
  else if (keyword == u"SET_WAFER_THICKNESS_CONSTANT") which = WAFER;
  else if (keyword == u"SET_FILM_THICKNESS_CONSTANT") which = FILM;
  else if (keyword == u"RECALC_MAPS") which = RECALC;
  else if (keyword == u"CHANGE_NOTCH_ANGLE") which = NOTCH;
  // Keywords are compared exactly, case included. An unknown one leaves the frame untouched.
  if (which == NONE) return 1;
  double value = 0;
  if (which != RECALC) {
    // one finite number; a thickness or a constant must also be above 0
    const bool ok = ParseCommandNumber(argument, value) && (which == NOTCH || value > 0);
    if (!ok) {
      SpyLogPrintf(u"3D stress: %s refused, \"%s\" is no valid number\n", keyword.GetString(), argument.GetString());
      return 1;
    }
  }
  switch (which) {
    case ELASTICITY: m_dElasticity = value; break;
    // Scripts give both thicknesses in micrometres whatever the disc's unit: 725 is stored as
    // 0.725 mm. The SET_ commands leave the maps alone; RECALC_MAPS rebuilds them with the
    // constants then in force.
    case WAFER: m_dWaferThickness = value * UnitToMillimetreFactor(u"um"); break;
    case FILM: m_dFilmThickness = value * UnitToMillimetreFactor(u"um"); break;
    case NOTCH:
      // fmod keeps the sign, so -90 stays -90 and becomes 270 below, while 450 becomes 90. The
      // notch is only drawn, not measured, hence the return without ComputeResults.
      m_dNotchAngle = std::fmod(value, 360.0);
      if (m_dNotchAngle < 0) m_dNotchAngle += 360.0;
      Redraw();
      return 1;
    case RECALC:
      ComputeStressMaps();
      RebuildAfterMapChange();
      break;
    default: break;
  }
  ComputeResults();
  Redraw();
  return 1;
}

// ---- settings ----

BOOL C3DStressReserve::ExchangeSettings(CSettingsExchange& x) {
  if (!CMetrologyReserve::ExchangeSettings(x)) return FALSE;
  // The two switches have always gone through the registry helpers.
  if (x.IsSaving()) {
    CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, x.Key(), u"Interpolated", m_bInterpolated);
    CRegistryHelpers::WriteRegistryInt(HKEY_CURRENT_USER, x.Key(), u"b2ZonesMode", m_b2ZonesMode);
  } else {
    m_bInterpolated = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, x.Key(), u"Interpolated", 1) != 0 ? 1 : 0;
    m_b2ZonesMode = CRegistryHelpers::ReadRegistryInt(HKEY_CURRENT_USER, x.Key(), u"b2ZonesMode", 0) == 1 ? 1 : 0;
  }
  // A number outside 0 to 3 falls outside the map indexes, so the exchange is told the valid
  // range.
  x.Int(u"DisplayedMap", m_nDisplayedMap, MAP_STRESS, CSettingsExchange::InRange(0, 3));
  x.Int(u"SnakeType", m_nSnakeType, SNAKE_RECTANGLE, [](int kind) {
    return kind == SNAKE_FREE_POLYGON || kind == SNAKE_RECTANGLE || kind == SNAKE_CIRCLE ||
           kind == SNAKE_FREQUENCY_PORTION;
  });
  // The settings use the untranslated keys, so a stored visibility survives a change of language.
  x.Visibility(m_Descriptors, RESULT_COUNT, [](int i) { return kStressValues[i].pszKey; },
               [](int i) { return kStressValues[i].bVisible; }, TRUE);
  x.Positive(u"WaferThickness", m_dWaferThickness, 1.0);
  x.Positive(u"FilmThickness", m_dFilmThickness, 0.2);
  x.Positive(u"WaferElasticityConstant", m_dElasticity, 2.29e12);
  x.String(u"StressUnit", m_strStressUnit, u"MPa");
  // Only two units are known here; anything else read from the settings becomes MPa.
  if (x.IsLoading() && m_strStressUnit != u"dynes/cm²") m_strStressUnit = u"MPa";
  return TRUE;
}

// ---- archive ----

void C3DStressReserve::Serialize(CArchive& ar) {
  // The reading half below must take the fields in exactly this order. A new field needs a higher
  // schema number and its own schema test there.
  if (ar.IsStoring()) {
    SerializeFrameBase<CMetrologyReserve>(ar, *this);
    ar << static_cast<LONG>(m_nSnakeType);
    ar.WriteObject(m_pSelection.get());
    ar << static_cast<LONG>(m_b2ZonesMode);
    ar.WriteObject(m_pZone1.get());
    ar.WriteObject(m_pZone2.get());
    ar << static_cast<LONG>(m_bSelectionComplete) << static_cast<LONG>(m_bInterpolated)
       << static_cast<LONG>(m_nDiscColor) << static_cast<LONG>(m_nDisplayedMap);
    ar << m_dElasticity << m_dWaferThickness << m_dFilmThickness;
    ar << m_strStressUnit;
    ar << static_cast<LONG>(m_bShowNotch) << m_dNotchAngle;
    model_archive::WriteZeros(ar, kStressReservedBytes);
    return;
  }
  const int version = ArchiveFormatVersion(ar);
  const UINT schema = ReadStudyFrameBase(ar, *this, kSchema);
  // The object stays owned by o until its class is checked, so the exception for a wrong class
  // does not leak it. A null object is accepted and leaves the zone empty.
  auto readShape = [&](std::unique_ptr<CSnake>& owner) {
    std::unique_ptr<CObject> o(ar.ReadOwnedObject(RUNTIME_CLASS(CSnake)));
    auto* s = dynamic_cast<CSnake*>(o.get());
    if (o && !s) AfxThrowArchiveException(CArchiveException::badClass);
    o.release();
    owner.reset(s);
  };
  LONG kind = 0;
  ar >> kind;
  // An unknown kind is refused here, before it reaches the mode tests and CreateSelectionZones.
  if (kind != SNAKE_FREE_POLYGON && kind != SNAKE_RECTANGLE && kind != SNAKE_CIRCLE && kind != SNAKE_FREQUENCY_PORTION)
    AfxThrowArchiveException(CArchiveException::badIndex);
  m_nSnakeType = kind;
  readShape(m_pSelection);
  // Schema 1 knew a single selection only. The two-zone fields then keep the values from
  // construction.
  if (schema >= 2) {
    LONG two = 0;
    ar >> two;
    m_b2ZonesMode = two != 0 ? 1 : 0;
    readShape(m_pZone1);
    readShape(m_pZone2);
  }
  LONG complete = 1;
  ar >> complete;
  m_bSelectionComplete = complete != 0 ? 1 : 0;
  if (schema >= 3) {
    LONG interpolated = 1, map = MAP_STRESS;
    ar >> interpolated;
    m_bInterpolated = interpolated != 0 ? 1 : 0;
    // The colour is written as a plain LONG but read through a helper that takes the archive's
    // format version into account.
    m_nDiscColor = ReadColourIndex(ar, version);
    ar >> map;
    if (map < 0 || map > 3) AfxThrowArchiveException(CArchiveException::badIndex);
    m_nDisplayedMap = map;
    double e = 0, ts = 0, tf = 0;
    ar >> e >> ts >> tf;
    // The numbers are read into locals and checked first, so an infinite or undefined constant
    // does not reach the fields.
    if (!(std::isfinite(e) && std::isfinite(ts) && std::isfinite(tf)))
      AfxThrowArchiveException(CArchiveException::genericException);
    m_dElasticity = e;
    m_dWaferThickness = ts;
    m_dFilmThickness = tf;
    ar >> m_strStressUnit;
  }
  if (schema >= 4) {
    LONG show = 1;
    double angle = 0;
    ar >> show >> angle;
    if (!std::isfinite(angle)) AfxThrowArchiveException(CArchiveException::genericException);
    m_bShowNotch = show != 0 ? 1 : 0;
    m_dNotchAngle = angle;
  }
  model_archive::SkipBytes(ar, kStressReservedBytes, CArchiveException::endOfFile);
  // The maps and the picture are not stored. The maps come back with InitReserve, and this state
  // makes the picture be rendered anew.
  m_nRedrawState = 3;
}
