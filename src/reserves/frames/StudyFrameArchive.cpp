/*
 * Wraps archive calls so that errors carry the file name and reserved bytes take the same length
 * whether written or skipped.
 */
#include "StudyFrameArchive.h"

#include "ModelArchive.h"

namespace study_archive {

void Fail(CArchive& ar, int nCause) { AfxThrowArchiveException(nCause, ar.m_strFileName); }

LONG ReadLong(CArchive& ar) {
  LONG n = 0;
  ar >> n;
  return n;
}

void SerializeReserved(CArchive& ar, size_t nBytes) {
  if (ar.IsStoring()) model_archive::WriteZeros(ar, nBytes);
  else model_archive::SkipBytes(ar, nBytes, CArchiveException::endOfFile);
}

}  // namespace study_archive
