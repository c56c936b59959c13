// CImage: a bitmap with its picture codecs. Loading and saving go through files or any CFile (a
// CMemFile is the memory stream that archives use). Decoding is size-limited: a picture whose header
// claims more than kMaxPixels pixels, or more than kMaxBytes of encoded data, is refused before any
// pixel is decoded.
#pragma once

#include <cstddef>

#include "Rpc.h"
#include "WinGdi.h"

class CFile;
class CString;

// The picture formats of the imaging library, by their well-known identifiers.
namespace Gdiplus {
inline constexpr GUID ImageFormatBMP = {0xb96b3cab, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr GUID ImageFormatJPEG = {0xb96b3cae, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr GUID ImageFormatPNG = {0xb96b3caf, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
inline constexpr GUID ImageFormatGIF = {0xb96b3cb0, 0x0728, 0x11d3, {0x9d, 0x7b, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
}  // namespace Gdiplus
inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

class CImage {
 public:
  static constexpr long long kMaxPixels = 64ll * 1024 * 1024;
  static constexpr size_t kMaxBytes = 256u * 1024 * 1024;

  CImage() = default;
  ~CImage();  // deletes the bitmap it holds
  CImage(const CImage&) = delete;
  CImage& operator=(const CImage&) = delete;

  // A new bitmap (1, 4, 8, 16, 24 or 32 bits per pixel; negative height: top-down). FALSE on failure.
  BOOL Create(int nWidth, int nHeight, int nBPP, DWORD dwFlags = 0);
  void Destroy();
  BOOL IsNull() const { return m_hBitmap == nullptr; }

  // The image takes the bitmap (deleting the one it held); Detach hands it back to the caller.
  void Attach(HBITMAP hBitmap);
  HBITMAP Detach();
  operator HBITMAP() const { return m_hBitmap; }

  int GetWidth() const;
  int GetHeight() const;
  int GetBPP() const;

  // Loading replaces the held bitmap only on success. From a stream: its bytes from the current
  // position to its end. S_OK, or E_FAIL (not a picture, damaged), E_OUTOFMEMORY (beyond the limits),
  // E_INVALIDARG.
  HRESULT Load(LPCTSTR pszFileName);
  HRESULT Load(CFile* pStream);
  // GUID_NULL chooses the format by the file's extension (JPEG when it has none known). Writes at the
  // stream's position. E_FAIL when there is no bitmap or the encoder fails.
  HRESULT Save(LPCTSTR pszFileName, const GUID& guidFileType = GUID_NULL) const;
  HRESULT Save(CFile* pStream, const GUID& guidFileType) const;

  // Drawing the whole image into a context (a stretch when the sizes differ).
  BOOL Draw(HDC hDestDC, int xDest, int yDest, int nDestWidth, int nDestHeight) const;
  BOOL BitBlt(HDC hDestDC, int xDest, int yDest, DWORD dwROP = SRCCOPY) const;

 private:
  HRESULT LoadBytes(const BYTE* pData, size_t nBytes);

  HBITMAP m_hBitmap = nullptr;
};
