// The frames of a page (reserves): what the document keeps, archives, rescales and draws of them.
// The frame classes derive from CReserve and override its virtuals; the base draws nothing.
#pragma once

#include "CString.h"
#include "Collections.h"
#include "Geometry.h"
#include "List.h"
#include "Object.h"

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

class CReserve : public CObject {
  DECLARE_SERIAL(CReserve)

 public:
  CReserve();
  ~CReserve() override;

  // Schema 1: id, rectangle, reference rectangle, printable flag, bank position, creating command.
  // Coordinates or an id beyond the document's bounds are an archive error.
  void Serialize(CArchive& ar) override;

  // ---- geometry ----
  // Sets the frame; the outer rectangle is inflated by 3 pixels and the inner one deflated by 3
  // (saturating at the int range). The precise copy follows the integer rectangle.
  virtual void SetRect(const CRect& rect);
  // The frame and its precise copy (rescales keep the doubles); the integer rectangle is rounded
  // and saturated to the document's bounds.
  void SetRectPrecise(const TRectD& rect);
  const CRect& GetRect() const { return m_rect; }
  virtual int GetMinWidth() const { return 25; }
  virtual int GetMinHeight() const { return 25; }
  // Whether the rectangle meets the frame's outer rectangle; the two out-arguments tell the caller
  // which handle was hit (base: none, 0).
  virtual BOOL Intersects(const CRect& rect, int* pHandle, int* pFlags) const;

  // ---- drawing ----
  // Draws the frame at its rectangle (the caller moved it into the device's coordinates).
  virtual void Draw(CDC* pDC, const CRect& rectVisible);
  // Mode 1 selected, 2 active.
  virtual void DrawSelection(CDC* pDC, CView* pView, int nMode);
  // Redraws the frame in every view of its document (hint 1).
  void InvalidateInViews();

  // ---- life ----
  // Binds the frame to its studiable and computes it; FALSE when it cannot.
  virtual BOOL InitReserve() { return TRUE; }
  // Refreshes the frame after the document re-ran its studies.
  virtual void UpdateAfterRecompute() {}
  // Whether an illustration registers a result title as a study does.
  virtual BOOL PublishesResults() const { return FALSE; }
  // Result-tracking frames are recomputed after every other frame of a list being read.
  virtual BOOL IsResultTracking() const { return FALSE; }
  virtual void Activate(int nState = 0);
  virtual int Deactivate();
  virtual void StopAnimation() {}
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
  virtual int ExecuteTextCommand(const CString&) { return 0; }
  // What automation sends a frame that publishes results (a text frame): a named value, a text.
  virtual void SetExternalParameter(const CString& /*strName*/, const CString& /*strUnit*/, double /*dValue*/) {}
  virtual void AddExternalTextBlock(const CString& /*strText*/) {}
  // The frame was moved by a rescale (text frames move their editor window).
  virtual void OnRescaled() {}
  // A frame of an obsolete class read from a file offers the frame of its newer class that replaces
  // it (not yet initialised), or null.
  virtual CReserve* CreateReplacementReserve(const CRect& /*rect*/, int /*nBankPosition*/, CView* /*pView*/) {
    return nullptr;
  }
  // Display settings kept in the profile under a name ("Memo", "Default").
  virtual void LoadSettings(const CString& /*strProfile*/) {}
  virtual void DeleteSettings(const CString& /*strProfile*/) {}

  CKXDocument* m_pDocument = nullptr;
  int m_nReserveId = 0;
  CRect m_rect;
  TRectD m_rectPrecise;
  CRect m_rectReference;  // empty until a reference layout is recorded
  CRect m_rectOuter;
  CRect m_rectInner;
  BOOL m_bPrintable = TRUE;
  BOOL m_bActive = FALSE;
  int m_nRedrawState = 0;  // 3: results to recompute and redraw
  int m_nBankPosition = -1;  // 0-based position of the studiable in the bank; -1 none
  int m_nPage = 1;
  UINT m_nCreatingCommand = 0;

  static constexpr int REDRAW_RECOMPUTE = 3;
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
