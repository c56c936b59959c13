/*
 * Runs one script file through a COM engine: it creates the engine, gives it the program's name as
 * host, then passes the quoted path.
 */
#include "BasicScriptHost.h"

#include "Application.h"
#include "MessageBoxes.h"
#include "SpyLog.h"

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
  // An exception skips the release above, so it happens here; engine is still null when the
  // creation gave none. A CUserException arrives here without a message.
  if (engine) engine->Release();
  return FALSE;
}
