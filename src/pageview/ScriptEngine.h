// The outside Basic script engine as the program reaches it: class ids, the engine's interface and its
// creation. No engine ships with the program; creation then fails as for a class that is not registered.
#pragma once

#include "Com.h"
#include "Exceptions.h"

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
  // The operations add-on scripts are called through; an engine that lacks one answers E_NOTIMPL.
  // False in *pbLoaded means the engine holds an error.
  virtual HRESULT LoadScriptFile(BSTR /*bstrPath*/, VARIANT_BOOL* /*pbLoaded*/) { return E_NOTIMPL; }
  virtual HRESULT RunScriptCode(BSTR /*bstrCode*/) { return E_NOTIMPL; }
  // Fills the caller's buffer with the value's text; a string comes back between double quotes.
  virtual HRESULT EvaluateScriptExpression(BSTR /*bstrName*/, BSTR* /*pbstrValue*/) { return E_NOTIMPL; }
  virtual HRESULT EndScriptRun(LONG /*nHow*/) { return E_NOTIMPL; }
  virtual HRESULT CreateScriptProcedure(BSTR /*bstrPrototype*/, class IScriptProcedure** ppProcedure) {
    if (ppProcedure) *ppProcedure = nullptr;
    return E_NOTIMPL;
  }
};

// A procedure of the loaded script, made from its prototype.
class IScriptProcedure : public IUnknown {
 public:
  virtual HRESULT ProcedureExists(VARIANT_BOOL* pbExists) = 0;
  // Arguments: one dimension, lower bound 0, VT_VARIANT elements.
  virtual HRESULT CallScriptProcedure(SAFEARRAY* psaArguments, VARIANT* pResult) = 0;
};

// An error of the engine: number, source, description, line and column, and the failed call's result.
class CSAXException : public CException {
 public:
  CSAXException(IBasicScriptEngine* pEngine, HRESULT hr);
  CSAXException(const CSAXException& other);
  CSAXException& operator=(const CSAXException&) = delete;
  ~CSAXException() override;
  // Throws when the engine holds an error (a number or a description); returns otherwise.
  static void ThrowFromEngine(IBasicScriptEngine* pEngine, HRESULT hr);
  CString GetSource() const;
  CString GetDescription() const;
  // The three paragraphs of the report for the script file as the catcher knows it.
  CString FormatReport(const CString& strScriptFile) const;
  // Shown maskably and written to the trace log.
  void Report(const CString& strScriptFile) const;

  LONG m_nErrorNumber = 0;
  BSTR m_bstrSource = nullptr;
  BSTR m_bstrDescription = nullptr;
  LONG m_nLine = 0;
  LONG m_nColumn = 0;
  HRESULT m_hResult = S_OK;
};

// Creates, runs and asks for the engine's interface; *ppEngine holds one reference on success.
HRESULT CreateBasicScriptEngine(IBasicScriptEngine** ppEngine);

// Whether a script may run: it and its folder are owned by the user or by root and nobody else can
// write them (no group or world write, no symbolic link). Otherwise FALSE with the reason.
BOOL IsScriptFileTrusted(const CString& strPath, CString* pReason);
