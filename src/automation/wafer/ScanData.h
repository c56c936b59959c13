// One measured site of the wafer profiler: its site file read into a record, and the command list
// that turns the record into its analysis document.
#pragma once

#include <vector>

#include "CString.h"
#include "List.h"
#include "WinTypes.h"

class CXmlNode;

namespace Z42 {

class ScanData {
 public:
  // Measurement cursors.
  enum { LEFT_MIN, LEFT_MAX, RIGHT_MIN, RIGHT_MAX, BOX_LEFT, BOX_TOP, BOX_RIGHT, BOX_BOTTOM, CURSOR_COUNT };
  // Levelling cursors: the first four as above, then the line-by-line lines.
  enum { LINE_1 = 4, LINE_2, LINE_3, LINE_4 };
  enum {
    FILTER_OPTION,
    SCAN_SPEED,
    SAMPLING_RATE,
    SHORT_CUTOFF,
    LONG_CUTOFF,
    MEDIAN_KERNEL_X,
    MEDIAN_KERNEL_Y,
    LEAD_SCREW_WAVELENGTH,
    LEAD_SCREW_WIDTH,
    LEAD_SCREW_REDUCTION,
    FILTER_COUNT
  };
  enum { GENERAL, ROUGHNESS, BEARING_RATIO, HSC, DEPTH, CMP, LIST_COUNT };

  ScanData();

  // Deletes the site file, and the map file after keeping a ".map.bak" copy of it beside it; TRUE when
  // both deletions succeeded.
  BOOL DeleteFiles() const;

  CString m_strVersion;
  CString m_strFilePath;  // as the site file writes it
  CString m_strLastModified;
  CString m_strFileType;
  CString m_strRecipeId;
  CString m_strDataType;
  CString m_strUnits;
  int m_nRelativeToFeature = 0;
  CString m_measurementCursors[CURSOR_COUNT];
  CString m_levelingCursors[CURSOR_COUNT];
  CString m_filter[FILTER_COUNT];
  std::vector<CString> m_parameterLists[LIST_COUNT];
  CString m_strXmlPath;
  CString m_strMapPath;
  CString m_strDocumentPath;
  // Set by the readers when a value meant for a command line is not one printable word.
  BOOL m_bUnsafeText = FALSE;
};

// Reads a site file into a fresh record. FALSE when the file is not XML, a cursor lacks one of its
// attributes, or a value that goes into a command line is not one printable word.
BOOL ParseSiteFile(ScanData& scan, const CString& strPath);

// The readers of a site file's elements, each on its element (see the site-file layout). The attribute
// readers and the cursor readers return FALSE for a missing attribute, and so do the readers above.
BOOL ReadScanDataRoot(const CXmlNode& node, ScanData& scan);
BOOL ReadScanDataProperties(const CXmlNode& node, ScanData& scan);
BOOL ReadCursorProperties(const CXmlNode& node, ScanData& scan);
BOOL ReadMeasurementCursors(const CXmlNode& node, ScanData& scan);
BOOL ReadLevelingCursors(const CXmlNode& node, ScanData& scan);
BOOL ReadFilterLevelProperties(const CXmlNode& node, ScanData& scan);
BOOL ReadFilters(const CXmlNode& node, ScanData& scan);
BOOL ReadProfileFilterProperties(const CXmlNode& node, ScanData& scan);
BOOL LogUnknownChildren(const CXmlNode& node);
BOOL ReadCalculateParameters(const CXmlNode& node, ScanData& scan);
// These two let an error of a child escape: the group ends there.
BOOL ReadParameterNameList(const CXmlNode& node, std::vector<CString>& list);
BOOL ReadRoughnessParameters(const CXmlNode& node, ScanData& scan);
BOOL ReadHscParameters(const CXmlNode& node, ScanData& scan);
BOOL ReadBearingRatioParameters(const CXmlNode& node, ScanData& scan);
BOOL ReadMinMaxAttributes(const CXmlNode& node, CString& strMin, CString& strMax);
BOOL ReadBoxAttributes(const CXmlNode& node, CString* pBox);
BOOL ReadLineAttributes(const CXmlNode& node, CString* pLines);
CString NormaliseUnitName(const CString& strUnits);

// The command lines that build, save and reopen the site's analysis document at strDocument (folders
// made, an old document deleted first when asked): FALSE for a data type neither profile nor surface,
// or paths a command line cannot carry.
BOOL BuildRecipeImportCommandList(ScanData& scan, const CString& strDocument, BOOL bDeleteFirst,
                                  CStringList& commands);
// The same list run through the command interpreter on the main window's document; its result.
BOOL BuildRecipeImportCommands(ScanData& scan, const CString& strDocument, BOOL bDeleteFirst);

}  // namespace Z42
