#include "BasicScriptHost.h"

#include "Application.h"
#include "MessageBoxes.h"
#include "SpyLog.h"

namespace {

BSTR CopyBstr(BSTR b) { return b ? SysAllocStringLen(b, SysStringLen(b)) : nullptr; }

CString FromBstr(BSTR b) { return b ? CString(b, static_cast<int>(SysStringLen(b))) : CString(); }

}  // namespace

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

BOOL RunBasicScript(const CString& strPath) {
  const CString quoted = u"\"" + strPath + u"\"";
  IBasicScriptEngine* engine = nullptr;
  try {
    HRESULT hr = CreateBasicScriptEngine(&engine);
    ComCheck(hr);
    CApplication* app = GetApplication();
    const CString name = app ? app->GetVersionText(FALSE) : CString();
    _bstr_t host(name.GetString());
    if (!host.GetBSTR()) throw _com_error(E_OUTOFMEMORY);
    ComCheck(engine->SetHostName(host.GetBSTR()));
    _bstr_t path(quoted.GetString());
    ComCheck(engine->RunFile(path.GetBSTR()));
    engine->Release();
    return TRUE;
  } catch (const CFileException& e) {
    e.ReportError(MB_OK);
    SpyLogWrite(e.GetErrorText().Left(2048));
  } catch (const CUserException&) {
  } catch (const _com_error& e) {
    ShowMaskableMessageBox(e.ErrorMessage(), MB_OK, TRUE);
    SpyLogWrite(e.ErrorMessage());
  } catch (...) {
  }
  if (engine) engine->Release();
  return FALSE;
}
