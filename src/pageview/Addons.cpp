/*
 * Loads the add-on menu lists, starts the chosen function and takes in its answer. The lists
 * become functions with command ids in CAddonDefinitions, from which a call is made either as a
 * script run or as a command file plus a program. ExecuteExternalFunction clears the old results
 * file and notes the kind of call; PollAddonAnswer is then called until the file appears and reads
 * it according to that kind. The exchange folder under the temporary folder links the two sides,
 * and its path functions create the folders they name.
 */
#include "Addons.h"
#include "OutputFiles.h"

#include "AddonOperator.h"
#include "AddonScripts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "BankItem.h"
#include "Exceptions.h"
#include "FileSystem.h"
#include "KXDocument.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "PageViewHost.h"
#include "Utilities.h"
#include "ProcessLookup.h"
#include "RegularFile.h"
#include "ScriptEngine.h"
#include "SpyLog.h"
#include "resource.h"

namespace {
namespace fs = std::filesystem;

constexpr uintmax_t kMaxAnswerBytes = 1 << 20;
constexpr size_t kMaxAnswerLine = 64 << 10;
// A menu list holds a few dozen lines.
constexpr size_t kMaxAddonListBytes = 1 << 20;

// LoadAddonMenus picks these words by index and cuts each line at a fixed offset, so the order
// here and the offsets there must change together. PROGRAM has 7 letters, for example, and its
// line is cut at 8, past the blank.
const char16_t* const kFirstWords[] = {u"MENUITEM", u"PROGRAM", u"SCRIPT", u"ACTIVEXCTRL"};

BOOL StartsWithNoCase(const CString& s, const char16_t* word) {
  const CString w(word);
  return s.GetLength() >= w.GetLength() && s.Left(w.GetLength()).CompareNoCase(w) == 0;
}

// The text between a leading "" and the next "", FALSE when the text does not begin with "".
BOOL TakeQuoted(CString& rest, CString& quoted) {
  rest.TrimLeft();
  if (rest.Left(2) != u"\"\"") return FALSE;
  const int end = rest.Find(u"\"\"", 2);
  // Without a closing pair the text is taken as empty and the rest is used up, yet the result is
  // still TRUE. From ""a.exe"" ""-x"" the first call takes a.exe and leaves the second pair for
  // the next call.
  quoted = end < 0 ? CString() : rest.Mid(2, end - 2);
  rest = end < 0 ? CString() : rest.Mid(end + 2);
  return TRUE;
}

CString NextToken(CString& rest) {
  rest.TrimLeft();
  const int blank = rest.Find(u' ');
  // A word counts only when a blank follows it. The last word of a text gives an empty token and
  // stays in rest, which is why callers that need it append a blank first. The blank itself is
  // left for the next call to trim.
  if (blank < 0) return CString();
  const CString token = rest.Left(blank);
  rest = rest.Mid(blank);
  return token;
}

CString StudiableWord(int nKind) {
  switch (nKind) {
    case 1: return u"pro";
    case 2: return u"vlk";
    case 3: return u"bin";
    case 4: return u"spro";
    default: return CString();
  }
}

void AddFunction(CAddonDefinitions& defs, int nListKind, CAddonFunction f, const CString& strLanguage) {
  // Only English and the interface language are kept. Other declarations are dropped here.
  if (f.m_strLanguage.CompareNoCase(u"eng") != 0 && f.m_strLanguage.CompareNoCase(strLanguage) != 0) return;
  std::vector<CAddonFunction>& list = defs.m_aFunctions[nListKind - 1];
  // A function id occurs once in a list. A later declaration can replace the label, language and
  // result token, but targets, exit flag and command id stay those of the first.
  for (CAddonFunction& old : list) {
    if (old.m_strFunctionId != f.m_strFunctionId) continue;
    // An "eng" declaration gives way to one in the interface language.
    if (old.m_strLanguage.CompareNoCase(strLanguage) != 0) {
      old.m_strResultToken = f.m_strResultToken;
      old.m_strLanguage = f.m_strLanguage;
      old.m_strLabel = f.m_strLabel;
    }
    return;
  }
  // New functions go to the front, so the list runs opposite to the order of the file.
  list.insert(list.begin(), f);
}

// Creating the folder at each call means that whoever asks for a path can use it at once. For a
// folder that already exists the call simply fails, and the result is ignored.
CString Folder(const CString& strSub) {
  const CString folder = GetExchangeFolder() + strSub;
  CreateDirectory(folder, nullptr);
  return folder;
}
}  // namespace

CString GetAddonLanguage() {
  IPageViewHost* host = GetPageViewHost();
  return host ? host->GetInterfaceLanguageCode() : CString(u"eng");
}

CString GetAddonMenuFolder() {
  CString folder = QGetProgramFolder();
  folder.TrimRight(u'/');
  const int slash = folder.ReverseFind(u'/');
  return (slash >= 0 ? folder.Left(slash + 1) : CString()) + u"Addon/menu/";
}

// Reads one list line by line. PROGRAM, SCRIPT and ACTIVEXCTRL lines set the current targets, and
// each MENUITEM line copies them, so one target line serves the menu items that follow it. A
// target line must therefore stand before its items.
void LoadAddonMenus(CAddonDefinitions& defs, int nListKind, int nStudiableKind, const CString& strLanguage,
                    const CString& strFolder) {
  CString file;
  int counter = 0;
  if (nListKind == 3) {
    file = u"cmd.txt";
    counter = ID_NO_EXTERNAL_COMMAND + 1;
  } else if (nListKind == 1 || nListKind == 2) {
    const CString word = StudiableWord(nStudiableKind);
    if (word.IsEmpty()) return;
    // List 1 with studiable kind 2 reads op_vlk.txt, and list 2 with the same kind reads
    // st_vlk.txt. List 3 has a single file for all kinds.
    file = (nListKind == 1 ? u"op_" : u"st_") + word + u".txt";
    counter = nListKind == 1 ? ID_OP_ADDON_FIRST : ID_ADDON_CALL_FIRST;
  } else {
    return;
  }
  const int last = nListKind == 1 ? ID_OP_ADDON_LAST : nListKind == 2 ? ID_ADDON_CALL_LAST : ID_EXTERNAL_CALL_LAST;
  const fs::path path((strFolder + file).ToUtf8());
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  // A list that is not installed is a normal case and leaves no trace, unlike one that exists but
  // cannot be read.
  if (!fs::exists(status) || fs::is_symlink(status)) return;
  std::string bytes;
  CString error;
  if (!QReadRegularFile(strFolder + file, bytes, error, kMaxAddonListBytes, true)) {
    SpyLogPrintf(u"ERROR: add-on menu list %s\n", error.GetString());
    return;
  }
  std::istringstream in(bytes);
  CAddonFunction targets;
  for (std::string raw; std::getline(in, raw);) {
    CString line = CString::FromUtf8(raw);
    line.Trim();
    if (line.IsEmpty() || line[0] == u'#' || line.Left(2) == u"//") continue;
    if (StartsWithNoCase(line, kFirstWords[0])) {
      CAddonFunction f = targets;
      CString rest = line.Mid(9);
      f.m_strFunctionId = NextToken(rest);
      f.m_strLanguage = NextToken(rest);
      f.m_strResultToken = NextToken(rest);
      rest.TrimLeft();
      // The value tells three cases apart: 0 or more is the closing pair, -1 means it is missing
      // and -2 means the opening pair is missing. For ""Fit"" the closing pair is at 5 and Mid(2,
      // 3) gives Fit. The two faults become the label, so they show in the menu.
      const int end = rest.Left(2) == u"\"\"" ? rest.Find(u"\"\"", 2) : -2;
      f.m_strLabel = end >= 0    ? rest.Mid(2, end - 2)
                     : end == -2 ? CString(u"* error : missing \"\" at the left of the menuitem label *")
                                 : CString(u"* error : missing \"\" at the right of the menuitem label *");
      // Counted for each MENUITEM line, also for those AddFunction drops, so an id depends on the
      // position in the file and not on the interface language.
      f.m_nCommandId = counter++;
      // Past its command range a function would answer another list's command.
      if (f.m_nCommandId <= last) AddFunction(defs, nListKind, f, strLanguage);
    } else if (StartsWithNoCase(line, kFirstWords[1])) {
      CString rest = line.Mid(8), program, argument;
      if (!TakeQuoted(rest, program) || !TakeQuoted(rest, argument)) continue;
      rest.TrimLeft();
      targets.m_strFirstTarget = program;
      targets.m_strSecondTarget = argument;
      // EXIT must be in capitals and be all that follows the argument.
      targets.m_bExit = rest == u"EXIT" ? 1 : 0;
    } else if (StartsWithNoCase(line, kFirstWords[2])) {
      CString rest = line.Mid(6), script;
      if (!TakeQuoted(rest, script)) {
        SpyLogPrintf(u"ERROR: script filename must be between double-quotes (ie: \"\"filename.bas\"\").\n");
        continue;
      }
      if (script.Right(4).CompareNoCase(u".BAS") != 0) {
        SpyLogPrintf(u"ERROR: invalid script filename (%s), must end with %s (VBScript)\n", script.GetString(), u".BAS");
        continue;
      }
      targets.m_strFirstTarget = script;
      targets.m_strSecondTarget.Empty();
      targets.m_bExit = 0;
    } else if (StartsWithNoCase(line, kFirstWords[3])) {
      CString rest = line.Mid(11);
      rest.TrimLeft();
      const int blank = rest.Find(u' ');
      const CString guidText = blank < 0 ? rest : rest.Left(blank);
      CString script = blank < 0 ? CString() : rest.Mid(blank);
      script.TrimLeft();
      GUID guid;
      // The brace is demanded because ExecuteExternalFunction tells a control from a program by
      // the braces.
      if (guidText.Left(1) != u"{" || !GuidFromText(guidText, guid)) continue;
      // Four characters are the least that hold both pairs. ""a.bas"" has 9, and Mid(2, 5) gives
      // a.bas; a name without quotes is kept as it is.
      if (script.GetLength() >= 4 && script.Left(2) == u"\"\"" && script.Right(2) == u"\"\"")
        script = script.Mid(2, script.GetLength() - 4);
      targets.m_strFirstTarget = guidText;
      targets.m_strSecondTarget = script;
      targets.m_bExit = 0;
    }
  }
}

void ReloadAddonFunctions(CAddonDefinitions& defs, int nListKind, int nStudiableKind) {
  if (nListKind < 1 || nListKind > 3) return;
  // AddFunction merges by function id, so entries left from an earlier load would keep their old
  // targets and command ids.
  defs.m_aFunctions[nListKind - 1].clear();
  LoadAddonMenus(defs, nListKind, nStudiableKind, GetAddonLanguage());
}

// The pointer leads into the list itself and is valid only until that list is loaded again or
// otherwise changed.
const CAddonFunction* FindFunctionByCommandId(const CAddonDefinitions& defs, int nListKind, int nCommandId) {
  if (nListKind < 1 || nListKind > 3) return nullptr;
  for (const CAddonFunction& f : defs.m_aFunctions[nListKind - 1])
    if (f.m_nCommandId == nCommandId) return &f;
  return nullptr;
}

BOOL FindInstalledFunction(int nListKind, int nStudiableKind, const CString& strFunctionId, CAddonFunction& function) {
  if (nListKind < 1 || nListKind > 3) return FALSE;
  // The menus are loaded into a local object, so the functions and command ids in use stay
  // untouched. The match is copied out because the local list ends with the call; without a match,
  // function keeps its value.
  CAddonDefinitions installed;
  LoadAddonMenus(installed, nListKind, nStudiableKind, GetAddonLanguage());
  for (const CAddonFunction& f : installed.m_aFunctions[nListKind - 1]) {
    if (f.m_strFunctionId != strFunctionId) continue;
    function = f;
    return TRUE;
  }
  return FALSE;
}

BOOL IsInAddonDataFolder(const CString& strPath) {
  std::error_code ec;
  const fs::path data = fs::canonical(fs::path(GetAddonDataFolder().ToUtf8()), ec);
  if (ec) return FALSE;
  const fs::path named(strPath.ToUtf8());
  // A relative name would depend on the folder the program happens to run in.
  if (named.is_relative()) return FALSE;
  // The name itself must not be a link, and where it resolves to must stay in the folder.
  const fs::file_status status = fs::symlink_status(named, ec);
  if (fs::is_symlink(status)) return FALSE;
  // The weak form accepts a file that does not exist yet, while links and ".." in the existing
  // part of the path are still resolved.
  const fs::path resolved = fs::weakly_canonical(named, ec);
  if (ec) return FALSE;
  const fs::path parent = resolved.parent_path();
  // The comparison goes by path components, not by characters. With /tmp/Addon/Data as the folder,
  // a parent /tmp/Addon/Data/x matches all of them, while /tmp/Addon/Data2 differs in the last
  // one, although the text begins alike.
  return parent == data || std::mismatch(data.begin(), data.end(), parent.begin(), parent.end()).first == data.end();
}

CString GetExchangeFolder() {
  const CString folder = QGetTempFolder() + u"Addon/";
  CreateDirectory(folder, nullptr);
  for (const char16_t* sub : {u"Command/", u"Data/", u"Results/"}) CreateDirectory(folder + sub, nullptr);
  return folder;
}

CString GetSourceFilePath() { return Folder(u"Data/") + u"source.stu"; }
CString GetAddonDataFolder() { return Folder(u"Data/"); }
CString GetAddonResultsFilePath() { return Folder(u"Results/") + u"results.txt"; }
CString GetAddonCommandFilePath() { return Folder(u"Command/") + u"command.txt"; }

// For list 2, id FIT, language eng, metric units and mode MANUAL the text is "COMMAND FIT ENG
// METRIC MANUAL" and a line feed. Another mode is followed by the parameters, which MANUAL leaves
// out; list 3 has neither mode nor parameters.
CString MakeAddonCommandText(int nListKind, const CString& strFunctionId, const CString& strLanguage, BOOL bMetric,
                             const CString& strMode, const CString& strParameters) {
  CString language = strLanguage;
  language.MakeUpper();
  CString text = u"COMMAND " + strFunctionId + u" " + language + (bMetric ? u" METRIC" : u" IMPERIAL");
  if (nListKind != 3) text += strMode == u"MANUAL" ? CString(u" MANUAL") : u" " + strMode + u" " + strParameters;
  return text + u"\n";
}

BOOL ExportBankToExchangeFolder(CKXDocument* pDocument, CStringArray& files) {
  return pDocument && pDocument->m_Bank.ExportItems(GetAddonDataFolder(), &files);
}

BOOL ExecuteExternalFunction(CAddonDefinitions& defs, int nListKind, const CAddonFunction& function,
                             const CString& strMode, const CString& strParameters, const CString& strLanguage) {
  const CString results = GetAddonResultsFilePath();
  // An answer left from an earlier call must go before anything starts, or PollAddonAnswer would
  // take it for the new one.
  DeleteFile(results);
  const CString text = MakeAddonCommandText(nListKind, function.m_strFunctionId, strLanguage,
                                            GetNumbersPrefs().m_bMetricSystem, strMode, strParameters);
  // PollAddonAnswer chooses between an operator's and a study's answer by this value, so it is set
  // before the call can produce one.
  defs.m_nCallKind = nListKind;
  const CString& program = function.m_strFirstTarget;
  if (program.Right(4).CompareNoCase(u".BAS") == 0) {
    // The bank as the caller exported it into the data folder, in name order.
    CStringArray banks;
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(GetAddonDataFolder().ToUtf8()), ec))
      if (entry.is_regular_file(ec) && entry.path().filename() != "source.stu") names.push_back(entry.path().string());
    // A directory is listed in no fixed order, so sorting makes BankFiles the same on each run.
    // The order is by characters: b10 comes before b2.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) banks.Add(CString::FromUtf8(name));
    return ExecuteExternalScriptFunction(program, text, banks) == 1;
  }
  // A target in braces is a control, which is not started from here.
  if (program.IsEmpty() || (program.Left(1) == u"{" && program.Right(1) == u"}")) return FALSE;
  {
    const std::string bytes = text.ToUtf8();
    // The command file must be complete before the program is looked up or started, because that
    // is where it finds its order.
    if (QWriteOutputFile(QPathToNative(GetAddonCommandFilePath()), bytes.data(), bytes.size()) != 0) {
      const CString name = GetAddonCommandFilePath();
      CFileException(CFileException::genericException, -1, name.GetString()).ReportError();
      return FALSE;
    }
  }
  // A program that runs already reads the new command file.
  if (CountProcessesByExePath(program) > 0) return TRUE;
  std::vector<CString> arguments;
  // The second target is passed as one argument, even when it contains blanks.
  if (!function.m_strSecondTarget.IsEmpty()) arguments.push_back(function.m_strSecondTarget);
  CChildProcess child;
  if (!child.Start(program, arguments)) return FALSE;
  // A program started with EXIT is asked to close with the document; the others are left running.
  if (function.m_bExit && child.IsRunning()) defs.m_aExitPrograms.push_back(std::move(child));
  return TRUE;
}

// Gives 2 while there is nothing to take, 1 after an answer was stored and 3 when the call ended
// by cancellation or error. Only the 1 deletes the file here; after a 3 it stays until the next
// ExecuteExternalFunction removes it.
int PollAddonAnswer(CAddonDefinitions& defs) {
  const CString path = GetAddonResultsFilePath();
  const fs::path file(path.ToUtf8());
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(file, ec);
  // A link at the answer's name is never followed: no answer yet.
  if (!fs::exists(status) || fs::is_symlink(status)) return 2;
  if (defs.m_nCallKind != 1 && defs.m_nCallKind != 2) return 2;
  // Read at once, never blocking: a FIFO or a folder at the answer's name ends the wait with an error.
  // An answer is a few lines; anything far larger is not one, and is never read into memory.
  std::string bytes;
  CString error;
  if (!QReadRegularFile(path, bytes, error, kMaxAnswerBytes, true)) {
    SpyLogPrintf(u"ERROR: the add-on answer %s, it is not read.\n", error.GetString());
    return 3;
  }
  std::istringstream in(bytes);
  const BOOL bStudy = defs.m_nCallKind == 2;
  // The previous answer is dropped before parsing starts, so a cancellation or error found below
  // leaves neither attribute nor results behind.
  defs.m_bAttribute = FALSE;
  defs.m_strAttribute.Empty();
  defs.m_pResults.reset();
  std::unique_ptr<CAddonFnResults> results =
      bStudy ? std::make_unique<CAddonStudyResults>() : std::make_unique<CAddonFnResults>();
  // The cast holds because the same flag chose the class above. For an operator the pointer stays
  // null, and the branches below test it.
  auto* study = bStudy ? static_cast<CAddonStudyResults*>(results.get()) : nullptr;
  BOOL bTooLong = FALSE;
  // Both the end of the text and an overlong line stop the reader, and only the flag tells them
  // apart. It stays set once raised, so an overlong line inside a text block also has the whole
  // answer refused at the end.
  const auto next = [&](std::string& raw) {
    if (!std::getline(in, raw)) return false;
    if (raw.size() > kMaxAnswerLine) {
      bTooLong = TRUE;
      return false;
    }
    return true;
  };
  CStringArray unused;
  for (std::string raw; next(raw);) {
    CString line = CString::FromUtf8(raw);
    line.Trim();
    if (line.IsEmpty() || line[0] == u'#') continue;
    if (StartsWithNoCase(line, u"DIALOG_STATUS")) {
      CString value = line.Mid(13);
      value.TrimLeft();
      if (value.CompareNoCase(u"CANCEL") == 0) return 3;
    } else if (StartsWithNoCase(line, u"ERROR_STATUS")) {
      // NextToken needs a blank behind a word, so one is added for a line that ends with the
      // status.
      CString rest = line.Mid(12) + u" ";
      const CString word = NextToken(rest);
      rest.Trim();
      if (word.CompareNoCase(u"ERROR") == 0) {
        // The length test keeps the two pairs from overlapping: three quotes alone would match at
        // both ends.
        const BOOL quoted = rest.GetLength() >= 4 && rest.Left(2) == u"\"\"" && rest.Right(2) == u"\"\"";
        ShowMaskableMessageBox(quoted ? rest.Mid(2, rest.GetLength() - 4).GetString()
                                      : u"Error during the external function execution,",
                               MB_OK, TRUE);
        return 3;
      }
    } else if (StartsWithNoCase(line, u"ATTRIBUTE")) {
      CString rest = line.Mid(9), text;
      rest.TrimLeft();
      const int end = rest.Left(2) == u"\"\"" ? rest.Find(u"\"\"", 2) : -1;
      // Only a text between complete pairs counts. An empty one still sets the status, so an empty
      // attribute differs from a missing one; of several lines the last wins.
      if (end >= 0) {
        results->m_nStatus = 1;
        results->m_strText = rest.Mid(2, end - 2);
      }
    } else if (line == u"TEXT_BEGIN") {
      CString block;
      // Lines inside a block lose only their carriage return, so indents, empty lines and lines
      // with # survive. Without TEXT_END the block runs to the end of the answer. It is read for
      // an operator too, so that its lines are not taken for keywords, and is then dropped.
      for (std::string inner; next(inner);) {
        if (!inner.empty() && inner.back() == '\r') inner.pop_back();
        if (CString::FromUtf8(inner).CompareNoCase(u"TEXT_END") == 0) break;
        block += CString::FromUtf8(inner) + u"\n";
      }
      if (study) study->AddTextBlock(block);
    } else if (StartsWithNoCase(line, u"PARAMETER")) {
      // An operator's answer has no place for parameters.
      if (!study) continue;
      // "PARAMETER Slope 2.5 mV" gives the name Slope, the value 2.5 and the unit mv in small
      // letters. The added blank lets the value be taken when no unit follows.
      CString rest = line.Mid(9) + u" ";
      const CString name = NextToken(rest);
      const CString value = NextToken(rest);
      rest.Trim();
      rest.MakeLower();
      const double d = std::strtod(value.ToUtf8().c_str(), nullptr);
      // A value that is no number would spread through every table and statistic that reads it.
      if (!std::isfinite(d)) {
        SpyLogPrintf(u"WARNING: add-on parameter %s has no finite value (%s), it is left out.\n", name.GetString(),
                     value.GetString());
        continue;
      }
      study->AddParameter(name, d, rest);
    } else {
      unused.Add(line);
    }
  }
  if (bTooLong) {
    SpyLogPrintf(u"ERROR: the add-on answer \"%s\" holds a line longer than %d bytes, it is not read.\n",
                 path.GetString(), static_cast<int>(kMaxAnswerLine));
    return 3;
  }
  // The definitions are filled only now that the whole answer has been read. Status and text must
  // be copied before the move, which leaves results null.
  defs.m_bAttribute = results->m_nStatus != 0;
  defs.m_strAttribute = results->m_strText;
  defs.m_pResults = std::move(results);
  // Lines without a known keyword are handed to the waiting operator. The cast gives null when
  // none waits or when it is of another class, and the lines are then dropped.
  if (auto* op = dynamic_cast<CAddonOperator*>(defs.m_pWaitingOperator)) op->ParseResultMessages(unused);
  // Removing the file keeps the next poll from taking the same answer again.
  DeleteFile(path);
  return 1;
}
