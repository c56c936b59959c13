// The picture of bitmap and button frames: a shared reference to one picture (a copy shares it),
// loaded from a picture file, made from an icon resource or a bitmap, measured in pixels and archived
// compressed inside the document with its file's bytes unchanged.
#pragma once

#include <memory>

#include "CString.h"
#include "KXReserveButton.h"
#include "WinGdi.h"

class CArchive;
class CPicture;
class CWnd;

class CIPicture : public IKXButtonPicture {
 public:
  CIPicture() = default;
  CIPicture(const CIPicture&) = default;
  CIPicture& operator=(const CIPicture&) = default;
  virtual ~CIPicture() = default;

  // Schema 2 stored: flag, compressed length, zlib bytes, file size, 64 zero bytes. Schemas 1 and 2
  // read; another is the bad-schema archive error. A picture that does not decode leaves none.
  virtual void Serialize(CArchive& ar);
  // FALSE, the picture kept, when the file is missing, unreadable or no picture.
  virtual BOOL LoadFromFile(const CString& strPath);

  // Width and height in the window's device pixels; in HIMETRIC without a window; 0 x 0 without picture.
  SIZE GetPixelSize(CWnd* pWnd) const;
  // A negative id does nothing; a failed creation leaves no picture.
  void SetFromIcon(int nIconId);
  // The picture takes the bitmap; on failure the held picture stays and the error is returned.
  HRESULT SetFromBitmap(HBITMAP hBitmap);
  // A picture of a file's bytes (metafiles among them); FALSE, the held picture kept, when they do not decode.
  BOOL SetFromBytes(const BYTE* pData, size_t nBytes);
  BOOL HasPicture() const { return m_pPicture != nullptr; }
  const CPicture* GetPicture() const { return m_pPicture.get(); }

  CSize GetPixelSize() const override;
  void Render(CDC* pDC, const CRect& rect) override;

  // What a document may hold of one picture, compressed or not.
  static constexpr ULONGLONG kMaxStoredBytes = 256ull * 1024 * 1024;

 private:
  std::shared_ptr<CPicture> m_pPicture;
};
