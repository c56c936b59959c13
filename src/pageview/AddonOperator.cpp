/*
 * Has an external program compute an operator's results, with files in an exchange folder as the
 * link. ThrowCommand saves the input and the bank there and starts the installed function;
 * WaitAndLoadResults then waits and loads the files listed in m_aResultFiles, which
 * ParseResultMessages fills from the answer lines. The document's add-on registry points at the
 * waiting operator, so that pointer must be cleared when the operator goes away. DefineOperator
 * makes the first call, and m_bNeedsRun keeps the following RunOperator from repeating it. A Basic
 * script can also choose the study opened on a result.
 */
#include "AddonOperator.h"

#include <climits>
#include <cstdlib>
#include <vector>

#include "AddonScripts.h"
#include "Addons.h"
#include "Archive.h"
#include "KXDocument.h"
#include "KXObject.h"
#include "KXView.h"
#include "DocView.h"
#include "LoadDispatcher.h"
#include "LoadingStudiableParams.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "OperatorHost.h"
#include "PageViewDialogs.h"
#include "ScriptEngine.h"
#include "SpyLog.h"
#include "VelkBridge.h"
#include "WinApp.h"
#include "resource.h"

// The versionable flag lets records of older schemas reach Serialize, which sorts them out itself.
IMPLEMENT_SERIAL(CAddonOperator, COperator, CAddonOperator::CURRENT_SCHEMA | VERSIONABLE_SCHEMA)

namespace {
// Written as zeros at the end of a record and skipped on reading; both sides must use the same
// size.
constexpr size_t kReservedBytes = 64;

// Null when there is no document or it has no add-on registry. Callers take that as add-ons being
// unavailable and stop quietly.
CAddonDefinitions* Registry(const CKXDocument* pDocument) {
  return pDocument ? pDocument->m_pAddonDefinitions.get() : nullptr;
}

// The integer a text starts with after leading blanks; 0 when none.
int LeadingInt(const CString& str) {
  // Reading stops at the first character that is no digit: "3 files" gives 3, "abc" gives 0. The
  // range check matters where long is wider than int; a number that does not fit also counts as 0.
  const long n = std::strtol(str.ToUtf8().c_str(), nullptr, 10);
  return n < INT_MIN || n > INT_MAX ? 0 : static_cast<int>(n);
}
}  // namespace

CAddonOperator::CAddonOperator(const CAddonFunction& function, UINT nInputId)
    : COperator(nInputId),
      m_strFunctionId(function.m_strFunctionId),
      m_strResultToken(function.m_strResultToken),
      m_strFirstTarget(function.m_strFirstTarget),
      m_strSecondTarget(function.m_strSecondTarget),
      m_bExit(function.m_bExit) {}

// Without this the registry could keep a pointer to a deleted operator. m_pDocument must be null
// or still alive at this point.
CAddonOperator::~CAddonOperator() { SetWaiting(FALSE); }

void CAddonOperator::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    // The order of these writes is the schema 3 format. A new field needs a higher schema and a
    // matching branch in the reading part below.
    SerializeOperatorBase(ar);
    ar << m_strFunctionId;
    ar.WriteObject(m_pResults.get());
    ar << m_strResultToken << m_strFirstTarget << m_strSecondTarget << static_cast<LONG>(m_bExit);
    model_archive::WriteZeros(ar, kReservedBytes);
    return;
  }
  // Taken once, before any other data, because the branches below depend on it. Schema 0 and
  // schemas above 3 are refused.
  const UINT nSchema = ar.GetObjectSchema();
  if (nSchema == 0 || nSchema > CURRENT_SCHEMA) AfxThrowArchiveException(CArchiveException::badSchema);
  SerializeOperatorBase(ar);
  ar >> m_strFunctionId;
  CObject* loaded = ar.ReadObject(RUNTIME_CLASS(CAddonFnResults));
  // A record stored without results leaves m_pResults as it was.
  if (loaded) m_pResults.reset(static_cast<CAddonFnResults*>(loaded));
  // Schema 1 has no result token, and schemas 1 and 2 have no targets or exit flag; those members
  // keep the values they had, empty and 0 for a new operator.
  if (nSchema > 1) ar >> m_strResultToken;
  if (nSchema > 2) {
    LONG bExit = 0;
    ar >> m_strFirstTarget >> m_strSecondTarget >> bExit;
    m_bExit = bExit;
  }
  model_archive::SkipBytes(ar, kReservedBytes, CArchiveException::endOfFile);
  // The results themselves are not part of the record, so the first run after loading has to call
  // the add-on.
  m_bNeedsRun = TRUE;
}

// Makes this operator the one an answer is meant for, or withdraws it. Withdrawing leaves another
// operator's registration alone, so a late call cannot cut off a newer wait.
void CAddonOperator::SetWaiting(BOOL bWaiting) {
  CAddonDefinitions* defs = Registry(m_pDocument);
  if (!defs) return;
  if (bWaiting)
    defs->m_pWaitingOperator = this;
  else if (defs->m_pWaitingOperator == this)
    defs->m_pWaitingOperator = nullptr;
}

BOOL CAddonOperator::InitOperator(BOOL) {
  if (CAddonDefinitions* defs = Registry(m_pDocument)) {
    // The registry's last answer is used just when the operator has none of its own, so results
    // read from a document are kept.
    if (!m_pResults && defs->m_bAttribute) m_pResults = std::make_unique<CAddonFnResults>(TRUE, defs->m_strAttribute);
    SetWaiting(TRUE);
  }
  return TRUE;
}

// The input and the bank are saved before the program starts, since it reads them from the
// exchange folder. Any failing step is logged and gives FALSE, and the later steps are not tried.
BOOL CAddonOperator::ThrowCommand(const CString& strMode) {
  CAddonDefinitions* defs = Registry(m_pDocument);
  if (!defs) return FALSE;
  const CString source = GetSourceFilePath();
  const CKXObject* input = GetInputStudiable(0);
  if (!input || !SaveVelkObject(source, input)) {
    SpyLogPrintf(u"ERROR: CAddonOperator::ThrowCommand(), unable to save studiable \"%s\"", source.GetString());
    return FALSE;
  }
  CStringArray files;
  if (!ExportBankToExchangeFolder(m_pDocument, files)) {
    SpyLogPrintf(u"ERROR: CAddonOperator::ThrowCommand(), an error occured when exporting studiables of the bank");
    return FALSE;
  }
  // The program is the installed function's: the targets a document stores are never started.
  CAddonFunction function;
  // The lookup uses the kind of the current input, so a function installed only for other kinds of
  // studiable is not found.
  if (!FindInstalledFunction(1, CKXView::GetStudyKind(input), m_strFunctionId, function)) {
    SpyLogPrintf(u"ERROR: CAddonOperator::ThrowCommand(), the external function \"%s\" is not installed, it cannot "
                 u"be started.\n",
                 m_strFunctionId.GetString());
    return FALSE;
  }
  // The operator's own token replaces the installed one, because ParseResultMessages reads the
  // answer by that same token.
  function.m_strResultToken = m_strResultToken;
  // A manual call starts with no parameters; "SEMI_AUTO" and "AUTO" pass on the text kept from the
  // last answer, if there is one.
  const CString parameters = strMode != u"MANUAL" && m_pResults ? m_pResults->m_strText : CString();
  if (!ExecuteExternalFunction(*defs, 1, function, strMode, parameters, GetAddonLanguage())) {
    SpyLogPrintf(u"ERROR: CAddonOperator::ThrowCommand(), an error occured when executing the external function of "
                 u"application \"%s\"",
                 function.m_strFirstTarget.GetString());
    return FALSE;
  }
  return TRUE;
}

void CAddonOperator::ParseResultMessages(const CStringArray& lines) {
  if (!Registry(m_pDocument)) return;
  const CString data = GetAddonDataFolder();
  m_aResultFiles.RemoveAll();
  // The list starts with one default name, so an answer that names no file still leads to
  // result.stu for OP1 or result1.stu otherwise.
  m_aResultFiles.Add(m_strResultToken == u"OP1" ? data + u"result.stu" : data + u"result1.stu");
  for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
    const CString& line = lines[i];
    // A line is a keyword, a blank and a value. Without a blank none of the forms below matches,
    // and the line ends in the warning.
    const int blank = line.Find(u' ');
    CString after = blank >= 0 ? line.Mid(blank + 1) : CString();
    after.TrimLeft();
    if (m_strResultToken == u"OP1" && line.Find(u"RESULT_FILE") >= 0 && blank >= 0) {
      m_aResultFiles[0] = after;
      continue;
    }
    if ((line.Find(u"RESULTS_NB") >= 0 || line.Find(u"RESULT_NB") >= 0) && blank >= 0) {
      // "RESULTS_NB 3" lists result1.stu to result3.stu. A value that is not a number reads as 0
      // and empties the list. A count out of range leaves the list alone and falls through to the
      // warning.
      const int n = LeadingInt(after);
      // More results than the add-on commands would give a list no menu or bank can hold.
      if (n >= 0 && n <= 1000) {
        m_aResultFiles.RemoveAll();
        for (int k = 1; k <= n; ++k) {
          CString name;
          name.Format(u"result%d.stu", k);
          m_aResultFiles.Add(data + name);
        }
        continue;
      }
    }
    const int underscore = line.Find(u'_');
    // In "RESULT2_FILE x" the underscore is at index 7, so the text from index 6 up to it is "2"
    // and x replaces entry 1. The number must lie within the current list, so the count line has
    // to come first; a later count line would bring back the default names.
    if (line.Find(u"RESULT") >= 0 && underscore > 6 && blank >= 0) {
      const int k = LeadingInt(line.Mid(6, underscore - 6));
      if (k >= 1 && k <= m_aResultFiles.GetSize()) {
        m_aResultFiles[k - 1] = after;
        continue;
      }
    }
    SpyLogPrintf(u"WARNING: unknown Addon Operator result message line : \"%s\"\n", line.GetString());
  }
}

// TRUE means the add-on answered, not that a file was loaded. The wait must leave m_aResultFiles
// filled. pszLoadError is a format with one place for the file name.
BOOL CAddonOperator::WaitAndLoadResults(CWnd* pParent, const WCHAR* pszLoadError) {
  IPageViewDialogs* dialogs = GetPageViewDialogs();
  if (!dialogs || !dialogs->WaitAddonAnswer(pParent, m_pDocument)) return FALSE;
  // The bank entries own the results of an earlier run.
  m_lstResults.RemoveAll();
  for (INT_PTR i = 0; i < m_aResultFiles.GetSize(); ++i) {
    // An answer may name any file; only what the add-on left in the data folder is loaded.
    if (!IsInAddonDataFolder(m_aResultFiles[i])) {
      SpyLogPrintf(u"WARNING: add-on result file \"%s\" is outside the add-on data folder, it is skipped.\n",
                   m_aResultFiles[i].GetString());
      continue;
    }
    CLoadingStudiableParams params(m_pDocument ? m_pDocument->m_nLoadingValue : 0);
    CObArray loaded;
    // A failed load is only logged; the loop below still deals with whatever objects were read.
    if (LoadStudiablesFromFile(m_aResultFiles[i], loaded, TRUE, FALSE, 0, params) != 1)
      SpyLogPrintf(pszLoadError, m_aResultFiles[i].GetString());
    // One result per file: the first studiable of it.
    for (INT_PTR k = 0; k < loaded.GetSize(); ++k) {
      auto* studiable = dynamic_cast<CKXObject*>(loaded[k]);
      // The first studiable passes to m_lstResults. The other objects belong to nobody and are
      // deleted here, as is a first one of another type, in which case the file gives no result.
      if (k == 0 && studiable)
        m_lstResults.Add(studiable);
      else
        delete loaded[k];
    }
  }
  CAddonDefinitions* defs = Registry(m_pDocument);
  // Replaces the earlier answer even when the new one has no attribute, so the next automatic call
  // sends the latest text.
  if (defs) m_pResults = std::make_unique<CAddonFnResults>(defs->m_bAttribute, defs->m_strAttribute);
  return TRUE;
}

BOOL CAddonOperator::DefineOperator(CView* pView) {
  CKXDocument* doc = m_pDocument;
  if (!Registry(doc)) return FALSE;
  SetWaiting(TRUE);
  const BOOL bReplaying = doc->m_nOpenMode != OPEN_PLAIN;
  // A failed command skips the wait, which would otherwise be for an answer nobody was asked for.
  // After success the operator stays registered until RunOperator withdraws it.
  if (!ThrowCommand(bReplaying ? u"SEMI_AUTO" : u"MANUAL") ||
      !WaitAndLoadResults(pView, u"ERROR: CAddonOperator::DefineOperator() an error occurred when loading results from \"%s\"")) {
    SetWaiting(FALSE);
    return FALSE;
  }
  // An answer without loaded results leaves the flag set, so the next run calls the add-on again.
  m_bNeedsRun = m_lstResults.GetSize() == 0;
  return TRUE;
}

BOOL CAddonOperator::RunOperator() {
  if (!Registry(m_pDocument)) return FALSE;
  SetWaiting(TRUE);
  // After a definition that gave two results, the first run keeps those two and sets the flag; the
  // second run starts the add-on with "AUTO".
  if (!m_bNeedsRun) {
    m_bNeedsRun = TRUE;
    SetWaiting(FALSE);
    return TRUE;
  }
  m_lstResults.RemoveAll();
  const BOOL bDone = ThrowCommand(u"AUTO") &&
                     WaitAndLoadResults(OperatorHost().GetActivePageView(m_pDocument),
                                        u"ERROR: Addon, an error occurred when trying to load studiable file \"%s\"\n");
  SetWaiting(FALSE);
  return bDone;
}

CString CAddonOperator::GetDescription(int nKind, const CKXObject* pResult) const {
  CString name = pResult ? pResult->GetName() : CString();
  const int mark = name.ReverseFind(u'>');
  // Keeps what follows the last '>' and the one character after it: "A > B" gives "B". A name
  // without that mark is used whole.
  if (mark >= 0) name = name.Mid(mark + 2);
  if (nKind == 1) return LoadStringById(IDS_ADDON_OPERATOR) + u" (" + name + u" " + m_strFunctionId + u")";
  if (nKind == 2) return name;
  return u"?";
}

BOOL CAddonOperator::IsBasicScript() const {
  // Compares the last four characters in lower case, so "Study.BAS" counts as a script.
  CString ext = m_strFirstTarget.Right(4);
  ext.MakeLower();
  return ext == u".bas";
}

namespace {

// The study function id the script's OnDefaultStudy answers; errors are traced only and give none.
CString AskDefaultStudyId(const CString& strScript, const CString& strFolder) {
  CString folder = strFolder;
  if (folder.Right(1) != u"/") folder += u"/";
  const CString path = folder + strScript;
  // Both pointers start as null so that the releases after the catch blocks are right wherever the
  // try block was left.
  IBasicScriptEngine* engine = nullptr;
  IScriptProcedure* procedure = nullptr;
  CString id;
  try {
    ComCheck(CreateBasicScriptEngine(&engine));
    const WCHAR* name = AfxGetAppName();
    _bstr_t title(name ? name : u"");
    engine->SetHostName(title.GetBSTR());
    const WCHAR* const prototype = u"Function OnDefaultStudy()";
    _bstr_t text(prototype);
    if (FAILED(engine->CreateScriptProcedure(text.GetBSTR(), &procedure)) || !procedure) {
      // Reset after a failure, so the release at the end does not touch a pointer the failed call
      // may have written.
      procedure = nullptr;
      SpyLogPrintf(u"INFOS: script \"%s\", unable to retrieve prototype \"%s\"\n", path.GetString(), prototype);
      throw CUserException();
    }
    // Only a script of the script folder that passes the trust rule is run.
    const CString trusted = ResolveAddonScript(strScript, strFolder);
    if (trusted.IsEmpty()) throw CUserException();
    // The engine is given the resolved path, in quotes; the path built at the top serves only for
    // messages.
    _bstr_t quoted((u"\"" + trusted + u"\"").GetString());
    VARIANT_BOOL loaded = VARIANT_FALSE;
    HRESULT hr = engine->LoadScriptFile(quoted.GetBSTR(), &loaded);
    if (FAILED(hr) || !loaded) {
      // If the engine has no error to throw, control comes back here and the next line throws
      // instead. A load that reports success but loaded nothing is turned into E_FAIL.
      CSAXException::ThrowFromEngine(engine, FAILED(hr) ? hr : E_FAIL);
      throw _com_error(FAILED(hr) ? hr : E_FAIL);
    }
    VARIANT_BOOL exists = VARIANT_FALSE;
    // The procedure object was made from the prototype alone; whether the script really has the
    // function can be asked only once it is loaded.
    if (FAILED(procedure->ProcedureExists(&exists)) || !exists) throw CUserException();
    SAFEARRAY* args = SafeArrayCreateVector(VT_VARIANT, 0, 0);
    if (!args) throw _com_error(E_OUTOFMEMORY);
    VARIANT result;
    VariantInit(&result);
    hr = procedure->CallScriptProcedure(args, &result);
    // Freed before the result is checked, so the throw below does not lose the empty argument
    // array.
    SafeArrayDestroy(args);
    if (FAILED(hr)) {
      VariantClear(&result);
      CSAXException::ThrowFromEngine(engine, hr);
      throw _com_error(hr);
    }
    VARIANT textValue;
    VariantInit(&textValue);
    // Whatever type the script answers is converted to text. If that fails, id stays empty and the
    // caller takes it as no choice.
    if (SUCCEEDED(VariantChangeType(&textValue, &result, 0, VT_BSTR)) && textValue.bstrVal)
      id = CString(textValue.bstrVal, static_cast<int>(SysStringLen(textValue.bstrVal)));
    VariantClear(&textValue);
    VariantClear(&result);
  } catch (const CSAXException& e) {
    SpyLogWrite(e.FormatReport(path));
  } catch (const _com_error& e) {
    // The handlers go from the special types to the general one: CUserException derives from
    // CException and would be caught by that handler if it came first.
    SpyLogWrite(e.ErrorMessage() + u"\n");
  } catch (const CUserException&) {
    SpyLogPrintf(u"WARNING: CAddonOperator::AddDefaultStudyForResult(), CUserException catched\n");
  } catch (const CException& e) {
    SpyLogWrite(e.GetErrorText() + u"\n");
  } catch (...) {
    SpyLogPrintf(u"WARNING: CAddonOperator::AddDefaultStudyForResult(), unknown exception catched\n");
  }
  if (procedure) procedure->Release();
  if (engine) engine->Release();
  return id;
}

}  // namespace

// Gives FALSE when the view, the registry or the script is lacking, or when no function matches,
// which sends the caller to the normal default study.
BOOL CAddonOperator::RunScriptDefaultStudy(CKXView* pView, CKXObject* pResult, int nPosition,
                                           const CString& strScriptFolder, const CString& strMenuFolder) {
  CAddonDefinitions* defs = Registry(pView ? pView->GetDocument() : nullptr);
  if (!defs || !IsBasicScript()) return FALSE;
  const CString id = AskDefaultStudyId(m_strFirstTarget, strScriptFolder);
  if (id.IsEmpty()) return FALSE;
  // Kind 2 functions are kept at index 1. The list is emptied first so that the search sees just
  // the functions of this result's kind from the given menu folder.
  defs->m_aFunctions[1].clear();
  LoadAddonMenus(*defs, 2, CKXView::GetStudyKind(pResult), GetAddonLanguage(), strMenuFolder);
  // Running one reloads the list: the command ids are taken first.
  std::vector<UINT> commands;
  for (const CAddonFunction& f : defs->m_aFunctions[1])
    if (f.m_strFunctionId.CompareNoCase(id) == 0) commands.push_back(static_cast<UINT>(f.m_nCommandId));
  for (UINT nID : commands) pView->OnAddonFunction(nID, nPosition);
  // TRUE as soon as one function matched; whether it then ran well is not known here.
  return !commands.empty();
}

BOOL CAddonOperator::AddDefaultStudyForResult(CView* pView, CKXObject* pResult, int nPosition) {
  // A view of another class becomes null in the cast, which makes the script step answer FALSE and
  // leaves the choice to the base class.
  if (RunScriptDefaultStudy(dynamic_cast<CKXView*>(pView), pResult, nPosition, GetAddonScriptFolder(),
                            GetAddonMenuFolder()))
    return TRUE;
  return COperator::AddDefaultStudyForResult(pView, pResult, nPosition);
}
