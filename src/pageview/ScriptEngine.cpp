/*
 * Creates the script engine through COM, turns its error state into exceptions and checks a
 * script's file and folder. ThrowFromEngine asks the engine for an error and throws a
 * CSAXException that holds its own copy, which Report formats for the message box and the log.
 * IsScriptFileTrusted needs no engine and goes by file attributes alone.
 */
#include "ScriptEngine.h"

#include <sys/stat.h>
#include <unistd.h>

#include "MessageBoxes.h"
#include "PathText.h"
#include "SpyLog.h"

const CLSID CLSID_BasicScriptEngine = {0xB20ABC7B, 0x385B, 0x11D3, {0x8F, 0x7F, 0x00, 0x00, 0x86, 0x1E, 0xF0, 0x1D}};
const IID IID_IBasicScriptEngine = {0xB20ABC79, 0x385B, 0x11D3, {0x8F, 0x7F, 0x00, 0x00, 0x86, 0x1E, 0xF0, 0x1D}};

HRESULT CreateBasicScriptEngine(IBasicScriptEngine** ppEngine) {
  if (!ppEngine) return E_POINTER;
  *ppEngine = nullptr;
  // The object is first obtained as IUnknown, because OleRun must put it in the running state
  // before the engine's interface is asked for.
  IUnknown* unknown = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_BasicScriptEngine, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unknown));
  if (SUCCEEDED(hr)) hr = OleRun(unknown);
  if (SUCCEEDED(hr)) {
    hr = unknown->QueryInterface(IID_IBasicScriptEngine, reinterpret_cast<void**>(ppEngine));
    // A missing interface and a null one both end as E_POINTER, so success means a non-null
    // pointer.
    if (hr == E_NOINTERFACE || (SUCCEEDED(hr) && !*ppEngine)) hr = E_POINTER;
  }
  if (unknown) unknown->Release();
  if (FAILED(hr) && *ppEngine) {
    (*ppEngine)->Release();
    *ppEngine = nullptr;
  }
  return hr;
}

namespace {

// Copying by length keeps embedded null characters, and null stays null.
BSTR CopyBstr(BSTR b) { return b ? SysAllocStringLen(b, SysStringLen(b)) : nullptr; }

CString FromBstr(BSTR b) { return b ? CString(b, static_cast<int>(SysStringLen(b))) : CString(); }


BOOL CheckOwnerAndMode(const CString& strPath, BOOL bFolder, CString* pReason) {
  struct stat st {};
  // lstat examines a link itself; stat would follow it, and the link test below could never
  // succeed.
  if (lstat(strPath.ToUtf8().c_str(), &st) != 0) {
    if (pReason) *pReason = u"cannot be examined";
    return FALSE;
  }
  CString what = bFolder ? u"its folder" : u"the script";
  if (S_ISLNK(st.st_mode) || (bFolder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))) {
    if (pReason) *pReason = what + (bFolder ? u" is not a plain folder" : u" is not a plain file");
    return FALSE;
  }
  if (st.st_uid != getuid() && st.st_uid != 0) {
    if (pReason) *pReason = what + u" belongs to another user";
    return FALSE;
  }
  // Mode 0644 passes, 0664 and 0646 do not.
  if (st.st_mode & (S_IWGRP | S_IWOTH)) {
    if (pReason) *pReason = what + u" can be written by other users";
    return FALSE;
  }
  return TRUE;
}

}  // namespace

// Without an engine only the result is kept. The strings received belong to this object, and the
// destructor frees them.
CSAXException::CSAXException(IBasicScriptEngine* pEngine, HRESULT hr) : m_hResult(hr) {
  if (!pEngine) return;
  pEngine->GetErrorNumber(&m_nErrorNumber);
  pEngine->GetErrorSource(&m_bstrSource);
  pEngine->GetErrorDescription(&m_bstrDescription);
  pEngine->GetErrorLine(&m_nLine);
  SHORT column = 0;
  pEngine->GetErrorColumn(&column);
  m_nColumn = column;  // 0xFFFF reads -1
}

// The strings are duplicated because each object frees its own; shared pointers would be freed
// twice.
CSAXException::CSAXException(const CSAXException& other)
    : CException(other),
      m_nErrorNumber(other.m_nErrorNumber),
      m_bstrSource(CopyBstr(other.m_bstrSource)),
      m_bstrDescription(CopyBstr(other.m_bstrDescription)),
      m_nLine(other.m_nLine),
      m_nColumn(other.m_nColumn),
      m_hResult(other.m_hResult) {}

CSAXException::~CSAXException() {
  SysFreeString(m_bstrSource);
  SysFreeString(m_bstrDescription);
}

void CSAXException::ThrowFromEngine(IBasicScriptEngine* pEngine, HRESULT hr) {
  if (!pEngine) return;
  _bstr_t description;
  ComCheck(pEngine->GetErrorDescription(description.GetAddress()));
  LONG number = 0;
  ComCheck(pEngine->GetErrorNumber(&number));
  // The engine's state decides, not hr: number 0 with an empty description returns, while number 0
  // with text still throws.
  if (number == 0 && SysStringLen(description.GetBSTR()) == 0) return;
  throw CSAXException(pEngine, hr);
}

CString CSAXException::GetSource() const { return FromBstr(m_bstrSource); }

CString CSAXException::GetDescription() const { return FromBstr(m_bstrDescription); }

CString CSAXException::FormatReport(const CString& strScriptFile) const {
  CString source, code, where;
  source.Format(u"Error source: %s\n\n", GetSource().GetString());
  code.Format(u"Error code %d: %s\n\n", static_cast<int>(m_nErrorNumber), GetDescription().GetString());
  where.Format(u"Error located at line %d, column %d of file '%s'\n", static_cast<int>(m_nLine),
               static_cast<int>(m_nColumn), strScriptFile.GetString());
  return source + code + where;
}

void CSAXException::Report(const CString& strScriptFile) const {
  const CString text = FormatReport(strScriptFile);
  ShowMaskableMessageBox(text, MB_OK, TRUE);
  SpyLogWrite(text);
}


// The folder is checked first, so its reason is given when both would fail. For /run.bas the
// separator is at 0 and the folder is the root.
BOOL IsScriptFileTrusted(const CString& strPath, CString* pReason) {
  const int cut = ReverseFindSeparator(strPath);
  const CString folder = cut > 0 ? strPath.Left(cut) : CString(u"/");
  return CheckOwnerAndMode(folder, TRUE, pReason) && CheckOwnerAndMode(strPath, FALSE, pReason);
}
