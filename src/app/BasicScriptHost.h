// Basic scripts run through an outside script engine created by class id; the program does not
// interpret Basic itself. No engine ships with the program: the creation then fails as for an engine
// that is not registered, and the script is reported as not run.
#pragma once

#include "Com.h"
#include "ScriptEngine.h"
#include "Exceptions.h"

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

// Runs the script file; TRUE when the engine ran it, FALSE after an error, which was reported.
BOOL RunBasicScript(const CString& strPath);
