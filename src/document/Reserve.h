// The frames of a page (reserves): what the document keeps, archives, rescales and draws of them.
// The frame classes derive from CReserve and override its virtuals; the base draws nothing.
#pragma once

#include "CString.h"
#include "Collections.h"
#include "Geometry.h"
#include "List.h"
#include "Object.h"
#include "Preferences.h"
#include "WinGdi.h"

#include <memory>
#include <vector>

class CDC;
class CKXDocument;
class CKXObject;
class CView;
struct CStudiableRef;

// What a document may hold of frames: coordinates within the largest document extent (its page
// count is held to it too), and ids that leave room to number new frames after them. Geometry
// computed from frames saturates at the coordinate bound, so arithmetic on any frame stays in int.
inline constexpr int kMaxDocumentCoordinate = 0x7FFFFFFF / 4;
inline constexpr int kMaxFrameId = 0x7FFFFFFF / 2;
// A coordinate computed from frames, held to the document's bounds (NaN as 0).
int SaturatedCoordinate(double v);
int SaturatedCoordinate(long long v);

// Rectangle of doubles: the precise copy of a frame rectangle kept across rescales.
struct TRectD {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// The magnetic grid of the pages, in page coordinates at screen resolution: one step is
// 1 / NbPointsPerCm centimetre (2 points when the preference is below 1), and the grid restarts at
// the top of every page.
double GetGridStep();
// The step rounded to whole pixels: the nudge step and the threshold of a drag.
int GetGridStepPixels();
// Whether frames snap ("Use Magnetic Grid").
BOOL IsMagneticGridOn();
// The grid point nearest the point, moved by whole steps; nPageHeight <= 0 treats the document as
// one page.
CPoint SnapPointToGrid(CPoint point, int nStepsX, int nStepsY, int nPageHeight);

class CKXMenu;
class CKXPalette;
class CKXView;
class COleDataSource;
class CWnd;
class CCmdUI;

class CReserve : public CObject {
  DECLARE_SERIAL(CReserve)

 public:
  static constexpr UINT kSchema = 11;

  CReserve();
  // A new frame on the page of pView's document: the rectangle is snapped to the grid as a whole
  // first; the aspect ratio is that of the rectangle (1.0 for an empty one).
  CReserve(CView* pView, const CRect& rect, int nBankPosition = -1);
  ~CReserve() override;
  CReserve& operator=(const CReserve&) = delete;

  // Schema 11 is written; schemas 1 to 11 are read. A 0/1 flag holding another value is the
  // bad-schema archive error; coordinates or an id beyond the document's bounds are an archive
  // error. The bank entry is stored by its item id and found again by it (remapped while a
  // mini-macro merges); an id that matches no entry leaves the frame without one.
  void Serialize(CArchive& ar) override;

  // ---- geometry ----
  // Sets the frame; the outer rectangle is inflated by 3 pixels and the inner one deflated by 3
  // (saturating at the int range). The precise copy follows the integer rectangle.
  virtual void SetRect(const CRect& rect);
  // The frame and its precise copy (rescales keep the doubles); the integer rectangle is rounded
  // and saturated to the document's bounds.
  void SetRectPrecise(const TRectD& rect);
  const CRect& GetRect() const { return m_rect; }
  // The rectangle before the last rescale, else the frame.
  CRect GetBaseRect() const { return m_rectReference.IsRectEmpty() ? m_rect : m_rectReference; }
  virtual int GetMinWidth() const { return 25; }
  virtual int GetMinHeight() const { return 25; }
  // Whether the rectangle meets the outer rectangle; *pTouchesInner whether it meets the inner one.
  virtual BOOL Intersects(const RECT* pRect, CView* pView, BOOL* pTouchesInner) const;
  // Whether the point lies in the 6-pixel band across the frame's border.
  virtual BOOL ContainsPoint(POINT point, CView* pView) const;
  // Selected: the first handle (1..8) whose 6 x 6 screen square holds the point, else 0. Not
  // selected: 1 inside the frame, else 0.
  virtual int HitTest(POINT point, CView* pView, BOOL bSelected);
  virtual int GetHandleCount() const { return 8; }
  // Handles clockwise from the top-left corner; any other number gives the top-left corner.
  virtual POINT* GetHandlePoint(POINT* pOut, int nHandle) const;
  virtual HCURSOR GetHandleCursor(int nHandle) const;
  virtual BOOL IsSnappable() const { return TRUE; }
  virtual BOOL CanResize() const { return TRUE; }
  // Moves the whole frame, keeping 8 pixels of it at the top-left of the pages and its top-left
  // corner 16 pixels inside their far edges.
  virtual void MoveBy(const POINT* pOffset);
  // A new rectangle, redrawn in the view (or in every view without one); marks the document
  // modified.
  virtual void MoveTo(const RECT* pRect, CView* pView);
  // Resizes by dragging a handle to a page point: minimum size, page limits, grid, kept aspect.
  virtual void MoveHandleTo(int nHandle, int x, int y, CView* pView);
  // Snaps the edges the grabbed handle moves, each within its bounds (all four 0: r itself).
  void SnapRect(RECT* pRect, int nLeft, int nTop, int nRight, int nBottom);
  // The size the frame's contents ask (a table or a text that grew or shrank with what it shows):
  // the page keeps every frame whole (CKXDocument::KeepFramesOnPages). The one way a frame sizes
  // itself to its contents.
  void ResizeToContent(const CRect& rect);
  // A frame that shows a text takes the height of its text; 0 when it has none.
  virtual int RequestTextResize() { return 0; }
  // Grows the frame to its minimum size, keeping its top-left corner; TRUE when it changed.
  BOOL EnforceMinimumSize();
  // Width / height of the frame; 1.0 when either is 0.
  void RecomputeAspectRatio();

  // ---- drawing ----
  // Draws the frame at its rectangle (the caller moved it into the device's coordinates).
  virtual void Draw(CDC* pDC, const CRect& rectVisible);
  virtual void DoDrawings(CDC* /*pDC*/, int /*nLeft*/, int /*nTop*/, int /*nRight*/, int /*nBottom*/) {}
  // The frame's content on white in a new bitmap of (width + 1) x (height + 1) for pDC's device,
  // owned by the caller; null when no context or bitmap can be made.
  virtual HBITMAP RenderToBitmap(CDC* pDC);
  // The frame's content recorded in a new enhanced metafile sized in 0.01 mm, owned by the caller;
  // null when it cannot be made.
  virtual HENHMETAFILE RenderToMetafile(CDC* pDC);
  // The frame's own clipboard formats (base: none) and its content as text (base: empty).
  virtual BOOL AddClipboardFormats(COleDataSource* /*pSource*/) { return FALSE; }
  virtual CString GetClipboardText() const { return CString(); }
  // Three nested dotted rectangles; drawn again they erase themselves.
  virtual void DrawTracker(CDC* pDC, CView* pView);
  // Mode 1 selected (outline and handles), 2 active (highlight outline).
  virtual void DrawSelection(CDC* pDC, CView* pView, int nMode);
  // Redraws the frame in every view of its document (hint 1).
  void InvalidateInViews();

  // ---- activation, mouse and keys (while the frame is active) ----
  virtual void Activate(int nState = 0);
  virtual int Deactivate();
  virtual void StopAnimation() {}
  // The page view's idle time, while the frame is active: TRUE when the frame did something.
  virtual BOOL OnIdleUpdate() { return FALSE; }
  virtual void OnKeyDown(UINT /*nChar*/, UINT /*nRepCnt*/, UINT /*nFlags*/) {}
  // Shift adds the frame to the view's selection; the view keeps the button-up.
  virtual void OnLButtonDown(UINT nFlags, int x, int y);
  virtual void OnLButtonUp(UINT /*nFlags*/, int /*x*/, int /*y*/) {}
  virtual void OnLButtonDblClk(UINT /*nFlags*/, int /*x*/, int /*y*/) {}
  virtual BOOL OnMouseWheel(UINT /*nFlags*/, short /*zDelta*/, int /*x*/, int /*y*/) { return FALSE; }
  virtual void OnMouseMove(UINT nFlags, int x, int y) { UpdateCursor(nFlags, x, y); }
  // The move cursor (713) on the border band or with Shift, else the arrow; x, y client.
  virtual void UpdateCursor(UINT nFlags, int x, int y);
  virtual BOOL ShowContextMenu(CWnd* pWnd, int x, int y);
  virtual BOOL BuildContextMenu();
  virtual void ShowPropertiesBar() {}
  virtual void ShowFrameToolbar() {}
  virtual void CustomizeToolbar() {}
  // A variant picked for a button of the study bar: the button of nOldCommand takes the image of
  // nNewCommand from toolbar resource nToolbarId and its text (shown as the tooltip and prompt), and
  // so does the context-menu item of nOldCommand. With bReplace both take nNewCommand as their
  // command too; a menu without that item gets one.
  void UpdateToolbarCommand(UINT nOldCommand, UINT nToolbarId, UINT nNewCommand, BOOL bReplace = FALSE);
  // An item of an open menu is highlighted (hMenu the popup that holds it, nItem its command or, for a
  // submenu title, its position). A highlight inside one of the context menu's popups, or on the
  // title of one, makes that popup's command the pending fill-in command; the closing notice
  // (0xFFFF without flags) keeps it for the pick that follows.
  virtual void OnMenuSelect(HMENU hMenu, UINT nItem, UINT nFlags);
  // The context menu itself opens: no popup of it is open yet, so no earlier pick's popup stays pending.
  void OnContextMenuOpened() { m_nPendingFillInCommand = 0; }
  // A pick (54000 + index) the open popup does not have: a popup of the context menu with fewer
  // entries. Picks from popups the frame does not own cannot be checked here and are let through.
  BOOL IsPickBeyondPopup(UINT nID) const;
  // After a command of the reserve range: the pending fill-in command and the study bar's pending
  // flyout are cleared.
  void ApplyFlyoutChoice(UINT nChosenCommand);
  // The popup of the context menu (at any depth) with this handle, or null.
  CKXMenu* FindOwnPopup(HMENU hMenu) const;
  virtual BOOL OnCommand(UINT /*nID*/) { return FALSE; }
  virtual void OnUpdateCommandUI(CCmdUI* /*pCmdUI*/) {}
  virtual BOOL OnFrameCommand(UINT /*nID*/, BOOL /*bApplyToSelection*/) { return FALSE; }
  virtual int GetFrameCommandState(CCmdUI* /*pCmdUI*/) { return 0; }
  virtual BOOL HasTextSelection() const { return FALSE; }
  virtual BOOL CanExportImage() const { return FALSE; }
  virtual BOOL CanCopyFrame() const { return TRUE; }
  virtual BOOL HasTextEditor() const { return FALSE; }
  virtual BOOL CanUndo() const { return TRUE; }
  virtual BOOL CanPaste() const { return FALSE; }
  virtual BOOL AcceptsClick() const { return TRUE; }
  virtual BOOL HasButtonActions() const { return FALSE; }
  // What a page button bound to the frame can run: an id, a name and a label per action.
  struct TButtonAction {
    int nId;
    CString strName;
    CString strText;
  };
  virtual void GetButtonActions(std::vector<TButtonAction>& /*actions*/) const {}
  // Runs the action of that id; TRUE when the frame changed.
  virtual BOOL RunButtonAction(int /*nAction*/) { return FALSE; }
  virtual CKXPalette* GetPalette() const { return nullptr; }
  // Takes the palette (its use count follows); FALSE for a frame without palette.
  virtual BOOL SetPalette(CKXPalette* /*pPalette*/) { return FALSE; }
  virtual void SelectAllText() {}
  virtual void CopyText() {}
  virtual void Paste() {}
  virtual void ClearText() {}
  virtual void UndoText() {}
  virtual CString GetTitle() const { return m_strName; }
  // A copy for the clipboard and duplication (id 0: the caller numbers it), 10 pixels lower.
  virtual CReserve* Clone() const;

  // ---- life ----
  // Binds the frame to its studiable and computes it; FALSE when it cannot.
  virtual BOOL InitReserve() { return TRUE; }
  // Re-runs InitReserve when the frame updates itself.
  int RefreshIfAutoUpdate() { return m_bAutoUpdate ? InitReserve() : 0; }
  // Refreshes the frame after the document re-ran its studies.
  virtual void UpdateAfterRecompute() {}
  // Whether an illustration registers a result title as a study does.
  virtual BOOL PublishesResults() const { return FALSE; }
  // Result-tracking frames are recomputed after every other frame of a list being read.
  virtual BOOL IsResultTracking() const { return FALSE; }
  // The studiable of the frame's bank position was replaced (pChange: old and new studiable), or
  // bound again (pChange null, pNew the studiable now at the position).
  virtual void OnStudiableReplaced(const CStudiableRef* pChange, CKXObject* pNew);
  // Records the frame's title in the result manager for study commands.
  virtual void RegisterResultTitle(UINT nCommandId);
  // Records the title whatever the command.
  void RecordResultTitle();
  virtual BOOL HasOwnStudiables() const { return FALSE; }
  // Fills the array with the frame's own studiables (not owned by the caller).
  virtual void GetOwnStudiables(CPtrArray& studiables) const;
  // The menu text of the creating command, without "&".
  virtual CString GetStudyMenuText() const;
  // The document's populations source is being replaced (bToIndex) or was replaced: a frame that
  // follows one population keeps it by its place in the population list, not by its unique id.
  virtual void ConvertPopulationReference(BOOL /*bToIndex*/) {}
  virtual int ExecuteTextCommand(const CString&) { return 0; }
  // What automation sends a frame that publishes results (a text frame): a named value, a text.
  virtual void SetExternalParameter(const CString& /*strName*/, const CString& /*strUnit*/, double /*dValue*/) {}
  virtual void AddExternalTextBlock(const CString& /*strText*/) {}
  // The frame was moved by a rescale (text frames move their editor window).
  virtual void OnRescaled() {}
  // A text frame's edit control, and its size request (client rectangle of the page view) that the
  // view hands back to the frame owning that control.
  virtual HWND GetTextEditorHwnd() const { return nullptr; }
  virtual void OnTextRequestResize(const RECT& /*rect*/) {}
  // A frame of an obsolete class read from a file offers the frame of its newer class that replaces
  // it (not yet initialised), or null.
  virtual CReserve* CreateReplacementReserve(const CRect& /*rect*/, int /*nBankPosition*/, CView* /*pView*/) {
    return nullptr;
  }
  // Display settings kept in the profile under "<section>\<profile>" ("Memo", "Default"); with
  // bFullPath the profile is the whole key under the application's key.
  virtual void SaveSettings(BOOL /*bFullPath*/, const CString& /*strProfile*/) {}
  virtual BOOL LoadSettings(BOOL /*bFullPath*/, const CString& /*strProfile*/) { return FALSE; }
  // Deletes "<section>\<profile>" with its subkeys; nothing when it is missing.
  virtual void DeleteSettings(const CString& strProfile);
  void LoadSettings(const CString& strProfile) { LoadSettings(FALSE, strProfile); }

  CKXDocument* m_pDocument = nullptr;
  CView* m_pView = nullptr;  // the page view that shows the frame, not owned
  int m_nReserveId = 0;
  BOOL m_bInteractive = FALSE;    // takes mouse input while active
  BOOL m_bTakesWheel = FALSE;     // takes the wheel while active
  BOOL m_bTakesDblClk = FALSE;    // takes double clicks
  BOOL m_bActivatable = FALSE;    // a click may activate it in place
  BOOL m_bActive = FALSE;
  int m_nClassFlag = 0;
  BOOL m_bAutoUpdate = FALSE;
  BOOL m_bNormalisable = FALSE;
  BOOL m_bZScale = TRUE;
  BOOL m_bAutoPlacement = TRUE;
  int m_nToolbarId = 101;
  UINT m_nCreatingCommand = 0;
  UINT m_nSettingsSectionId = 0;  // string naming the class's registry section
  COverlapPrefs m_OverlapPrefs;
  UINT m_nPendingFillInCommand = 0;
  int m_nBankPosition = -1;  // 0-based position of the studiable in the bank; -1 none
  int m_nRedrawState = REDRAW_RECOMPUTE;
  TRectD m_rectPrecise;
  CRect m_rectReference;  // the base rectangle: empty until a rescale or a reference layout records it
  CRect m_rect;
  CRect m_rectOuter;
  CRect m_rectInner;
  int m_nGrabbedHandle = 0;  // 0 the whole frame, 1..8 the handle under the mouse
  int m_nPage = 1;
  BOOL m_bPrintable = TRUE;
  BOOL m_bFixed = FALSE;  // can be neither moved nor resized
  int m_nReserved[2] = {0, 0};
  CList<LONG, LONG> m_AttachedButtons;  // ids of the button frames acting on this one
  BOOL m_bKeepAspect = FALSE;
  BOOL m_bHeightLocked = FALSE;
  double m_dAspectRatio = 1.0;
  CString m_strName;
  std::unique_ptr<CKXMenu> m_pMenu;

  static constexpr int REDRAW_NONE = 0;
  static constexpr int REDRAW_RESIZED = 2;
  static constexpr int REDRAW_RECOMPUTE = 3;
  static constexpr int REDRAW_NORMALISATION = 4;

 protected:
  // Clone's copy: what a copy keeps of its source (no id, name, wheel flag or buttons).
  CReserve(const CReserve& other);
  // Where a copy of this frame goes: 10 pixels lower and 10 to the right, back to the left edge when
  // that leaves less than a quarter of it on the page, so that a duplicate never hides under its source.
  CRect PlacementOfCopy() const;

 private:
  // The document's page width, total height and layout extent, or generous bounds without one.
  void GetLimits(int& nPageWidth, int& nTotalHeight, CSize& layout) const;
  int SnapCoordinate(int v, int lo, int hi, bool bVertical) const;
};

// The reserve list of a page; its archive form is the object list's, and every object read must be
// a CReserve. Reading it completes the frames against the archive's document: titles of study
// frames are recorded, frames are recomputed (result-tracking ones last) and a frame that cannot be
// is dropped with a warning.
class CResList : public CObList {
  DECLARE_SERIAL(CResList)

 public:
  CResList() = default;
  void Serialize(CArchive& ar) override;
  // Deletes every reserve and empties the list.
  void DeleteAll();

 private:
  void CompleteLoad(CKXDocument* pDoc);
};

using CReserveList = CTypedPtrList<CResList, CReserve*>;
