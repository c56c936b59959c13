// The application's languages, help and documentation folders, and version texts.
#include "Application.h"
#include "DC.h"
#include "GdiObject.h"
#include "MessageBoxes.h"
#include "Wnd.h"
#include "Languages.h"
#include "Locale.h"
#include "NumbersPrefs.h"
#include "PathText.h"
#include "Preferences.h"
#include "SpyLog.h"
#include "FileSystem.h"
#include "VersionInfo.h"

#include <vector>

namespace {

constexpr UINT kLocaleTable = 102;  // RCDATA: one primary language id per language index
constexpr char16_t kBuildDate[] = u"2006/11/14";



// Turns the separator chosen for the folder into a string, so that the path methods below can
// concatenate it.
CString Sep(const CString& folder) { return CString(PreferredSeparator(folder)); }

// Shared by CALLBACK_Collect and LoadLocaleDateTimeFormats, because this form of the enumeration
// callback receives only the format text and no pointer to a destination. Its content has a
// meaning only during one LoadLocaleDateTimeFormats call, which empties it before and after.
CStringList g_listEnumeratedFormats(10);

// Returning TRUE asks Windows for the next format; FALSE would end the enumeration after this one.
BOOL CALLBACK_Collect(LPWSTR fmt) {
  g_listEnumeratedFormats.AddTail(CString(fmt));
  return TRUE;
}

// The four numbers of the program's version block; FALSE with a trace line when it cannot be read.
BOOL ReadVersionDigits(int (&digits)[4]);

}  // namespace

// The outputs are zeroed first, so a caller that ignores the result works with 0, 0, 0, 0. A
// failed read leaves s_bRead false and the next call tries again.
BOOL CApplication::GetVersionDigits(int& nMajor, int& nMinor, int& nRevision, int& nBuild) {
  // The program's file does not change while it runs: its version block is read once.
  static int s_digits[4];
  static bool s_bRead = false;
  nMajor = nMinor = nRevision = nBuild = 0;
  if (!s_bRead) {
    if (!ReadVersionDigits(s_digits)) return FALSE;
    s_bRead = true;
  }
  nMajor = s_digits[0];
  nMinor = s_digits[1];
  nRevision = s_digits[2];
  nBuild = s_digits[3];
  return TRUE;
}

namespace {

// Each step runs only if the one before worked, and the failing step picks the text that is
// traced. The numbers are copied out because fixed points into block, which is freed on return.
BOOL ReadVersionDigits(int (&digits)[4]) {
  const char16_t* failure = nullptr;
  WCHAR path[1024] = {};
  std::vector<BYTE> block;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  if (!GetModuleFileName(nullptr, path, 1024)) {
    failure = u"impossible de trouver le module de l'application !";
  } else {
    DWORD handle = 0;
    // The size is 0 when the file has no version information; the empty test below then stops
    // before any read.
    block.resize(GetFileVersionInfoSize(path, &handle));
    if (block.empty() || !GetFileVersionInfo(path, handle, static_cast<DWORD>(block.size()), block.data()))
      failure = u"impossible de déterminer la taille des infos de version";
    else if (!VerQueryValue(block.data(), u"\\", reinterpret_cast<LPVOID*>(&fixed), &len) || !fixed)
      failure = u"impossible de trouver la racine des infos de version";
  }
  if (failure) {
    SpyLogPrintf(u"ERROR: CApplication::GetVersionDigits(), %s", failure);
    return FALSE;
  }
  // Each 32-bit half packs two numbers: dwFileVersionMS 0x00050001 gives 5 and 1.
  digits[0] = HIWORD(fixed->dwFileVersionMS);
  digits[1] = LOWORD(fixed->dwFileVersionMS);
  digits[2] = HIWORD(fixed->dwFileVersionLS);
  digits[3] = LOWORD(fixed->dwFileVersionLS);
  return TRUE;
}

}  // namespace

// When the version cannot be read the placeholder is returned at once, without the date even if
// bWithDate is set.
CString CApplication::GetVersionNumberText(BOOL bWithBuild, BOOL bWithDate) {
  int a = 0, b = 0, c = 0, d = 0;
  if (!GetVersionDigits(a, b, c, d)) return bWithBuild ? CString(u"X.X.XXXX") : CString(u"X.X");
  CString s;
  s.Format(u"%d.%d.%d", a, b, c);
  if (bWithBuild) s += u"." + FormatToDigits(0, TRUE, d);
  if (bWithDate) s += CString(u" (") + kBuildDate + u")";
  return s;
}

// A failed read is not checked here: d stays 0 and GetVersionNumberText supplies its own
// placeholder.
CString CApplication::GetVersionText(BOOL bWithDigits) const {
  if (!bWithDigits) return m_strVersion;
  int a = 0, b = 0, c = 0, d = 0;
  GetVersionDigits(a, b, c, d);
  return m_strVersion + u" " + GetVersionNumberText(FALSE, FALSE) + u"." + FormatNumberWithPrefs(d);
}

CString CApplication::GetFullVersionNumber() {
  int v[4] = {0, 0, 0, 0};
  GetVersionDigits(v[0], v[1], v[2], v[3]);
  CString s = u" ";
  for (int i = 0; i < 4; ++i) s += (i ? CString(u".") : CString()) + FormatNumberWithPrefs(v[i]);
  return s;
}

// Returns FALSE only when the font cannot be created. A substituted face is reported by a message
// but still returns TRUE, so SetLanguage goes on.
BOOL CApplication::CheckAsianInterfaceFont(int nIndex) {
  const CString face = nIndex == 5 ? u"MS UI Gothic" : u"MINGLIU";
  CDC dc;
  if (!dc.CreateCompatibleDC(nullptr)) return TRUE;  // no context: no check
  LOGFONT lf{};
  lf.lfHeight = -12;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = PROOF_QUALITY;
  lf.lfPitchAndFamily = FF_SWISS;
  // Stops one short of LF_FACESIZE: lf was zeroed, so the last character stays the terminator.
  for (int i = 0; i < face.GetLength() && i < LF_FACESIZE - 1; ++i) lf.lfFaceName[i] = face[i];
  CFont font;
  if (!font.CreateFontIndirect(&lf)) {
    CString text;
    text.Format(u"Unable to find the font %s for", face.GetString());
    ShowMaskableMessageBox(text, MB_OK, TRUE);
    return FALSE;
  }
  // Windows may select another installed face for the one requested, so the name is read back from
  // the context. The old font returns before font is destroyed, since a font still selected in a
  // context must not be deleted.
  CFont* old = dc.SelectObject(&font);
  CString actual;
  dc.GetTextFace(actual);
  dc.SelectObject(old);
  if (actual.CompareNoCase(face) != 0) AfxMessageBox(u"Ouh là là ce n'est pas la police que l'on veut !", MB_OK);
  return TRUE;
}

// Both refusals come before anything is changed, so FALSE leaves the current language as it was. A
// failing SetThreadLocale is only traced and the switch continues.
BOOL CApplication::SetLanguage(int nIndex) {
  if (!IsValidLanguage(nIndex)) return FALSE;
  if (m_bDebug && (nIndex == 5 || nIndex == 6) && !CheckAsianInterfaceFont(nIndex)) return FALSE;
  const WORD id = GetLanguageId(nIndex);
  if (!SetThreadLocale(MAKELCID(id, SORT_DEFAULT)))
    SpyLogPrintf(u"ERROR: SetThreadLocale() failed, \"%s\".\n", u"invalid locale");
  InitMUILanguage(id);
  g_nInterfaceLanguage = nIndex;
  WriteProfileInt(u"Settings\\Language", u"Language", nIndex);
  // The language preference is the same profile value: it follows, or saving the preferences at exit
  // would put back the language read at start.
  GetPreferences().m_LanguagePrefs.m_nLanguage = nIndex;
  return TRUE;
}

// Fills the list with the short date formats, then the long ones, then the time formats, in the
// order Windows enumerates them.
void CApplication::LoadLocaleDateTimeFormats(int nIndex) {
  m_listDateTimeFormats.RemoveAll();
  g_listEnumeratedFormats.RemoveAll();
  const WORD primary = LoadRcdataWord(kLocaleTable, nIndex);
  // Adding 0x400 selects the default sublanguage: primary id 0x0C becomes 0x40C.
  const LCID locale = MAKELCID(static_cast<WORD>(primary + 0x400), SORT_DEFAULT);
  EnumDateFormats(&CALLBACK_Collect, locale, DATE_SHORTDATE);
  EnumDateFormats(&CALLBACK_Collect, locale, DATE_LONGDATE);
  EnumTimeFormats(&CALLBACK_Collect, locale, 0);
  for (POSITION pos = g_listEnumeratedFormats.GetHeadPosition(); pos;)
    m_listDateTimeFormats.AddTail(g_listEnumeratedFormats.GetNext(pos));
  g_listEnumeratedFormats.RemoveAll();
}

// Only the file of the requested language is tested for existence; the English path is returned
// untested, so the caller may still receive a file that is not there.
CString CApplication::GetHelpFilePath(int nLanguage) const {
  const CString sep = Sep(m_strProgramFolder);
  const CString p = QFolderOf(m_strProgramFolder, TRUE) + u"Help" + sep;
  const CString path = p + GetHelpFolderName(nLanguage) + sep + u"Help.chm";
  if (PathFileExists(path)) return path;
  return p + u"English" + sep + u"Help.chm";
}

CString CApplication::GetCurrentHelpFilePath() const { return GetHelpFilePath(g_nInterfaceLanguage); }

CString CApplication::GetQuickReferenceFolder() const {
  const CString sep = Sep(m_strProgramFolder);
  return QFolderOf(m_strProgramFolder) + sep + u"Quick Reference Guide" + sep + u"English" + sep;
}

CString CApplication::GetTutorialsFolder() const {
  const CString sep = Sep(m_strProgramFolder);
  return QFolderOf(m_strProgramFolder) + sep + u"Tutorials" + sep + u"English" + sep;
}

// Only language indexes 0 and 2 have a folder of their own here; the others share the English one.
CString CApplication::GetExampleDocumentsFolder() const {
  const CString sep = Sep(m_strProgramFolder);
  const CString lang = g_nInterfaceLanguage == 0 ? u"French" : g_nInterfaceLanguage == 2 ? u"German" : u"English";
  return QFolderOf(m_strProgramFolder) + sep + u"Example Documents" + sep + lang + sep;
}
