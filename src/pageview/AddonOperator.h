// The operator an add-on program computes: the input and the bank handed over through the exchange
// folder, the program called and its answer awaited, the result files it names loaded as results.
#pragma once

#include <memory>

#include "AddonResults.h"
#include "Array.h"
#include "CString.h"
#include "Object.h"
#include "Operator.h"

struct CAddonFunction;
class CWnd;
class CKXView;

class CAddonOperator : public COperator {
  DECLARE_SERIAL(CAddonOperator)

 public:
  CAddonOperator() = default;
  CAddonOperator(const CAddonFunction& function, UINT nInputId);
  ~CAddonOperator() override;

  // Schema 3; reads 1 to 3.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 3;

  // Takes the registry's last answer when it has none, and waits for the next one.
  BOOL InitOperator(BOOL bArg) override;
  // The first call ("MANUAL", or "SEMI_AUTO" while the document replays); TRUE once answered.
  BOOL DefineOperator(CView* pView) override;
  // Right after a definition its results as they are; later the add-on called again ("AUTO").
  BOOL RunOperator() override;
  // Kind 1 "Addon operator (<input> <function id>)", kind 2 the input's short name, else "?".
  CString GetDescription(int nKind, const CKXObject* pResult) const override;
  BOOL IsAddonOperator() const override { return TRUE; }
  // A script may name the study add-on that opens on a result (its OnDefaultStudy); otherwise, or
  // when no declared study has that id, the result's default study opens.
  BOOL AddDefaultStudyForResult(CView* pView, CKXObject* pResult, int nPosition) override;
  // Whether the first target is a Basic script (".bas", any case).
  BOOL IsBasicScript() const;
  // The script's choice for a result: every study function of the menu folder whose id OnDefaultStudy
  // answers is run on the view; TRUE when one was. Errors are traced only.
  BOOL RunScriptDefaultStudy(CKXView* pView, CKXObject* pResult, int nPosition, const CString& strScriptFolder,
                             const CString& strMenuFolder);

  // Writes the input and the bank into the exchange folder and calls the add-on; TRUE when it has
  // the call.
  BOOL ThrowCommand(const CString& strMode);
  // The answer lines the poller did not use: which files hold the results.
  void ParseResultMessages(const CStringArray& lines);
  // The last answer held an attribute (1), else 0.
  DWORD HasAttribute() const { return m_pResults && m_pResults->m_nStatus ? 1 : 0; }

  CString m_strFunctionId, m_strResultToken;
  std::unique_ptr<CAddonFnResults> m_pResults;
  CStringArray m_aResultFiles;
  CString m_strFirstTarget, m_strSecondTarget;
  int m_bExit = 0;
  // Set until a definition produced results, so the run after it does not call the add-on twice.
  BOOL m_bNeedsRun = TRUE;

 private:
  // Waits for the answer over pParent, then loads the named files as the results; FALSE when the
  // wait ended without answer.
  BOOL WaitAndLoadResults(CWnd* pParent, const WCHAR* pszLoadError);
  void SetWaiting(BOOL bWaiting);
};
