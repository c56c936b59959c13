// The command list that turns a site's record into its analysis document: a new document with the
// recipe's microroughness, the map loaded, the profiler's template applied, its filters, bars, bands
// and parameter lists set, then saved.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "FileSystem.h"
#include "KXDocument.h"
#include "LogFileActions.h"
#include "Preferences.h"
#include "ProfileAccess.h"
#include "ScanData.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "XmlScanFiles.h"

namespace Z42 {

namespace {

// A path goes whole into one command line: a quote or a line break would change what it says.
bool FitsCommandLine(const CString& s) {
  // Blanks pass, since a path may hold them; control characters, DEL and the two Unicode line
  // separators are refused along with the quote.
  for (int i = 0; i < s.GetLength(); ++i)
    if (s[i] < 0x20 || s[i] == u'"' || s[i] == 0x7f || s[i] == 0x2028 || s[i] == 0x2029) return false;
  // An empty path fails too, so a record without a map path is refused before a folder is made or
  // a document deleted.
  return !s.IsEmpty();
}

// Any entry that stat can reach counts, a folder as well as a file.
bool FileExists(const CString& path) {
  struct stat st;
  return ::stat(QPathToNative(path).c_str(), &st) == 0;
}

}  // namespace

// The commands are only collected here and run later by the caller, while the folders, the
// deletion and the preference changes take effect during this call. On FALSE the list is empty,
// because each refusal comes before the first AddTail.
BOOL BuildRecipeImportCommandList(ScanData& scan, const CString& strDocument, BOOL bDeleteFirst,
                                  CStringList& commands) {
  commands.RemoveAll();
  if (!FitsCommandLine(strDocument) || !FitsCommandLine(scan.m_strMapPath)) {
    SpyLogPrintf(u"ERROR: the document \"%s\" of the site \"%s\" cannot be named in a command", strDocument.GetString(),
                 scan.m_strXmlPath.GetString());
    return FALSE;
  }
  // The index file, the statistics definition and GetSequenceFolder later take the document's path
  // from the record.
  scan.m_strDocumentPath = strDocument;
  CreateFolderPath(strDocument);
  if (bDeleteFirst) ::unlink(QPathToNative(strDocument).c_str());
  // A document already in place is only reopened: no recipe setting is written again, and the
  // preferences below stay untouched.
  if (FileExists(strDocument)) {
    commands.AddTail(u"LOAD_DOCUMENT " + strDocument);
    return TRUE;
  }

  // A recipe's surfaces keep absolute heights, and its parameters are computed on the whole
  // profile, for the rest of the run.
  SetAbsoluteHeightSwitch(TRUE);
  CPreferences& prefs = GetPreferences();
  prefs.m_SamplingLengthPrefs.m_nMode = 2;
  prefs.m_SamplingLengthPrefs.m_nCount = 5;

  const CString& units = scan.m_strUnits;
  const CString* m = scan.m_measurementCursors;
  // Both arrays have the same length and share indices 0 to 3; from index 4 on, m holds the BOX_
  // values and l the LINE_ values.
  const CString* l = scan.m_levelingCursors;
  const CString& shortCutoff = scan.m_filter[ScanData::SHORT_CUTOFF];
  const CString& longCutoff = scan.m_filter[ScanData::LONG_CUTOFF];
  const bool bProfile = scan.m_strDataType.CompareNoCase(u"profile") == 0;
  const bool bSurface = scan.m_strDataType.CompareNoCase(u"surface") == 0;
  if (!bProfile && !bSurface) return FALSE;

  commands.AddTail(u"NEWDOCUMENT");
  // An empty or non-numeric cutoff converts to 0 and so disables. With units "um", "2.5" gives
  // "enable 2.5 um", "0.0" gives "disable 0.0 um", and an empty text gives "disable 0.08 um".
  const bool bEnable = std::atof(shortCutoff.ToUtf8().c_str()) > 0;
  commands.AddTail(u"SET_MICROROUGHNESS " + CString(bEnable ? u"enable " : u"disable ") +
                   (shortCutoff.IsEmpty() ? CString(u"0.08") : shortCutoff) + u" " + units);
  commands.AddTail(u"LOAD_STUDIABLE " + scan.m_strMapPath);
  commands.AddTail(u"APPLY_TEMPLATE " + GetZ42TemplatePath(bProfile ? Z42_TEMPLATE_PROFILE : Z42_TEMPLATE_SURFACE));

  int frames[2];
  if (bProfile) {
    // The names are compared with exact case; one that is neither of the two is logged and the
    // build goes on with filter 1.
    const CString& option = scan.m_filter[ScanData::FILTER_OPTION];
    CString filter = u"1";
    if (option == u"RCFilter")
      filter = u"2";
    else if (option != u"Gaussian")
      SpyLogPrintf(u"ERROR: unknown filter %s", option.GetString());
    const CString set = u" SET_FILTER " + filter + u" " + longCutoff + u" " + units;
    commands.AddTail(u"MODIFY_RESERVE INDEX=22" + set);
    commands.AddTail(u"MODIFY_RESERVE INDEX=3" + set + u" MOVE_BARS " + m[ScanData::LEFT_MIN] + u" " +
                     m[ScanData::LEFT_MAX] + u" " + m[ScanData::RIGHT_MIN] + u" " + m[ScanData::RIGHT_MAX] + u" " + units);
    commands.AddTail(u"MODIFY_OPERATOR INDEX=2 MOVE_BARS " + l[ScanData::LEFT_MIN] + u" " + l[ScanData::LEFT_MAX] + u" " +
                     l[ScanData::RIGHT_MIN] + u" " + l[ScanData::RIGHT_MAX] + u" " + units);
    commands.AddTail(u"MODIFY_OPERATOR INDEX=3 MOVE_RECTANGLE " + m[ScanData::LEFT_MIN] + u" " + m[ScanData::RIGHT_MIN] +
                     u" " + units);
    frames[0] = 3;
    frames[1] = 6;
  } else {
    commands.AddTail(u"MODIFY_OPERATOR INDEX=2 SET_2_VERTICAL_BANDS " + l[ScanData::LINE_1] + u" " + l[ScanData::LINE_2] +
                     u" " + l[ScanData::LINE_3] + u" " + l[ScanData::LINE_4] + u" " + units);
    // The command takes top, left, bottom, right, which is not the order of the BOX_ indices
    // (left, top, right, bottom).
    commands.AddTail(u"MODIFY_OPERATOR INDEX=3 MOVE_RECTANGLE " + m[ScanData::BOX_TOP] + u" " + m[ScanData::BOX_LEFT] +
                     u" " + m[ScanData::BOX_BOTTOM] + u" " + m[ScanData::BOX_RIGHT] + u" " + units + u" " + units);
    frames[0] = 16;
    frames[1] = 17;
  }

  // Both frames get the entries of all six lists, in the order of the list enum. Frame 6 is set
  // only in the profile branch, so the skip below never affects a surface.
  for (const int frame : frames) {
    CString line;
    line.Format(u"MODIFY_RESERVE INDEX=%d ACTIVATE_PARAM_LIST ", frame);
    CString entries;
    for (const auto& list : scan.m_parameterLists)
      for (const CString& entry : list) {
        // The statistics frame of a profile has no peak and valley heights.
        if (frame == 6 && (entry.Left(2) == u"Pp" || entry.Left(2) == u"Pv")) continue;
        entries += entry + u"|$|";
      }
    // Drops the three characters of the last separator: "Sa|$|Sq|$|" becomes "Sa|$|Sq". Without
    // entries the command is still sent, with an empty list.
    if (!entries.IsEmpty()) entries.Truncate(entries.GetLength() - 3);
    commands.AddTail(line + entries);
  }
  commands.AddTail(u"SAVE_DOCUMENT " + strDocument);

  // Puts back the microroughness the second line replaced.
  const CMicroroughnessPrefs& micro = prefs.m_MicroroughnessPrefs;
  // The values are read while the list is built, before any command has run, so they are still
  // those in force before SET_MICROROUGHNESS.
  CString restore;
  restore.Format(u"SET_MICROROUGHNESS %s%f mm", micro.m_bFilter ? u"enable " : u"disable ", micro.GetLambdaS());
  commands.AddTail(restore);
  return TRUE;
}

BOOL BuildRecipeImportCommands(ScanData& scan, const CString& strDocument, BOOL bDeleteFirst) {
  CStringList commands;
  if (!BuildRecipeImportCommandList(scan, strDocument, bDeleteFirst, commands)) return FALSE;
  UINT interval = ShellGetProfileInt(u"General\\LogFile", u"ScanTime", 3000);
  CLogFileActions actions;
  // The cast gives null when the current document is of another class.
  return actions.RunCommands(commands, &interval, dynamic_cast<CKXDocument*>(GetCurrentMessageDocument()));
}

}  // namespace Z42
