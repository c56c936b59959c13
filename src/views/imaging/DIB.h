// CDIB: the 8-bit (or deeper) device-independent bitmap studiables are rendered into, addressable as
// memory (bottom-up rows), with its colour table; drawn stretched, zoomed, transparent or posterised.
#pragma once

#include <vector>

#include "DC.h"
#include "UserMessage.h"

class CFile;
class CKXPalette;
class CWnd;

class CDIB : public CBitmap {
  DECLARE_SERIAL(CDIB)
 public:
  CDIB();
  explicit CDIB(HBITMAP hBitmap);
  CDIB(const CDIB& other);
  CDIB& operator=(const CDIB&) = delete;
  ~CDIB() override;

  void Serialize(CArchive& ar) override;
  virtual BOOL Create(int nWidth, int nHeight, int nBitsPerPixel);
  // The same, a lack of memory told to the receiver (null: to nobody) instead of in a box.
  BOOL Create(int nWidth, int nHeight, int nBitsPerPixel, PFN_USER_MESSAGE pfnMessage);
  virtual void Fill(BYTE nValue);
  virtual BOOL LoadBitmapResource(UINT nID, UINT nFlags = 0);
  virtual BOOL ReadBitmapFile(CFile& file);
  virtual BOOL LoadBitmapFile(const CString& strPath);
  // pZoom: x0, x1, y0, y1 fractions of the rectangle (null: the whole rectangle)
  virtual BOOL DrawInRect(CDC* pDC, int nLeft, int nTop, int nRight, int nBottom, int nColorLevels = 1,
                          const double* pZoom = nullptr, BOOL bTransparent = FALSE, int nTransparentIndex = 253,
                          DWORD dwRop = SRCCOPY, int nStretchMode = COLORONCOLOR);

  BYTE* GetPixelAddress(int x, int y) const;
  BOOL SetColorTable(int nFirst, int nCount, const RGBQUAD* pEntries);
  BOOL SetColorTableEntry(int nEntry, int nStandardColor);
  // new[] array of 2, 16 or 256 entries (the three masks as 3 entries for 16 bits and more); delete[] it
  RGBQUAD* GetColorTable() const;
  int GetColorTableSize() const;
  BOOL Attach(HGDIOBJ hBitmap);
  BOOL DeleteObject();
  void ClearDescription();
  BOOL SaveWithDialog(CWnd* pParent);
  // format: 1 JPEG, 2 BMP, 3 GIF, 4 PNG (the dialog's filter indices)
  BOOL SaveToFile(const CString& strPath, int nFormat) const;

  int Width() const { return m_bm.bmWidth; }
  int Height() const { return m_bm.bmHeight; }
  int BitsPerPixel() const { return m_bm.bmBitsPixel; }
  int Stride() const { return m_bm.bmWidthBytes; }
  BYTE* Bits() const { return static_cast<BYTE*>(m_bm.bmBits); }

  BITMAP m_bm;  // the bitmap description

 private:
  BOOL RefreshDescription();
  BOOL AttachSection(HBITMAP hSection);
};

// A new bitmap made by Create, or null when it cannot be made (memory included). Owned by the caller.
CDIB* NewDIB(int nWidth, int nHeight, int nBitsPerPixel);
// The same, a lack of memory told to the receiver (null: to nobody) instead of in a box.
CDIB* NewDIB(int nWidth, int nHeight, int nBitsPerPixel, PFN_USER_MESSAGE pfnMessage);

// Saves as a BMP file the image of an object that renders itself into a bitmap (CopyToDIB, as the
// textures of the 3-D view do). FALSE without object, when it cannot render, or when the file fails.
template <class T>
BOOL SaveObjectImageAsBmp(T* pObject, const CString& strPath) {
  if (pObject == nullptr) return FALSE;
  CDIB dib;
  return pObject->CopyToDIB(&dib) && dib.SaveToFile(strPath, 2);
}

// BMP bytes of the bitmap (file header, 40-byte header, table, rows)
BOOL WriteBmpBytes(const CDIB& dib, std::vector<BYTE>& bytes);

BOOL ApplyPaletteToDIB(int nCount, const CKXPalette* pPalette, CDIB* pDIB, int nRamp = 250, int nFirstRamp = 0,
                       int nFirstEntry = 0);
BOOL SetPaletteRangeInDIB(CDIB* pDIB, const CKXPalette* pPalette, int nLastRamp, int nFirstEntry, int nLastEntry,
                          BOOL bReversed);
BOOL DrawDIBLine(CDIB* pDIB, int x0, int y0, int x1, int y1, int nIndex);
BOOL DrawDIBLineOnDC(int nIndex, CDC* pDC, CDIB* pDIB, int x0, int y0, int x1, int y1);
BOOL DrawDIBEllipse(CDIB* pDIB, int nLeft, int nTop, int nRight, int nBottom, int nPenIndex, int nBrushIndex);
BOOL DrawIndexedEllipse(CDC* pDC, int nLeft, int nTop, int nRight, int nBottom, int nPenIndex, int nBrushIndex);
BOOL CopyColorTable(const CDIB* pSource, CDIB* pDest);
int DIBNumColors(const void* pPackedHeader);
BOOL IsInfoHeader(const void* pPackedHeader);
void DrawErrorBox(LPCRECT lpRect, CDC* pDC, const CString& strText);
BOOL BlitDIB(CDIB* pDIB, CDC* pDC, CDC* pMemDC, LPCRECT lpDest, DWORD dwRop);
HBITMAP CreateBitmapFromDIB(int nWidth, int nHeight, CDC* pDC);
