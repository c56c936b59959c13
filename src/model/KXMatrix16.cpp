/*
 * Converts between byte masks and 32-bit sample matrices, and lists the model's runtime classes
 * for registration. Both conversions go row by row: a mask has a border, so a row is found through
 * CellIndex, while matrix rows follow each other without gaps. The new object sits in a unique_ptr
 * until it is complete and then passes to the caller, who owns it.
 */
#include "KXMatrix16.h"

#include "Archive.h"
#include "BinaryMatrix.h"
#include "DiscMatrix.h"
#include "KXMatrix16Series.h"
#include "KXMatrix32.h"
#include "KXMatrixDouble.h"
#include "Snake.h"
#include "Units.h"

IMPLEMENT_SERIAL(CKXMatrix16, CKXBaseMatrix, VERSIONABLE_SCHEMA | 1)

CMask* MaskFromMatrix16(const CKXMatrix<LONG>* pMatrix) {
  if (pMatrix == nullptr) return nullptr;
  auto pMask = std::make_unique<CMask>(pMatrix->m_nx, pMatrix->m_ny);
  pMask->Fill(0);  // the border has no meaning here; keep it deterministic
  for (int j = 0; j < pMatrix->m_ny; ++j) {
    BYTE* c = pMask->GetCells() + pMask->CellIndex(0, j);
    const LONG* row = pMatrix->GetSamples() + static_cast<size_t>(j) * pMatrix->m_nx;
    // Only the low byte survives: 256 becomes 0 and -1 becomes 255, so Matrix16FromMask gives back
    // just the samples from 0 to 255.
    for (int i = 0; i < pMatrix->m_nx; ++i) c[i] = static_cast<BYTE>(row[i] & 0xFF);
  }
  return pMask.release();
}

CKXMatrix16* Matrix16FromMask(const CMask* pMask) {
  if (pMask == nullptr) return nullptr;
  auto pMatrix = std::make_unique<CKXMatrix16>(pMask->GetNx(), pMask->GetNy());
  for (int j = 0; j < pMask->GetNy(); ++j) {
    const BYTE* c = pMask->GetCells() + pMask->CellIndex(0, j);
    LONG* row = pMatrix->GetSamples() + static_cast<size_t>(j) * pMask->GetNx();
    for (int i = 0; i < pMask->GetNx(); ++i) row[i] = c[i];
  }
  pMatrix->RecomputeZRange();
  return pMatrix.release();
}

void RegisterModelClasses() {
  static CRuntimeClass* const kClasses[] = {
      RUNTIME_CLASS(CKXObject),       RUNTIME_CLASS(CKXObjectList),     RUNTIME_CLASS(CMask),
      RUNTIME_CLASS(CKXBaseMatrix),   RUNTIME_CLASS(CKXMatrix16),       RUNTIME_CLASS(CKXMatrix32),
      RUNTIME_CLASS(CKXMatrixDouble), RUNTIME_CLASS(CSnake),            RUNTIME_CLASS(CBinaryMatrix),
      RUNTIME_CLASS(CDiscMatrix),     RUNTIME_CLASS(CKXBaseSeries),     RUNTIME_CLASS(CKXMatrix16Series),
      RUNTIME_CLASS(CUnit)};
  RegisterCoreClasses();
  AfxRegisterClasses(kClasses);
}
