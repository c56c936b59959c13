// The archived fields the table frames share around their own: the base class's record and part, the
// frame's schema, the bank id older schemas stored for the bound studiable, and the reserved bytes
// that close the record.
#pragma once

#include <cstddef>

#include "Archive.h"
#include "KXDocument.h"
#include "Reserve.h"
#include "TableText.h"

namespace table_archive {

// Storing: the base class's record and part (TBase the frame's direct base). Loading: the frame's
// schema (1..nMax; 1 in documents before format version 2), the base's record from format version 2 on,
// its part, and the document the frame belongs to. Returns the schema, nMax when storing.
template <class TBase>
UINT SerializeBase(CArchive& ar, TBase& frame, UINT nMax) {
  if (ar.IsStoring()) {
    ar.SerializeClass(frame.TBase::GetRuntimeClass());
    frame.TBase::Serialize(ar);
    return nMax;
  }
  const int version = TBase::ArchiveFormatVersion(ar);
  const UINT schema = table_text::ReadSchema(ar, version, nMax);
  if (version >= 2 || version < 0) ar.SerializeClass(frame.TBase::GetRuntimeClass());
  frame.TBase::Serialize(ar);
  if (!frame.m_pDocument) frame.m_pDocument = dynamic_cast<CKXDocument*>(ar.m_pDocument);
  return schema;
}

// Loading a schema before nFirstWithout: the bank id stored there binds the frame to that item's
// position (-1 when the document has none of that id). Nothing otherwise.
void ReadOldBankId(CArchive& ar, CReserve& frame, UINT nSchema, UINT nFirstWithout);

// The reserved bytes closing a record: zeros when storing, skipped (or the end-of-file error) when
// loading.
void SerializeReserved(CArchive& ar, size_t nBytes = 64);

}  // namespace table_archive
