/*
 * Computes the autocorrelation of one profile or surface and the intercorrelation of two matrices.
 * Both runs drop the previous results, fetch the display matrices of their inputs, compute inside
 * RunGuarded and hand one compacted matrix to m_lstResults, which stays empty when a run returns
 * FALSE. The intercorrelation takes its pair of inputs from a dialog in DefineOperator, while the
 * autocorrelation has nothing to ask. Loading either operator from an archive sets
 * m_bReuseParameters.
 */
#include "CorrelationOperators.h"

#include <memory>

#include "ComputationContext.h"
#include "BankItem.h"
#include "Correlation.h"
#include "KXMatrix16.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "OperatorHelpers.h"
#include "OperatorRunSupport.h"
#include "resource.h"

IMPLEMENT_SERIAL(CAutoCorrelationOperator, COperator, CAutoCorrelationOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)
IMPLEMENT_SERIAL(CIntercorrelationOperator, COperator, CIntercorrelationOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

using namespace operator_support;

namespace {

// The display studiable of input i when it is a profile or surface.
const CKXMatrix16* DisplayMatrix(const COperator& op, int i) {
  CBankItem* item = op.GetInputBankItem(i);
  int nCode = 0;
  // A missing bank item and a display studiable that is null or of another class all give nullptr,
  // so the runs need only one test per input.
  return item ? dynamic_cast<const CKXMatrix16*>(item->GetDisplayStudiable(FALSE, nCode)) : nullptr;
}

}  // namespace

void CAutoCorrelationOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    SerializeOperatorBase(ar);
    model_archive::WriteZeros(ar, 64);
    return;
  }
  const UINT nSchema = ReadSchema(ar, CURRENT_SCHEMA);
  SerializeOperatorBase(ar);
  // A schema 1 record ends with the base data, so an unconditional skip would swallow 64 bytes of
  // whatever follows in the archive.
  if (nSchema >= 2) model_archive::SkipBytes(ar, 64, CArchiveException::endOfFile);
  m_bReuseParameters = TRUE;
}

BOOL CAutoCorrelationOperator::RunOperator() {
  m_lstResults.RemoveAll();
  COperatorWaitCursor wait;
  const CKXMatrix16* source = DisplayMatrix(*this, 0);
  if (!source) return FALSE;
  std::unique_ptr<CKXMatrix16> result;
  const BOOL bDone = RunGuarded([&]() -> BOOL {
    COperatorProgressLevel level;
    return ComputeCorrelation(source, result, level.Get(), CurrentComputationContext()) && result;
  });
  if (!bDone || !result) return FALSE;
  result->CompactZRange(CurrentComputationContext());
  // The unique_ptr keeps the matrix through CompactZRange, so an exception there still frees it;
  // from here on the list holds the raw pointer.
  m_lstResults.InsertAt(0, result.release());
  return TRUE;
}

CString CAutoCorrelationOperator::GetDescription(int nKind, const CKXObject*) const {
  return DescribeByKind(nKind, IDS_PROGRESS_AUTOCORRELATION, IDS_AUTOCORRELATED);
}

void CIntercorrelationOperator::Serialize(CArchive& ar) {
  SerializeReserveOnly(ar, CURRENT_SCHEMA, [this](CArchive& a) { SerializeOperatorBase(a); });
  if (!ar.IsStoring()) m_bReuseParameters = TRUE;
}

BOOL CIntercorrelationOperator::DefineOperator(CView* pView) {
  const auto* pInput = dynamic_cast<const CKXMatrix16*>(GetInputStudiable(0));
  if (!pInput || !m_pBank) return FALSE;
  if (pInput->GetStudiableType() != STUDIABLE_SURFACE) return FALSE;
  CIntercorrelationDialogRecord record;
  PrepareDialogRecord(record, *this, pView, pInput);
  record.m_pFirst = GetInputStudiable(0);
  record.m_pSecond = GetInputStudiable(1);
  if (!OperatorHost().RunDialog(record)) return FALSE;
  // Reached only when the dialog is accepted, so cancelling leaves the inputs alone. The reference
  // goes first because RunOperator reads it as input 0.
  SetInputsFromStudiables(*this, {record.m_pFirst, record.m_pSecond});
  return TRUE;
}

BOOL CIntercorrelationOperator::RunOperator() {
  m_lstResults.RemoveAll();
  COperatorWaitCursor wait;
  const CKXMatrix16* first = DisplayMatrix(*this, 0);
  const CKXMatrix16* second = DisplayMatrix(*this, 1);
  if (!first || !second) return FALSE;
  std::unique_ptr<CKXMatrix16> result;
  if (!RunGuarded([&]() -> BOOL {
        // A null matrix makes the lambda return FALSE, which is why result can be used below
        // without another test.
        return (result = ComputeIntercorrelation(first, second, CurrentComputationContext(), ShowUserMessage)) != nullptr;
      }))
    return FALSE;
  result->CompactZRange(CurrentComputationContext());
  m_lstResults.InsertAt(0, result.release());
  return TRUE;
}

CString CIntercorrelationOperator::GetDescription(int nKind, const CKXObject*) const {
  return DescribeByKind(nKind, IDS_PROGRESS_INTERCORRELATION, IDS_INTERCORRELATION);
}
