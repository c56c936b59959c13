// The root of the operators that derive studiables. An operator takes studiables of the document's
// bank as inputs (by bank id), computes its results, names them, and is kept by the bank entries of
// those results: saved inside the document file and run again when its sources change. It is
// shared by the consecutive bank entries that hold its results and lives while one of them does
// (its use count). The base computes nothing.
#pragma once

#include <vector>

#include "Array.h"
#include "CString.h"
#include "Object.h"

class CBankList;
class CDC;
class CDIB;
class CKXDocument;
class CKXObject;
class CKXMatrix16;
class CBankItem;
class CKXPalette;
class CMask;
class CSnake;
class COperator;
class CView;
class CCmdUI;

// Input kinds (m_nInputType).
constexpr SHORT OPERATOR_INPUT_UNKNOWN = 0;
constexpr SHORT OPERATOR_INPUT_PROFILE = 1;
constexpr SHORT OPERATOR_INPUT_SURFACE = 2;
constexpr SHORT OPERATOR_INPUT_BINARY = 3;
constexpr SHORT OPERATOR_INPUT_PROFILE_SERIES = 4;
constexpr SHORT OPERATOR_INPUT_SURFACE_SERIES = 5;

// What the operators ask of the program without knowing its windows. The program installs one
// (its main frame's active document, the page view's default studies, the button frames); tests
// install theirs. Without one, operators bind to no document and the window requests do nothing.
class IOperatorBindings {
 public:
  virtual ~IOperatorBindings() = default;
  // The document new operators work in.
  virtual CKXDocument* GetActiveDocument() { return nullptr; }
  // Opens the default study frame of the result's kind for the bank item at nPosition.
  virtual BOOL AddDefaultStudy(CView* /*pView*/, CKXObject* /*pResult*/, int /*nPosition*/) { return TRUE; }
  // Refreshes the button frame nId of the document's pages, when it is one.
  virtual void RefreshButtonFrame(CKXDocument* /*pDocument*/, LONG /*nId*/) {}
};

// Installs the program's bindings (null: none); returns the previous ones.
IOperatorBindings* SetOperatorBindings(IOperatorBindings* pBindings);
// The installed bindings, or ones that answer as if there were no program.
IOperatorBindings& OperatorBindings();

// Documents may hold operators of an older kind that a current one replaces on open. The operators
// library installs the conversion; the document layer knows none of those classes.
enum class EOperatorReplacement {
  Current,   // not of a replaced kind
  Replaced,  // pNew receives the new operator, owned by the caller
  Failed,    // of a replaced kind, but the replacement could not be made
};
using OperatorReplacementFn = EOperatorReplacement (*)(const COperator& old, COperator*& pNew);
// Installs the conversion (null: none); returns the previous one.
OperatorReplacementFn SetOperatorReplacement(OperatorReplacementFn fn);
// Current without an installed conversion.
EOperatorReplacement ReplaceOldOperator(const COperator& old, COperator*& pNew);

// Handed to the operator-history frames; the frame owns it.
// The photo palette of a document (the slot the profile names, as for the active one); thumbnails
// take it from the operator's own document.
const CKXPalette* GetDocumentPhotoPalette(const CKXDocument* pDocument);

class COperatorInteractiveHistoryData {
 public:
  virtual ~COperatorInteractiveHistoryData() = default;
  LONG m_nValue = 0;
};

// Deletes every non-null element and empties the array.
template <class TArray>
void DeleteAllObjects(TArray& array) {
  for (INT_PTR i = 0; i < array.GetSize(); ++i) delete array[i];
  array.RemoveAll();
}

class COperator : public CObject {
  DECLARE_SERIAL(COperator)

 public:
  // Both bind to the active document (OperatorBindings) and its bank.
  COperator();
  explicit COperator(UINT nInputId);
  // Lets go of its results without deleting those a bank entry took; deletes what no entry took
  // (the results of a failed first run).
  ~COperator() override;
  COperator(const COperator&) = delete;
  COperator& operator=(const COperator&) = delete;

  // Schema 4: input ids (count and ids, 32-bit), from schema 4 the stored names (count and
  // strings), from schema 2 a reserve of 64 bytes. Reading binds to the archive's document.
  void Serialize(CArchive& ar) override;
  static constexpr UINT CURRENT_SCHEMA = 4;
  static constexpr int RESERVED_BYTES = 64;

  // ---- the slots every operator may take ----
  virtual void CopyInputsFrom(const COperator* pOther);
  // Forgets a result (and its stored name) without deleting it; an unknown one changes nothing.
  virtual void RemoveResult(CKXObject* pResult);
  virtual SHORT GetResultCount() const { return static_cast<SHORT>(m_lstResults.GetSize()); }
  // Prepares a run: defaults, adaptation to the input; FALSE for an input it cannot handle.
  virtual BOOL InitOperator(BOOL bArg);
  // The parameter dialog over the view; FALSE when cancelled.
  virtual BOOL DefineOperator(CView* pView);
  // Computes the results into m_lstResults; FALSE on failure.
  virtual BOOL RunOperator();
  // Kind 1 the title, 2 the text of result names, 3 the short text; the base answers "?".
  virtual CString GetDescription(int nKind, const CKXObject* pResult) const;
  // The first input's name, " > ", the kind-2 description; "?" without the first input.
  virtual CString GetResultName(const CKXObject* pResult) const;
  virtual CString GetStoredResultName(const CKXObject* pResult) const;
  virtual void NameResults();
  // The name with the current description put between its "...: " head and its " (...)" tail.
  virtual CString ReplaceDescriptionInName(const CString& strName, const CKXObject* pResult) const;
  virtual CSnake* CreatePreviewSnake() { return nullptr; }
  // Appends copies of its shapes; -1 when the operator keeps none.
  virtual int GetSnakes(CTypedPtrArray<CObArray, CSnake*>& snakes) const;
  virtual CMask* GetPreviewMask() const { return nullptr; }
  // Preview images of the first input when it is of the slot's kind; new bitmaps the caller owns.
  virtual CDIB* MakeProfileThumbnail(CBankList* pBank, CDC* pDC, const RECT& rect, const CKXPalette* pPalette,
                                     int nNonMeasuredColor);
  virtual CDIB* MakeSurfaceThumbnail(CBankList* pBank, const RECT& rect, const CKXPalette* pPalette,
                                     int nNonMeasuredColor);
  virtual CDIB* MakeSurfaceSeriesThumbnail(CBankList* pBank, int nMember, const RECT& rect,
                                           const CKXPalette* pPalette, int nNonMeasuredColor);
  virtual CDIB* MakeProfileSeriesThumbnail(CBankList* pBank, CDC* pDC, const RECT& rect);
  virtual CDIB* MakeBinaryThumbnail(CBankList* pBank, const RECT& rect);
  virtual BOOL IsInteractive() const { return FALSE; }
  virtual COperatorInteractiveHistoryData* CreateInteractiveHistoryData() const;
  virtual int GetEditableSnakeCount() const { return 1; }
  virtual void SetPreviewSnake(CSnake*) {}
  virtual void SetEditedSnakes(const CTypedPtrArray<CObArray, CSnake*>&) {}
  virtual BOOL HasToolBar() const { return FALSE; }
  virtual int GetIconId() const { return -1; }
  // Whether page buttons of the operator may show its own icon instead of a file the user chooses.
  virtual BOOL HasButtonIcon() const { return FALSE; }
  virtual int GetToolBarId() const { return -1; }
  virtual void FillToolBar() {}
  virtual BOOL OnToolBarCommand(UINT) { return FALSE; }
  virtual void OnUpdateToolBarCommand(CCmdUI*) {}
  // Survives the deletion of some of its sources (the bank shortens the inputs and re-runs it).
  virtual BOOL CanLoseInputs() const { return FALSE; }
  virtual int GetMinInputCount() const { return 1; }
  // The bank changed so that the input list is stale (a new source: re-run).
  virtual BOOL InputsOutOfDate() const { return FALSE; }
  // The bank re-runs it after the others when its inputs changed.
  virtual BOOL DefersInputUpdate() const { return FALSE; }
  virtual BOOL AddDefaultStudyForResult(CView* pView, CKXObject* pResult, int nPosition);
  // The arguments of a command file's operator change; FALSE when not handled.
  virtual BOOL ExecuteModifyCommand(const CString& strArguments);
  virtual BOOL ReservedSlot() { return FALSE; }
  virtual void OnStudiableRemoved(int /*nId*/) {}
  virtual void OnStudiableInserted(int /*nId*/) {}
  // The add-on operators: deleting one of their entries deletes all of them.
  virtual BOOL IsAddonOperator() const { return FALSE; }
  // Of the results of a run, the one the user works on next: the page view makes it current. The
  // last one unless the first is the corrected studiable and the others are by-products (the form,
  // the residue, the portions used).
  virtual INT_PTR GetWorkingResultIndex() const { return m_lstResults.GetSize() - 1; }

  // ---- shared by all operators ----
  // Sets m_nInputType from the first input's class; m_bInputTypeKnown once found.
  void DetermineInputType();
  // The studiable kind of the first input in the bank, or -1.
  int GetInputStudiableType(const CBankList* pBank) const;
  // The bank item of input i, or null.
  CBankItem* GetInputBankItem(int i) const;
  // The studiable of input i in the bank, or null.
  CKXObject* GetInputStudiable(int i = 0) const;
  // The first input's studiable and its display copy, the input kind determined; FALSE when either
  // is missing.
  BOOL GetInputAndDisplayCopy(CKXObject*& pInput, CKXObject*& pDisplay);
  // Deletes the results that are not valid studiables (with their message when bWarn).
  void DropRejectedResults(BOOL bWarn);
  // The bank's rename: the automatic name (bAutomatic) or strName; strName is stored.
  void SetResultName(CKXObject* pResult, BOOL bAutomatic, const CString& strName);
  void AddLinkedButton(LONG nId);
  void RemoveLinkedButton(LONG nId);
  void RefreshLinkedButtons();
  // Binds the operator to a document and its bank (null: none).
  void BindDocument(CKXDocument* pDocument);
  // The index of a result in m_lstResults, or -1.
  INT_PTR FindResult(const CKXObject* pResult) const;

  CKXDocument* m_pDocument = nullptr;
  CBankList* m_pBank = nullptr;
  UINT m_nInputId = 0;
  CUIntArray m_aInputIds;
  // The results of the last run, in order (an array: the document indexes them).
  CTypedPtrArray<CObArray, CKXObject*> m_lstResults;
  SHORT m_nInputType = OPERATOR_INPUT_UNKNOWN;
  BOOL m_bInputTypeKnown = FALSE;
  BOOL m_bReuseParameters = FALSE;
  std::vector<LONG> m_lstLinkedButtons;
  CStringArray m_aResultNames;  // per result, empty for the automatic name
  int m_nUseCount = 0;          // bank entries that hold it

 protected:
  // The head of every operator's record: the class reference of COperator (written always, read
  // from documents of format version 2 on), then COperator::Serialize.
  void SerializeOperatorBase(CArchive& ar);
  // A surface image at one point per pixel: with pTwoHalfMask, heights of the points it uses on 0..124
  // (the given palette) and of those it excludes (22) on 125..249 (the photo palette of the operator's
  // document); without, heights on 0..249. Then the points whose cell in pOwnMask is 22 are painted in
  // the non-measured colour. A new bitmap, or null.
  CDIB* MakeTwoHalfSurfaceImage(const CKXMatrix16* pSurface, const CMask* pTwoHalfMask, const CMask* pOwnMask,
                                const CKXPalette* pPalette, int nNonMeasuredColor) const;
};
