/*
 * Ties numeric format ids to the string resources that describe them in the open dialog, and
 * decides which file extensions may be imported. Preferences become an array of flags; that array
 * picks the groups of formats that enter the dialog's list, and the list is then turned into one
 * filter string with a parallel array of ids. The extension gate reads the same flags but has its
 * own extension lists, so the flag numbering must agree between the preference fields, the format
 * groups and those lists.
 */
#include "FormatTable.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "Array.h"
#include "FormatReaders.h"
#include "Preferences.h"
#include "resource.h"

namespace {

// Lookups search by id, so the order here does not decide the dialog's order; FillFileFormatList
// sets that. Each id appears once, which lets the first match stand for the format.
const TFileFormatEntry s_formats[] = {
    {1, IDS_FILTER_OWN_FORMATS},
    {0, IDS_FILTER_ALL_FORMATS},
    {4, IDS_FILTER_VLK},
    {5, IDS_FILTER_PRO},
    {6, IDS_FILTER_SPRO},
    {7, IDS_FILTER_SPR},
    {8, IDS_FILTER_SVLK},
    {9, IDS_FILTER_DISC},
    {11, IDS_FILTER_ORVANE_MAP},
    {12, IDS_FILTER_ORVANE_PRF},
    {21, IDS_FILTER_GALVOR_TOP},
    {23, IDS_FILTER_GALVOR_HWP},
    {22, IDS_FILTER_GALVOR_PIP},
    {31, IDS_FILTER_MAHR_PCD},
    {32, IDS_FILTER_MAHR_PRF},
    {43, IDS_FILTER_UBM_UA3},
    {41, IDS_FILTER_UBM_UA2},
    {42, IDS_FILTER_UBM_UB2},
    {44, IDS_FILTER_UBM_UB3},
    {51, IDS_FILTER_SOMICRONIC_MES},
    {52, IDS_FILTER_SOMICRONIC_PRO},
    {61, IDS_FILTER_SDF},
    {62, IDS_FILTER_BCR},
    {421, IDS_FILTER_OMBRELISK},
    {71, IDS_FILTER_Z42_3DD},
    {72, IDS_FILTER_VARNLIFT},
    {74, IDS_FILTER_Z42_DAT},
    {75, IDS_FILTER_Z42_MAP},
    {76, IDS_FILTER_ZENTROVUE},
    {77, IDS_FILTER_Z42_DISC},
    {81, IDS_FILTER_RODENSTOCK_RD2},
    {82, IDS_FILTER_RODENSTOCK_RD3},
    {341, IDS_FILTER_WYKO_OPD},
    {101, IDS_FILTER_TOPOMETRIX},
    {111, IDS_FILTER_PHASE_SHIFT},
    {121, IDS_FILTER_MICROMAP},
    {131, IDS_FILTER_CRESSLY},
    {142, IDS_FILTER_NANOSCOPE2},
    {143, IDS_FILTER_NANOSCOPE3},
    {151, IDS_FILTER_SISCAN_SIS},
    {161, IDS_FILTER_MI_STP},
    {171, IDS_FILTER_ZYGO},
    {181, IDS_FILTER_NANOFOCUS},
    {191, IDS_FILTER_OG_TECHNOLOGY},
    {311, IDS_FILTER_PICOTREL},
    {231, IDS_FILTER_BMP},
    {233, IDS_FILTER_JPG},
    {234, IDS_FILTER_GIF},
    {232, IDS_FILTER_TIF},
    {64, IDS_FILTER_GENERIC_TXT},
    {65, IDS_FILTER_GENERIC_CSV},
    {63, IDS_FILTER_ISO5436},
    {251, IDS_FILTER_SEDERMA_GRS},
    {261, IDS_FILTER_OPTIMET_JOB},
    {291, IDS_FILTER_TRAMLEY_AFM},
    {411, IDS_FILTER_LUMIVETO_PLU},
    {321, IDS_FILTER_SCANTRON_PRN},
    {331, IDS_FILTER_TECHLAB_RES},
    {301, IDS_FILTER_XYZ_ASC},
    {256, IDS_FILTER_WATERMAN_TXT},
    {381, IDS_FILTER_NEXIV_CSV},
    {383, IDS_FILTER_NEXIV_RAW},
    {382, IDS_FILTER_ICS},
    {391, IDS_FILTER_BRAMMEL_LOG},
    {431, IDS_FILTER_SISCAN_SIP},
    {451, IDS_FILTER_KORAD_KI},
    {441, IDS_FILTER_OMICRON_TF},
};

// Extensions the gate lets through, by flag.
struct TFlagExtensions {
  int nFlag;
  const WCHAR* pszExtensions;  // ';'-separated
};
// An extension may stand under several flags, and any one of them being set is enough: .MAP passes
// with flag 0, 5 or 13. Entries must be upper case with their dot, since they are compared with an
// upper-cased extension. Flag 28 has no row because its extensions come from the reader itself.
const TFlagExtensions s_flagExtensions[] = {
    {0, u".MAP;.PRF;.TYM"}, {1, u".TOP;.PIP"}, {2, u".PCD"}, {3, u".UA3;.UA2;.UB3;.UB2"}, {4, u".MES"},
    {5, u".3DD;.RWB;.RWT;.MAP;.XQT"}, {6, u".JOB"}, {7, u".PRN"}, {8, u".RES"}, {9, u".RD3;.RD2"},
    {10, u".RS3;.RT3"}, {11, u".OPD"}, {12, u".TFR;.ZFR"}, {13, u".MAP"}, {14, u".D2"}, {15, u".DAT"},
    {16, u".OMS;.NMS"}, {17, u".PLU"}, {19, u".IMG;.D40;.BII"}, {20, u".NS2;.NS3"}, {21, u".SIS"},
    {22, u".STP"}, {23, u".KI"}, {24, u".TF0;.TF1;.TF2;.TF3;.TF4;.TF5;.TF6;.TF7;.TF8;.TF9"},
    {26, u".EZD;.NID"}, {27, u".OGT"}, {29, u".SDF"}, {30, u".BMP;.TIF"},
    {32, u".GRS;.ES;.M96;.BOD;.PHI;.KON;.HIS;.DAT;.GRD;.AFM;.ASC;.TXT;.SMD;.BCR;.CSV;.RAW;.LOG;.SIG"},
};

// Used when the flags are not applied. It is wider than the rows above together: .BSP or .HVI, for
// instance, is in no row. An extension added to a row has to be added here too, or it would pass
// only with flags.
const WCHAR* const s_unflagged =
    u".MAP;.PRF;.TOP;.PIP;.PCD;.UA3;.UA2;.UB3;.UB2;.MES;.SDF;.3DD;.RWB;.RWT;.XQT;.RD3;.RD2;.FD3;.FD2;.OPD;"
    u".TFR;.ZFR;.D2;.DAT;.OMS;.NMS;.IMG;.D40;.BII;.NS2;.NS3;.SIS;.STP;.KI;.TF0;.TF1;.TF2;.TF3;.TF4;.TF5;"
    u".TF6;.TF7;.TF8;.TF9;.OGT;.HVI;.BSP;.BRE;.BMP;.TIF;.GRS;.ARG;.JOB;.ES;.M96;.BOD;.PHI;.KON;.TYM;.HIS;"
    u".GRD;.AFM;.EZD;.NID;.PRN;.ASC;.TXT;.SMD;.BCR;.PLU;.CSV;.RAW;.LOG;.SIG;.RS3;.RT3;.RES";

// Compares whole items, so ".RD" does not match ".RD3". For ".TOP;.PIP" the items are cut at 0 to
// 4 and 5 to 9, then b becomes 10, past the size of 9, and the loop ends.
bool InList(const CString& strUpper, const WCHAR* pszList) {
  const std::u16string_view list(pszList);
  for (size_t b = 0; b <= list.size();) {
    size_t e = list.find(u';', b);
    if (e == std::u16string_view::npos) e = list.size();
    if (list.substr(b, e - b) == strUpper.str()) return true;
    b = e + 1;
  }
  return false;
}

// The Siscan loader's extension test.
bool IsSiscanExtension(const CString& strUpper) {
  // Asking the reader keeps the gate in step with what that loader accepts, without a second list
  // here.
  return FormatReader(R_SISCAN_SIP).HasExtension(strUpper) != FALSE;
}

}  // namespace

// The position in the array is the flag number, so a field inserted in the middle would shift
// every later flag. Callers must test for null before using the result.
BOOL CFileFiltersPrefs::*FileFilterFlagField(int k) {
  static BOOL CFileFiltersPrefs::*const fields[FILE_FILTER_FLAG_COUNT] = {
      &CFileFiltersPrefs::m_bOrvaneTessick, &CFileFiltersPrefs::m_bGalvorwerke, &CFileFiltersPrefs::m_bMahr,
      &CFileFiltersPrefs::m_bUBM, &CFileFiltersPrefs::m_bSomicronic, &CFileFiltersPrefs::m_bPelzor,
      &CFileFiltersPrefs::m_bOptimet, &CFileFiltersPrefs::m_bScantron, &CFileFiltersPrefs::m_bTechlab,
      &CFileFiltersPrefs::m_bRodenstock, &CFileFiltersPrefs::m_bOmbrelisk, &CFileFiltersPrefs::m_bWyko,
      &CFileFiltersPrefs::m_bTopometrix, &CFileFiltersPrefs::m_bPhaseShift, &CFileFiltersPrefs::m_bMicromap,
      &CFileFiltersPrefs::m_bZygo, &CFileFiltersPrefs::m_bNanofocus, &CFileFiltersPrefs::m_bLumiveto,
      &CFileFiltersPrefs::m_bWexmoor, &CFileFiltersPrefs::m_bCressly, &CFileFiltersPrefs::m_bDigitalInstruments,
      &CFileFiltersPrefs::m_bSIS, &CFileFiltersPrefs::m_bMolecularImaging, &CFileFiltersPrefs::m_bKorad,
      nullptr, &CFileFiltersPrefs::m_bTramley, &CFileFiltersPrefs::m_bPicotrel,
      &CFileFiltersPrefs::m_bOGTechnology, &CFileFiltersPrefs::m_bSiscan, &CFileFiltersPrefs::m_bBCR,
      &CFileFiltersPrefs::m_bImages, &CFileFiltersPrefs::m_bGeneric, &CFileFiltersPrefs::m_bOthers};
  return k >= 0 && k < FILE_FILTER_FLAG_COUNT ? fields[k] : nullptr;
}

TFileFilterFlags FileFilterFlagsFromPrefs(const CFileFiltersPrefs& p) {
  TFileFilterFlags f;
  for (int k = 0; k < FILE_FILTER_FLAG_COUNT; ++k) {
    BOOL CFileFiltersPrefs::*field = FileFilterFlagField(k);
    // Any nonzero BOOL is stored as 1; a flag without a field counts as set, so no preference can
    // switch it off.
    f.flags[k] = field ? (p.*field ? 1 : 0) : 1;
  }
  return f;
}

// pEntry may be null when only the existence of the id matters; it is left untouched when the id
// is unknown.
BOOL FindFileFormatEntry(int nFormatId, TFileFormatEntry* pEntry) {
  for (const TFileFormatEntry& e : s_formats)
    if (e.nFormatId == nFormatId) {
      if (pEntry) *pEntry = e;
      return TRUE;
    }
  return FALSE;
}

// An unknown id adds nothing, and an id already in the list is added again.
void AddFileFormatEntry(CFileFormatList& list, int nFormatId) {
  for (const TFileFormatEntry& e : s_formats)
    if (e.nFormatId == nFormatId) list.push_back(e);
}

int FillFileFormatList(CFileFormatList& list, const TFileFilterFlags& flags) {
  list.clear();
  // These entries come first whatever the flags say.
  for (int id : {1, 0, 4, 5, 6, 7, 8, 9}) AddFileFormatEntry(list, id);
  struct TGroup {
    int nFlag;  // -1: always
    std::vector<int> ids;
  };
  // The order of the groups, and of the ids within each, is the order shown in the dialog. Id 0
  // closes the list although it was already added near the top, so it occurs twice.
  const TGroup groups[] = {
      {0, {11, 12}}, {1, {21, 22, 23}}, {2, {31, 32}}, {3, {43, 41, 42, 44}}, {4, {51, 52}}, {29, {61, 62}},
      {10, {421}}, {5, {71, 72, 74, 75, 76, 77}}, {9, {81, 82}}, {11, {341}}, {12, {101}}, {13, {111}},
      {14, {121}}, {19, {131}}, {20, {142, 143}}, {21, {151}}, {23, {451}}, {22, {161}}, {15, {171}},
      {16, {181}}, {27, {191}}, {26, {311}}, {30, {231, 233, 234, 232}}, {31, {64, 65, 63}}, {-1, {251}},
      {6, {261}}, {25, {291}}, {17, {411}}, {7, {321}}, {8, {331}}, {28, {431}}, {32, {301, 256, 381, 383, 391}},
      {-1, {0}}};
  for (const TGroup& g : groups)
    if (g.nFlag < 0 || flags.flags[g.nFlag])
      for (int id : g.ids) AddFileFormatEntry(list, id);
  return 1;
}

// Element k of pFormatIds belongs to list entry k, which lets a filter's position be turned back
// into a format id. Either output may be null.
int BuildOpenFilterString(const CFileFormatList& list, CString* pFilter, std::vector<int>* pFormatIds) {
  CString filter;
  std::vector<int> ids(list.size());
  for (size_t k = 0; k < list.size(); ++k) {
    CString s;
    s.LoadString(list[k].nStringId);
    // Each entry must end in a bar or it would run into the next description. The empty test comes
    // first because an empty string has no last character.
    if (s.IsEmpty() || s[s.GetLength() - 1] != u'|') s += u'|';
    filter += s;
    ids[k] = list[k].nFormatId;
  }
  // The second bar in a row marks the end of the whole filter: "Text|*.txt|" becomes
  // "Text|*.txt||".
  filter += u'|';
  if (pFilter) *pFilter = filter;
  if (pFormatIds) *pFormatIds = ids;
  return 1;
}

// Appends to extensions without clearing it. With a string "Text|*.txt;*.asc|", mode 1 adds "TXT"
// and "ASC", and any other mode adds ".TXT" and ".ASC". A string without a bar adds nothing.
void GetFilterExtensions(const TFileFormatEntry& entry, int nMode, CStringArray& extensions) {
  CString s;
  s.LoadString(entry.nStringId);
  const int bar = s.Find(u'|');
  if (bar < 0) return;
  s = s.Mid(bar + 1);
  if (!s.IsEmpty() && s[s.GetLength() - 1] == u'|') s.Truncate(s.GetLength() - 1);
  int start = 0;
  while (start >= 0 && start <= s.GetLength()) {
    const int semi = s.Find(u';', start);
    CString pattern = semi < 0 ? s.Mid(start) : s.Mid(start, semi - start);
    // -1 ends the loop after the last pattern.
    start = semi < 0 ? -1 : semi + 1;
    // The cut drops "*." or just "*" by position and precedes the trim, so each pattern has to
    // start directly with its star.
    pattern = pattern.Mid(nMode == 1 ? 2 : 1);
    pattern.Trim();
    pattern.MakeUpper();
    extensions.Add(pattern);
  }
}

// Expects the extension with its dot, in any case, and judges by it alone without opening the
// file. Without flags to read, the unflagged list applies even if bUseFlags is set.
BOOL IsImportableExtension(const CString& strExtension, const TFileFilterFlags* pFlags, BOOL bUseFlags) {
  if (pFlags == nullptr) bUseFlags = FALSE;
  CString ext = strExtension;
  ext.MakeUpper();
  if (ext.IsEmpty()) return FALSE;
  // The program's own extensions pass before any flag is looked at.
  if (InList(ext, u".VLK;.PRO;.SVLK;.SPRO;.DISC")) return TRUE;
  if (!bUseFlags) return InList(ext, s_unflagged) || IsSiscanExtension(ext);
  for (const TFlagExtensions& f : s_flagExtensions)
    if (pFlags->flags[f.nFlag] && InList(ext, f.pszExtensions)) return TRUE;
  // Reached when no flagged row accepted the extension; flag 28 alone governs what the Siscan
  // reader claims.
  return IsSiscanExtension(ext) && pFlags->flags[28];
}
