// Image lists: equal-sized images, each with an optional monochrome mask (1 keeps what lies below),
// added from bitmap strips, icons or a bitmap resource, and drawn opaque, transparent or as masks.
// Toolbars, menus and list views keep their button and item images in them.
#pragma once

#include <vector>

#include "DC.h"

typedef struct HIMAGELIST__* HIMAGELIST;

#define ILC_MASK 0x00000001
#define ILC_COLOR 0x00000000
#define ILC_COLORDDB 0x000000FE
#define ILC_COLOR4 0x00000004
#define ILC_COLOR8 0x00000008
#define ILC_COLOR16 0x00000010
#define ILC_COLOR24 0x00000018
#define ILC_COLOR32 0x00000020

#define ILD_NORMAL 0x00000000
#define ILD_TRANSPARENT 0x00000001
#define ILD_MASK 0x00000010
#define ILD_IMAGE 0x00000020

#define CLR_NONE 0xFFFFFFFFL
#define CLR_DEFAULT 0xFF000000L

struct IMAGEINFO {
  HBITMAP hbmImage;  // the list's own bitmaps: not to be deleted or selected elsewhere for long
  HBITMAP hbmMask;
  int Unused1;
  int Unused2;
  RECT rcImage;  // the image within hbmImage
};

class CImageList : public CObject {
 public:
  CImageList() = default;
  ~CImageList() override;
  CImageList(const CImageList&) = delete;
  CImageList& operator=(const CImageList&) = delete;

  HIMAGELIST m_hImageList = nullptr;
  operator HIMAGELIST() const { return m_hImageList; }
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }

  // Images of cx x cy; nFlags: an ILC_COLOR depth (images are kept as 32-bit) and ILC_MASK.
  BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
  // The bitmap resource cut into images cx wide; crMask marks the transparent pixels (CLR_NONE: none).
  BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask);
  BOOL DeleteImageList();
  BOOL Attach(HIMAGELIST hImageList);
  HIMAGELIST Detach();

  int GetImageCount() const;
  BOOL GetImageSize(CSize& size) const;
  // A strip: one image per cx of its width (at least one). The index of the first, or -1.
  int Add(CBitmap* pbmImage, CBitmap* pbmMask);
  int Add(CBitmap* pbmImage, COLORREF crMask);
  int Add(HICON hIcon);
  BOOL Replace(int nImage, CBitmap* pbmImage, CBitmap* pbmMask);
  // nImage -1 appends; the index of the image, or -1
  int Replace(int nImage, HICON hIcon);
  // -1 removes every image
  BOOL Remove(int nImage);

  BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle);
  // The image greyed, as a disabled button shows it: its dark pixels in the shadow colour over the
  // highlight colour one pixel down and right; light and transparent pixels leave the target alone.
  BOOL DrawDisabled(CDC* pDC, int nImage, POINT pt);
  COLORREF SetBkColor(COLORREF cr);
  COLORREF GetBkColor() const;
  BOOL GetImageInfo(int nImage, IMAGEINFO* pImageInfo) const;
  // a new icon of the image (owned by the caller), or null
  HICON ExtractIcon(int nImage);
};

BOOL ImageList_GetIconSize(HIMAGELIST himl, int* cx, int* cy);
int ImageList_GetImageCount(HIMAGELIST himl);
BOOL ImageList_Draw(HIMAGELIST himl, int i, HDC hdcDst, int x, int y, UINT fStyle);
