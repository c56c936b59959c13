// What the document asks of the windows above it: the page view, the main frame's bars and menu,
// the bank window, the progress window and the application's modes. The program installs one
// implementation; with none installed every call does what happens without a main frame or a page
// view (nothing, no view, no selection, document interface, every command allowed).
#pragma once

#include "CString.h"
#include "Geometry.h"
#include "WinTypes.h"

class CBankItem;
class CBankList;
class CKXDocument;
class CKXObject;
class CPtrArray;
class CKXPalette;
class CKXToolBar;
class CReserve;
class CStringList;
class CView;

template <class BASE_CLASS, class TYPE>
class CTypedPtrList;
class CResList;

class IDocumentWindows {
 public:
  virtual ~IDocumentWindows() = default;

  // ---- application ----
  virtual BOOL HasMainFrame() { return FALSE; }
  virtual BOOL IsCommandAllowed(UINT) { return TRUE; }
  // The open dialog for a document, loaded with the operators (or as a template in open mode 1).
  virtual void OpenDocumentWithOperator() {}
  // The preference sheet of a set (0 general, 1 metrological) for the document, and whether the
  // program has one.
  virtual void RunPreferences(CKXDocument*, int /*nSet*/) {}
  virtual BOOL HasPreferencesSheet() { return FALSE; }
  // 1 normal ... 6 (see the user modes); the screen interface and its kind (5 production, 6 author).
  virtual int GetUserMode() { return 1; }
  virtual BOOL IsScreenInterface() { return FALSE; }
  virtual BOOL IsDebug() { return FALSE; }
  virtual int GetInterfaceLanguage() { return 1; }
  // The interface kind in the screen interface (5 production, 6 author).
  virtual int GetScreenInterfaceKind() { return 6; }
  // The application's name as the page footers show it.
  virtual CString GetApplicationName() { return CString(u"Quorlands"); }
  // The application's version string, the caption of the document's questions (empty: none).
  virtual CString GetVersionString() { return CString(); }
  // The application's queue of command lines that the main frame's command poll runs, and running
  // what waits in it now.
  virtual void QueueCommands(const CStringList&) {}
  virtual void RunPendingCommands() {}
  // The application's palette list (the first four are the built-in ones).
  virtual int GetApplicationPaletteCount() { return 0; }
  virtual const CKXPalette* GetApplicationPalette(int) { return nullptr; }

  // ---- main frame ----
  // The status bar's page and current-studiable panes (current page and bank id of the view).
  virtual void UpdateStatusPanes(int /*nCurrentPage*/, int /*nCurrentBankId*/) {}
  virtual void UpdateLockIcon(BOOL /*bLocked*/) {}
  // The top-level menu at position 2 (the Bank menu).
  virtual void EnableBankMenu(BOOL) {}
  virtual void UpdateToolBarForReserve(CView*) {}
  // The study bar while it shows the reserve's own toolbar; null otherwise.
  virtual CKXToolBar* GetStudyToolBar(const CReserve*) { return nullptr; }
  virtual void ShowSequenceToolBar(BOOL) {}
  virtual void RedrawMainWindow() {}

  // ---- page view ----
  virtual CView* GetActivePageView(CKXDocument*) { return nullptr; }
  virtual CReserve* GetCurrentReserve(CView*) { return nullptr; }
  // Null clears it.
  virtual void SetCurrentReserve(CView*, CReserve*) {}
  virtual void ActivateCurrentReserve(CView*, BOOL /*bActivate*/) {}
  // Non-zero while frames are moved or resized with the mouse.
  virtual int GetTrackingState(CView*) { return 0; }
  virtual BOOL IsSelected(CView*, const CReserve*) { return FALSE; }
  virtual void ClearMultipleSelection(CView*) {}
  // The view's undo list of removed frames (owned by the view), or null.
  virtual CTypedPtrList<CResList, CReserve*>* GetUndoList(CView*) { return nullptr; }
  // Empties the view's list of frames it refers to (without deleting them).
  virtual void ClearReferencedReserves(CView*) {}
  virtual int GetCurrentPage(CView*) { return -1; }
  virtual CRect GetClientRect(CView*) { return CRect(); }
  virtual CRect ClientToPageRect(CView*, const CRect& rect) { return rect; }
  virtual CRect PageToClientRect(CView*, const CRect& rect) { return rect; }
  virtual void SetPageOrigin(CView*, CPoint) {}
  virtual void DragAcceptFiles(CView*, BOOL) {}
  virtual void ScrollToTop(CView*) {}
  virtual void SmoothScrollTo(CView*, int /*x*/, int /*y*/) {}
  virtual void SetLastStudyCommand(CView*, UINT) {}
  virtual void RedrawView(CView*) {}
  // The view's interface: the screen interface (user modes 1 -> 6, 2..4 -> 5) or back to the
  // document interface (6 -> 1, 5 -> 2).
  virtual void SwitchToScreenMode(CView*) {}
  virtual void SwitchToDocumentMode(CView*) {}
  // Creates, initialises and places on the page the frame of study command nCommand for the
  // studiable at bank position nBankPosition; null when none was made.
  virtual CReserve* CreateReserve(CView*, UINT /*nCommand*/, CKXObject* /*pStudiable*/, int /*nBankPosition*/) {
    return nullptr;
  }
  // Redraws the frame's area (during a drag with FastRedraw: its tracker only).
  virtual void InvalidateReserve(CView*, CReserve*) {}
  // Selects the frame, alone or added to the selection.
  virtual void SelectReserve(CView*, CReserve*, BOOL /*bAdd*/) {}
  // Set: the view ends the current button press itself (it keeps the button-up).
  virtual void SetOwnRelease(CView*, BOOL) {}
  // The reserve the view reactivates later (set before its current reserve is deactivated).
  virtual void SetLastActiveReserve(CView*, CReserve*) {}

  // ---- bank window ----
  virtual void BankSetDocument(CKXDocument*) {}
  virtual void BankRefreshList() {}
  virtual void BankRedrawItem(int /*nIndex*/) {}
  virtual void BankSelectItem(int /*nIndex*/) {}

  // ---- progress window ----
  virtual void ProgressPushLevel() {}
  virtual void ProgressSetStage(int /*nPercent*/) {}
  virtual void ProgressPopLevel() {}
  virtual void ProgressReset() {}
  virtual void ProgressHide() {}

  // ---- templates ----
  // The dialog that picks one substitute per source of the template document, in the template's
  // order, with its two choices; IDOK or IDCANCEL.
  virtual INT_PTR ChooseTemplateSubstitutes(CKXDocument*, CTypedPtrList<CBankList, CBankItem*>& /*substitutes*/,
                                            BOOL* /*pbWithOperator*/, BOOL* /*pbExport*/) {
    return 2;  // IDCANCEL
  }
  // The dialog that gives each source of the template document a list of files read from a folder:
  // one list per source (the caller deletes them), the non-empty ones of equal length; IDOK or IDCANCEL.
  virtual INT_PTR ChooseTemplateSubstituteLists(CKXDocument*, CPtrArray& /*lists*/, BOOL* /*pbExport*/) {
    return 2;  // IDCANCEL
  }
  // The application loads the file into its document; FALSE when it did not.
  virtual BOOL OpenDocumentFile(const CString&) { return FALSE; }
  // The document's results exported to the text file (with the export's confirmation when asked).
  virtual BOOL ExportDocumentResults(CKXDocument*, const CString&, BOOL /*bAsk*/) { return FALSE; }
  // The main frame's self-closing information window.
  virtual void ShowTimedInfo(const CString& /*strTitle*/, const CString& /*strText*/, UINT /*nMilliseconds*/) {}
};

// Installs the program's implementation (null: none); returns the previous one.
IDocumentWindows* SetDocumentWindows(IDocumentWindows* pWindows);
// The installed implementation, or the one that answers as if there were no windows.
IDocumentWindows& DocWindows();
