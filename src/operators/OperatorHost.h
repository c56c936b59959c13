// What an operator needs of the program's windows, behind one interface: the wait cursor, the
// progress window while a dialog is up, messages to the active page view, tool-bar flyouts, and the
// parameter dialogs. An operator fills a dialog record (what its dialog takes and gives back) and
// asks the host to run the named dialog. The base answers as the program does until the real
// dialogs are installed: OK, with the record as the operator filled it from its stored defaults.
// Every call is safe with no program at all.
#pragma once

#include "Array.h"
#include "CString.h"
#include "Operator.h"
#include "ComputationContext.h"
#include "Units.h"
#include "WinTypes.h"

class CCmdUI;
class CKXDocument;
class CKXObject;
class CView;

// Messages to the active page view: recompute the preview of the operator being edited, and redraw.
constexpr UINT WM_OPERATOR_PREVIEW = 0x410;  // WM_USER + 16
constexpr UINT WM_OPERATOR_REDRAW = 1040;

// What a parameter dialog takes and gives back. Operators derive their own records with their
// fields; the host tells them apart by the dialog's name.
class COperatorDialogRecord {
 public:
  explicit COperatorDialogRecord(const WCHAR* pszDialog) : m_strDialog(pszDialog) {}
  virtual ~COperatorDialogRecord();
  COperatorDialogRecord(const COperatorDialogRecord&) = delete;
  COperatorDialogRecord& operator=(const COperatorDialogRecord&) = delete;

  // Takes the preview results out of the record (the operator then owns them).
  void TakePreviewResults(CTypedPtrArray<CObArray, CKXObject*>& target);

  CString m_strDialog;              // the dialog class name
  CView* m_pParent = nullptr;       // the page view the dialog is a child of
  COperator* m_pOperator = nullptr;
  const CKXObject* m_pInput = nullptr;
  const CKXObject* m_pDisplayInput = nullptr;
  BOOL m_bMacroMode = FALSE;
  // Results the dialog computed for its preview; handed to the operator on OK, deleted otherwise.
  CTypedPtrArray<CObArray, CKXObject*> m_PreviewResults;
};

class IOperatorHost : public IOperatorBindings {
 public:
  // A main frame with a progress window exists (the driver runs only then).
  virtual BOOL HasMainFrame();
  // The first page view of the document.
  virtual CView* GetActivePageView(CKXDocument* pDocument);
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
  // The progress window while a dialog is up: held (it stays hidden) and shown again afterwards.
  virtual BOOL IsProgressVisible() { return FALSE; }
  virtual void HoldProgress(BOOL /*bHold*/) {}
  virtual void ShowProgress(BOOL bShow);
  // Posts a message to the active page view's window.
  virtual void PostToActivePageView(UINT /*nMessage*/, WPARAM /*wParam*/, LPARAM /*lParam*/) {}
  // The tool bar of the operator edited in the floating operator bar changed.
  virtual void UpdateOperatorToolBar(COperator* /*pOperator*/) {}
  // The operator's tool bar: button nButton opens flyout tool bar nFlyoutBar and shows the image of
  // the flyout's command nShownCommand.
  virtual void SetToolBarFlyout(UINT /*nButton*/, UINT /*nFlyoutBar*/, UINT /*nShownCommand*/) {}
  // An update of the operator's tool-bar commands pCommands: checks the update's command when it is
  // among pChecked, clears it otherwise; nothing when the update comes from the flyout owner.
  virtual void CheckToolBarCommand(CCmdUI* /*pCmdUI*/, const UINT* /*pCommands*/, int /*nCommands*/,
                                   const UINT* /*pChecked*/, int /*nChecked*/) {}
  // Runs the record's dialog modally; TRUE for OK. The base answers OK with the record unchanged.
  virtual BOOL RunDialog(COperatorDialogRecord& /*record*/) { return TRUE; }
};

// Installs the host (null: the base) and the operators' bindings with it; returns the previous host.
IOperatorHost* SetOperatorHost(IOperatorHost* pHost);
// The installed host, or the base one.
IOperatorHost& OperatorHost();

// Wait cursor for a scope.
class COperatorWaitCursor {
 public:
  COperatorWaitCursor() { OperatorHost().BeginWaitCursor(); }
  ~COperatorWaitCursor() { OperatorHost().EndWaitCursor(); }
  COperatorWaitCursor(const COperatorWaitCursor&) = delete;
  COperatorWaitCursor& operator=(const COperatorWaitCursor&) = delete;
};


