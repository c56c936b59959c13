// The push button that page frames draw (button frames, operator frames shown as a button): a 3-D
// face with a caption in the sans face and an optional picture at its left.
#pragma once

#include "CString.h"
#include "DC.h"
#include "Wnd.h"

// The picture a button shows: its size in pixels and its drawing into a rectangle. The picture
// class of the frames implements it.
class IKXButtonPicture {
 public:
  virtual CSize GetPixelSize() const = 0;
  virtual void Render(CDC* pDC, const CRect& rect) = 0;

 protected:
  ~IKXButtonPicture() = default;
};

struct TReserveButton {
  CWnd* pWnd = nullptr;  // the window that owns the picture
  int nPressed = 0;      // 1 pressed
  int nMinHeight = 0;
  BOOL bDisabled = FALSE;
  int nFontSize = 12;
  CString strCaption;
  int nLayout = 0;  // 0 centred in the rectangle, 1 at its top left, 2 filling it
  IKXButtonPicture* pPicture = nullptr;
  CRect rect;
};

// Width: the caption's width + 6 x margin 2 + the picture's width; height: the larger of the
// picture's height and 20. A printing context scales the font and margin to its resolution.
CSize MeasureReserveButton(CWnd* pWnd, IKXButtonPicture* pPicture, CDC* pDC, int nFontSize, const CString& strCaption);
// Draws the button; its width and height.
CSize DrawReserveButton(const TReserveButton& button, CDC* pDC);
// Why a button is disabled, in small grey text centred under it, or over it when the room leaves no
// space below.
void DrawReserveButtonHint(CDC* pDC, const CRect& button, const CRect& room, const CString& strHint);
