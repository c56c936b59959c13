// What the page view asks of the program around it: the application's modes, the main frame's bars,
// the bank window and the loaders of dropped files. The program installs its host at start-up;
// without one the view works in document mode, user mode 1, with every command allowed.
#pragma once

#include "CString.h"
#include "Geometry.h"
#include "ImagingHost.h"
#include "WinTypes.h"

class CKXDocument;
class CView;

class IPageViewHost {
 public:
  virtual ~IPageViewHost() = default;
  virtual int GetUserMode() = 0;
  virtual void SetUserMode(int nMode) = 0;
  virtual BOOL IsScreenMode() = 0;
  virtual void SetScreenMode(BOOL bScreen) = 0;
  virtual BOOL IsCommandAllowed(UINT nID) = 0;
  // The bank window refreshes its list when it shows pDocument.
  virtual void RefreshBank(CKXDocument* pDocument) = 0;

  // ---- main frame ----
  // The main toolbar for the view's active frame (resource 607 in user mode 5, else 101).
  virtual void UpdateToolBarForReserve(CView* /*pView*/) {}
  virtual void ShowSequenceToolBar(BOOL /*bShow*/) {}
  // The status bar's page pane: the current page and the page count.
  virtual void UpdatePagePane(int /*nCurrentPage*/, int /*nPageCount*/) {}
  // The contextual-information window beside the screen point, or hidden (empty text).
  virtual void ShowContextualText(const CString& /*strText*/, CPoint /*ptScreen*/) {}

  // ---- bank window ----
  // The index of the item selected in the bank window, -1 when none.
  virtual int GetSelectedBankIndex() { return -1; }
  virtual void SelectBankItem(int /*nIndex*/) {}
  // The bank window's rename and delete of the current studiable; TRUE when they changed the bank.
  virtual BOOL RenameCurrentStudiable() { return FALSE; }
  // The keys go to the bank window's list (F6 from the page); FALSE when no bank window shows.
  virtual BOOL FocusBank() { return FALSE; }
  virtual BOOL DeleteCurrentStudiable() { return FALSE; }
  // The bank window shown or hidden by the interface modes; the profile's "BankVisible" stays as it is.
  virtual BOOL IsBankWindowVisible() { return FALSE; }
  virtual void ShowBankWindow(BOOL /*bShow*/) {}
  virtual int GetProfileBankVisible() { return 1; }
  // The main frame's toolbar (50230), status bar (50231) and topmost state (50245).
  virtual BOOL IsFrameOptionOn(UINT /*nCommand*/) { return FALSE; }
  virtual void ToggleFrameOption(UINT /*nCommand*/) {}
  // The main frame's menu (50229), caption (50232) and sizing border (50244).
  virtual BOOL IsWindowPartOn(UINT /*nCommand*/) { return FALSE; }
  virtual void ToggleWindowPart(UINT /*nCommand*/) {}
  // Started with "/DEBUG".
  virtual BOOL IsDebugRun() { return FALSE; }
  // The screen's logical pixels per inch the application keeps.
  virtual int GetScreenDpi() { return 96; }
  // Caption and borders off, the whole screen; or back to a maximised window.
  virtual void ToggleFullScreen() {}
  // The status bar's lock and user-mode icons follow the document and the application.
  virtual void RefreshModeIcons() {}
  // The main menu made again for the user mode (screen interface).
  virtual void ReloadMainMenu() {}
  // The application's palettes (kept from one run to the next), null without them.
  virtual CKXPaletteArray* GetApplicationPalettes() { return nullptr; }
  // The number of those palettes in use (the array has free slots after them), null without them.
  virtual int* GetApplicationPaletteCount() { return nullptr; }
  // The bank window's thumbnails drawn again in the palette.
  virtual void SetBankThumbnailPalette(CKXPalette* /*pPalette*/) {}
  // The interface language's three-letter code ("eng", "fra", ...).
  virtual CString GetInterfaceLanguageCode() { return u"eng"; }
  // The results files of the population's documents written again (with bOnlyMissing, only those that
  // are missing), the document coming back as it was.
  virtual void RegenerateStatPopulationResults(const CString& /*strPopulationFile*/, BOOL /*bOnlyMissing*/) {}

  // The commands of a command file run on the document (the automation interpreter's).
  virtual void RunCommandFile(CKXDocument* /*pDocument*/, const CString& /*strPath*/) {}

  // ---- what command files ask of the program ----
  // Opens a document file in the main frame's document (the same object, read again); TRUE when it
  // opened.
  virtual BOOL OpenDocumentForCommands(const CString& /*strPath*/) { return FALSE; }
  // The main window hidden, minimised and shown again, so that it ends minimised; with bRestore it is
  // then restored.
  virtual void CycleMainWindow(BOOL /*bRestore*/) {}
  // The application's quit message, taken once the command run has ended.
  virtual void PostQuitToApplication(int /*nExitCode*/) {}
  // A row of the document's results appended to the table, which becomes the document's export file
  // (the program's results export, without boxes); TRUE when written or there was nothing to export.
  virtual BOOL ExportDocumentResults(CKXDocument* /*pDocument*/, const CString& /*strPath*/) { return FALSE; }

  // ---- files dropped on the page ----
  virtual BOOL IsDocumentFile(const CString& /*strPath*/) { return FALSE; }
  virtual void OpenDocumentFile(const CString& /*strPath*/) {}
  // Loads the studiables of the file into the document: 1 loaded, 2 cancelled, 3 failed and
  // reported, anything else failed.
  virtual int LoadStudiablesInto(CKXDocument* /*pDocument*/, const CString& /*strPath*/) { return 0; }
};

void SetPageViewHost(IPageViewHost* pHost);
IPageViewHost* GetPageViewHost();
