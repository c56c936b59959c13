/*
 * Turns the bank id held by older records into a bank position, and writes or skips equally many
 * closing bytes so that later reads stay aligned.
 */
#include "TableArchive.h"

#include "ModelArchive.h"

namespace table_archive {

void ReadOldBankId(CArchive& ar, CReserve& frame, UINT nSchema, UINT nFirstWithout) {
  if (ar.IsStoring() || nSchema >= nFirstWithout) return;
  LONG id = 0;
  ar >> id;
  frame.m_nBankPosition = table_text::BankPositionOfId(frame.m_pDocument, id);
}

void SerializeReserved(CArchive& ar, size_t nBytes) {
  if (ar.IsStoring()) model_archive::WriteZeros(ar, nBytes);
  else model_archive::SkipBytes(ar, nBytes, CArchiveException::endOfFile);
}

}  // namespace table_archive
