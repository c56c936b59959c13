/*
 * Decides which menu commands are enabled from a text configuration file, and writes a reference
 * listing of the names that file may use. A fixed table links symbolic names to command ids.
 * LoadCustomMenuConfiguration locates the file and fills the one shared list through
 * ReadCustomMenuFile; IsCommandEnabled then answers from that list, falling back on a default
 * status. WriteMenuConfiguration goes the other way, from the table and the menu resources to a
 * file.
 */
#include "CustomMenus.h"

#include <ctime>

#include "Application.h"
#include "Exceptions.h"
#include "FileSystem.h"
#include "Menu.h"
#include "SpyLog.h"
#include "StdioFile.h"
#include "resource.h"

namespace {

// Lines longer than this are outside input gone wrong: what follows is dropped.
constexpr int kMaxLineLength = 1024;

// The names are what configuration files contain, so renaming one makes existing lines unknown.
// The ids must equal those of the menu resources, where WriteMenuConfiguration looks up the texts.
// The table is not sorted by id, and its order is the order of the written listing.
constexpr CMenuItemList::CMenuIDItem kMenuIds[] = {
    {33200, u"ID_OPERATORS_FILTERING"},
    {33201, u"ID_OPERATORS_LSLEVELLING"},
    {33202, u"ID_OPERATORS_SYMMETRY"},
    {33203, u"ID_OPERATORS_PROFILE_EXTRACTION"},
    {33204, u"ID_OPERATORS_ZOOM"},
    {33205, u"ID_OPERATORS_ROTATION"},
    {33206, u"ID_OPERATORS_RESAMPLING"},
    {33207, u"ID_OPERATORS_THRESHOLDING"},
    {33208, u"ID_OPERATORS_SPATIALFILTERING"},
    {33209, u"ID_OPERATORS_FORM_REMOVAL"},
    {33210, u"ID_OPERATORS_ERASE_DEFECTS"},
    {33211, u"ID_OPERATORS_FREQUENCIES_EDITION_FILTERING"},
    {33212, u"ID_OPERATORS_AUTOCORRELATION"},
    {33213, u"ID_OPERATORS_BINARY_THRESHOLDING"},
    {33254, u"ID_OPERATORS_BINARY_PATTERN"},
    {33215, u"ID_OPERATORS_SURFACE_TO_SERIES"},
    {33218, u"ID_OPERATORS_SERIES_TO_SURFACE"},
    {33219, u"ID_OPERATORS_ADD_PROFILES"},
    {33220, u"ID_OPERATORS_MORPHO"},
    {33221, u"ID_OPERATORS_GRAIN_SORTING"},
    {33222, u"ID_OPERATORS_SURFACE_SUBSTRACTION"},
    {33223, u"ID_OPERATORS_LINE_CORRECTION"},
    {33225, u"ID_OPERATORS_MASK"},
    {33226, u"ID_OPERATORS_GEOMETRIC_FORM_REMOVAL"},
    {33227, u"ID_OPERATORS_POLYNOMIAL_FORM_REMOVAL"},
    {33228, u"ID_OPERATORS_SURFACE_GENERATOR"},
    {33230, u"ID_OPERATORS_NON_MEASURED_POINTS"},
    {33232, u"ID_OPERATORS_INTERCORRELATION"},
    {33233, u"ID_OPERATORS_FOURIER_TRANSFORM_MODULUS"},
    {33234, u"ID_CREATE_SERIES"},
    {33235, u"ID_OPERATORS_BINARYMASKING"},
    {33236, u"ID_OPERATORS_FLATNESS_SURFACE"},
    {33237, u"ID_OPERATORS_JOIN_TWO_PROFILES"},
    {33238, u"ID_OPERATORS_PATCHING"},
    {33239, u"ID_OPERATORS_DISC_TO_SURFACE"},
    {33240, u"ID_OPERATORS_DISC_TO_SERIE"},
    {33241, u"ID_OPERATORS_PROFILE_SHIFT"},
    {33242, u"ID_OPERATORS_SERIES_TO_DISC"},
    {33243, u"ID_OPERATOR_DEFECT_AND_NMP_TREATMENT"},
    {33245, u"ID_OPERATORS_ENVELOPE"},
    {33253, u"ID_OPERATOR_EDIT_SURFACE_AXIS"},
    {33255, u"ID_OPERATOR_EDIT_PROFILE_AXIS"},
    {33256, u"ID_OPERATOR_PARTITION_LEVELLING"},
    {32900, u"ID_STUDIES_PSEUDO_COLOR"},
    {32901, u"ID_STUDIES_MESH"},
    {32902, u"ID_STUDIES_CONTINUOUS"},
    {32903, u"ID_STUDIES_MEASUREMENT"},
    {32904, u"ID_STUDIES_ABBOTT"},
    {32905, u"ID_STUDIES_PROFILE"},
    {32907, u"ID_STUDIES_PARAMETERS"},
    {32908, u"ID_STUDIES_PHOTO"},
    {32909, u"ID_STUDIES_LEVELCURVES"},
    {32912, u"ID_STUDIES_FREQUENCYSPECTRUM"},
    {32913, u"ID_STUDIES_FILTERED_PROFILE"},
    {32914, u"ID_STUDIES_SLICES"},
    {32915, u"ID_STUDIES_HOLEVOLUME"},
    {32916, u"ID_STUDIES_IA_ABBOTT"},
    {32917, u"ID_STUDIES_MOTIFS"},
    {32918, u"ID_STUDIES_GRAPHICALSTUDYRK"},
    {32967, u"ID_STUDIES_GRAPHICALSTUDYRQ"},
    {32919, u"ID_STUDIES_PROFILESRK"},
    {32921, u"ID_STUDIES_DSP"},
    {32922, u"ID_STUDIES_BINARY_IMAGE"},
    {32923, u"ID_STUDIES_GRAIN_MEASUREMENT"},
    {32924, u"ID_STUDIES_GRAIN_STATISTICS"},
    {32925, u"ID_STUDIES_MICROVALLEYS_NETWORK"},
    {32926, u"ID_STUDIES_TEXTURE_ISOTROPY"},
    {32927, u"ID_STUDIES_MEASUREMENT_OF_WRINKLES"},
    {32928, u"ID_STUDIES_VISUAL_IMPACT"},
    {32929, u"ID_STUDIES_PCD"},
    {32965, u"ID_STUDIES_LPE"},
    {32932, u"ID_STUDIES_MULTIPLE_PROFILES"},
    {32933, u"ID_STUDIES_PARAMETERS_DISTRIBUTION"},
    {32934, u"ID_STUDIES_PARAMETERS_TABLE"},
    {32935, u"ID_STUDIES_GRAIN_VOLUME_MEASUREMENT"},
    {32936, u"ID_STUDIES_GRAIN_PARAMETER_DISTRIBUTION"},
    {32937, u"ID_STUDIES_3DHOLEVOLUME"},
    {32938, u"ID_STUDIES_FRACTAL_ANALYSIS"},
    {32939, u"ID_STUDIES_PAM_PARAMETERS"},
    {32940, u"ID_STUDIES_GRAPHICALSTUDYSK"},
    {32941, u"ID_STUDIES_GRAINS_VOLUME"},
    {32943, u"ID_STUDIES_STEP_HEIGHT_MEASUREMENT"},
    {32944, u"ID_STUDIES_DIRECTION_ROSE"},
    {32945, u"ID_STUDIES_3D_VISUALISATION"},
    {32946, u"ID_STUDIES_PAPER_PARAMETERS"},
    {32947, u"ID_STUDIES_CRITICALSIZE"},
    {32948, u"ID_STUDIES_CONTOUR_ANALYSIS"},
    {32949, u"ID_STUDIES_PHASE_DISPLACEMENT"},
    {32950, u"ID_STUDIES_SERIES_CONTROL_CARD"},
    {32952, u"ID_STUDIES_DISC_IMAGE"},
    {32954, u"ID_STUDIES_SLOPE_HISTOGRAM"},
    {32955, u"ID_STUDIES_MORPHOLOGICAL_ENVELOPE"},
    {32956, u"ID_STUDIES_STRESSMEASUREMENT"},
    {32957, u"ID_STUDIES_SUMMIT_HEIGHT_MEASUREMENT"},
};

bool IsSeparator(WCHAR c) { return c == u'/' || c == u'\\'; }

// A menu item's text as the reference file shows it: "&&" is one "&", a lone "&" goes.
CString PlainMenuText(const CString& strText) {
  // "Save && &Close" becomes "Save & Close".
  CString plain;
  for (int i = 0; i < strText.GetLength(); ++i) {
    if (strText[i] == u'&') {
      if (i + 1 < strText.GetLength() && strText[i + 1] == u'&') {
        plain += u'&';
        ++i;
      }
      continue;
    }
    plain += strText[i];
  }
  return plain;
}

}  // namespace

CMenuItemList::CMenuID::CMenuID() {
  for (const CMenuIDItem& item : kMenuIds) m_aItems.push_back(item);
}

// Ignores case. 0 means unknown, which works because no entry of the table has the id 0.
UINT CMenuItemList::CMenuID::FindID(const CString& strName) const {
  for (const CMenuIDItem& item : m_aItems)
    if (strName.CompareNoCase(item.m_pszName) == 0) return item.m_nID;
  return 0;
}

// The old settings are dropped before the file is opened, so a file that cannot be opened leaves
// every command enabled. A faulty line is traced and skipped without changing the result. If
// reading throws midway, FALSE is returned but the entries read so far remain.
BOOL CMenuItemList::CCustomMenu::ReadCustomMenuFile(const CString& strPath) {
  m_aItems.clear();
  m_bDefaultStatus = TRUE;
  try {
    CStdioFile file;
    if (!file.Open(strPath, CFile::modeRead | CFile::shareDenyWrite | CFile::typeText)) return FALSE;
    CString line;
    while (file.ReadString(line)) {
      if (line.GetLength() > kMaxLineLength) line = line.Left(kMaxLineLength);
      line.Replace(u"\t", u" ");
      // Repeats until nothing is replaced, as one pass only halves a run: four blanks become two,
      // then one. The first blank then separates name and status.
      while (line.Replace(u"  ", u" ") > 0) {
      }
      line.Trim();
      // The empty test must come first, since the next one reads the first character.
      if (line.IsEmpty() || line[0] == u'#' || line.Left(2) == u"//") continue;
      const int space = line.Find(u' ');
      const CString name = space < 0 ? line : line.Left(space);
      // Everything after the name is the status, so a line with a further word after "enabled" is
      // rejected as unknown, as is a name standing alone.
      CString status = space < 0 ? CString() : line.Mid(space + 1);
      status.Trim();
      BOOL bEnabled;
      if (status.CompareNoCase(u"enabled") == 0) {
        bEnabled = TRUE;
      } else if (status.CompareNoCase(u"disabled") == 0) {
        bEnabled = FALSE;
      } else {
        SpyLogPrintf(u"WARNING: unknown status for menu ID \"%s\" : \"%s\"\n", static_cast<LPCTSTR>(name),
                     static_cast<LPCTSTR>(status));
        continue;
      }
      if (name.CompareNoCase(u"ID_ITEM_STATUS_BY_DEFAULT") == 0) {
        // The default may stand anywhere in the file, because it is consulted only when a command
        // is looked up.
        m_bDefaultStatus = bEnabled;
      } else if (const UINT nID = GetMenuIdTable().FindID(name)) {
        // A repeated name is simply appended; IsCommandEnabled settles which entry counts.
        m_aItems.push_back({nID, bEnabled});
      } else {
        SpyLogPrintf(u"WARNING: unknown menu ID \"%s\"\n", static_cast<LPCTSTR>(name));
      }
    }
  } catch (CFileException* e) {
    // MFC exceptions caught by pointer belong to the handler and are freed with Delete.
    e->Delete();
    return FALSE;
  }
  return TRUE;
}

BOOL CMenuItemList::CCustomMenu::IsCommandEnabled(UINT nID) const {
  // Searches from the end so that the last line for a command wins: "enabled" followed later by
  // "disabled" gives disabled.
  for (auto it = m_aItems.rbegin(); it != m_aItems.rend(); ++it)
    if (it->m_nID == nID) return it->m_bEnabled;
  return m_bDefaultStatus;
}

// Built on the first call and constant afterwards, so the reference may be kept.
const CMenuItemList::CMenuID& GetMenuIdTable() {
  static const CMenuItemList::CMenuID table;
  return table;
}

// The single list that LoadCustomMenuConfiguration fills; reading a file again changes the answers
// for every holder of the reference.
CMenuItemList::CCustomMenu& GetCustomMenu() {
  static CMenuItemList::CCustomMenu list;
  return list;
}

// An Addon folder beside the program folder takes precedence over the program folder itself. For
// "C:/Apps/Prog/" the candidates are "C:/Apps/Addon/custom menu.conf" and then
// "C:/Apps/Prog/custom menu.conf". The second is returned without a test, so a missing file shows
// up only when it is opened.
CString FindCustomMenuFile(const CString& strProgramFolder) {
  CString folder = strProgramFolder;
  while (!folder.IsEmpty() && IsSeparator(folder[folder.GetLength() - 1])) folder.Truncate(folder.GetLength() - 1);
  // Trailing separators are already gone, so the one found here ends the parent folder; with them
  // left in, the parent would be the program folder itself. A cut of -1 means the path has no
  // parent.
  int cut = folder.GetLength() - 1;
  while (cut >= 0 && !IsSeparator(folder[cut])) --cut;
  if (cut >= 0) {
    const CString addon = folder.Left(cut) + u"/Addon/custom menu.conf";
    if (PathFileExists(addon)) return addon;
  }
  return folder + u"/custom menu.conf";
}

// FALSE also covers the ordinary case of no configuration file, where the default status then
// applies to all commands.
BOOL LoadCustomMenuConfiguration() {
  const CApplication* app = GetApplication();
  if (!app) return FALSE;
  return GetCustomMenu().ReadCustomMenuFile(FindCustomMenuFile(app->GetProgramFolder()));
}

// Replaces the file at strPath. Each line holds a name, the menu text and the id, and the lines
// starting with # are comments to ReadCustomMenuFile.
BOOL WriteMenuConfiguration(const CMenuItemList::CMenuID& table, const CString& strPath) {
  CMenu studies, operators;
  // Either menu may fail to load; the GetSafeHmenu tests below then skip it and the listing is
  // still written.
  studies.Attach(::LoadMenu(nullptr, MAKEINTRESOURCE(IDR_ALL_STUDIES)));
  operators.Attach(::LoadMenu(nullptr, MAKEINTRESOURCE(IDR_ALL_OPERATORS)));
  BOOL bWritten = TRUE;
  try {
    CStdioFile file;
    if (!file.Open(strPath, CFile::modeCreate | CFile::modeWrite | CFile::typeText)) {
      bWritten = FALSE;
    } else {
      char date[128] = "";
      const std::time_t now = std::time(nullptr);
      // The date stays an empty string if the local time cannot be determined.
      if (const std::tm* local = std::localtime(&now)) std::strftime(date, sizeof date, "%c", local);
      CString line;
      line.Format(u"# '%s' generated %s\n", static_cast<LPCTSTR>(strPath), static_cast<LPCTSTR>(CString(date)));
      file.WriteString(line);
      int nMajor = 0, nMinor = 0, nRevision = 0, nBuild = 0;
      // The result can be ignored because the numbers are 0 when the version cannot be read.
      CApplication::GetVersionDigits(nMajor, nMinor, nRevision, nBuild);
      CString version;
      version.Format(u"%d.%d.%d", nMajor, nMinor, nRevision);
      line.Format(u"# Quorlands v%s build %d\n", static_cast<LPCTSTR>(version), nBuild);
      file.WriteString(line);
      file.WriteString(u"#\n");
      line.Format(u"# %-38s\t%-40s\t%s\n", u"ID", u"text", u"value");
      file.WriteString(line);
      file.WriteString(u"#\n\n");
      for (const CMenuItemList::CMenuIDItem& item : table.GetItems()) {
        CString text;
        // The studies menu is asked first and the operators menu only if it has no text for the
        // id. A command found in neither keeps its line with a marker, so the listing covers the
        // whole table.
        if (!(studies.GetSafeHmenu() && studies.GetMenuString(item.m_nID, text, MF_BYCOMMAND) > 0) &&
            !(operators.GetSafeHmenu() && operators.GetMenuString(item.m_nID, text, MF_BYCOMMAND) > 0))
          text = u"<text not found !>";
        else
          text = PlainMenuText(text);
        line.Format(u"%-40s\t%-40s\t%d\n", item.m_pszName, static_cast<LPCTSTR>(text), static_cast<int>(item.m_nID));
        file.WriteString(line);
      }
      // Closing inside the try means that an exception from it also turns the result into FALSE.
      file.Close();
    }
  } catch (CFileException* e) {
    e->Delete();
    bWritten = FALSE;
  }
  // Success and failure both come through here, so the menus are released even after an exception
  // while writing.
  if (studies.GetSafeHmenu()) studies.DestroyMenu();
  if (operators.GetSafeHmenu()) operators.DestroyMenu();
  return bWritten;
}
