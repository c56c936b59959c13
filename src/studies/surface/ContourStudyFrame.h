// What the studies share that let the user click a free polygon on the surface image: the contour
// kept in real points, its drag and trim by the mouse and keys, the cursor confined to the image,
// the buttons pressed under the image, the contour copied and pasted, and its archive.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "DragCursorClip.h"
#include "ImageResultsDrawing.h"
#include "MetrologyReserve.h"
#include "Snake.h"
#include "StudyMenus.h"

class CKXMatrix16;

class CContourStudyFrame : public CMetrologyReserve {
 public:
  enum { DRAG_NONE = 0, DRAG_CONTOUR = 1, DRAG_POINT = 2 };
  // The buttons' height in pixels.
  static constexpr int kButtonHeight = 34;
  // A displayed value: its name string and its settings name.
  struct TValueRow {
    UINT nNameId;
    const WCHAR* pszKey;
  };

  CContourStudyFrame() = default;
  CContourStudyFrame(CView* pView, const CRect& rect, int nBankPosition) : CMetrologyReserve(pView, rect, nBankPosition) {}
  ~CContourStudyFrame() override;

  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnLButtonDown(UINT nFlags, int x, int y) override;
  void OnLButtonUp(UINT nFlags, int x, int y) override;
  void OnMouseMove(UINT nFlags, int x, int y) override;
  void UpdateCursor(UINT nFlags, int x, int y) override;
  void SetRect(const CRect& rect) override;
  void GetMinimumGraphSize(int* pWidth, int* pHeight) const override;
  // Copy and paste of the contour, then the frame base's commands; a colour pick redraws the frame.
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  // The frame base's menu with the contour items.
  BOOL BuildContextMenu() override;
  // A row a visible value: its name, then its value and unit (or "*****"), each given to the
  // document's results too; the contour then follows the image.
  void UpdateResultsTable(int left, int top, int right, int bottom) override;
  // The displayed values' visibility under their settings names.
  void SaveSettings(BOOL bFull, const CString& strProfile) override { SaveSettingsOf(*this, bFull, strProfile); }
  BOOL LoadSettings(BOOL bFull, const CString& strProfile) override { return LoadSettingsOf(*this, bFull, strProfile); }
  using CMetrologyReserve::LoadSettings;
  BOOL ExchangeSettings(CSettingsExchange& x) override;

  // The image rectangle of a frame rectangle: the graph area in the studiable's proportions.
  CRect GetImageRect(const CRect& frame) const;
  // An empty open contour limited to the image; a drag in progress ends.
  void ResetContour();
  // The contour follows the image rectangle.
  void UpdateContourLimits();
  // m_ContourPoints again from the contour.
  void RefreshContourPoints();
  int GetContourPointCount() const { return m_pContour ? m_pContour->GetPointCount() : 0; }
  // The one button: centred in the results area, half its width wide and kButtonHeight high.
  CRect GetButtonRect(const CRect& results) const;
  const CKXMatrix16* Surface() const;
  BOOL Visible(int nValue) const;
  // The contour of the clipboard in place of this one (clamped to the image); FALSE without one.
  BOOL TakeStoredContour();
  // The contour as the outline of a new mask of the surface's size: inside, outline and outside
  // values; null when it cannot be made.
  std::unique_ptr<CMask> FillContourMask(const CKXMatrix16& surface, BYTE inside, BYTE outline, BYTE outside) const;

  std::unique_ptr<CSnake> m_pContour;
  std::vector<CRealPoint> m_ContourPoints;
  CRect m_rcCursorClip;
  CDragCursorClip m_dragClip;
  CPoint m_ptLastMouse;
  int m_nDragMode = DRAG_NONE;
  BOOL m_bButtonPressed = FALSE;

 protected:
  // The study's buttons: the index of the button under pt (-1 none) while they are shown. By default
  // one button, GetButtonRect of the results area, until the study has its results.
  virtual int ButtonAt(const CPoint& pt) const;
  virtual void PressButton(int nButton);
  // The button pressed, released at pt (inside it or not); FALSE when none was pressed. The one
  // button released over itself with more than two points closes the contour and runs ButtonReleased.
  virtual BOOL ReleaseButton(const CPoint& pt);
  virtual void ButtonReleased() {}
  virtual BOOL HasResults() const = 0;
  // The contour's shape changed by the mouse or the keys.
  virtual void ContourEdited() = 0;
  // A contour of the clipboard took this one's place.
  virtual void ContourPasted() {}
  // A button is held down (the pointer then keeps the cursor it has).
  virtual BOOL IsButtonHeld() const { return FALSE; }
  // The keys held to drag the whole contour (none: a press on its body drags it). Where keys are
  // asked for, Shift over the image hands the pointer to the page and a grab leaves the contour
  // closed until it changes.
  virtual UINT BodyDragKeys() const { return 0; }
  // The displayed values, in their order: none by default.
  virtual std::span<const TValueRow> GetValueRows() const { return {}; }
  int GetValueCount() const { return static_cast<int>(GetValueRows().size()); }
  const WCHAR* GetValueKey(int nValue) const;
  // The displayed value's number (NO_VALUE when there is none) and unit.
  virtual double Value(int) const;
  virtual CString ValueUnit(int, const CKXMatrix16*) const { return CString(); }
  void ReleaseClip();
  void UpdateViews();
  // A press at pt grabs the contour's body (with the keys it asks for).
  BOOL GrabsBody(UINT nFlags, const CPoint& pt) const;
  // The contour drawn into the image: the outline, closed when closed, and its handles.
  void DrawContour(CDC* pDC, const CRect& image, int nPenWidth) const;
  // The frame base's drawing, then the surface image in the graph, outlined, with the contour over it.
  // FALSE when nothing is drawn (a page that does not print the frame); else the layout in device
  // pixels and the image rectangle.
  BOOL DrawContourImage(CDC* pDC, int left, int top, int right, int bottom, TImageResultsLayout& layout, CRect& image);
  // The contour image, then the results list once the study has its results. TRUE when the study's
  // buttons are to be drawn (a contour, no results yet), with the results area and the image
  // rectangle in device pixels.
  BOOL DrawContourStudy(CDC* pDC, int left, int top, int right, int bottom, CRect& results, CRect& image);
  // The box outlined round the image: the image itself.
  virtual CRect ImageOutline(const CRect& image, const CRect&) const { return image; }
  // The contour object of an archive: null gives an empty contour, points that are no number are
  // an archive error, the others are brought onto the image.
  void ReadContour(CArchive& ar);
  // The contour object of an archive checked and brought onto the image, or null.
  static std::unique_ptr<CSnake> ReadContourObject(CArchive& ar);
  // Copy (41173) and paste (41174): handled, or -1 for another command.
  int OnContourCommand(UINT nID);
  BOOL UpdateContourCommand(CCmdUI* pCmdUI) const;
  // The contour menu items after the background colour: non-measured colour, colour scale, copy, paste;
  // the frame's own follow them.
  CMenuInserter InsertContourMenuItems();
};
