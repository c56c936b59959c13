/*
 * Subtracts a shifted second surface from a first one and can also give the parts of both that
 * were used. DefineOperator takes the two inputs, the offset method and the wanted portions from
 * the dialog; RunOperator settles the offsets by that method, calls SubtractSurfaces and adds the
 * wanted results in a fixed order. Results carry no label: ResultRole derives what each one is
 * from its position and the three wanted flags, and removal, descriptions and names rely on that.
 * The flags and the result list must therefore change together.
 */
#include "SurfaceSubtractionOperator.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ComputationContext.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "OperatorHelpers.h"
#include "OperatorRunSupport.h"
#include "ProfileAccess.h"
#include "Saturated.h"
#include "SurfaceSubtraction.h"
#include "resource.h"

IMPLEMENT_SERIAL(CSurfaceSubstractionOperator, COperator,
                 CSurfaceSubstractionOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

using namespace operator_support;

namespace {

// This name and the entry names used with it are keys of stored settings: under another spelling
// InitOperator would miss what earlier dialogs saved and fall back to zeros.
constexpr const WCHAR* kSubtractionSurfaceSection = u"Dialogs\\SurfaceSubtration";

// A whole number of steps for a length, saturated to the int range (0 for what is not finite).
int RoundSteps(double d) {
  // Tested before the clamp, which would let a NaN through and turn an infinity into a limit. The
  // limits are symmetric, so the result can be negated without overflow.
  if (!std::isfinite(d)) return 0;
  return SaturatedRound(std::clamp(d, -2147483647.0, 2147483647.0));
}

}  // namespace

CSurfaceSubstractionOperator::CSurfaceSubstractionOperator() = default;

CSurfaceSubstractionOperator::CSurfaceSubstractionOperator(UINT nInputId) : COperator(nInputId) {}

CSurfaceSubstractionOperator::~CSurfaceSubstractionOperator() = default;

void CSurfaceSubstractionOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_nXOffset) << static_cast<LONG>(m_nYOffset) << static_cast<LONG>(m_bCenter)
       << static_cast<LONG>(m_bGeneratePortionA) << static_cast<LONG>(m_bGeneratePortionB)
       << static_cast<LONG>(m_bGenerateDifference) << static_cast<LONG>(m_nOffsetDefinitionMethod);
    // The 64 zero bytes close the record; the reading side steps over them from schema 2 on.
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const UINT nSchema = ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  LONG x = 0, y = 0, c = 0;
  ar >> x >> y >> c;
  m_nXOffset = x, m_nYOffset = y, m_bCenter = c != 0;
  // Records below schema 3 hold no flags and get the difference alone.
  m_bGeneratePortionA = FALSE, m_bGeneratePortionB = FALSE, m_bGenerateDifference = TRUE;
  if (nSchema >= 3) {
    LONG a = 0, b = 0, d = 0;
    ar >> a >> b >> d;
    m_bGeneratePortionA = a != 0, m_bGeneratePortionB = b != 0, m_bGenerateDifference = d != 0;
  }
  // Records below schema 4 hold no method, so their stored offsets are used as they are.
  // RunOperator treats a code other than the automatic and origin ones in the same way.
  m_nOffsetDefinitionMethod = SUBTRACTION_OFFSETS_TYPED;
  if (nSchema >= 4) {
    LONG m = 0;
    ar >> m;
    m_nOffsetDefinitionMethod = m;
  }
  if (nSchema >= 2) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  m_bReuseParameters = TRUE;
}

// Walks the wanted kinds in order and counts them until the count reaches the position of the
// result. With the difference off and both portions on, position 0 skips k = 0 and gives 1, and
// position 1 gives 2.
int CSurfaceSubstractionOperator::ResultRole(const CKXObject* pResult) const {
  const INT_PTR i = FindResult(pResult);
  if (i < 0) return -1;
  int nRole = 0;
  // This order must match both the order in which RunOperator adds results and the role numbers
  // used in the switches.
  const BOOL wanted[3] = {m_bGenerateDifference, m_bGeneratePortionA, m_bGeneratePortionB};
  for (int k = 0; k < 3; ++k) {
    if (!wanted[k]) continue;
    if (nRole == i) return k;
    ++nRole;
  }
  return -1;
}

void CSurfaceSubstractionOperator::RemoveResult(CKXObject* pResult) {
  // The role has to be found before the base class removes the entry, as it depends on its
  // position. Clearing the flag keeps the rest aligned: when the first of two portions goes, the
  // second moves from position 2 to 1 and still has role 2. The next run then leaves the removed
  // kind out.
  switch (ResultRole(pResult)) {
    case 0: m_bGenerateDifference = FALSE; break;
    case 1: m_bGeneratePortionA = FALSE; break;
    case 2: m_bGeneratePortionB = FALSE; break;
    default: break;
  }
  COperator::RemoveResult(pResult);
}

BOOL CSurfaceSubstractionOperator::InitOperator(BOOL) {
  // Comes before the reapplying test so that the input type is determined in both cases.
  if (!m_bInputTypeKnown) DetermineInputType();
  if (IsReapplying(m_pDocument)) return TRUE;
  m_nOffsetDefinitionMethod = static_cast<int>(ShellGetProfileInt(kSubtractionSurfaceSection, u"OffsetDefinitionMethod", 0));
  m_nXOffset = static_cast<int>(ShellGetProfileInt(kSubtractionSurfaceSection, u"XOffset", 0));
  m_nYOffset = static_cast<int>(ShellGetProfileInt(kSubtractionSurfaceSection, u"YOffset", 0));
  m_bCenter = ShellGetProfileInt(kSubtractionSurfaceSection, u"bCenter", 0) != 0;
  m_bGeneratePortionA = ShellGetProfileInt(kSubtractionSurfaceSection, u"GenerateUsedVelkA", 0) != 0;
  m_bGeneratePortionB = ShellGetProfileInt(kSubtractionSurfaceSection, u"GenerateUsedVelkB", 0) != 0;
  // Neither the profile nor the dialog holds this flag, so a newly set up operator starts with the
  // difference wanted.
  m_bGenerateDifference = TRUE;
  return TRUE;
}

BOOL CSurfaceSubstractionOperator::DefineOperator(CView* pView) {
  COperatorWaitCursor wait;
  if (!m_pBank) return FALSE;
  CSurfaceSubtractionDialogRecord record;
  PrepareDialogRecord(record, *this, pView, GetInputStudiable(0));
  record.m_nXOffset = m_nXOffset;
  record.m_nYOffset = m_nYOffset;
  // The single method code becomes two flags for the dialog; both false means typed offsets.
  record.m_bAutomatic = m_nOffsetDefinitionMethod == SUBTRACTION_OFFSETS_AUTOMATIC;
  record.m_bFromOrigins = m_nOffsetDefinitionMethod == SUBTRACTION_OFFSETS_FROM_ORIGINS;
  record.m_bGeneratePortionA = m_bGeneratePortionA;
  record.m_bGeneratePortionB = m_bGeneratePortionB;
  record.m_pFirst = GetInputStudiable(0);
  record.m_pSecond = GetInputStudiable(1);
  // Cancelling returns before any member, input or profile entry changes.
  if (!OperatorHost().RunDialog(record)) return FALSE;
  m_nXOffset = record.m_nXOffset;
  m_nYOffset = record.m_nYOffset;
  // Should both flags come back set, automatic wins.
  m_nOffsetDefinitionMethod = record.m_bAutomatic      ? SUBTRACTION_OFFSETS_AUTOMATIC
                              : record.m_bFromOrigins ? SUBTRACTION_OFFSETS_FROM_ORIGINS
                                                      : SUBTRACTION_OFFSETS_TYPED;
  m_bGeneratePortionA = record.m_bGeneratePortionA;
  m_bGeneratePortionB = record.m_bGeneratePortionB;
  // The order matters: RunOperator subtracts the second input from the first.
  SetInputsFromStudiables(*this, {record.m_pFirst, record.m_pSecond});
  ShellWriteProfileInt(kSubtractionSurfaceSection, u"XOffset", m_nXOffset);
  ShellWriteProfileInt(kSubtractionSurfaceSection, u"YOffset", m_nYOffset);
  ShellWriteProfileInt(kSubtractionSurfaceSection, u"bCenter", m_bCenter ? 1 : 0);
  ShellWriteProfileInt(kSubtractionSurfaceSection, u"GenerateUsedVelkA", m_bGeneratePortionA ? 1 : 0);
  ShellWriteProfileInt(kSubtractionSurfaceSection, u"GenerateUsedVelkB", m_bGeneratePortionB ? 1 : 0);
  return TRUE;
}

BOOL CSurfaceSubstractionOperator::RunOperator() {
  m_lstResults.RemoveAll();
  const auto* pA = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  const auto* pB = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(1));
  // The casts give null for an absent input and for one that is not a surface, and either ends the
  // run with an empty list.
  if (!pA || !pB) return FALSE;
  if (m_nOffsetDefinitionMethod == SUBTRACTION_OFFSETS_AUTOMATIC) {
    // A shift that cannot be found, or that would leave no overlap, keeps the offsets as they are.
    double dx = 0.0, dy = 0.0;
    const BOOL bFound = RunGuarded([&]() -> BOOL { return FindSurfaceShift(pA, pB, dx, dy, ShowUserMessage, CurrentComputationContext()); });
    // The overlap is cut to whole steps. With widths 100 and 80, dx = -79 leaves 1 column and
    // passes, while dx = 79.5 leaves 0.5, cut to 0, and is refused; rounded to 80 it would leave
    // nothing.
    if (bFound && std::isfinite(dx) && std::isfinite(dy) &&
        std::trunc(std::min(pA->GetNx(), pB->GetNx()) - std::fabs(dx)) > 0 &&
        std::trunc(std::min(pA->GetNy(), pB->GetNy()) - std::fabs(dy)) > 0) {
      // The members themselves are overwritten, so the next dialog and the archive get the shift
      // that was found.
      m_nXOffset = RoundSteps(dx);
      m_nYOffset = RoundSteps(dy);
    }
  } else if (m_nOffsetDefinitionMethod == SUBTRACTION_OFFSETS_FROM_ORIGINS) {
    // The distance between the origins is counted in the finer of the two steps: with steps of
    // 0.001 and 0.002 mm and origins at 0.5 and 0.8 mm, the offset is 0.3 / 0.001 = 300 columns. A
    // step of zero gives offset 0 instead of a division by zero.
    const double sx = std::min(pA->GetStepMm(AXIS_X), pB->GetStepMm(AXIS_X));
    const double sy = std::min(pA->GetStepMm(AXIS_Y), pB->GetStepMm(AXIS_Y));
    m_nXOffset = sx > 0.0 ? RoundSteps((pB->GetAxisOffsetMm(AXIS_X) - pA->GetAxisOffsetMm(AXIS_X)) / sx) : 0;
    m_nYOffset = sy > 0.0 ? RoundSteps((pB->GetAxisOffsetMm(AXIS_Y) - pA->GetAxisOffsetMm(AXIS_Y)) / sy) : 0;
  }
  std::unique_ptr<CKXMatrix16> difference, usedA, usedB;
  const BOOL bDone = RunGuarded([&]() -> BOOL {
    COperatorWaitCursor wait;
    COperatorProgressLevel level;
    // Both portions are passed whatever the flags say; those not wanted are freed when the method
    // returns.
    difference = SubtractSurfaces(pA, pB, usedA, usedB, m_nXOffset, m_nYOffset, m_bCenter, &level.Get(),
                                  CurrentComputationContext(), ShowUserMessage);
    return TRUE;
  });
  if (!bDone) return FALSE;
  // All wanted results are checked before the first is added, so a failure leaves the list empty,
  // never partly filled. A missing portion that nobody asked for is no failure.
  if ((m_bGenerateDifference && !difference) || (m_bGeneratePortionA && !usedA) || (m_bGeneratePortionB && !usedB))
    return FALSE;
  // The order of these three lines is what ResultRole decodes.
  if (m_bGenerateDifference) m_lstResults.Add(difference.release());
  if (m_bGeneratePortionA) m_lstResults.Add(usedA.release());
  if (m_bGeneratePortionB) m_lstResults.Add(usedB.release());
  return TRUE;
}

CString CSurfaceSubstractionOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  // A null pointer fails this cast too, so it yields an empty text.
  if (!dynamic_cast<const CKXMatrix16*>(pResult)) return CString();
  if (nKind == 1) return LoadStringById(IDS_SURFACE_SUBTRACTION);
  if (nKind != 2) return LoadStringById(IDS_OPERATOR_UNKNOWN);
  switch (ResultRole(pResult)) {
    case 0: return LoadStringById(IDS_SURFACE_SUBTRACTED);
    case 1: return LoadStringById(IDS_SUBTRACTION_FIRST_PORTION);
    case 2: return LoadStringById(IDS_SUBTRACTION_SECOND_PORTION);
    default: return CString();
  }
}

CString CSurfaceSubstractionOperator::GetResultName(const CKXObject* pResult) const {
  const CKXObject* pFirst = GetInputStudiable(0);
  const int nRole = ResultRole(pResult);
  if (!pFirst || nRole < 0) return LoadStringById(IDS_OPERATOR_UNKNOWN);
  // Only the difference is named after the first surface; the portions use their description
  // alone, though they too need the first input to be present.
  if (nRole == 0) return pFirst->GetName() + LoadStringById(IDS_NAME_SEPARATOR) + GetDescription(2, pResult);
  return GetDescription(2, pResult);
}
