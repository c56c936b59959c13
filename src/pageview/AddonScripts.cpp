/*
 * Runs Basic scripts for add-on functions and turns their answers into files, information lines or
 * yes/no results. A script name is first resolved to a file of the script folder, then loaded into
 * a fresh engine that lives for one call. Main and information calls run a generated block and
 * read its sResults variable by name, while help calls go straight to the script's OnHelp
 * procedure. The engine calls run inside one guard that turns exceptions into a report or trace
 * and the result 0.
 */
#include "AddonScripts.h"
#include "OutputFiles.h"

#include <algorithm>
#include <fstream>

#include "Addons.h"
#include "DocumentOwned.h"
#include "Exceptions.h"
#include "FileSystem.h"
#include "MessageBoxes.h"
#include "NumbersPrefs.h"
#include "PathText.h"
#include "ScriptEngine.h"
#include "SpyLog.h"
#include "WinApp.h"

namespace {

// The engine's value buffer, as large as the longest answer an add-on may give.
constexpr UINT kValueBufferLength = 32000;

// Holds the one reference to an engine for the length of a call and releases it at the end, also
// when an exception leaves the call. Copying is barred because two holders would release the same
// reference twice.
class CEngine {
 public:
  CEngine() {
    ComCheck(CreateBasicScriptEngine(&m_p));
    const WCHAR* name = AfxGetAppName();
    _bstr_t title(name ? name : u"");
    ComCheck(m_p->SetHostName(title.GetBSTR()));
  }
  CEngine(const CEngine&) = delete;
  CEngine& operator=(const CEngine&) = delete;
  ~CEngine() {
    if (m_p) m_p->Release();
  }
  IBasicScriptEngine* operator->() const { return m_p; }
  IBasicScriptEngine* Get() const { return m_p; }
  // A failed operation raises the engine's error, or the COM error when the engine holds none.
  void Check(HRESULT hr) const {
    if (SUCCEEDED(hr)) return;
    CSAXException::ThrowFromEngine(m_p, hr);
    throw _com_error(hr);
  }
  void Load(const CString& strPath) const {
    _bstr_t path(strPath.GetString());
    VARIANT_BOOL loaded = VARIANT_FALSE;
    Check(m_p->LoadScriptFile(path.GetBSTR(), &loaded));
    // The engine can return success and still leave the flag false, so that case is sent through
    // Check as E_FAIL to raise an error too.
    if (!loaded) Check(E_FAIL);
  }
  void Run(const CString& strCode) const {
    _bstr_t code(strCode.GetString());
    Check(m_p->RunScriptCode(code.GetBSTR()));
  }
  CString Evaluate(const CString& strName) const {
    _bstr_t name(strName.GetString());
    _bstr_t value;
    // The engine writes into a buffer made beforehand. It belongs to value, so it is freed even
    // when Check throws.
    BSTR* buffer = value.GetAddress();
    *buffer = SysAllocStringLen(nullptr, kValueBufferLength);
    if (!*buffer) throw _com_error(E_OUTOFMEMORY);
    Check(m_p->EvaluateScriptExpression(name.GetBSTR(), buffer));
    // The engine may leave the buffer's unused tail zeroed: the value ends at the first null.
    CString text = value.ToString();
    const int end = text.Find(u'\0');
    return end >= 0 ? text.Left(end) : text;
  }

 private:
  IBasicScriptEngine* m_p = nullptr;
};

void ReportAndTrace(const CString& text) {
  ShowMaskableMessageBox(text, MB_OK, TRUE);
  SpyLogWrite(text);
}

// Runs a script call; every error is reported as the caller's user expects and the call gives 0.
template <typename F>
int GuardScriptCall(const CString& strScriptPath, F call) {
  // The order of the handlers matters: CUserException is itself a CException, so behind that
  // handler a cancellation would pop up a message instead of only being traced. The path is held
  // by reference, which lets a call that resolves it midway be reported under the resolved name.
  // The result of a call passes through unchanged, so calls use values other than 0 for success.
  try {
    return call();
  } catch (const CSAXException& e) {
    e.Report(strScriptPath);
  } catch (const _com_error& e) {
    ReportAndTrace(e.ErrorMessage());
  } catch (const CUserException&) {
    SpyLogPrintf(u"WARNING: CAddonDefinitions::ExecuteExternalScriptFunction(), CUserException catched\n");
  } catch (const CException& e) {
    e.ReportError(MB_OK);
    SpyLogWrite(e.GetErrorText().Left(2048));
  } catch (...) {
    ReportAndTrace(u"an unknown error occurred !");
  }
  return 0;
}

// A value the engine gives for a string variable, without its quotes; a user cancellation otherwise.
CString Unquote(const CString& value) {
  // The two quotes need at least two characters. "abc" with its quotes has 5, and Mid(1, 3) gives
  // abc; a bare pair of quotes gives an empty text. Doubled quotes inside the value stay doubled.
  if (value.GetLength() < 2 || value.Left(1) != u"\"" || value.Right(1) != u"\"") throw CUserException();
  return value.Mid(1, value.GetLength() - 2);
}

}  // namespace

CString GetAddonScriptFolder() {
  CString folder = QGetProgramFolder();
  // The closing slash must go first, or the search would find it and the result would lie inside
  // the program folder. For /opt/app/bin/ the last slash is then the one before bin, which gives
  // /opt/app/Script/.
  folder.TrimRight(u'/');
  const int slash = folder.ReverseFind(u'/');
  return (slash >= 0 ? folder.Left(slash + 1) : CString()) + u"Script/";
}

CString ResolveAddonScript(const CString& strScript, const CString& strFolder) {
  CString name = strScript;
  // Backslashes are turned first, so that sub\a.bas is refused by the same test as sub/a.bas.
  name.Replace(u'\\', u'/');
  // Only a plain name of the script folder: no way up or elsewhere.
  if (name.IsEmpty() || name.Find(u'/') >= 0 || name == u"." || name == u"..") {
    SpyLogPrintf(u"ERROR: add-on script %s is not a file of the script folder\n", strScript.GetString());
    return CString();
  }
  CString folder = strFolder;
  if (folder.Right(1) != u"/") folder += u"/";
  const CString path = folder + name;
  CString reason;
  // An empty result stands for a bad name as well as for a refused file; only the trace tells them
  // apart.
  if (!IsScriptFileTrusted(path, &reason)) {
    SpyLogPrintf(u"WARNING: the add-on script \"%s\" is not run: %s\n", path.GetString(), reason.GetString());
    return CString();
  }
  return path;
}

CString ScriptStringLiteral(const CString& strText) {
  CString text = strText;
  // Quotes are doubled before the enclosing pair is added, so that pair stays single: a"b becomes
  // "a""b".
  text.Replace(u"\"", u"\"\"");
  text.Replace(u'\r', u' ');
  text.Replace(u'\n', u' ');
  return u"\"" + text + u"\"";
}

CString MakeMainScriptBlock(const CString& strCommand, const CString& strSourceFile, const CStringArray& bankFiles) {
  CString command = strCommand;
  // Tabs and line feeds become blanks before the trim, which also drops the line feed that
  // MakeAddonCommandText puts at the end.
  command.Replace(u'\t', u' ');
  command.Replace(u'\n', u' ');
  command.Trim(u' ');
  const INT_PTR n = bankFiles.GetSize();
  CString block = u"Sub Main\r\n";
  block += u"  Dim sCommandLine as String\r\n";
  block += u"  sCommandLine = " + ScriptStringLiteral(command) + u"\r\n";
  block += u"  Dim sVelkFile as String\r\n";
  block += u"  sVelkFile = " + ScriptStringLiteral(strSourceFile) + u"\r\n";
  // The number of files is used as the bound while the entries are filled from 0: two files give
  // BankFiles(2) with entries 0 and 1 set. Without files the block still declares BankFiles(0), so
  // MainEx has an array to receive.
  block += u"  Dim BankFiles(" + FormatNumberWithPrefs(static_cast<double>(n)) + u") as String\r\n";
  for (INT_PTR i = 0; i < n; ++i)
    block += u"  BankFiles(" + FormatNumberWithPrefs(static_cast<double>(i)) + u") = " +
             ScriptStringLiteral(bankFiles.GetAt(i)) + u"\r\n";
  block += u"  Dim sResults as String\r\n";
  block += u"  call MainEx(sCommandLine, sVelkFile, BankFiles, sResults)\r\n";
  // Stop suspends Main instead of leaving it, which keeps the local sResults within reach of
  // Evaluate.
  block += u"  stop\r\n";
  block += u"End Sub\r\n";
  return block;
}

// Built like the main block but calling GetInfo, with the language in capitals. The variable must
// keep the name sResults, because CallScriptGetInfo evaluates it by that name.
CString MakeInfoScriptBlock(const CString& strFunctionId, const CString& strLanguage) {
  CString language = strLanguage;
  language.MakeUpper();
  CString block = u"Sub Main\r\n";
  block += u"  Dim sFunctionID as String\r\n";
  block += u"  sFunctionID = " + ScriptStringLiteral(strFunctionId) + u"\r\n";
  block += u"  Dim sLanguage as String\r\n";
  block += u"  sLanguage = " + ScriptStringLiteral(language) + u"\r\n";
  block += u"  Dim sResults as String\r\n";
  block += u"  call GetInfo(sFunctionID, sLanguage, sResults)\r\n";
  block += u"  stop\r\n";
  block += u"End Sub\r\n";
  return block;
}

int ExecuteExternalScriptFunction(const CString& strScript, const CString& strCommand, const CStringArray& bankFiles,
                                  const CString& strFolder) {
  // The report names the script as resolved once it is.
  CString strScriptPath = strScript;
  return GuardScriptCall(strScriptPath, [&]() {
    // Without an engine the user learns that first, whatever the script.
    CEngine engine;
    strScriptPath = ResolveAddonScript(strScript, strFolder);
    // ResolveAddonScript has traced the reason already, so the cancellation ends the call with 0
    // and no message box.
    if (strScriptPath.IsEmpty()) throw CUserException();
    engine.Load(u"\"" + strScriptPath + u"\"");
    engine.Run(MakeMainScriptBlock(strCommand, GetSourceFilePath(), bankFiles));
    const CString results = Unquote(engine.Evaluate(u"sResults"));
    // The result is read before the run is ended, since sResults belongs to the suspended Main.
    engine.Check(engine->EndScriptRun(-1));
    const std::string bytes = results.ToUtf8();
    // The text goes to the file that PollAddonAnswer reads, so a script's answer is parsed the
    // same way as a program's. A failed write is thrown to the guard, which reports it and gives
    // 0.
    if (QWriteOutputFile(QPathToNative(GetAddonResultsFilePath()), bytes.data(), bytes.size()) != 0) throw CFileException(CFileException::genericException, -1, GetAddonResultsFilePath().GetString());
    return 1;
  });
}

int CallScriptGetInfo(const CString& strScriptPath, const CString& strFunctionId, const CString& strLanguage,
                      CString& strResults) {
  // Cleared first, so that the caller finds an empty text after an error or a result of 2.
  strResults.Empty();
  return GuardScriptCall(strScriptPath, [&]() {
    CEngine engine;
    engine.Load(u"\"" + strScriptPath + u"\"");
    engine.Run(MakeInfoScriptBlock(strFunctionId, strLanguage));
    const CString value = engine.Evaluate(u"sResults");
    // Fewer than two characters cannot hold the quotes, and Unquote would throw. The 2 keeps a
    // script that says nothing apart from one that failed.
    if (value.GetLength() < 2) return 2;
    strResults = Unquote(value);
    return 1;
  });
}

namespace {

// OnHelp of the script, or null when the engine cannot make it or the script does not load.
IScriptProcedure* MakeHelpProcedure(const CEngine& engine, const CString& strScriptPath) {
  // The prototype gives the engine the name and the single string argument of the procedure. The
  // caller owns the returned reference and must release it; when the script does not load, it is
  // released here. Failures come back as null rather than as exceptions, so a script without
  // usable help causes no message.
  _bstr_t prototype(u"Function OnHelp(ByVal id as String)");
  IScriptProcedure* procedure = nullptr;
  if (FAILED(engine->CreateScriptProcedure(prototype.GetBSTR(), &procedure)) || !procedure) return nullptr;
  _bstr_t path(strScriptPath.GetString());
  VARIANT_BOOL loaded = VARIANT_FALSE;
  if (FAILED(engine->LoadScriptFile(path.GetBSTR(), &loaded)) || !loaded) {
    procedure->Release();
    return nullptr;
  }
  return procedure;
}

}  // namespace

BOOL HasScriptHelp(const CString& strScriptPath) {
  return GuardScriptCall(strScriptPath, [&]() {
    CEngine engine;
    IScriptProcedure* procedure = MakeHelpProcedure(engine, strScriptPath);
    if (!procedure) return 0;
    VARIANT_BOOL exists = VARIANT_FALSE;
    const HRESULT hr = procedure->ProcedureExists(&exists);
    // Released before the result is judged, so both outcomes leave nothing held.
    procedure->Release();
    return SUCCEEDED(hr) && exists == VARIANT_TRUE ? 1 : 0;
  });
}

BOOL CallScriptHelp(const CString& strScriptPath, const CString& strFunctionId) {
  return GuardScriptCall(strScriptPath, [&]() {
    CEngine engine;
    IScriptProcedure* procedure = MakeHelpProcedure(engine, strScriptPath);
    if (!procedure) return 0;
    // The arguments travel as a zero-based array of one VARIANT, matching the one parameter of the
    // prototype.
    SAFEARRAY* args = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    if (!args) {
      procedure->Release();
      throw _com_error(E_OUTOFMEMORY);
    }
    VARIANT& id = static_cast<VARIANT*>(args->pvData)[0];
    // As a VT_BSTR element the string belongs to the array, and SafeArrayDestroy frees it together
    // with the array.
    id.vt = VT_BSTR;
    id.bstrVal = SysAllocStringLen(strFunctionId.GetString(), static_cast<UINT>(strFunctionId.GetLength()));
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = procedure->CallScriptProcedure(args, &result);
    procedure->Release();
    SafeArrayDestroy(args);
    // Check throws, so it may run only after the procedure and the array, both raw, have been
    // released.
    if (FAILED(hr)) engine.Check(hr);
    VARIANT flag;
    VariantInit(&flag);
    // OnHelp may answer with a number or a text as well as a Boolean, so the answer is converted
    // first. An answer that cannot be converted counts as no. The original is cleared afterwards
    // because it may own a string.
    hr = VariantChangeType(&flag, &result, 0, VT_BOOL);
    VariantClear(&result);
    return SUCCEEDED(hr) && flag.boolVal ? 1 : 0;
  });
}

CString GetAddonScriptName(const CAddonFunction& function) {
  // The second target wins because a control entry keeps its GUID in the first and its script in
  // the second. A SCRIPT entry leaves the second empty, so there the first is used.
  const CString& name = function.m_strSecondTarget.IsEmpty() ? function.m_strFirstTarget : function.m_strSecondTarget;
  return name.Right(4).CompareNoCase(u".BAS") == 0 ? name : CString();
}

std::vector<CAddonInfo> ParseAddonInfo(const CString& strText) {
  constexpr int kMaxText = 64 * 1024;
  CString rest = strText.Left(kMaxText);
  std::vector<CAddonInfo> infos;
  while (!rest.IsEmpty()) {
    const int feed = rest.Find(u'\n');
    CString line;
    if (feed > 0) {
      line = rest.Left(feed);
      rest = rest.Mid(feed + 1);
    } else {
      line = rest;
      rest.Empty();
    }
    CAddonInfo info;
    // This array sets the order of the fields in the text, where the description comes before the
    // company; the members of CAddonInfo are declared the other way round.
    CString* fields[] = {&info.m_strFile,    &info.m_strVersion, &info.m_strDescription,
                         &info.m_strCompany, &info.m_strSupport, &info.m_strSixth};
    for (CString* field : fields) {
      const int end = line.Find(u';');
      // A field counts only when its own ";" follows. "a.bas;1.2;" fills file and version, while
      // "a.bas;1.2" fills the file alone.
      if (end <= 0) break;
      *field = line.Left(end);
      line = line.Mid(end + 1);
    }
    infos.push_back(info);
    // Only the first line may lack a line feed. After it, an empty line or a rest without a line
    // feed ends the list.
    if (rest.Find(u'\n') <= 0) break;
  }
  return infos;
}

// Lines are appended, so what infos already holds stays. The return value and the placeholder are
// independent: a program add-on gives a placeholder and 0, a silent script a placeholder and 1,
// and a refused or failed script nothing and 0.
int GetAddonInfo(const CAddonDefinitions& defs, int nListKind, const CString& strFunctionId,
                 std::vector<CAddonInfo>& infos, const CString& strFolder) {
  if (nListKind < 1 || nListKind > 3) return 0;
  const auto& list = defs.m_aFunctions[nListKind - 1];
  const auto found = std::find_if(list.begin(), list.end(),
                                  [&](const CAddonFunction& f) { return f.m_strFunctionId == strFunctionId; });
  if (found == list.end()) return 0;
  const CAddonInfo placeholder{u"*****", u"*****", u"*****", u"*****", u"*****", CString()};
  const CString name = GetAddonScriptName(*found);
  if (name.IsEmpty()) {
    infos.push_back(placeholder);
    return 0;
  }
  const CString path = ResolveAddonScript(name, strFolder);
  if (path.IsEmpty()) return 0;
  CString text;
  const int ran = CallScriptGetInfo(path, strFunctionId, GetAddonLanguage(), text);
  if (ran == 2) infos.push_back(placeholder);
  if (ran == 1) {
    for (const CAddonInfo& info : ParseAddonInfo(text)) infos.push_back(info);
  }
  return ran != 0 ? 1 : 0;
}

namespace {

// Both help calls resolve the script anew, so the file is checked at each call and not once for
// all.
CString TrustedScriptOf(const CAddonFunction& function, const CString& strFolder) {
  const CString name = GetAddonScriptName(function);
  return name.IsEmpty() ? CString() : ResolveAddonScript(name, strFolder);
}

}  // namespace

// An empty path ends the call before an engine is made, so asking a program add-on for help costs
// no engine.
BOOL HasAddonHelp(const CAddonFunction& function, const CString& strFolder) {
  const CString path = TrustedScriptOf(function, strFolder);
  return !path.IsEmpty() && HasScriptHelp(path);
}

BOOL CallAddonHelp(const CAddonFunction& function, const CString& strFolder) {
  const CString path = TrustedScriptOf(function, strFolder);
  return !path.IsEmpty() && CallScriptHelp(path, function.m_strFunctionId);
}
