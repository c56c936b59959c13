/*
 * Builds a synthetic surface or profile from one set of parameters and gives it as the operator's
 * single result. The parameters live in m_p: InitOperator fills them from the user's profile,
 * DefineOperator lets the dialog edit them and stores them back, and Serialize carries them
 * through archives. RunOperator only reads them: it checks the sizes, prepares a matrix with
 * metric axes, has RunForm fill it with the generator of the chosen form, then adds the slope and
 * the outliers in that order. Two tables that pair profile names with members keep loading and
 * saving in step.
 */
#include "SurfaceGeneratorOperator.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "KXMatrix16.h"
#include "ModelArchive.h"
#include "OperatorHelpers.h"
#include "OperatorRunSupport.h"
#include "ProfileAccess.h"
#include "SurfaceGenerators.h"
#include "resource.h"
#include "ComputationContext.h"

// VERSIONABLE_SCHEMA lets objects stored under an older schema number reach Serialize, which
// branches on it; with the plain number the archive would refuse them.
IMPLEMENT_SERIAL(CSurfaceGeneratorOperator, COperator, CSurfaceGeneratorOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

using namespace operator_support;

namespace {

constexpr const WCHAR* kGeneratorSection = u"Dialogs\\SurfaceGenerator";
// Opens the reserved block when it holds the hole sizes and the orientation ("GNX1").
constexpr DWORD kExtrasMarker = 0x31584E47;
// Length of the block that ends each record from schema 4 on. The extras take 28 bytes of it, 4
// for the marker and 24 for three doubles.
constexpr size_t kReserve = 64;

LONG ReadLong(CArchive& ar) {
  LONG n = 0;
  ar >> n;
  return n;
}

double ReadDouble(CArchive& ar) {
  double d = 0.0;
  ar >> d;
  return d;
}

// The extras read from the reserved block, or the fixed defaults when it does not hold them.
void ReadExtras(const BYTE* block, TSurfaceGeneratorParameters& p) {
  // The defaults go in first, so a missing marker or an unusable value leaves them standing.
  p.m_dHoleSizeX = 25.0, p.m_dHoleSizeY = 25.0, p.m_dTheta = 10.0;
  // Put together from single bytes, lowest first, so the result does not depend on the byte order
  // of the machine. A block of zeros gives marker 0 and keeps the defaults.
  const DWORD marker = static_cast<DWORD>(block[0]) | static_cast<DWORD>(block[1]) << 8 |
                       static_cast<DWORD>(block[2]) << 16 | static_cast<DWORD>(block[3]) << 24;
  if (marker != kExtrasMarker) return;
  double v[3];
  for (int i = 0; i < 3; ++i) {
    uint64_t bits = 0;
    // Value i starts at byte 4 + 8 * i, that is at 4, 12 and 20. Its bytes are taken from the last
    // to the first because the lowest is stored first; memcpy then moves the bits into the double
    // without an aliasing cast.
    for (int k = 7; k >= 0; --k) bits = bits << 8 | block[4 + 8 * i + k];
    std::memcpy(&v[i], &bits, 8);
  }
  // Each value is tested alone: a NaN or an infinity falls back to its own default and the other
  // two are still used.
  if (std::isfinite(v[0])) p.m_dHoleSizeX = v[0];
  if (std::isfinite(v[1])) p.m_dHoleSizeY = v[1];
  if (std::isfinite(v[2])) p.m_dTheta = v[2];
}

// Keeps the order ReadExtras expects. The zeros fill the rest, 64 - 4 - 24 = 36 bytes, so a
// further extra has to shorten this fill by its own size.
void WriteExtras(CArchive& ar, const TSurfaceGeneratorParameters& p) {
  ar << kExtrasMarker << p.m_dHoleSizeX << p.m_dHoleSizeY << p.m_dTheta;
  model_archive::WriteZeros(ar, kReserve - 4 - 3 * 8);
}

// Hands the form's own parameters to its generator and returns that generator's success. The form
// code comes unchecked from the profile or an archive, so the default branch is what stops an
// unknown one: its 0 makes RunOperator fail without a result.
int RunForm(CKXMatrix16* m, const TSurfaceGeneratorParameters& p) {
  switch (p.m_nForm) {
    case GENERATOR_CIRCULAR_SINE: return GenerateCircularSine(m, p.m_dPeriod, p.m_dRange, p.m_dZSpacing, CurrentComputationContext());
    case GENERATOR_SINE_X: return GenerateSineX(m, p.m_dPeriod, p.m_dRange, p.m_dZSpacing, CurrentComputationContext());
    case GENERATOR_RECTANGLE_X: return GenerateRectangleX(m, p.m_dPeriod, p.m_dCyclicRatio, p.m_dRange, CurrentComputationContext());
    case GENERATOR_TRIANGLE_X: return GenerateTriangleX(m, p.m_dPeriod, p.m_dRange, CurrentComputationContext());
    case GENERATOR_SLOPE_X:
      return GenerateSlopeX(m, p.m_dRange, p.m_bGeometricError, p.m_dPickupLength, p.m_dPickupHeight, CurrentComputationContext());
    case GENERATOR_SPHERE: return GenerateSphere(m, p.m_dRadius, CurrentComputationContext());
    case GENERATOR_FORMULA: return GenerateSurfaceFromFormula(m, p.m_strEquation, CurrentComputationContext());
    case GENERATOR_GAUSSIAN_RANDOM: return GenerateGaussianRandom(m, p.m_dRange, CurrentComputationContext());
    case GENERATOR_LINEAR_RANDOM: return GenerateLinearRandom(m, p.m_dRange, CurrentComputationContext());
    case GENERATOR_BCR_TEST: return GenerateBcrTestPattern(m, p.m_dRange, CurrentComputationContext());
    case GENERATOR_SINE_X_PLUS_SINE_Y:
      return GenerateSineXPlusSineY(m, p.m_dPeriod, p.m_dRange, p.m_dPeriod2, p.m_dRange2, CurrentComputationContext());
    case GENERATOR_RECTANGULAR_VOLUME: return GenerateRectangularVolume(m, p.m_dHoleSizeX, p.m_dHoleSizeY, p.m_dRange, CurrentComputationContext());
    case GENERATOR_PYRAMIDAL_VOLUME: return GeneratePyramidalVolume(m, p.m_dHoleSizeX, p.m_dHoleSizeY, p.m_dRange, CurrentComputationContext());
    case GENERATOR_CYLINDRICAL_VOLUME: return GenerateCylindricalVolume(m, p.m_dHoleSizeX, p.m_dHoleSizeY, p.m_dRange, CurrentComputationContext());
    case GENERATOR_ELLIPTICAL_VOLUME: return GenerateEllipticalVolume(m, p.m_dHoleSizeX, p.m_dHoleSizeY, p.m_dRange, CurrentComputationContext());
    case GENERATOR_ORIENTED_SINE: return GenerateOrientedSine(m, p.m_dPeriod, p.m_dRange, p.m_dZSpacing, p.m_dTheta, CurrentComputationContext());
    default: return 0;  // the cylinder and unknown codes
  }
}

// The profile values and their members, integers and doubles.
struct TIntValue {
  const WCHAR* pszName;
  // A pointer to member, so one loop can read or write each listed parameter of any parameter set.
  int TSurfaceGeneratorParameters::*pMember;
  int nDefault;
};
struct TDoubleValue {
  const WCHAR* pszName;
  double TSurfaceGeneratorParameters::*pMember;
  double dDefault;
};
// The BOOL members fit here because BOOL is an int. A row added to either table is loaded by
// InitOperator and saved by DefineOperator with no other change; its default should equal the
// member's initialiser, as it does for the present rows.
const TIntValue kInts[] = {{u"Studiable", &TSurfaceGeneratorParameters::m_nStudiable, 0},
                           {u"NbPoints", &TSurfaceGeneratorParameters::m_nNbPoints, 256},
                           {u"NbLines", &TSurfaceGeneratorParameters::m_nNbLines, 256},
                           {u"Form", &TSurfaceGeneratorParameters::m_nForm, 0},
                           {u"GeometricError", &TSurfaceGeneratorParameters::m_bGeometricError, 0},
                           {u"AddSlope", &TSurfaceGeneratorParameters::m_bAddSlope, 0},
                           {u"AddOutliers", &TSurfaceGeneratorParameters::m_bAddOutliers, 0},
                           {u"nbOutliers", &TSurfaceGeneratorParameters::m_nNbOutliers, 1}};
const TDoubleValue kDoubles[] = {{u"CyclicRatio", &TSurfaceGeneratorParameters::m_dCyclicRatio, 0.5},
                                 {u"XLength", &TSurfaceGeneratorParameters::m_dXLength, 1.0},
                                 {u"YLength", &TSurfaceGeneratorParameters::m_dYLength, 1.0},
                                 {u"Period", &TSurfaceGeneratorParameters::m_dPeriod, 0.2},
                                 {u"Range", &TSurfaceGeneratorParameters::m_dRange, 100.0},
                                 {u"PickupLength", &TSurfaceGeneratorParameters::m_dPickupLength, 60.0},
                                 {u"PickupHeight", &TSurfaceGeneratorParameters::m_dPickupHeight, 7.0},
                                 {u"Radius", &TSurfaceGeneratorParameters::m_dRadius, 12.5},
                                 {u"Slope", &TSurfaceGeneratorParameters::m_dSlope, 10.0},
                                 {u"Period2", &TSurfaceGeneratorParameters::m_dPeriod2, 0.2},
                                 {u"Range2", &TSurfaceGeneratorParameters::m_dRange2, 100.0},
                                 {u"HoleSizeX", &TSurfaceGeneratorParameters::m_dHoleSizeX, 25.0},
                                 {u"HoleSizeY", &TSurfaceGeneratorParameters::m_dHoleSizeY, 25.0},
                                 {u"ZSpacing", &TSurfaceGeneratorParameters::m_dZSpacing, 1.0},
                                 {u"dTheta", &TSurfaceGeneratorParameters::m_dTheta, 10.0}};

}  // namespace

// The order of the fields is the format: those of a later schema follow the older ones, and the
// reserved block closes the record. Integers and flags are written as LONG to match ReadLong.
void CSurfaceGeneratorOperator::Serialize(CArchive& ar) {
  TSurfaceGeneratorParameters& p = m_p;
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(p.m_nStudiable) << p.m_dCyclicRatio << p.m_dXLength << p.m_dYLength
       << static_cast<LONG>(p.m_nNbPoints) << static_cast<LONG>(p.m_nNbLines) << p.m_dPeriod << p.m_dRange
       << static_cast<LONG>(p.m_nForm) << static_cast<LONG>(p.m_bGeometricError) << p.m_dPickupLength
       << p.m_dPickupHeight << p.m_dRadius << p.m_strEquation << static_cast<LONG>(p.m_bAddSlope) << p.m_dSlope
       << p.m_dPeriod2 << p.m_dRange2 << p.m_dZSpacing << static_cast<LONG>(p.m_bAddOutliers)
       << static_cast<LONG>(p.m_nNbOutliers);
    WriteExtras(ar, p);
    return;
  }
  const UINT nSchema = ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  // Reading goes into a local set, so an archive that ends early throws before m_p is touched.
  TSurfaceGeneratorParameters r;  // the defaults of what older schemas lack
  r.m_nStudiable = ReadLong(ar);
  r.m_dCyclicRatio = ReadDouble(ar);
  r.m_dXLength = ReadDouble(ar);
  r.m_dYLength = ReadDouble(ar);
  r.m_nNbPoints = ReadLong(ar);
  r.m_nNbLines = ReadLong(ar);
  r.m_dPeriod = ReadDouble(ar);
  r.m_dRange = ReadDouble(ar);
  r.m_nForm = ReadLong(ar);
  r.m_bGeometricError = ReadLong(ar) != 0;
  r.m_dPickupLength = ReadDouble(ar);
  r.m_dPickupHeight = ReadDouble(ar);
  r.m_dRadius = ReadDouble(ar);
  ar >> r.m_strEquation;
  // A schema 3 record, for example, supplies the slope and the second wave, but leaves the spacing
  // at 1.0 and the outliers off, and has no reserved block.
  if (nSchema >= 2) {
    r.m_bAddSlope = ReadLong(ar) != 0;
    r.m_dSlope = ReadDouble(ar);
  }
  if (nSchema >= 3) {
    r.m_dPeriod2 = ReadDouble(ar);
    r.m_dRange2 = ReadDouble(ar);
  }
  if (nSchema >= 5) r.m_dZSpacing = ReadDouble(ar);
  if (nSchema >= 6) {
    r.m_bAddOutliers = ReadLong(ar) != 0;
    // One per sample of the largest surface made at most: each takes three draws when it is replayed.
    r.m_nNbOutliers = ar.ReadInRange<LONG>(0, 2048 * 2048);
  }
  // Zeroed because records below schema 4 have nothing to put in it; ReadExtras then finds no
  // marker. It is read after the fields of schemas 5 and 6 since it comes last in the record.
  BYTE block[kReserve] = {};
  if (nSchema >= 4) ar.EnsureRead(block, static_cast<UINT>(kReserve));
  ReadExtras(block, r);
  p = r;
  m_bReuseParameters = TRUE;
}

BOOL CSurfaceGeneratorOperator::InitOperator(BOOL) {
  // When operators are reapplied the parameters already held must survive; the profile would
  // replace them with those of the last accepted dialog.
  if (IsReapplying(m_pDocument)) return TRUE;
  for (const TIntValue& v : kInts)
    m_p.*v.pMember = static_cast<int>(ShellGetProfileInt(kGeneratorSection, v.pszName, v.nDefault));
  for (const TDoubleValue& v : kDoubles) m_p.*v.pMember = ReadOperatorDouble(kGeneratorSection, v.pszName, v.dDefault);
  // The equation is the only string, so it is in neither table and needs its own line here and in
  // DefineOperator.
  m_p.m_strEquation = ShellGetProfileString(kGeneratorSection, u"Equation", u"");
  return TRUE;
}

BOOL CSurfaceGeneratorOperator::DefineOperator(CView* pView) {
  CSurfaceGeneratorDialogRecord record;
  PrepareDialogRecord(record, *this, pView, nullptr);
  // The dialog edits a copy, so cancelling leaves both m_p and the profile as they were.
  record.m_parameters = m_p;
  if (!OperatorHost().RunDialog(record)) return FALSE;
  m_p = record.m_parameters;
  for (const TIntValue& v : kInts) ShellWriteProfileInt(kGeneratorSection, v.pszName, m_p.*v.pMember);
  for (const TDoubleValue& v : kDoubles) WriteOperatorDouble(kGeneratorSection, v.pszName, m_p.*v.pMember);
  ShellWriteProfileString(kGeneratorSection, u"Equation", m_p.m_strEquation);
  // The operator may have been constructed with an input id, but a generated surface depends on no
  // input, so both the list and the single id are cleared.
  m_aInputIds.RemoveAll();
  m_nInputId = 0;
  return TRUE;
}

// The number of lines decides which limits apply, not m_nStudiable: 128 x 1 is accepted, 100 x 1
// and 256 x 3 are not, and 2048 x 2048 is the largest surface. A profile has no upper limit here.
// Accepted sizes have at least 4 points, which RunOperator needs for its division by points minus
// one.
BOOL CSurfaceGeneratorOperator::AreSizesAccepted(int nPoints, int nLines) {
  if (nLines == 1) return nPoints >= 128;
  return nPoints >= 4 && nLines >= 4 && nPoints <= 2048 && nLines <= 2048;
}

namespace {

// The generators work on the metric header whatever the user's unit system: the lengths are asked in
// mm, the ranges in µm and the spacings in nm.
void SetMetricAxes(CKXMatrix16& m) {
  // The ratio is the number of step units in one length unit: 1000 µm in a mm for X and Y, and
  // below 1000 nm in a µm for Z.
  for (const SHORT nAxis : {AXIS_X, AXIS_Y}) {
    m.SetStepUnit(nAxis, u"\u00B5m");
    m.SetLengthUnit(nAxis, u"mm");
    m.SetUnitRatio(nAxis, 1000.0);
  }
  m.SetStepUnit(AXIS_Z, u"nm");
  m.SetLengthUnit(AXIS_Z, u"\u00B5m");
  m.SetUnitRatio(AXIS_Z, 1000.0);
}

}  // namespace

BOOL CSurfaceGeneratorOperator::RunOperator() {
  // Emptied before any check, so a run that fails leaves no result of an earlier one.
  m_lstResults.RemoveAll();
  COperatorWaitCursor wait;
  const TSurfaceGeneratorParameters& p = m_p;
  // Records are outside input: sizes are checked before anything is allocated or divided.
  if (!AreSizesAccepted(p.m_nNbPoints, p.m_nNbLines)) return FALSE;
  // Held outside the lambda so that it can be handed on afterwards; on each failing return it is
  // freed here.
  std::unique_ptr<CKXMatrix16> m;
  const BOOL bDone = RunGuarded([&]() -> BOOL {
    m = std::make_unique<CKXMatrix16>(p.m_nNbPoints, p.m_nNbLines);
    SetMetricAxes(*m);
    // n points span n - 1 intervals: 1 mm over 256 points gives 1000 / 255, about 3.92 µm. The
    // steps must be set before RunForm, because the generators work from the header.
    m->SetStep(AXIS_X, p.m_dXLength * 1000.0 / (p.m_nNbPoints - 1));
    // A profile has no interval in Y, and the division would be by zero.
    if (p.m_nNbLines > 1) m->SetStep(AXIS_Y, p.m_dYLength * 1000.0 / (p.m_nNbLines - 1));
    BOOL bOk = RunForm(m.get(), p);
    if (!bOk) return FALSE;
    m->CompactZRange(CurrentComputationContext());
    // If the slope fails the outliers are skipped; if neither is wanted, bOk keeps the success of
    // RunForm.
    if (p.m_bAddSlope) bOk = AddSlopeX(m.get(), p.m_dSlope, CurrentComputationContext());
    if (bOk && p.m_bAddOutliers) bOk = AddOutliers(m.get(), p.m_nNbOutliers, CurrentComputationContext());
    if (!bOk) return FALSE;
    // Repeated because the slope and the outliers change the heights after the first call.
    m->CompactZRange(CurrentComputationContext());
    return TRUE;
  });
  if (!bDone) return FALSE;
  // The matrix passes to the list, where it is the only entry.
  m_lstResults.InsertAt(0, m.release());
  return TRUE;
}

CString CSurfaceGeneratorOperator::GetDescription(int nKind, const CKXObject*) const {
  return DescribeByKind(nKind, IDS_SURFACE_GENERATOR, IDS_GENERATED_SURFACE);
}

// With no input there is no source name to put in front, so the description of the result serves
// as its name.
CString CSurfaceGeneratorOperator::GetResultName(const CKXObject* pResult) const { return GetDescription(2, pResult); }
