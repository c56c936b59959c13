/*
 * Splits a profile or surface into waviness and roughness with a morphological filter, giving
 * either result or both. InitOperator and the dialog supply the operation, element and wanted
 * results; RunOperator then filters, or uses the dialog's previews when m_bReuseParameters is
 * clear. The heights filtered come from the filled copy of the input, while the mask comes from
 * the input itself. Waviness goes before roughness in the result list, and the methods that tell
 * the two apart later depend on that order and on the two want flags.
 */
#include "MorphologicalFilteringOperator.h"

#include "BankItem.h"
#include "DocumentServices.h"
#include "KXDocument.h"
#include "KXMatrix16.h"
#include "ModelArchive.h"
#include "Morphology.h"
#include "OperatorHelpers.h"
#include "OperatorRunSupport.h"
#include "ProfileAccess.h"
#include "resource.h"

// VERSIONABLE_SCHEMA passes the stored schema on to Serialize, which checks it there, instead of
// having the archive reject a differing number.
IMPLEMENT_SERIAL(CMorphologicalFilteringOperator, COperator,
                 CMorphologicalFilteringOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {

constexpr const WCHAR* kProfileSection = u"Dialogs\\2DMorphologicalFilter";
constexpr const WCHAR* kSurfaceSection = u"Dialogs\\3DMorphologicalFilter";

// The two combined operations are named from their parts in the order of the code, so
// MORPHO_CLOSING_OPENING puts closing first. An unknown code gives an empty name.
CString OperationName(UINT nOperation) {
  switch (nOperation) {
    case MORPHO_CLOSING: return LoadStringById(IDS_MORPHO_CLOSING);
    case MORPHO_OPENING: return LoadStringById(IDS_MORPHO_OPENING);
    case MORPHO_DILATION: return LoadStringById(IDS_MORPHO_DILATION);
    case MORPHO_EROSION: return LoadStringById(IDS_MORPHO_EROSION);
    case MORPHO_CLOSING_OPENING: return LoadStringById(IDS_MORPHO_CLOSING) + u"-" + LoadStringById(IDS_MORPHO_OPENING);
    case MORPHO_OPENING_CLOSING: return LoadStringById(IDS_MORPHO_OPENING) + u"-" + LoadStringById(IDS_MORPHO_CLOSING);
    default: return CString();
  }
}

// The filled copy of the first input's bank entry, when it is a matrix.
const CKXMatrix16* FilledInput(const COperator& op) {
  CBankItem* item = op.GetInputBankItem(0);
  int nCode = 0;
  return item ? dynamic_cast<const CKXMatrix16*>(item->GetDisplayStudiable(FALSE, nCode)) : nullptr;
}

}  // namespace

CMorphologicalFilteringOperator::CMorphologicalFilteringOperator() = default;

CMorphologicalFilteringOperator::CMorphologicalFilteringOperator(UINT nInputId)
    : COperator(nInputId), m_dElementSize(0.0) {}

CMorphologicalFilteringOperator::~CMorphologicalFilteringOperator() = default;

void CMorphologicalFilteringOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    // Flags and codes are written with fixed widths, whatever the types of the members, and
    // loading mirrors this order exactly.
    ar << static_cast<LONG>(m_bWantRoughness) << static_cast<LONG>(m_bWantWaviness) << static_cast<DWORD>(m_nFormatCode)
       << static_cast<DWORD>(m_nOperation) << m_dElementSize << static_cast<DWORD>(m_nElementForm);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  // The call is made for its check alone: the accepted schemas share one layout, so the number it
  // returns is not needed.
  CheckedOperatorSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  LONG n = 0;
  DWORD d = 0;
  ar >> n;
  m_bWantRoughness = n != 0;
  ar >> n;
  m_bWantWaviness = n != 0;
  ar >> d;
  m_nFormatCode = d;
  ar >> d;
  m_nOperation = d;
  ar >> m_dElementSize >> d;
  m_nElementForm = d;
  model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  // No filtered matrix is stored, so the first run after loading must filter again.
  m_bReuseParameters = TRUE;
}

// ---- preparing and defining ------------------------------------------------------------------------

BOOL CMorphologicalFilteringOperator::InitOperator(BOOL) {
  if (!GetInputBankItem(0) || !GetInputStudiable(0)) return FALSE;
  // A type already known is kept instead of being worked out again.
  if (!m_bInputTypeKnown) DetermineInputType();
  const auto* pInput = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!pInput) return FALSE;
  // When the operator is being reapplied, its own settings must win, so the registry is not read.
  if (operator_support::IsReapplying(m_pDocument)) return TRUE;
  const WCHAR* s = pInput->GetStudiableType() == STUDIABLE_PROFILE ? kProfileSection : kSurfaceSection;
  // Profiles and surfaces remember their choices in separate sections. Both results are wanted by
  // default. The element size is not kept in the registry, so it stays at the value the operator
  // already has.
  m_nOperation = ShellGetProfileInt(s, u"Operation", 0);
  m_nElementForm = ShellGetProfileInt(s, u"ElementForm", 0);
  m_bWantWaviness = ShellGetProfileInt(s, u"WantWaviness", 1) != 0;
  m_bWantRoughness = ShellGetProfileInt(s, u"WantRoughness", 1) != 0;
  return TRUE;
}

// Tells the results apart by bank order and the waviness flag. With both wanted, the operator's
// first entry is the waviness and the next the roughness; with roughness alone, the first entry is
// already the roughness. The pointers still belong to the bank and may be null.
void CMorphologicalFilteringOperator::FindPreviousResults(CKXMatrix16*& pWaviness, CKXMatrix16*& pRoughness) const {
  pWaviness = pRoughness = nullptr;
  if (!m_pBank) return;
  bool bFirst = true;
  for (INT_PTR i = 0; i < m_pBank->GetCount(); ++i) {
    CBankItem* item = m_pBank->GetItemAt(i);
    if (!item || item->m_pOperator != this) continue;
    auto* m = dynamic_cast<CKXMatrix16*>(item->m_pStudiable);
    if (bFirst && m_bWantWaviness)
      pWaviness = m;
    else
      pRoughness = m;
    bFirst = false;
  }
}

BOOL CMorphologicalFilteringOperator::DefineOperator(CView* pView) {
  COperatorWaitCursor wait;
  const auto* pInput = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  const CKXMatrix16* pFilled = FilledInput(*this);
  if (!pInput || !pFilled) return FALSE;
  const bool bProfile = pInput->GetNy() < 2;
  CMorphologicalFilteringDialogRecord record(bProfile ? u"CMorphologicalFilteringDlg" : u"C3DMorphologicalFilteringDlg");
  PrepareDialogRecord(record, *this, pView, pInput);
  record.m_bReadOnly = record.m_bMacroMode;
  // The dialog gets heights without gaps from the filled copy, and the mask of the real input
  // beside them.
  record.m_pDisplayInput = pFilled;
  record.m_pMask = pInput->GetMask();
  record.m_nOperation = m_nOperation;
  record.m_dElementSize = m_dElementSize;
  record.m_nElementForm = m_nElementForm;
  record.m_bWantWaviness = m_bWantWaviness, record.m_bWantRoughness = m_bWantRoughness;
  // Earlier surface results are offered to the dialog only as a complete pair with usable heights.
  // They are copied because the record owns what it holds, while the originals stay in the bank.
  if (!bProfile) {
    CKXMatrix16 *pWaviness = nullptr, *pRoughness = nullptr;
    FindPreviousResults(pWaviness, pRoughness);
    if (pWaviness && pRoughness && !pWaviness->HasNoUsableHeights() && !pRoughness->HasNoUsableHeights()) {
      record.m_pInitialWaviness = std::make_unique<CKXMatrix16>(*pWaviness);
      record.m_pInitialRoughness = std::make_unique<CKXMatrix16>(*pRoughness);
    }
  }
  // A cancelled dialog returns before any member or registry value is changed.
  if (!OperatorHost().RunDialog(record)) return FALSE;

  if (bProfile) m_nFormatCode = 11;
  m_nOperation = record.m_nOperation;
  m_dElementSize = record.m_dElementSize;
  m_nElementForm = record.m_nElementForm;
  m_bWantWaviness = record.m_bWantWaviness, m_bWantRoughness = record.m_bWantRoughness;
  const WCHAR* s = bProfile ? kProfileSection : kSurfaceSection;
  ShellWriteProfileInt(s, u"Operation", static_cast<int>(m_nOperation));
  ShellWriteProfileInt(s, u"ElementForm", static_cast<int>(m_nElementForm));
  ShellWriteProfileInt(s, u"WantWaviness", m_bWantWaviness);
  ShellWriteProfileInt(s, u"WantRoughness", m_bWantRoughness);
  // The flag is the inverse of the call's success: once the wanted previews have been taken over,
  // the run need not filter again.
  m_bReuseParameters = !TakeWantedPreviews(record, m_pWaviness, m_bWantWaviness, m_pRoughness, m_bWantRoughness);
  // With neither result wanted there is nothing to produce, so the definition fails, although the
  // choices have already been stored.
  return m_bWantRoughness || m_bWantWaviness;
}

// ---- running ---------------------------------------------------------------------------------------

BOOL CMorphologicalFilteringOperator::RunOperator() {
  COperatorWaitCursor wait;
  m_lstResults.RemoveAll();
  const auto* pInput = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  const CKXMatrix16* pFilled = FilledInput(*this);
  if (!pInput || !pFilled) return FALSE;
  // Drops both matrices, so that a failed run cannot leave one half behind for a later run to take
  // as a preview.
  auto fail = [this] {
    m_pWaviness.reset();
    m_pRoughness.reset();
    return FALSE;
  };
  if (m_bReuseParameters) {
    // The kernel knows two elements: any other form is no filter.
    if (m_nElementForm > MORPHO_ELEMENT_DISC) return fail();
    const BOOL bDone = operator_support::RunGuarded([&] {
      // These two are required by the call, but their values are not used afterwards.
      int nX = 0, nY = 0;
      return MorphologicalFilterStudiable(pFilled, pInput->GetMask(), m_pWaviness, m_bWantWaviness, m_pRoughness,
                                          m_bWantRoughness, static_cast<int>(m_nOperation),
                                          static_cast<int>(m_nElementForm), nX, nY, m_dElementSize) != 0;
    });
    if (!bDone) return fail();
  }
  // Checks both routes, fresh filtering and previews, so that a null pointer never enters the
  // result list.
  if ((m_bWantWaviness && !m_pWaviness) || (m_bWantRoughness && !m_pRoughness)) return fail();
  // Closing and opening pair a dilation with an erosion, whose shifts cancel, so only the single
  // operations need correcting. The segment is left out because it has no height.
  if (m_nElementForm != MORPHO_ELEMENT_SEGMENT && (m_nOperation == MORPHO_DILATION || m_nOperation == MORPHO_EROSION)) {
    // The disc's centre rides half a size above (dilation) or below (erosion) the envelope.
    const double d = m_dElementSize * 0.5 / OperatorMmFactor(pInput->GetLengthUnit(AXIS_Z));
    const double dSign = m_nOperation == MORPHO_DILATION ? 1.0 : -1.0;
    if (m_pWaviness) m_pWaviness->SetAxisOffset(AXIS_Z, m_pWaviness->GetAxisOffset(AXIS_Z) + dSign * d);
    // The opposite sign keeps the sum of waviness and roughness unchanged: in a dilation with d =
    // 10, one rises by 10 and the other drops by 10.
    if (m_pRoughness) m_pRoughness->SetAxisOffset(AXIS_Z, m_pRoughness->GetAxisOffset(AXIS_Z) - dSign * d);
  }
  if (m_pWaviness) m_pWaviness->CompactZRange(CurrentComputationContext());
  if (m_pRoughness) m_pRoughness->CompactZRange(CurrentComputationContext());
  // Waviness must be added first, since IsWavinessResult takes index 0 of two results for it.
  // Release passes ownership on.
  if (m_bWantWaviness) m_lstResults.Add(m_pWaviness.release());
  if (m_bWantRoughness) m_lstResults.Add(m_pRoughness.release());
  // Frees a matrix that was made but not wanted. Both members are now null, so another run needs
  // m_bReuseParameters set to get past the check above.
  m_pWaviness.reset();
  m_pRoughness.reset();
  return TRUE;
}

// ---- results and descriptions ----------------------------------------------------------------------

bool CMorphologicalFilteringOperator::IsWavinessResult(const CKXObject* pResult) const {
  // Position decides only while both results are listed. With a single one left, the waviness flag
  // says which it is, so the flags must match the list.
  if (m_lstResults.GetSize() >= 2) return FindResult(pResult) == 0;
  return m_bWantWaviness != FALSE;
}

void CMorphologicalFilteringOperator::RemoveResult(CKXObject* pResult) {
  if (FindResult(pResult) >= 0) {
    // The kind is settled and its flag cleared before the base class removes the result, because
    // the test depends on the list still being whole. After the waviness of a pair is removed, the
    // cleared flag makes the remaining result count as roughness.
    if (IsWavinessResult(pResult))
      m_bWantWaviness = FALSE;
    else
      m_bWantRoughness = FALSE;
  }
  COperator::RemoveResult(pResult);
}

CString CMorphologicalFilteringOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  const auto* m = dynamic_cast<const CKXMatrix16*>(pResult);
  if (!m) return CString();
  const bool bWaviness = IsWavinessResult(pResult);
  CString strPrefix;
  if (nKind == 1) strPrefix = LoadStringById(bWaviness ? IDS_WAVINESS_FILTER : IDS_ROUGHNESS_FILTER);
  if (nKind == 2) strPrefix = LoadStringById(bWaviness ? IDS_WAVINESS : IDS_ROUGHNESS);
  // The joined text serves as a format string whose placeholder takes the size, so an operation
  // name must not contain a percent sign.
  const CString strPattern =
      OperationName(m_nOperation) + u", " +
      LoadStringById(m_nElementForm == MORPHO_ELEMENT_SEGMENT ? IDS_MORPHO_SEGMENT_LENGTH : IDS_MORPHO_DISC_RADIUS);
  // The size is held in millimetres: it is written in the result's X length unit, which it names.
  CString strText;
  strText.Format(strPattern, static_cast<const WCHAR*>(FormatLengthInXUnit(m_dElementSize, *m)));
  return strPrefix + u", " + strText;
}
