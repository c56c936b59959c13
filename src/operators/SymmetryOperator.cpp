/*
 * Mirrors a copy of a studiable in rows, columns and heights, and keeps the three choices in the
 * archive and in the user's profile. InitOperator or Serialize sets the flags, DefineOperator lets
 * the user change them in a dialog, and RunOperator puts the result in m_lstResults.
 * DefineOperator and RunOperator share m_pResult and m_bReuseParameters: a preview from the dialog
 * is handed on as the result, otherwise Mirror computes it. Mirror picks the matrix or series
 * routines by input type and leaves the input as it is.
 */
#include "SymmetryOperator.h"

#include "BinaryMatrix.h"
#include "HeightTransforms.h"
#include "KXMatrix16.h"
#include "KXMatrix16Series.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "OperatorHelpers.h"
#include "OperatorRunSupport.h"
#include "ProfileAccess.h"
#include "resource.h"
#include "ComputationContext.h"

// VERSIONABLE_SCHEMA lets MFC pass records of an older schema to Serialize instead of throwing on
// the mismatch.
IMPLEMENT_SERIAL(CSymmetryOperator, COperator, CSymmetryOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

using namespace operator_support;

namespace {

// Profiles and the other kinds remember their choices in separate sections, so a choice made for a
// surface does not change the default for a profile.
constexpr const WCHAR* kSymmetry2DSection = u"Dialogs\\Symmetry2D";
constexpr const WCHAR* kSymmetrySection = u"Dialogs\\Symmetry";

bool IsProfileKind(SHORT nType) { return nType == OPERATOR_INPUT_PROFILE || nType == OPERATOR_INPUT_PROFILE_SERIES; }

// The three steps on one matrix, in place: X (rows reversed), Y (columns reversed), Z.
bool MirrorMatrix(CKXMatrix16& m, BOOL bX, BOOL bY, BOOL bZ, const CRunProgress& level) {
  level.Stage(30);
  // The helpers are named crosswise to the flags: the X step calls MirrorMatrixY, the Y step
  // MirrorMatrixX. A step that fails leaves the earlier ones applied, so callers pass a copy they
  // can drop.
  if (bX && !MirrorMatrixY(&m, ShowUserMessage)) return false;
  level.Stage(60);
  if (bY && !MirrorMatrixX(&m, ShowUserMessage)) return false;
  level.Stage(100);
  if (bZ && !InvertStudiableZ(&m)) return false;
  return true;
}

}  // namespace

CSymmetryOperator::CSymmetryOperator() = default;

CSymmetryOperator::CSymmetryOperator(UINT nInputId) : COperator(nInputId) {}

CSymmetryOperator::~CSymmetryOperator() = default;

void CSymmetryOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    ar << static_cast<LONG>(m_bXSymmetry) << static_cast<LONG>(m_bYSymmetry) << static_cast<LONG>(m_bZSymmetry);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const UINT nSchema = ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  LONG x = 0, y = 0, z = 0;
  ar >> x >> y >> z;
  m_bXSymmetry = x != 0, m_bYSymmetry = y != 0, m_bZSymmetry = z != 0;
  // A schema 1 record ends after the three flags; skipping there would eat bytes that belong to
  // what follows.
  if (nSchema >= 2) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  // Loading brings the flags but no result, so the next run has to compute from the input.
  m_bReuseParameters = TRUE;
}

BOOL CSymmetryOperator::InitOperator(BOOL) {
  if (!m_bInputTypeKnown) DetermineInputType();
  // When reapplying, the flags already held stay; the profile values below would overwrite them.
  if (IsReapplying(m_pDocument)) return TRUE;
  // Relies on the order of the OPERATOR_INPUT values: a kind outside these two is refused here
  // even if Mirror has a case for it.
  if (m_nInputType < OPERATOR_INPUT_PROFILE || m_nInputType > OPERATOR_INPUT_SURFACE_SERIES) return FALSE;
  if (IsProfileKind(m_nInputType)) {
    // With a single row there is nothing to reverse, so profiles get no X step and start with Y
    // instead.
    m_bXSymmetry = FALSE;
    m_bYSymmetry = ShellGetProfileInt(kSymmetry2DSection, u"YSymmetrySelected", 1) != 0;
    m_bZSymmetry = ShellGetProfileInt(kSymmetry2DSection, u"ZSymmetrySelected", 0) != 0;
  } else {
    m_bXSymmetry = ShellGetProfileInt(kSymmetrySection, u"XSymmetrySelected", 1) != 0;
    m_bYSymmetry = ShellGetProfileInt(kSymmetrySection, u"YSymmetrySelected", 0) != 0;
    m_bZSymmetry = ShellGetProfileInt(kSymmetrySection, u"ZSymmetrySelected", 0) != 0;
  }
  return TRUE;
}

BOOL CSymmetryOperator::DefineOperator(CView* pView) {
  COperatorWaitCursor wait;
  const CKXObject* pInput = GetInputStudiable(0);
  if (!pInput) return FALSE;
  if (!m_bInputTypeKnown) DetermineInputType();
  if (m_nInputType < OPERATOR_INPUT_PROFILE || m_nInputType > OPERATOR_INPUT_SURFACE_SERIES) return FALSE;
  const bool bProfiles = IsProfileKind(m_nInputType);
  CSymmetryDialogRecord record(bProfiles ? u"C2DSymmetryDlg" : u"CSymmetryDlg");
  PrepareDialogRecord(record, *this, pView, pInput);
  record.m_bXSymmetry = bProfiles ? FALSE : m_bXSymmetry;
  record.m_bYSymmetry = m_bYSymmetry;
  record.m_bZSymmetry = m_bZSymmetry;
  // A cancel returns before the flags, the held result or the profile are touched.
  if (!OperatorHost().RunDialog(record)) return FALSE;
  if (!bProfiles) m_bXSymmetry = record.m_bXSymmetry;
  m_bYSymmetry = record.m_bYSymmetry;
  m_bZSymmetry = record.m_bZSymmetry;
  CTypedPtrArray<CObArray, CKXObject*> previews;
  record.TakePreviewResults(previews);
  // The previews belong to this method once taken, so the ones after the first are deleted here.
  for (INT_PTR i = 1; i < previews.GetSize(); ++i) delete previews[i];
  if (previews.GetSize() > 0 && previews[0]) {
    // With the preview held and the flag cleared, RunOperator delivers it without calling Mirror.
    m_pResult.reset(previews[0]);
    m_bReuseParameters = FALSE;
  } else {
    // Without a preview the run mirrors the input: the user's OK still gives a result.
    m_pResult.reset();
    m_bReuseParameters = TRUE;
  }
  const WCHAR* pszSection = bProfiles ? kSymmetry2DSection : kSymmetrySection;
  if (!bProfiles) ShellWriteProfileInt(pszSection, u"XSymmetrySelected", m_bXSymmetry ? 1 : 0);
  ShellWriteProfileInt(pszSection, u"YSymmetrySelected", m_bYSymmetry ? 1 : 0);
  ShellWriteProfileInt(pszSection, u"ZSymmetrySelected", m_bZSymmetry ? 1 : 0);
  return TRUE;
}

std::unique_ptr<CKXObject> CSymmetryOperator::Mirror(const CKXObject* pInput, SHORT nInputType, BOOL bX, BOOL bY,
                                                     BOOL bZ) {
  if (!pInput) return nullptr;
  CRunProgress level;
  switch (nInputType) {
    case OPERATOR_INPUT_PROFILE:
    case OPERATOR_INPUT_SURFACE: {
      const auto* p = dynamic_cast<const CKXMatrix16*>(pInput);
      if (!p) return nullptr;
      // The steps work in place, hence the copy; if one fails, the unique_ptr frees it and the
      // caller gets null.
      auto copy = std::make_unique<CKXMatrix16>(*p);
      if (!MirrorMatrix(*copy, bX, bY, bZ, level)) return nullptr;
      // The X and Y offsets are cleared whichever steps ran, the Z offset only when the heights
      // were inverted.
      copy->SetAxisOffset(AXIS_X, 0.0);
      copy->SetAxisOffset(AXIS_Y, 0.0);
      if (bZ) copy->SetAxisOffset(AXIS_Z, 0.0);
      return copy;
    }
    case OPERATOR_INPUT_BINARY: {
      const auto* p = dynamic_cast<const CBinaryMatrix*>(pInput);
      if (!p) return nullptr;
      auto copy = std::make_unique<CBinaryMatrix>(*p);
      if (!MirrorMatrix(*copy, bX, bY, bZ, level)) return nullptr;
      return copy;
    }
    case OPERATOR_INPUT_PROFILE_SERIES:
    case OPERATOR_INPUT_SURFACE_SERIES: {
      const auto* p = dynamic_cast<const CKXMatrix16Series*>(pInput);
      if (!p) return nullptr;
      auto copy = std::make_unique<CKXMatrix16Series>(*p);
      // The guard lives to the end of this case, so it spans the three steps and the new Z range.
      CAutoUnitConversionOff noConversion;
      if (bX && !MirrorSeriesY(copy.get(), ShowUserMessage, CurrentComputationContext())) return nullptr;
      level.Stage(50);
      if (bY && !MirrorSeriesX(copy.get(), ShowUserMessage, CurrentComputationContext())) return nullptr;
      level.Stage(100);
      if (bZ && !InvertSeriesZ(copy.get(), ShowUserMessage, CurrentComputationContext())) return nullptr;
      // Has to follow the Z step, which changes the heights the range is taken from.
      copy->RecomputeZRange();
      return copy;
    }
    default:
      return nullptr;
  }
}

BOOL CSymmetryOperator::RunOperator() {
  m_lstResults.RemoveAll();
  COperatorWaitCursor wait;
  const CKXObject* pInput = GetInputStudiable(0);
  if (!pInput) return FALSE;
  const BOOL bDone = RunGuarded([&]() -> BOOL {
    if (m_bReuseParameters) {
      if (!m_bInputTypeKnown) DetermineInputType();
      m_pResult = Mirror(pInput, m_nInputType, m_bXSymmetry, m_bYSymmetry, m_bZSymmetry);
    }
    return m_pResult != nullptr;
  });
  if (!bDone) {
    m_pResult.reset();
    return FALSE;
  }
  // The list takes ownership and m_pResult is null from here on.
  m_lstResults.Add(m_pResult.release());
  // A later run without a dialog computes again from the input.
  m_bReuseParameters = TRUE;
  return TRUE;
}

CString CSymmetryOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  if (nKind == 1) return LoadStringById(IDS_SYMMETRY);
  if (nKind != 2 && nKind != 3) return LoadStringById(IDS_OPERATOR_UNKNOWN);
  // A null result, or one of another class, fails the cast and gets the texts for several rows.
  const auto* m = dynamic_cast<const CKXBaseMatrix*>(pResult);
  const bool bSingleRow = m && m->GetNy() == 1;
  // The texts name the coordinate that changes sign: X symmetry reads as "Y", Y symmetry as "X".
  const bool x = m_bXSymmetry, y = m_bYSymmetry, z = m_bZSymmetry;
  // x is ignored for a single row. The pair is tested before its parts, or y and z together would
  // stop at the H text.
  if (bSingleRow) {
    if (y && z) return LoadStringById(IDS_SYMMETRY_HV);
    if (y) return LoadStringById(IDS_SYMMETRY_H);
    if (z) return LoadStringById(IDS_SYMMETRY_V);
    return LoadStringById(IDS_SYMMETRY_NONE);
  }
  // Larger combinations come first here too. With x and z set and y clear the text is YZ. No flag
  // set gives an empty string, unlike the NONE text of a single row.
  if (x && y && z) return LoadStringById(IDS_SYMMETRY_XYZ);
  if (x && y) return LoadStringById(IDS_SYMMETRY_XY);
  if (x && z) return LoadStringById(IDS_SYMMETRY_YZ);
  if (x) return LoadStringById(IDS_SYMMETRY_Y);
  if (y && z) return LoadStringById(IDS_SYMMETRY_XZ);
  if (y) return LoadStringById(IDS_SYMMETRY_X);
  if (z) return LoadStringById(IDS_SYMMETRY_Z);
  return CString();
}
