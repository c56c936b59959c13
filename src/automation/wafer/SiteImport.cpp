#include "SiteImport.h"

#include <unistd.h>

#include "DateTime.h"
#include "FileSystem.h"
#include "MessageBoxes.h"
#include "ProxyBarGraph.h"
#include "SplitPath.h"
#include "ScanData.h"
#include "Sequence.h"
#include "SpyLog.h"
#include "StressImport.h"
#include "XmlScanFiles.h"
#include "resource.h"

namespace {

void ShowImportError(UINT nFormat, const CString& a, const CString& b = CString()) {
  CString format, text;
  format.LoadString(nFormat);
  if (b.IsEmpty())
    text.Format(format, a.GetString());
  else
    text.Format(format, a.GetString(), b.GetString());
  ShowMaskableMessageBox(text, MB_OK | MB_ICONERROR, TRUE);
}

BOOL ImportSequenceFromFolder(const CString& strPath, BOOL bDelete) {
  return ImportSequenceFile(strPath, bDelete, GetCurrentBarGraph());
}

PFN_XML_SCAN_IMPORT g_importers[5] = {nullptr, &ImportSequenceFromFolder, &ImportSiteFile, &ImportStressMapFiles,
                                      &ImportStressData3DFile};
PFN_SEQUENCE_SINK g_sequenceSink = nullptr;

void HandToToolBar(const Z42::Sequence& sequence) {
  if (g_sequenceSink) g_sequenceSink(sequence);
}

}  // namespace

BOOL ImportSiteFile(const CString& strPath, BOOL bDelete) {
  SpyLogWrite(CString(u"INFOS: start of simple scan import"));
  Z42::ScanData scan;
  if (!Z42::ParseSiteFile(scan, strPath)) {
    ShowImportError(IDS_Z42_PARSE_SITE_FAILED, strPath);
    return FALSE;
  }
  Z42::Sequence sequence;
  sequence.SetSingleScan(scan);

  CString index;
  if (!Z42::BuildSingleSiteDocument(sequence, TRUE, index)) {
    ShowImportError(IDS_Z42_SITE_QRL_FAILED, strPath);
    return FALSE;
  }
  if (!Z42::WriteSequenceIndexFile(sequence, index)) {
    ShowImportError(IDS_Z42_SITE_INDEX_FAILED, index, strPath);
    return FALSE;
  }
  HandToToolBar(sequence);
  if (bDelete) sequence.DeleteFiles();
  return TRUE;
}

BOOL ImportSequenceFile(const CString& strPath, BOOL bDelete, IBarGraph* pProgress) {
  SpyLogWrite(CString(u"INFOS: start of sequence import"));
  Z42::Sequence sequence;
  if (!Z42::ParseSequenceFile(sequence, strPath)) {
    ShowImportError(IDS_Z42_PARSE_SEQUENCE_FAILED, strPath);
    return FALSE;
  }
  const CSplitPath split(strPath);
  if (!Z42::LoadSequenceScans(sequence, split.m_strDrive + split.m_strDir + split.m_strName + u"/")) {
    ShowImportError(IDS_Z42_SEQUENCE_SITES_FAILED, strPath);
    return FALSE;
  }
  if (sequence.m_slots.empty()) {
    ShowImportError(IDS_Z42_INVALID_SEQUENCE, strPath);
    return FALSE;
  }
  CString index;
  if (!Z42::BuildSequenceStatistics(sequence, TRUE, pProgress, index)) {
    ShowImportError(IDS_Z42_SEQUENCE_QRL_FAILED, strPath);
    return FALSE;
  }
  if (!Z42::WriteSequenceIndexFile(sequence, index)) {
    ShowImportError(IDS_Z42_SEQUENCE_INDEX_FAILED, index, strPath);
    return FALSE;
  }
  HandToToolBar(sequence);
  if (bDelete) sequence.DeleteFiles();
  return TRUE;
}

BOOL LoadSequenceIntoToolBar(const CString& strPath) {
  Z42::Sequence sequence;
  if (!Z42::ReadSequenceIndexFile(sequence, strPath) || sequence.m_slots.empty()) return FALSE;
  HandToToolBar(sequence);
  return TRUE;
}

void SetSequenceSink(PFN_SEQUENCE_SINK pfn) { g_sequenceSink = pfn; }

void SetXmlScanImporter(int nType, PFN_XML_SCAN_IMPORT pfn) {
  if (nType >= 1 && nType <= 4) g_importers[nType] = pfn;
}

BOOL ImportXmlScanFile(const CString& strPath) {
  const int type = GetXmlScanFileType(strPath);
  const PFN_XML_SCAN_IMPORT import = g_importers[type];
  const BOOL ok = import != nullptr && import(strPath, TRUE);
  const std::string native = QPathToNative(strPath);
  if (::access(native.c_str(), F_OK) != 0) return ok;
  // The profiler's only copy of a file that did not become a document is kept, not deleted.
  if (!ok) {
    if (type == XML_SCAN_UNKNOWN)
      SpyLogPrintf(u"ERROR: \"%s\" is not a scan file of the profiler", strPath.GetString());
    else if (!import)
      SpyLogPrintf(u"ERROR: scan files of type %d are not imported: \"%s\"", type, strPath.GetString());
    KeepFailedXmlFile(strPath);
    return FALSE;
  }
  ::unlink(native.c_str());
  return TRUE;
}
