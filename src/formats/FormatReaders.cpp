/*
 * Keeps one table of reader slots and runs their detectors and loaders inside a units scope,
 * answering FALSE or nothing delivered where a slot lacks the function.
 */
#include "FormatReaders.h"

#include "Array.h"
#include "KXObject.h"
#include "ReaderCore.h"
#include "VelkBridge.h"

namespace {

// The own surface files: the bridge, not a foreign reader.
TLoadResult LoadVelk(TLoadCall& c) {
  CKXObject* p = LoadVelkFile(c.strPath, c.bSilent, 1, 1);
  if (p == nullptr) return {};
  c.results.Add(p);
  return {true, 0};
}

}  // namespace

const TReader& FormatReader(EReader r) {
  // A static local is initialised exactly once, even if loads on several worker threads arrive
  // here first together.
  static const TReaderTable table = [] {
    TReaderTable t;
    t.fill(TReader{});
    t[R_VELK] = {"Velk", IsVelkFile, LoadVelk};
    RegisterFormatReaders(t);
    return t;
  }();
  return table[r];
}

BOOL DetectWithReader(const TReader& reader, const CString& strPath) {
  if (reader.m_pfnDetect == nullptr) return FALSE;
  CReaderUnitsScope units;
  return reader.m_pfnDetect(strPath);
}

TLoadResult LoadWithReader(const TReader& reader, TLoadCall& c) {
  if (reader.m_pfnLoad == nullptr) return {};
  // Must stay a named local, so that it lasts until the loader has returned.
  CReaderUnitsScope units;
  return reader.m_pfnLoad(c);
}
