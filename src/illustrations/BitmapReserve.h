// The "Bitmap" illustration: one picture from a file or the clipboard stretched to the frame, kept in
// its own format; an empty frame shows a white rectangle with its two diagonals.
#pragma once

#include "IPicture.h"
#include "RectReserve.h"

class CBitmapReserve : public CRectReserve {
  DECLARE_SERIAL(CBitmapReserve)
 public:
  static constexpr UINT kSchema = 11;

  CBitmapReserve();
  CBitmapReserve(CView* pView, const CRect& rect, int nBankPosition = -1);

  void Serialize(CArchive& ar) override;
  BOOL InitReserve() override { return TRUE; }
  void DoDrawings(CDC* pDC, int left, int top, int right, int bottom) override;
  CReserve* Clone() const override;
  void OnLButtonDblClk(UINT nFlags, int x, int y) override;
  BOOL OnCommand(UINT nID) override;
  void OnUpdateCommandUI(CCmdUI* pCmdUI) override;
  BOOL CanExportImage() const override { return TRUE; }
  BOOL CanPaste() const override;
  // From the clipboard at the picture's natural size, as the page view asks.
  void Paste() override { Paste(TRUE); }
  int GetMinWidth() const override { return 4; }
  int GetMinHeight() const override { return 4; }
  void SaveSettings(BOOL bFullPath, const CString& strProfile) override;
  BOOL LoadSettings(BOOL bFullPath, const CString& strProfile) override;
  using CRectReserve::LoadSettings;
  void DeleteSettings(const CString& strProfile) override;
  BOOL BuildContextMenu() override;
  void ShowPropertiesBar() override;
  // The frame fitted to the picture's proportions, keeping its width or its height; the frame itself
  // without a picture or with one of no area.
  CRect GetContentRect() const override;

  // Asks for a picture file and loads it; FALSE (the picture kept) on cancel or a file that does not decode.
  BOOL LoadFromFile();
  // The picture of the file without asking; FALSE, the picture kept, when it does not decode.
  BOOL LoadPicturePath(const CString& strPath);
  void Paste(BOOL bNaturalSize);
  BOOL PasteEnhMetafile();
  BOOL PasteBitmap();
  void SetNaturalSize();
  // Whether the normalising commands would change the frame.
  BOOL CanNormalise() const;

  CIPicture m_Picture;
  BOOL m_bKeepWidth = FALSE;

 protected:
  void InitDefaults();
  void Redraw();
};
