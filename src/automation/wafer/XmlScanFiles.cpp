#include "XmlScanFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "FileFind.h"
#include "FileSystem.h"
#include "PrivateFolder.h"
#include "ShellState.h"
#include "SplitPath.h"
#include "SpyLog.h"
#include "XmlDocument.h"

namespace {

// The file name of a source path without folder and extension: one component, never "." or "..".
CString SourceName(const CString& strSource) {
  CSplitPath split(strSource);
  const CString name = split.m_strName;
  if (name.IsEmpty() || name == u"." || name == u".." || name.FindOneOf(u"/\\") >= 0) return CString();
  return name;
}

bool g_bRefusalLogged = false;

}  // namespace

BOOL OpenXmlScanFile(CXmlDocument& doc, const CString& strPath) {
  doc.SetValidateOnParse(TRUE);
  if (!doc.Load(strPath)) {
    // The reason names the file ("not a regular file", too large, the parser's words).
    SpyLogPrintf(u"ERROR: the xml file cannot be read: %s\n", doc.GetParseError().GetString());
    return FALSE;
  }
  if (IsDebugOutputEnabled()) {
    SpyLogPrintf(u"INFOS: ******** start of xml parsed from file \"%s\" ********", strPath.GetString());
    SpyLogWrite(doc.GetDocumentElement().GetXml());
    SpyLogPrintf(u"INFOS: ******** end of xml parsed from file \"%s\" ********", strPath.GetString());
  }
  return TRUE;
}

int GetXmlScanFileType(const CString& strPath) {
  CXmlDocument doc;
  if (!OpenXmlScanFile(doc, strPath)) return XML_SCAN_UNKNOWN;
  try {
    const CXmlNode node = doc.GetDocumentElement().SelectSingleNode(u"//FileType");
    if (!node) return XML_SCAN_UNKNOWN;
    const CString type = node.GetText();
    if (type.CompareNoCase(u"ScanData") == 0) return XML_SCAN_SITE;
    if (type.CompareNoCase(u"SequenceHeader") == 0) return XML_SCAN_SEQUENCE;
    if (type.CompareNoCase(u"StressData3D") == 0) return XML_SCAN_STRESS_DATA;
    if (type.CompareNoCase(u"StressCalculation3D") == 0) return XML_SCAN_STRESS_CALCULATION;
  } catch (const CXmlException&) {
  }
  return XML_SCAN_UNKNOWN;
}

CString GetXmlImportFolder() {
  const CString root = GetKestlFolder();
  return root.IsEmpty() ? CString() : root + u"datatemp/";
}

BOOL CheckXmlImportFolder() {
  const CString root = GetKestlFolder();
  DWORD err = root.IsEmpty() ? ERROR_PATH_NOT_FOUND : 0;
  if (!err && QMakeFolders(QPathToNative(root)) != 0) err = ERROR_PATH_NOT_FOUND;
  if (!err) err = QEnsurePrivateFolder(GetXmlImportFolder());
  if (!err) return TRUE;
  // Every file there becomes command lines: a folder others can write to is not read at all.
  if (!g_bRefusalLogged)
    SpyLogPrintf(u"WARNING: the import folder \"%s\" is not the user's own (%s): nothing is imported from it",
                 GetXmlImportFolder().GetString(), QFormatSystemMessage(err).GetString());
  g_bRefusalLogged = true;
  return FALSE;
}

std::vector<CString> ListXmlImportFiles() {
  std::vector<CString> files;
  if (!CheckXmlImportFolder()) return files;
  CFileFind find;
  BOOL more = find.FindFile(GetXmlImportFolder() + u"*.xml");
  while (more) {
    more = find.FindNextFile();
    if (!find.IsDirectory()) files.push_back(find.GetFilePath());
  }
  return files;
}

CString KeepFailedXmlFile(const CString& strPath) {
  const std::string source = QPathToNative(strPath);
  const std::string folder = QFolderOf(source) + "/failed";
  CString kept;
  if (QEnsurePrivateFolder(QPathFromNative(folder)) == 0) {
    const std::string name = QFileNameOf(source);
    const size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    for (int n = 0; n < 10000 && kept.IsEmpty(); ++n) {
      const std::string target = folder + "/" + (n == 0 ? name : stem + "-" + std::to_string(n) + ext);
      // link() never replaces: a name taken meanwhile is simply skipped.
      if (::link(source.c_str(), target.c_str()) == 0) {
        ::unlink(source.c_str());
        kept = QPathFromNative(target);
      } else if (errno != EEXIST) {
        if (errno == EXDEV || errno == EPERM) {
          struct stat st;
          if (::lstat(target.c_str(), &st) != 0 && ::rename(source.c_str(), target.c_str()) == 0) kept = QPathFromNative(target);
        }
        break;
      }
    }
  }
  if (kept.IsEmpty())
    SpyLogPrintf(u"ERROR: the file \"%s\" could not be imported and could not be kept aside", strPath.GetString());
  else
    SpyLogPrintf(u"ERROR: the file \"%s\" could not be imported: kept as \"%s\"", strPath.GetString(), kept.GetString());
  return kept;
}

int CreateFolderPath(const CString& strPath) {
  const CString folder = QFolderOf(strPath);
  if (!folder.IsEmpty()) QMakeFolders(QPathToNative(folder));
  return 1;
}

CString FormatZ42TimeStamp(const CTime& time) { return time.Format(u"%Y-%m-%d %H-%M-%S"); }

CString GetTimestampedDataPath(const CTime& time, BOOL bSite) {
  return GetKestlFolder() + (bSite ? u"drosk/ScanData/" : u"drosk/SeqData/") + FormatZ42TimeStamp(time);
}

CString GetTimestampedXmlPath(const CTime& time, BOOL bSite) { return GetTimestampedDataPath(time, bSite) + u".xml"; }

CString GetSiteDocumentPath(const CString& strSource, const CTime& time) {
  const CString name = SourceName(strSource);
  if (name.IsEmpty()) return CString();
  return GetTimestampedDataPath(time, TRUE) + u"/" + name + u".qrl";
}

CString GetSequenceDocumentPath(const CString& strSource, const CString& strSubFolder, const CTime& time) {
  const CString name = SourceName(strSource);
  const CString sub = SourceName(strSubFolder + u".x");
  if (name.IsEmpty() || sub.IsEmpty()) return CString();
  return GetTimestampedDataPath(time, FALSE) + u"/" + sub + u"/" + name + u".qrl";
}

namespace {
CString g_strZ42TemplateFolder;
}

void SetZ42TemplateFolder(const CString& strFolder) { g_strZ42TemplateFolder = strFolder; }

CString GetZ42TemplateFolder() {
  return g_strZ42TemplateFolder.IsEmpty() ? QGetProgramFolder() + u"Z42/" : g_strZ42TemplateFolder;
}

CString GetZ42TemplatePath(int nIndex) {
  static const char16_t* const kNames[] = {u"Analysis2d.qrl", u"Analysis3d.qrl", u"Statistical summary.qrl",
                                           u"Statistical summary.qrl", u"3DStress.qrl", u"AnalysisDisc.qrl"};
  if (nIndex < 0 || nIndex >= static_cast<int>(std::size(kNames))) return CString();
  return GetZ42TemplateFolder() + kNames[nIndex];
}
