// The frame of a study add-on that is an ActiveX control driven by a Basic script: the control is
// made from its class id, the script is handed the control, the command text, a parameter handler
// and the exchange files, and it tells the frame's minimum size. What the script publishes through
// the handler becomes the frame's results.
#pragma once

#include "AddonParameters.h"
#include "OleReserve.h"
#include "ScriptEngine.h"

class CAddonActiveXReserve : public COleReserve, public IAddonParameterOwner {
  DECLARE_SERIAL(CAddonActiveXReserve)

 public:
  static constexpr UINT kSchema = 3;
  enum { kOnInit3, kOnInit, kOnInitEx, kOnGetMinXSide, kOnGetMinYSide, kProcedureCount };

  // Both make the frame's own script engine (none when no engine is installed).
  CAddonActiveXReserve();
  CAddonActiveXReserve(CView* pView, const CRect& rect);
  ~CAddonActiveXReserve() override;
  CAddonActiveXReserve(const CAddonActiveXReserve&) = delete;
  CAddonActiveXReserve& operator=(const CAddonActiveXReserve&) = delete;

  // The page view's frame for the current study function of the document's add-on registry: its
  // control's class id and its script.
  static CReserve* ConstructForFunction(CView* pView, const CRect& rect, int nBankPosition);

  // Schema 3 written; 1 to 3 read (schema 1 finds its class id among the document's study functions).
  void Serialize(CArchive& ar) override;
  // Makes what is missing (parameter handler, control), then runs the script's init function.
  BOOL InitReserve() override;
  int GetMinWidth() const override;
  int GetMinHeight() const override;

  BOOL InitScript();
  BOOL CallScriptInit(const CString& strSourcePath, const CStringArray& bankFiles);
  // Calls a size function with the control; FALSE when the script does not define it or it failed.
  BOOL CallSizeFunction(IScriptProcedure* pProcedure, VARIANT* pResult);
  // The control's dispatch interface with one reference, or null.
  IDispatch* GetControlDispatch() const;
  CString GetFunctionId() const;
  CString GetScriptPath() const;
  static const WCHAR* GetPrototype(int nProcedure);

  CResultManager* GetParameterResultManager() const override;
  int GetParameterOwnerId() const override { return m_nReserveId; }

  GUID m_ControlClassId{};
  CString m_strScriptFile;
  IBasicScriptEngine* m_pEngine = nullptr;
  IAddonParameterHandler* m_pParamHandler = nullptr;
  IScriptProcedure* m_pProcedures[kProcedureCount] = {};
  // The hosted control (its item only records where it stands).
  IUnknown* m_pControl = nullptr;
  // Where the script is looked for (the program's script folder).
  CString m_strScriptFolder;

 private:
  void CreateEngine();
  int CallMinSize(int nProcedure) const;
  // The result of creating the engine, reported when the script is first needed.
  HRESULT m_hrEngine = S_OK;
};

// The frame class and its creating command.
void RegisterAddonActiveXFrame();
