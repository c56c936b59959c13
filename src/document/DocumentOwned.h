// What the document owns of other subsystems: the result manager (whose owner the document is), the
// add-on definitions in the least form it needs, and the instrument driver's base.
#pragma once

#include <memory>
#include <vector>

#include "CString.h"
#include "InstrumentInterfaceObject.h"
#include "Object.h"
#include "ProcessLookup.h"
#include "ResultManager.h"
#include "ResultOwner.h"

// One add-on function of a definition file: what its menu item calls and how.
struct CAddonFunction {
  int m_nCommandId = 0;
  CString m_strFunctionId, m_strLanguage, m_strResultToken, m_strLabel;
  // The program and its argument, a script, or a control's GUID and its script.
  CString m_strFirstTarget, m_strSecondTarget;
  int m_bExit = 0;
};

class COperator;

class CAddonDefinitions : public CObject {
 public:
  CAddonDefinitions() = default;
  ~CAddonDefinitions() override { CloseExitPrograms(); }
  // Asks the programs started with "EXIT" that still run to close: their window's close request,
  // or the end signal when they show none. Nothing waits for them.
  void CloseExitPrograms() {
    for (CChildProcess& child : m_aExitPrograms)
      if (!CloseTopLevelWindowOfProcess(child)) child.Terminate();
    m_aExitPrograms.clear();
  }
  // Operators (1), studies (2) and external commands (3), each newest first.
  std::vector<CAddonFunction> m_aFunctions[3];
  // The study function being called, the kind of the last call, and the answer's attribute text.
  CAddonFunction m_CurrentFunction;
  int m_nCallKind = 0;
  BOOL m_bAttribute = FALSE;
  CString m_strAttribute;
  // The last answer as the add-on subsystem reads it (its operator or study results), or null.
  std::unique_ptr<CObject> m_pResults;
  // The add-on operator whose answer is awaited (not owned), or null.
  COperator* m_pWaitingOperator = nullptr;
  // Programs started to be closed with the document, held by their process handles so that an id
  // given to another process after they ended is never signalled.
  std::vector<CChildProcess> m_aExitPrograms;
};
