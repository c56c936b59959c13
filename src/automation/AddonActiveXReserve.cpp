/*
 * Hosts an ActiveX control as a page frame and lets a Basic script drive it. The constructors
 * create the script engine; ConstructForFunction or Serialize then fills in the control's class id
 * and the script name. InitReserve needs both: it makes the parameter handler, the control and its
 * item, then hands over to InitScript, which loads the script, writes the exchange files and has
 * one init function called. Size queries later go through the same procedure pointers.
 * GuardFrameCall turns errors in these script calls into a zero return, so callers test the
 * result.
 */
#include "AddonActiveXReserve.h"

#include "AddonScripts.h"
#include "Addons.h"
#include "Archive.h"
#include "ControlItem.h"
#include "DocumentOwned.h"
#include "KXDocument.h"
#include "KXView.h"
#include "MessageBoxes.h"
#include "ModelArchive.h"
#include "NumbersPrefs.h"
#include "ReserveClassTable.h"
#include "ResultManager.h"
#include "ShellState.h"
#include "SpyLog.h"
#include "Utilities.h"
#include "VelkBridge.h"
#include "WinApp.h"

IMPLEMENT_SERIAL(CAddonActiveXReserve, COleReserve, VERSIONABLE_SCHEMA | CAddonActiveXReserve::kSchema)

namespace {

constexpr UINT kActiveXFrameCommand = 32963;
// Written as zeros after the class id and skipped on reading; both sides must use the same count,
// or whatever follows in the archive is read from the wrong place.
constexpr size_t kActiveXReservedBytes = 64;
// The side reported when the script has no size function, the call fails or its value cannot
// become a 32-bit integer.
constexpr int kDefaultMinSide = 100;

// Indexed by the enum in the header, so the order here must follow it. The parameter lists must
// also match the argument order that CallScriptInit and CallSizeFunction build.
const WCHAR* const kPrototypes[CAddonActiveXReserve::kProcedureCount] = {
    u"Function OnInit3(ByRef XCtrl as Object, ByVal sCommandLine As String, ByRef ParamHandler as Object, ByVal "
    u"sVelkFile, ByVal BankFiles)",
    u"Function OnInit(ByRef XCtrl as Object, ByVal sVelkFile, ByVal BankFiles)",
    u"Function OnInitEx(ByRef XCtrl as Object, ByRef ParamHandler as Object, ByVal sVelkFile, ByVal BankFiles)",
    u"Function OnGetMinXSide(ByRef XCtrl as Object)",
    u"Function OnGetMinYSide(ByRef XCtrl as Object)",
};

// Clearing the pointer makes a second release harmless and lets the "is it missing" tests in
// InitReserve work.
template <class T>
void ReleaseInto(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Data4 is split after its second byte: bytes AF E7 A0 50 B2 5A AD 02 end the text as
// -AFE7-A050B25AAD02}.
CString GuidText(const GUID& g) {
  CString text;
  text.Format(u"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(g.Data1),
              static_cast<unsigned>(g.Data2), static_cast<unsigned>(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2],
              g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

// A null pointer or a failed query counts as "not defined". A procedure object alone proves
// nothing, because InitScript creates them before the script is loaded.
BOOL Exists(IScriptProcedure* p) {
  VARIANT_BOOL exists = VARIANT_FALSE;
  return p && SUCCEEDED(p->ProcedureExists(&exists)) && exists != VARIANT_FALSE;
}

void ShowAndTrace(const CString& text) {
  ShowMaskableMessageBox(text, MB_OK | MB_ICONERROR, TRUE);
  SpyLogWrite(text);
}

// A failed engine call: the engine's error when it holds one (source, code and place), else the COM
// error's own text.
void ReportComError(IBasicScriptEngine* pEngine, HRESULT hr, const CString& strScript) {
  // The engine's error is used only when it has both a source and a description; otherwise the
  // text of the HRESULT is shown and logged.
  if (pEngine) {
    CSAXException e(pEngine, hr);
    if (!e.GetSource().IsEmpty() && !e.GetDescription().IsEmpty()) {
      e.Report(strScript);
      return;
    }
  }
  ShowAndTrace(_com_error(hr).ErrorMessage());
}

// The script's errors as the frame's user learns them; every one ends the call with 0.
template <typename F>
int GuardFrameCall(IBasicScriptEngine* pEngine, const CString& strScript, const WCHAR* pszWhere, F call) {
  // CUserException ends the call silently, so code inside a guard throws it to give up without a
  // message. Its handler must stay ahead of the one for CException, its base class, or these
  // silent exits would be reported.
  try {
    return call();
  } catch (const CSAXException& e) {
    e.Report(strScript);
  } catch (const _com_error& e) {
    ReportComError(pEngine, e.Error(), strScript);
  } catch (const CUserException&) {
  } catch (const CException& e) {
    e.ReportError(MB_OK);
    SpyLogWrite(e.GetErrorText().Left(2048));
  } catch (...) {
    SpyLogPrintf(u"ERROR: CAddonActiveXReserve::%s(), unknown exception catched\n", pszWhere);
  }
  return 0;
}

// A one-dimensional argument array that frees itself.
class CArguments {
 public:
  // The elements start out empty, so the array can be destroyed at any point while it is being
  // filled. Destroying it also frees the strings, nested arrays and interface references placed in
  // it.
  explicit CArguments(ULONG n) : m_psa(SafeArrayCreateVector(VT_VARIANT, 0, n)) {
    if (!m_psa) throw _com_error(E_OUTOFMEMORY);
  }
  CArguments(const CArguments&) = delete;
  CArguments& operator=(const CArguments&) = delete;
  ~CArguments() { SafeArrayDestroy(m_psa); }
  VARIANT& operator[](size_t i) { return static_cast<VARIANT*>(m_psa->pvData)[i]; }
  SAFEARRAY* Get() const { return m_psa; }

 private:
  SAFEARRAY* m_psa;
};

// The type is set before the allocation; if that fails, the element is a null string, which the
// array can still destroy.
void SetText(VARIANT& v, const CString& text) {
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocStringLen(text.GetString(), static_cast<UINT>(text.GetLength()));
  if (!v.bstrVal) throw _com_error(E_OUTOFMEMORY);
}

// Takes over one reference from the caller. Whoever wants to keep the object must add a reference
// of its own first.
void SetDispatch(VARIANT& v, IDispatch* p) {
  v.vt = VT_DISPATCH;
  v.pdispVal = p;  // the array's reference: destroying the array releases it
}

}  // namespace

CAddonActiveXReserve::CAddonActiveXReserve() { CreateEngine(); }

CAddonActiveXReserve::CAddonActiveXReserve(CView* pView, const CRect& rect) : COleReserve(pView, rect) { CreateEngine(); }

// The handler loses its owner first, so a script that still holds it gets E_FAIL from
// UpdateManager instead of reaching a destroyed frame. The procedures are released before the
// engine that made them, and the item's back pointer is cleared.
CAddonActiveXReserve::~CAddonActiveXReserve() {
  // A script may hold the handler longer than the frame lives.
  if (m_pParamHandler) SetAddonParameterOwner(GetAddonParameterHandler(m_pParamHandler), nullptr);
  for (IScriptProcedure*& p : m_pProcedures) ReleaseInto(p);
  ReleaseInto(m_pParamHandler);
  ReleaseInto(m_pControl);
  ReleaseInto(m_pEngine);
  if (auto* item = dynamic_cast<CControlItem*>(GetOleItem())) item->m_pReserve = nullptr;
  // What the script published lives as long as the frame.
  if (m_pDocument && m_pDocument->m_pResultManager) m_pDocument->m_pResultManager->RemoveResultsOfOwner(m_nReserveId);
}

// Failure is not reported here, because a frame is also constructed just to be read from a
// document. The HRESULT is kept and InitScript throws it.
void CAddonActiveXReserve::CreateEngine() {
  m_strScriptFolder = GetAddonScriptFolder();
  m_hrEngine = CreateBasicScriptEngine(&m_pEngine);
}

// Reads the registry's current function, which must therefore be set before the call. Without a
// document or registry the frame is still returned, with a null class id and no script name.
CReserve* CAddonActiveXReserve::ConstructForFunction(CView* pView, const CRect& rect, int nBankPosition) {
  auto* frame = new CAddonActiveXReserve(pView, rect);
  frame->m_nBankPosition = nBankPosition;
  auto* doc = pView ? dynamic_cast<CKXDocument*>(pView->GetDocument()) : nullptr;
  if (const CAddonDefinitions* defs = doc ? doc->m_pAddonDefinitions.get() : nullptr) {
    const CAddonFunction& f = defs->m_CurrentFunction;
    // Text that is no GUID leaves the null class id rather than a partly parsed one.
    if (!GuidFromText(f.m_strFirstTarget, frame->m_ControlClassId)) frame->m_ControlClassId = GUID{};
    frame->m_strScriptFile = f.m_strSecondTarget;
  }
  return frame;
}

// ---- archive ----

void CAddonActiveXReserve::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.SerializeClass(RUNTIME_CLASS(COleReserve));
    COleReserve::Serialize(ar);
    ar << m_strScriptFile << m_ControlClassId;
    model_archive::WriteZeros(ar, kActiveXReservedBytes);
    return;
  }
  const UINT schema = GetPrefsReadSchema(ar, kSchema);
  if (schema < 1 || schema > kSchema) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
  ar.SerializeClass(RUNTIME_CLASS(COleReserve));
  COleReserve::Serialize(ar);
  // Schema 1 needs the document below to look up its class id, so it is taken from the archive
  // when the frame has none yet.
  if (!m_pDocument) m_pDocument = dynamic_cast<CKXDocument*>(ar.m_pDocument);
  ar >> m_strScriptFile;
  m_ControlClassId = GUID{};
  if (schema >= 2) {
    ar >> m_ControlClassId;
  } else {
    // The class id was not stored yet: the study function of this script names it.
    const CAddonDefinitions* defs = m_pDocument ? m_pDocument->m_pAddonDefinitions.get() : nullptr;
    // With no study functions at all the read is abandoned. If there are some but none names this
    // script, the frame is read with a null class id.
    if (!defs || defs->m_aFunctions[1].empty()) throw CUserException();
    for (const CAddonFunction& f : defs->m_aFunctions[1]) {
      // Script names are compared without case, and the first match decides.
      if (f.m_strSecondTarget.CompareNoCase(m_strScriptFile) != 0) continue;
      if (!GuidFromText(f.m_strFirstTarget, m_ControlClassId)) m_ControlClassId = GUID{};
      break;
    }
  }
  model_archive::SkipBytes(ar, kActiveXReservedBytes, CArchiveException::endOfFile);
  // The item came in with the base class part and does not yet know its frame.
  if (auto* item = dynamic_cast<CControlItem*>(GetOleItem())) item->m_pReserve = this;
}

// ---- initialisation ----

BOOL CAddonActiveXReserve::InitReserve() {
  // Handler and control are made only when missing, so a repeated call keeps them, but the script
  // is loaded and initialised again each time.
  if (!m_pParamHandler) {
    const HRESULT hr = CoCreateInstance(CLSID_AddonParameterHandler, nullptr, CLSCTX_ALL, IID_IAddonParameterHandler,
                                        reinterpret_cast<void**>(&m_pParamHandler));
    if (FAILED(hr) || !m_pParamHandler) {
      m_pParamHandler = nullptr;
      SpyLogPrintf(u"ERROR: Unable to create interface IAddonParameterHandler (hResult = 0x%08X)",
                   static_cast<unsigned>(hr));
      return 0;
    }
  }
  // The owner can be set only on this program's own handler class, so another implementation of
  // the interface ends the initialisation.
  CAddonParameterHandler* handler = GetAddonParameterHandler(m_pParamHandler);
  if (!handler) {
    SpyLogPrintf(u"ERROR: unable to cast IAddonParameterHandler to CAddonParameterHandler");
    return 0;
  }
  // The owner is set before the script runs, because the init function may already publish results
  // through the handler.
  SetAddonParameterOwner(handler, this);
  // A frame read from a document has its item but never a live control: it is made again.
  if (!m_pControl) {
    // The frame owns its item and writes it with itself, as it does an item read from a document.
    if (!GetOleItem()) SetOleItem(new CControlItem(nullptr, this));
    const HRESULT hr =
        CoCreateInstance(m_ControlClassId, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&m_pControl));
    if (FAILED(hr) || !m_pControl) {
      m_pControl = nullptr;
      ShowMaskableMessageBox(u"Unable to create the ActiveX Control", MB_OK | MB_ICONERROR, TRUE);
      SpyLogPrintf(u"ERROR: unable to create the ActiveX Control with GUID=%s.\n", GuidText(m_ControlClassId).GetString());
      return 0;
    }
  }
  // Comes after the control exists and before the script; a failure here returns 0 and the script
  // is not run.
  if (!CMetrologyReserve::InitReserve()) return 0;
  return InitScript();
}

// Plain concatenation: the folder must already end with its separator.
CString CAddonActiveXReserve::GetScriptPath() const { return m_strScriptFolder + m_strScriptFile; }

const WCHAR* CAddonActiveXReserve::GetPrototype(int nProcedure) {
  return nProcedure >= 0 && nProcedure < kProcedureCount ? kPrototypes[nProcedure] : u"";
}

BOOL CAddonActiveXReserve::InitScript() {
  return GuardFrameCall(m_pEngine, m_strScriptFile, u"InitScript", [&]() {
    // An engine that is absent although its creation reported success is thrown as "class not
    // registered", so the error is never a success code.
    if (!m_pEngine) throw _com_error(FAILED(m_hrEngine) ? m_hrEngine : REGDB_E_CLASSNOTREG);
    const WCHAR* name = AfxGetAppName();
    _bstr_t title(name ? name : u"");
    m_pEngine->SetHostName(title.GetBSTR());
    const CString path = GetScriptPath();
    // Old procedure pointers are released before new ones are requested, which makes a second
    // InitScript possible without leaking them.
    for (int i = 0; i < kProcedureCount; ++i) {
      ReleaseInto(m_pProcedures[i]);
      _bstr_t prototype(GetPrototype(i));
      // A prototype the engine refuses is only logged. Its slot stays null, which Exists later
      // reads as "not defined", so a script may leave functions out.
      if (FAILED(m_pEngine->CreateScriptProcedure(prototype.GetBSTR(), &m_pProcedures[i])) || !m_pProcedures[i]) {
        m_pProcedures[i] = nullptr;
        SpyLogPrintf(u"INFOS: script \"%s\", unable to retrieve prototype \"%s\"\n", path.GetString(), GetPrototype(i));
      }
    }
    // Only a script of the script folder that passes the trust rule is run.
    const CString trusted = ResolveAddonScript(m_strScriptFile, m_strScriptFolder);
    // An empty path means the script was not accepted; the exception ends InitScript with 0 and no
    // message.
    if (trusted.IsEmpty()) throw CUserException();
    _bstr_t quoted((u"\"" + trusted + u"\"").GetString());
    VARIANT_BOOL loaded = VARIANT_FALSE;
    const HRESULT hr = m_pEngine->LoadScriptFile(quoted.GetBSTR(), &loaded);
    // The engine may return success and still not have loaded the script; E_FAIL then stands in
    // for the missing error code.
    if (FAILED(hr) || !loaded) {
      // Throws the engine's own error if there is one; the plain COM error on the next line covers
      // the case where it returns.
      CSAXException::ThrowFromEngine(m_pEngine, FAILED(hr) ? hr : E_FAIL);
      throw _com_error(FAILED(hr) ? hr : E_FAIL);
    }
    const CString source = GetSourceFilePath();
    CStringArray files;
    // Must precede the init call, which receives these paths. The chain stops at the first
    // failure, so without a studiable the bank is not exported and the file list stays empty. The
    // script is run all the same.
    const CKXObject* studiable = GetNodeStudiable();
    if (!studiable || !SaveVelkObject(source, studiable) || !ExportBankToExchangeFolder(m_pDocument, files))
      SpyLogPrintf(u"WARNING: CAddonActiveXReserve::InitScript(), the exchange files could not all be written\n");
    // CallScriptInit has its own guard and has already reported any exception, so only a log line
    // is added here.
    if (!CallScriptInit(source, files)) {
      SpyLogPrintf(u"ERROR: call to the function Init() of script \"%s\" failed.\n", m_strScriptFile.GetString());
      return 0;
    }
    return 1;
  });
}

BOOL CAddonActiveXReserve::CallScriptInit(const CString& strSourcePath, const CStringArray& bankFiles) {
  return GuardFrameCall(m_pEngine, m_strScriptFile, u"CallScriptInit", [&]() {
    // The richest variant wins: OnInit3, then OnInitEx, then OnInit. Only one is called, even if
    // the script defines several.
    int which = -1;
    for (int i : {kOnInit3, kOnInitEx, kOnInit})
      if (Exists(m_pProcedures[i])) {
        which = i;
        break;
      }
    // A script without an init function counts as initialised.
    if (which < 0) return 1;
    const BOOL bAuto = m_pDocument && m_pDocument->m_nMacroMode != 0;
    const CString command = MakeAddonCommandText(2, GetFunctionId(), GetAddonLanguage(),
                                                 GetNumbersPrefs().m_bMetricSystem, bAuto ? u"AUTO" : u"MANUAL", CString());
    const BOOL bHandler = which != kOnInit;
    // OnInit3 takes control, command, handler, source file and bank files (5); OnInitEx drops the
    // command (4); OnInit drops the handler as well (3). The conditional fills below keep that
    // order.
    CArguments args(static_cast<ULONG>(which == kOnInit3 ? 5 : bHandler ? 4 : 3));
    size_t n = 0;
    SetDispatch(args[n++], GetControlDispatch());
    if (which == kOnInit3) SetText(args[n++], command);
    if (bHandler) {
      // The array releases one reference when it is destroyed, so one is added to preserve the
      // frame's own.
      if (m_pParamHandler) m_pParamHandler->AddRef();
      SetDispatch(args[n++], m_pParamHandler);
    }
    SetText(args[n++], strSourcePath);
    SAFEARRAY* files = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(bankFiles.GetSize()));
    if (!files) throw _com_error(E_OUTOFMEMORY);
    VARIANT& bank = args[n++];
    bank.vt = VT_ARRAY | VT_BSTR;
    // The file array joins the arguments before it is filled, so if a string allocation throws, it
    // is freed with them.
    bank.parray = files;
    for (INT_PTR i = 0; i < bankFiles.GetSize(); ++i) {
      const CString& f = bankFiles.GetAt(i);
      BSTR b = SysAllocStringLen(f.GetString(), static_cast<UINT>(f.GetLength()));
      if (!b) throw _com_error(E_OUTOFMEMORY);
      static_cast<BSTR*>(files->pvData)[i] = b;
    }
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = m_pProcedures[which]->CallScriptProcedure(args.Get(), &result);
    if (FAILED(hr)) {
      // A VARIANT has no destructor, so it is cleared by hand before either throw.
      VariantClear(&result);
      CSAXException::ThrowFromEngine(m_pEngine, hr);
      throw _com_error(hr);
    }
    VARIANT flag;
    VariantInit(&flag);
    // The script must return something that converts to true: 1 or True succeeds, while 0, an
    // unset result or unconvertible text gives 0.
    const HRESULT converted = VariantChangeType(&flag, &result, 0, VT_BOOL);
    VariantClear(&result);
    return SUCCEEDED(converted) && flag.boolVal != VARIANT_FALSE ? 1 : 0;
  });
}

BOOL CAddonActiveXReserve::CallSizeFunction(IScriptProcedure* pProcedure, VARIANT* pResult) {
  return GuardFrameCall(m_pEngine, m_strScriptFile, u"CallSizeFunction", [&]() {
    // A missing function is an ordinary case, hence the silent exception.
    if (!Exists(pProcedure) || !pResult) throw CUserException();
    CArguments args(1);
    SetDispatch(args[0], GetControlDispatch());
    VARIANT result;
    VariantInit(&result);
    const HRESULT hr = pProcedure->CallScriptProcedure(args.Get(), &result);
    if (FAILED(hr)) {
      VariantClear(&result);
      CSAXException::ThrowFromEngine(m_pEngine, hr);
      throw _com_error(hr);
    }
    // pResult must be an initialised VARIANT, since its old content is freed. The struct copy then
    // hands over ownership, so result itself is not cleared.
    VariantClear(pResult);
    *pResult = result;
    return 1;
  });
}

// Nothing is cached: each size query runs the script function again. Before InitScript the slots
// are null and the default is returned.
int CAddonActiveXReserve::CallMinSize(int nProcedure) const {
  auto* self = const_cast<CAddonActiveXReserve*>(this);
  VARIANT v;
  VariantInit(&v);
  if (!self->CallSizeFunction(m_pProcedures[nProcedure], &v)) return kDefaultMinSide;
  // A value that is no 32-bit integer leaves the default.
  const HRESULT hr = v.vt == VT_I4 ? S_OK : VariantChangeType(&v, &v, 0, VT_I4);
  // A returned text "250" gives 250; the text "wide" fails to convert and gives 100.
  const int side = SUCCEEDED(hr) && v.vt == VT_I4 ? static_cast<int>(v.lVal) : kDefaultMinSide;
  VariantClear(&v);
  return side;
}

int CAddonActiveXReserve::GetMinWidth() const { return CallMinSize(kOnGetMinXSide); }

int CAddonActiveXReserve::GetMinHeight() const { return CallMinSize(kOnGetMinYSide); }

// The reference from QueryInterface passes to the caller; here it goes straight into an argument
// array, which releases it.
IDispatch* CAddonActiveXReserve::GetControlDispatch() const {
  IDispatch* dispatch = nullptr;
  if (!m_pControl || FAILED(m_pControl->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) return nullptr;
  return dispatch;
}

// Both the script name and the class id must match, so two functions that share a script but use
// different controls keep their own ids. The fallback text ends up in the command text given to
// OnInit3.
CString CAddonActiveXReserve::GetFunctionId() const {
  const CAddonDefinitions* defs = m_pDocument ? m_pDocument->m_pAddonDefinitions.get() : nullptr;
  if (defs) {
    for (const CAddonFunction& f : defs->m_aFunctions[1]) {
      GUID guid;
      if (f.m_strSecondTarget.CompareNoCase(m_strScriptFile) == 0 && GuidFromText(f.m_strFirstTarget, guid) &&
          guid == m_ControlClassId)
        return f.m_strFunctionId;
    }
  }
  return u"<no id found !>";
}

// Without a document there is no manager, and the handler's UpdateManager then returns E_FAIL.
CResultManager* CAddonActiveXReserve::GetParameterResultManager() const {
  return m_pDocument ? m_pDocument->m_pResultManager.get() : nullptr;
}

void RegisterAddonActiveXFrame() {
  static CRuntimeClass* const kClasses[] = {RUNTIME_CLASS(CAddonActiveXReserve)};
  AfxRegisterClasses(kClasses);
  // Both kinds map the same command to the same factory.
  for (int kind : {1, 2})
    RegisterStudyReserve(kind, kActiveXFrameCommand, &CAddonActiveXReserve::ConstructForFunction, "CAddonActiveXReserve");
}
