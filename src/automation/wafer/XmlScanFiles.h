// What the wafer profiler's XML imports share: opening a dropped file, its scan-file type, the import
// folder and the fixed folders and names of the documents built from it.
#pragma once

#include <vector>

#include "CString.h"
#include "DateTime.h"
#include "KestlFolder.h"
#include "WinTypes.h"

class CXmlDocument;

// Scan-file types of the import folder.
enum EXmlScanFileType {
  XML_SCAN_UNKNOWN = 0,
  XML_SCAN_SEQUENCE = 1,
  XML_SCAN_SITE = 2,
  XML_SCAN_STRESS_CALCULATION = 3,
  XML_SCAN_STRESS_DATA = 4,
};

// Template documents of the profiler's folder, by index.
enum EZ42Template {
  Z42_TEMPLATE_PROFILE = 0,
  Z42_TEMPLATE_SURFACE = 1,
  Z42_TEMPLATE_STATISTICS = 2,
  Z42_TEMPLATE_STATISTICS_2 = 3,
  Z42_TEMPLATE_STRESS = 4,
  Z42_TEMPLATE_DISC = 5,
};

// Loads the file with validation on; in a "/DEBUG" run writes the document's XML between the two
// marker lines of the trace log. FALSE when the file cannot be read as XML.
BOOL OpenXmlScanFile(CXmlDocument& doc, const CString& strPath);

// 0 unreadable or unknown, 1 sequence, 2 site, 3 stress calculation, 4 stress data: from the text of
// the first "FileType" element, any case. Never shows a message.
int GetXmlScanFileType(const CString& strPath);

// Where the profiler drops its files: "datatemp/" below the root.
CString GetXmlImportFolder();
// Makes the import folder the user's own (0700 when new); FALSE, with one WARNING in the trace log per
// run, when it is a link, another user's or writable by others: nothing is imported from it then.
BOOL CheckXmlImportFolder();
// The "*.xml" files of the import folder, in the order of the file search; empty when the folder is
// refused or holds none.
std::vector<CString> ListXmlImportFiles();
// Moves a file that could not be imported to "failed/" below its folder, under a fresh name when its
// own is taken, with an ERROR line naming it; the path it went to, or empty when it could not move.
CString KeepFailedXmlFile(const CString& strPath);

// Makes every missing folder of the folder part of the path (not its file name). Always 1.
int CreateFolderPath(const CString& strPath);
// The time stamp of generated names, local time: "2024-03-07 14-05-09".
CString FormatZ42TimeStamp(const CTime& time);
// "<root>drosk/ScanData/<stamp>" for a site, "<root>drosk/SeqData/<stamp>" for a sequence.
CString GetTimestampedDataPath(const CTime& time, BOOL bSite);
CString GetTimestampedXmlPath(const CTime& time, BOOL bSite);
// "<root>drosk/ScanData/<stamp>/<name>.qrl", with the source's file name (no folder, no extension);
// empty when the source names no usable file.
CString GetSiteDocumentPath(const CString& strSource, const CTime& time);
// "<root>drosk/SeqData/<stamp>/<sub-folder>/<name>.qrl"; empty as above.
CString GetSequenceDocumentPath(const CString& strSource, const CString& strSubFolder, const CTime& time);
// "Z42/" beside the program, and a template of it by index (empty for an unknown index).
CString GetZ42TemplateFolder();
CString GetZ42TemplatePath(int nIndex);
// Tests keep their templates in a folder of their own (ending with '/'); empty: beside the program.
void SetZ42TemplateFolder(const CString& strFolder);
