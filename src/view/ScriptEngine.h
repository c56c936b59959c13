// The outside Basic script engine as the program reaches it: class ids, the engine's interface and its
// creation. No engine ships with the program; creation then fails as for a class that is not registered.
#pragma once

#include "Com.h"

extern const CLSID CLSID_BasicScriptEngine;
extern const IID IID_IBasicScriptEngine;

// The engine's interface as the program uses it.
class IBasicScriptEngine : public IUnknown {
 public:
  virtual HRESULT SetHostName(BSTR bstrName) = 0;
  virtual HRESULT GetErrorLine(LONG* pnLine) = 0;
  virtual HRESULT GetErrorNumber(LONG* pnNumber) = 0;
  virtual HRESULT GetErrorColumn(SHORT* pnColumn) = 0;
  virtual HRESULT GetErrorSource(BSTR* pbstrSource) = 0;
  virtual HRESULT GetErrorDescription(BSTR* pbstrDescription) = 0;
  virtual HRESULT RunFile(BSTR bstrPath) = 0;
};

// Creates, runs and asks for the engine's interface; *ppEngine holds one reference on success.
HRESULT CreateBasicScriptEngine(IBasicScriptEngine** ppEngine);
