// The archived fields a study frame shares around its own: the base class's record and part, the
// frame's schema, the reserved bytes that close the record, and the archive error naming the file.
#pragma once

#include <cstddef>

#include "Archive.h"
#include "Exceptions.h"
#include "ShellState.h"

namespace study_archive {

// The archive error of the cause, naming the archive's file.
[[noreturn]] void Fail(CArchive& ar, int nCause);
LONG ReadLong(CArchive& ar);

// Where the schema of documents before format version 2 comes from: the record, or 1 for the frames
// whose first documents stored none.
enum class EOldSchema { Read, One };

// Storing: the base class's record and part (TBase the frame's direct base). Loading: the frame's
// schema as the settings read it, refused outside nFirst..nLatest (the bad-schema error), the base's
// record in documents of format version 2 on, and its part. Returns the schema, nLatest when storing.
template <class TBase>
UINT SerializeBase(CArchive& ar, TBase& frame, UINT nLatest, UINT nFirst = 1, EOldSchema old = EOldSchema::Read) {
  if (ar.IsStoring()) {
    ar.SerializeClass(frame.TBase::GetRuntimeClass());
    frame.TBase::Serialize(ar);
    return nLatest;
  }
  const int version = TBase::ArchiveFormatVersion(ar);
  const UINT schema = version >= 2 || old == EOldSchema::Read ? GetPrefsReadSchema(ar, nLatest) : 1;
  if (schema < nFirst || schema > nLatest) Fail(ar, CArchiveException::badSchema);
  if (version >= 2) ar.SerializeClass(frame.TBase::GetRuntimeClass());
  frame.TBase::Serialize(ar);
  return schema;
}

// The reserved bytes closing a record: zeros when storing, skipped (or the end-of-file error) when
// loading.
void SerializeReserved(CArchive& ar, size_t nBytes = 64);

}  // namespace study_archive
