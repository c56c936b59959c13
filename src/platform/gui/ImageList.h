// Image lists: equal-sized images kept side by side in one bitmap, drawn with a mask colour. Toolbars,
// menus and the list and tree controls take their pictures from them.
#pragma once

#include <memory>

#include "GdiObject.h"
#include "Geometry.h"

#define ILC_MASK 0x0001
#define ILC_COLOR 0x0000
#define ILC_COLOR4 0x0004
#define ILC_COLOR8 0x0008
#define ILC_COLOR24 0x0018
#define ILC_COLOR32 0x0020
#define ILD_NORMAL 0x0000
#define ILD_TRANSPARENT 0x0001
#define ILD_MASK 0x0010
#define ILD_BLEND50 0x0004
#define CLR_NONE 0xFFFFFFFFL
#define CLR_DEFAULT 0xFF000000L

class CDC;
struct QImageListData;
typedef QImageListData* HIMAGELIST;

class CImageList {
 public:
  CImageList();
  ~CImageList();
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
  // The strip bitmap's images, cut at the list's width; the mask colour marks transparent pixels.
  BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask);
  BOOL DeleteImageList();
  HIMAGELIST GetSafeHandle() const { return m_pData.get(); }
  operator HIMAGELIST() const { return m_pData.get(); }

  int GetImageCount() const;
  BOOL GetImageSize(CSize& size) const;
  // Adds every image of the bitmap (its width divided by the list's); the index of the first, or -1.
  int Add(CBitmap* pbmImage, COLORREF crMask);
  int Add(CBitmap* pbmImage, CBitmap* pbmMask);
  BOOL Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask);
  BOOL Remove(int nImage);
  // Copies image nSrc of another list over image nDst of this one (same size).
  BOOL Copy(int nDst, CImageList* pSrc, int nSrc);
  COLORREF SetBkColor(COLORREF cr);
  COLORREF GetBkColor() const;
  BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle);
  // Draws the image greyed (the look of a disabled button).
  BOOL DrawDisabled(CDC* pDC, int nImage, POINT pt);

 private:
  std::unique_ptr<QImageListData> m_pData;
};
