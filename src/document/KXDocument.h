// The document: one open analysis. It owns the page lists (normal pages, master page), the bank of
// studiables with the derivations of its entries, the palettes, parameter lists, result manager,
// add-on definitions, page and printer geometry, lock, file settings and instrument driver.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "Array.h"
#include "BankItem.h"
#include "DateTime.h"
#include "DocumentOwned.h"
#include "DocumentServices.h"
#include "ImagingHost.h"
#include "OleDocument.h"
#include "ParamList.h"
#include "Reserve.h"
#include "ShellState.h"

class CCmdUI;
class CDC;
class CDocPagesInfo;
class CKXObject;
class CKXPalette;
class CMenu;
class COperator;
struct PRINTDLG;

// One change of the bank handed to the re-runs: the old and new studiable of the entry at a list
// position with its id.
struct CStudiableRef {
  CKXObject* m_pOld = nullptr;
  CKXObject* m_pNew = nullptr;
  int m_nPosition = 0;
  int m_nId = 0;
};
using CStudiableRefArray = CArray<CStudiableRef*, CStudiableRef*>;

// Hints of UpdateViewsAndBars.
enum : LPARAM {
  HINT_ALL = 0,
  HINT_RESERVE = 1,
  HINT_RESERVE_REMOVED = 2,
  HINT_CURRENT_BANK_ITEM = 3,
  HINT_NO_SELECTION = 4,
  HINT_PAGE_SIZE = 8,
  HINT_BANK = 9,
  HINT_BANK_INSERTED = 10,
  HINT_STUDIABLE_INSERTED = 11,
  HINT_PAGE_MODE = 12,
};

// Open modes (m_nOpenMode).
enum : int {
  OPEN_PLAIN = 0,
  OPEN_TEMPLATE = 1,
  OPEN_TEMPLATE_DIALOGS = 2,
  OPEN_DIALOGS = 3,
  OPEN_RECALL = 4,
  OPEN_NEW_DATA = 5,
  OPEN_FILE = 6,
  OPEN_MERGE = 7,
};

constexpr int DOCUMENT_PALETTE_SLOTS = 32;
// The page of a printer that does not answer, in screen pixels.
constexpr int DEFAULT_PRINTER_PAGE_WIDTH = 709;
constexpr int DEFAULT_PRINTER_PAGE_HEIGHT = 1017;
// The printable page in millimetres without printer.
constexpr int DEFAULT_PRINTABLE_WIDTH_MM = 188;
constexpr int DEFAULT_PRINTABLE_HEIGHT_MM = 269;

class CKXDocument : public COleDocument, public IDocumentServices, public IResultOwner, public IMessageTargetDocument {
  DECLARE_SERIAL(CKXDocument)

 public:
  CKXDocument();
  ~CKXDocument() override;

  int GetDocumentFormatVersion() const override { return m_nFormatVersion; }
  int GetDocumentCompressionLevel() const override { return m_nCompressionLevel; }
  // The receiver of the thread that reads or writes the document.
  PFN_USER_MESSAGE GetMessageReceiver() const override;

  // The document file in both directions. Failures are reported here and recorded in
  // m_bSerializeOK; only these reach the caller, as an archive exception: a file whose head cannot
  // be read or that a later program wrote (not opened), and any failure while storing (the
  // destination must stay as it was).
  void Serialize(CArchive& ar) override;

  // ---- life cycle ----
  BOOL OnNewDocument() override;
  BOOL OnOpenDocument(LPCTSTR lpszPathName) override;
  void DeleteContents() override;
  virtual BOOL CanCloseFrame(CFrameWnd* pFrame);
  BOOL SaveModified() override;
  // Saves under the path, or asks one (the save dialog with the compression choice); the
  // destination is replaced only by a complete file. TRUE on success.
  virtual BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE);
  // Keeps the path whole up to the system's limit; a longer one is cut after a warning.
  void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE) override;

  // ---- file commands: save, save as, backups, master-page files ----
  void OnFileSave();
  // Saves under the document's name (asking for one when it has none or cannot be written); FALSE
  // when not saved, the name left as it was.
  BOOL SaveInPlace();
  void OnFileSaveAs();
  void OnUpdateFileSave(CCmdUI* pCmdUI);
  void OnUpdateFileSaveAs(CCmdUI* pCmdUI);
  // The tooltip of the save commands that depend on the document; FALSE when there is none.
  static BOOL GetSaveCommandTip(UINT nCommandId, CKXDocument* pDoc, CString& strText);
  // The document takes the path without entering the recent files; its next save writes there.
  void ChangeFileNameForMacro(LPCTSTR lpszPathName);
  // A dated copy in the backup folder (or at the path given); the document's path, title and
  // modified state stay. TRUE when written.
  virtual BOOL DoBackup(LPCTSTR lpszPathName = nullptr);
  // The results file for statistics beside the document; TRUE when written or nothing was due.
  BOOL ExportStatisticsOnSave(BOOL bForce);
  void OnFileNewFromMasterPage(BOOL bKeepMasterMode);
  void OnDocumentFromMasterPage() { OnFileNewFromMasterPage(FALSE); }
  void OnFileNewWithDefaultMasterPage();
  // Saves the master page as a master-page file; 0 when cancelled or failed, 1 when saved.
  int SaveMasterPageAs();
  void OnUpdateMasterPage(CCmdUI* pCmdUI);
  void OnUpdateNormalPage(CCmdUI* pCmdUI);
  void OnUpdateToggleUseMasterPage(CCmdUI* pCmdUI);
  // A bitmap file turned into a studiable of the bank, its import settings asked.
  void OnImportFromBmp();
  void OnUpdateImportFromBmp(CCmdUI* pCmdUI);

  // ---- bank and derivations ----
  void AddToBank(COperator* pOperator, CKXObject* pStudiable, BOOL bLastOne);
  BOOL InsertStudiables(CTypedPtrArray<CObArray, CKXObject*>& studiables);
  BOOL LoadAndInsertSurface(LPCTSTR lpszPath, int nFormatId, void* pData);
  // The studiable open dialog (IDOK or IDCANCEL): the chosen paths, the chosen filter's format id (-1
  // outside the list) and extension; the filter and the folder are remembered for the next time.
  INT_PTR OpenStudiableFiles(CWnd* pParent, BOOL bSeveralFiles, int* pFormatId, CString* pExtension,
                             CStringArray* pPaths, LPCTSTR lpszInitialPath);
  virtual BOOL RebuildOperators(BOOL* pbContinue);
  // Right after a read: every entry's operator of a replaced older kind gets its current form in
  // its place (an error message when that cannot be made: the entry keeps it). The old operators go
  // to pReplaced, which keeps them until the archive is done (a later record may refer back to them).
  void ReplaceOldDefectErasingOperators(std::vector<std::unique_ptr<COperator>>& pReplaced);
  void RerunDerivedItems(CStudiableRefArray& changes);
  BOOL ReplaceBankStudiable(int nIndex, CKXObject* pNew, BOOL bFlag);
  BOOL RecallOperator(int nIndex, BOOL bWithDialog);
  BOOL RecallOperatorOf(COperator* pOperator, BOOL bWithDialog);
  BOOL RecallOperatorOfStudiable(CKXObject* pStudiable, BOOL bWithDialog);
  void DeleteBankItem(POSITION pos);
  // The item at pos (null: none) becomes current; with a page view the bank window selects its row.
  void SetCurrentBankItem(POSITION pos);
  // The bank commands from ID_BANK_EMPTY on: the item at (command - ID_BANK_EMPTY) becomes current,
  // none beyond the last one. TRUE when there was such an item.
  BOOL SelectBankItemByCommand(UINT nCommandId);
  // A frame shows it, it or a later item derives from it, or its add-on operator has other items.
  BOOL IsBankItemUsed(POSITION pos) const;
  // The user names the item's studiable (own name or default name) in the renaming dialog.
  void RenameBankItem(POSITION pos);
  virtual BOOL SubstituteStudiables(BOOL bScheduleDeletion);
  void PlaceMergedReserves(int nCountBefore);
  // Deletes every entry that no frame shows and no later entry derives from, moving the current
  // studiable to the first entry when its own went; TRUE when something was deleted.
  BOOL DeleteUnusedStudiables();
  // The source entry at 0-based nIndex read again from its file (the studiable of the same name and
  // kind, else the first of that kind), with what derives from it re-run; FALSE when not done.
  BOOL ReloadBankItem(int nIndex);
  // Copies of the studiables of the source entries, in bank order and numbered from 1, for a
  // template opened next (open mode 1); 0 and nothing done with an empty bank.
  int BuildSourceStudiableList();
  void ClearSourceStudiableList();
  // Apply a Template: the current sources replayed through a document the user picks.
  void OnApplyTemplate();
  void OnUpdateApplyTemplate(CCmdUI* pCmdUI);
  // Substitute the Studiables: this document's file replayed on files the user picks, one per source;
  // the result is a new unsaved document beside the template.
  void OnSubstituteStudiables();
  void OnUpdateSubstituteStudiables(CCmdUI* pCmdUI);
  // Apply a Template on a Directory: this document's file replayed on each row of files chosen in
  // folders, each result saved beside the template; the count is shown at the end.
  void OnApplyTemplateOnDirectory();
  void OnUpdateApplyTemplateOnDirectory(CCmdUI* pCmdUI);
  // Pages as JPEG or metafile files, chosen in a dialog; the choice is kept in the profile.
  void OnPrintPageAsImage();
  void OnAdministratorMode() {}
  // The preference sheets; the document is rebuilt when a change alters its texts or units.
  void OnGeneralPreferences();
  void OnMetrologicalPreferences();
  void OnUpdatePreferences(CCmdUI* pCmdUI);
  // ---- the measuring instrument ----
  // The driver of the instrument id (ids 10 and below record the id and keep the driver).
  void CreateProfiler(int nId);
  // Makes the driver follow the profile's instrument and the displayed profilers.
  void SelectProfiler();
  void FillInstrumentMenu(CMenu* pPopup);
  void OnMeasure();
  void OnUpdateMeasure(CCmdUI* pCmdUI);
  void OnCalibrate();
  void OnUpdateCalibrate(CCmdUI* pCmdUI);
  void OnDownloadProfiles();
  void OnUpdateDownloadProfiles(CCmdUI* pCmdUI);
  void OnSelectInstrument(UINT nID);
  void OnUpdateSelectInstrument(CCmdUI* pCmdUI);
  void OnScan();
  int GetCurrentBankItemId() const { return m_Bank.GetIdOfStudiable(m_pCurrentStudiable); }

  // ---- pages and frames ----
  void UpdateViewsAndBars(CView* pSender, LPARAM lHint, CObject* pHint);
  void AddReserve(CReserve* pReserve, UINT nCommandId);
  void RemoveReserve(CReserve* pReserve);
  // The topmost page frame whose outer rectangle holds the point; *pInContent whether it lies in its
  // inner rectangle.
  CReserve* HitTestReserves(CPoint point, BOOL* pInContent) const;
  CReserve* FindReserveById(int nReserveId) const;
  CReserve* FindReserveOfClass(const CRuntimeClass* pClass, int nBankPosition = -1) const;
  BOOL IsPageUsed(int nPage) const;
  // A frame changed its size from `before` to show its contents: each frame it now covers below it
  // goes down under it, and a frame shorter than a page left across a page's end goes to the top of
  // the next page (appended when needed), in turn for every frame moved. Frames of a document being
  // read stay where the file has them.
  void KeepFramesOnPages(CReserve* pFrame, const CRect& before);
  // Once a template's frames show other studiables, each frame of a text takes the height its text
  // now has (through KeepFramesOnPages): a saved table kept at its saved size would hide its new
  // lines, a remark among them, under the overflow marker.
  void FitTextFramesToTheirTexts();
  void AssignReservePages();
  void InsertPage(int nPosition);
  CDocPagesInfo* GetPagesInfo(BOOL bCreate);
  void RebindReserveStudiables();
  // An entry was inserted at nIndex (nShift +1) or is about to be removed from it (-1): every frame,
  // those kept for undo too, goes on showing the entry it was made on.
  void FollowBankEntries(int nIndex, int nShift);
  void SwitchToMasterPage();
  void SwitchToNormalPage();
  void OnMasterPage();
  void OnNormalPage();
  void OnToggleUseMasterPage();

  // ---- page geometry and drawing ----
  CSize GetPrinterPageSize(PRINTDLG* pPrintDlg) const;
  void RecalcPageExtent(PRINTDLG* pPrintDlg);
  void RescaleReserves(BOOL bKeepAspect, BOOL bCheckRange, int nFirstIndex, int nOldWidth, int nOldHeight);
  void SaveLayoutAsReference();
  void DrawPageBackgrounds(CDC* pDC, const CRect& rectVisible);
  void DrawMasterPage(CDC* pDC, const CRect& rectVisible);
  void DrawReserves(CDC* pDC, CView* pView, const CRect& rectVisible);

  // ---- command-file hooks ----
  // "TEXTRES=<id> <text>": the text goes to that frame (kept until it exists). 0 when malformed.
  BOOL ApplyTextBlock(const CString& strText);
  // "<name> <value> <unit> [TEXTRES=<id>]": an external parameter of the frame, or of the document.
  BOOL ApplyParameterCommand(const CString& strText);
  // The operator of the n-th (1-based) bank item executes the settings; 0 without one.
  int ModifyBankItemOperator(int nPosition, const CString& strSettings);
  // The last page frame with that id executes the settings; 0 without one.
  int ModifyReserve(int nReserveId, const CString& strSettings);
  // Another population file marks the document modified; the same one changes nothing.
  void SetStatPopulationFile(const CString& strPath);
  CString GetStatPopulationFile() const { return m_strStatPopulationFile; }

  // ---- the owner of the result manager ----
  CString GetResultsPathName() const override { return GetPathName(); }
  void GetBankStudiableInfos(std::vector<TBankStudiableInfo>& items) const override;
  BOOL ReservePublishesResults(int nReserveId) const override;
  int GetReserveOrder(int nReserveId) const override;
  void DeliverExternalParameter(int nReserveId, const CString& strName, const CString& strUnit,
                                double dValue) override;
  void DeliverExternalTextBlock(int nReserveId, const CString& strText) override;
  void NotifyTrackingReserve(int nReserveId) override;
  void ReinitPublishingReserves() override;
  BOOL IsRunningCommandFile() const override { return m_bRunningCommandFile; }
  BOOL IsMasterPageMode() const override { return m_bMasterPageMode; }
  void ShowTimedInformation(const CString& strTitle, const CString& strText, UINT nMilliseconds) override;

  // ---- the messages collected while error messages are off (a command run answers with them) ----
  int GetRefreshState() const override { return m_nMacroMode; }
  CString& GetErrorMessageText() override { return m_strMaskedErrors; }

  // ---- members ----
  BOOL m_bSerializeOK = TRUE;
  // 0 normal; the automation's modes otherwise (5: an intermediate refresh, no message shown or kept).
  int m_nMacroMode = 0;
  // The masked messages, joined by ";"; emptied at the start of each command run.
  CString m_strMaskedErrors;
  // Set by the command interpreter while a command file runs: the results export shows no boxes.
  BOOL m_bRunningCommandFile = FALSE;
  // Set when reading replaced frames of obsolete classes: the open leaves the document modified.
  BOOL m_bReservesReplaced = FALSE;
  int m_nNextReserveId = 1;
  CReserveList m_MasterReserves;
  CReserveList m_StoredPageReserves;
  BOOL m_bMasterPageMode = FALSE;
  BOOL m_bLocked = FALSE;
  CString m_strPassword;
  CBankItemList m_Bank;
  int m_nNextBankId = 1;
  std::unique_ptr<CResultManager> m_pResultManager;
  std::unique_ptr<CAddonDefinitions> m_pAddonDefinitions;
  CReserveList m_Reserves;
  CKXObject* m_pCurrentStudiable = nullptr;
  int m_nPageCount = 1;
  int m_nPrintPage = 1;
  int m_nSavedPageCount = 1;
  int m_nPageWidth = 0;
  int m_nTotalHeight = 0;
  CSize m_sizeExtent{0, 0};
  int m_nPageHeight = 0;
  CSize m_sizeStoredPage{-1, -1};
  WORD m_nOrientation = 1;
  WORD m_nPaperSize = 9;
  CSize m_sizePrinterPage{0, 0};
  CBankItemList m_SourceStudiables;
  CUIntArray m_DeferredDeletions;
  CTypedPtrArray<CObArray, CKXObject*> m_PendingStudiables;
  int m_nOpenMode = OPEN_PLAIN;
  // The value that load options built for this document copy and carry (nothing reads it yet).
  int m_nLoadingValue = 0;
  // Set by a stress import that succeeded: its save dialog opens in the profiler's "StressDiff"
  // folder. Not stored in the file; a new or opened document starts without it.
  BOOL m_bBuiltByStressImport = FALSE;
  BOOL m_bRebuildFailed = FALSE;
  CParamList m_ParamListAux3D;
  BOOL m_bReservesCopied = FALSE;
  CKXPaletteArray m_Palettes;
  int m_nPaletteCount = 0;
  BOOL m_bOpening = FALSE;
  CParamList m_ParamList3D;
  CParamList m_ParamList2D;
  CTime m_timeCreated;
  CTime m_timeModified;
  std::unique_ptr<CInstrumentInterfaceObject> m_pProfiler;
  int m_nProfilerId = -1;
  int m_nCompressionLevel = 1;
  CDocPagesInfo* m_pPagesInfo = nullptr;
  WORD m_nClipboardFormat = 0;
  BOOL m_bUseMasterPage = TRUE;
  BOOL m_bReplaceOld3D = TRUE;
  BOOL m_bOld3DAsked = FALSE;
  CString m_strStatPopulationFile;
  int m_nMergeCurrentId = 0;
  int m_nMergeBankCount = 0;
  int m_nMergeOffset = -1;
  // Where the last merged mini-macro put its frames (the top of the highest), -1 when it brought none.
  int m_nMiniMacroScrollPosition = -1;
  WORD m_nFormatVersion = 42;

 protected:
  // Saving writes a new file beside the destination and renames it over it once the archive is
  // complete; a store that reports a failure in m_bSerializeOK replaces nothing.
  BOOL StoreDocument(CArchive& ar) override;

  DECLARE_MESSAGE_MAP()

 private:
  // A copy of the document in the file, its own path, title and modified state kept.
  BOOL SaveCopy(LPCTSTR lpszPathName, int nCompressionLevel);
  // The document without a file of its own after a master page was read into it.
  void DetachFromFile();

  void DeletePalettes();
  std::array<std::vector<BYTE>, 2> m_listsAsLoaded;
  // The entries of the run of pOperator's results that starts at pos.
  BOOL FillPlaceholders(COperator* pOperator);
  void HandOutResults(POSITION posFirst, COperator* pOperator, CStudiableRefArray* pChanges);
  int CountOperatorsForProgress() const;
  void PrepareOperatorInputs(COperator* pOperator) const;
};

// The archivable classes of the document folder (keeps them in any link).
void RegisterDocumentClasses();
