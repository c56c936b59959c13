#include "SiteImport.h"

#include <unistd.h>

#include "DateTime.h"
#include "FileSystem.h"
#include "MessageBoxes.h"
#include "ScanData.h"
#include "Sequence.h"
#include "SpyLog.h"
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

PFN_XML_SCAN_IMPORT g_importers[5] = {nullptr, nullptr, &ImportSiteFile, nullptr, nullptr};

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
  BOOL built = FALSE;
  if (sequence.m_slots.size() == 1 && !sequence.m_slots[0].m_scans.empty()) {
    Z42::ScanData& site = sequence.m_slots[0].m_scans.begin()->second;
    const CTime now = CTime::GetCurrentTime();
    index = GetTimestampedXmlPath(now, TRUE);
    const CString document = GetSiteDocumentPath(site.m_strFilePath, now);
    built = !document.IsEmpty() && Z42::BuildRecipeImportCommands(site, document, TRUE);
    if (!built) SpyLogPrintf(u"ERROR: failed to build qrl for \"%s\"", site.m_strFilePath.GetString());
  }
  if (!built) {
    ShowImportError(IDS_Z42_SITE_QRL_FAILED, strPath);
    return FALSE;
  }
  if (!Z42::WriteSequenceIndexFile(sequence, index)) {
    ShowImportError(IDS_Z42_SITE_INDEX_FAILED, index, strPath);
    return FALSE;
  }
  if (bDelete) sequence.DeleteFiles();
  return TRUE;
}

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
