// A bitmap resource stretched over the rectangle of a placeholder control of a dialog (pictures of
// the welcome, page and operator dialogs).
#pragma once

#include "Wnd.h"

class CImageControl : public CWnd {
  DECLARE_DYNAMIC(CImageControl)

 public:
  CImageControl() = default;
  ~CImageControl() override;
  // A visible, disabled child nID of pParent over the placeholder's window rectangle, showing bitmap
  // nBitmap (grey shades mapped to the system's; with bTransparent its background colour becomes the
  // window colour). 0 when the placeholder or the bitmap is missing or the window cannot be made.
  BOOL CreateOverControl(CWnd* pParent, UINT nID, UINT nPlaceholder, UINT nBitmap, BOOL bTransparent);
  void SetFrame(BOOL bFrame) { m_bFrame = bFrame; }
  HBITMAP GetBitmap() const { return m_hBitmap; }

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPaint();

  UINT m_nPlaceholder = 0;
  UINT m_nBitmap = 0;
  HBITMAP m_hBitmap = nullptr;
  BOOL m_bTransparent = FALSE;
  BOOL m_bFrame = FALSE;
};
