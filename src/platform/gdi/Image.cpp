/*
 * Holds one bitmap handle and loads, saves and draws it. Both Load forms end in LoadBytes, which
 * checks the size limits, decodes through Qt and attaches the result. Saving runs the other way: a
 * format is chosen from a GUID or the file name, the bitmap is encoded in memory, and the bytes
 * are then written out, except for GIF, which has a writer of its own. The object owns its handle,
 * so replacing or destroying it deletes the bitmap, and only Detach gives it away. Failures come
 * back as result codes, and CException is caught around the file work in loading and saving.
 */
#include "Image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <cstring>
#include <new>
#include <vector>

#include "CString.h"
#include "File.h"
#include "GdiInternal.h"
#include "GdiQt.h"
#include "ImageFiles.h"

namespace {

// Returns null for a GUID not listed here, which both Save forms report as E_INVALIDARG.
const char* FormatName(const GUID& guid) {
  if (guid == Gdiplus::ImageFormatJPEG) return "JPG";
  if (guid == Gdiplus::ImageFormatPNG) return "PNG";
  if (guid == Gdiplus::ImageFormatBMP) return "BMP";
  if (guid == Gdiplus::ImageFormatGIF) return "GIF";
  return nullptr;
}

const char* FormatOfPath(const CString& strPath) {
  // Without a dot, ReverseFind gives -1 and Mid(0) returns the whole name. The separate test for a
  // missing dot therefore has to come before the comparisons, or a file called just "png" would be
  // taken for a PNG. Unknown extensions fall back to JPG.
  CString ext = strPath.Mid(strPath.ReverseFind(u'.') + 1);
  ext.MakeLower();
  if (strPath.ReverseFind(u'.') < 0) return "JPG";
  if (ext == u"png") return "PNG";
  if (ext == u"bmp" || ext == u"dib") return "BMP";
  if (ext == u"gif") return "GIF";
  return "JPG";
}

// Encodes the bitmap; an empty array when there is none or the encoder fails.
QByteArray Encode(HBITMAP hBitmap, const char* pszFormat) {
  if (hBitmap == nullptr || pszFormat == nullptr) return {};
  gdi::EnsureGuiApplication();
  const QImage image = QGdiImageFromBitmap(hBitmap);
  if (image.isNull()) return {};
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, pszFormat);
  if (std::strcmp(pszFormat, "JPG") == 0) writer.setQuality(90);
  if (!writer.write(image)) return {};
  return bytes;
}

}  // namespace

CImage::~CImage() { Destroy(); }

// The old bitmap goes first, so a failed call leaves the object empty. Only a zero height is
// refused; a negative one is passed on, which in a DIB header means rows from the top down.
BOOL CImage::Create(int nWidth, int nHeight, int nBPP, DWORD) {
  Destroy();
  if (nWidth <= 0 || nHeight == 0) return FALSE;
  if (nBPP != 1 && nBPP != 4 && nBPP != 8 && nBPP != 16 && nBPP != 24 && nBPP != 32) return FALSE;
  // Room for the header and the largest colour table, 256 entries. Zero filling covers the header
  // fields and the entries that are not set below.
  std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
  auto* pbmi = reinterpret_cast<BITMAPINFO*>(info.data());
  pbmi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  pbmi->bmiHeader.biWidth = nWidth;
  pbmi->bmiHeader.biHeight = nHeight;
  pbmi->bmiHeader.biPlanes = 1;
  pbmi->bmiHeader.biBitCount = static_cast<WORD>(nBPP);
  pbmi->bmiHeader.biCompression = BI_RGB;
  if (nBPP <= 8) {
    const int nColours = 1 << nBPP;
    for (int i = 0; i < nColours; ++i) {
      // An even grey ramp from black to white: at 4 bits the step is 255 / 15 = 17, and at 1 bit
      // the two entries are 0 and 255.
      const BYTE v = static_cast<BYTE>(i * 255 / (nColours - 1));
      pbmi->bmiColors[i] = RGBQUAD{v, v, v, 0};
    }
  }
  void* pBits = nullptr;
  m_hBitmap = ::CreateDIBSection(nullptr, pbmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
  return m_hBitmap != nullptr ? TRUE : FALSE;
}

void CImage::Destroy() {
  if (m_hBitmap != nullptr) ::DeleteObject(m_hBitmap);
  m_hBitmap = nullptr;
}

// Takes over the handle. Attaching the one already held must do nothing, because Destroy would
// delete the very bitmap that is about to be stored.
void CImage::Attach(HBITMAP hBitmap) {
  if (hBitmap == m_hBitmap) return;
  Destroy();
  m_hBitmap = hBitmap;
}

// The caller owns the bitmap afterwards, and the destructor no longer deletes it.
HBITMAP CImage::Detach() {
  HBITMAP h = m_hBitmap;
  m_hBitmap = nullptr;
  return h;
}

// Gives 0 when there is no bitmap or it cannot be queried, as do GetHeight and GetBPP.
int CImage::GetWidth() const {
  BITMAP bm{};
  return m_hBitmap != nullptr && ::GetObject(m_hBitmap, sizeof(bm), &bm) != 0 ? bm.bmWidth : 0;
}

int CImage::GetHeight() const {
  BITMAP bm{};
  return m_hBitmap != nullptr && ::GetObject(m_hBitmap, sizeof(bm), &bm) != 0 ? bm.bmHeight : 0;
}

int CImage::GetBPP() const {
  BITMAP bm{};
  return m_hBitmap != nullptr && ::GetObject(m_hBitmap, sizeof(bm), &bm) != 0 ? bm.bmBitsPixel * bm.bmPlanes : 0;
}

HRESULT CImage::LoadBytes(const BYTE* pData, size_t nBytes) {
  if (nBytes == 0) return E_FAIL;
  if (nBytes > kMaxBytes) return E_OUTOFMEMORY;
  gdi::EnsureGuiApplication();
  // Wraps the caller's bytes without copying them, so pData has to stay valid until decoding is
  // done; nothing keeps it after this call.
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(pData), static_cast<qsizetype>(nBytes));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Qt takes this limit in megabytes, so the pixel limit is converted at 4 bytes a pixel.
  reader.setAllocationLimit(static_cast<int>(kMaxPixels * 4 / (1024 * 1024)));
  const QSize size = reader.size();  // from the header, before any pixel
  if (!size.isValid()) return E_FAIL;
  // One factor is widened first, since the product of two large sides could overflow an int.
  if (static_cast<long long>(size.width()) * size.height() > kMaxPixels) return E_OUTOFMEMORY;
  QImage image;
  try {
    if (!reader.read(&image) || image.isNull()) return E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  HBITMAP h = QGdiBitmapFromImage(image);
  if (h == nullptr) return E_OUTOFMEMORY;
  // Reached only when everything has worked, so a failed load leaves the previous picture in
  // place.
  Attach(h);
  return S_OK;
}

HRESULT CImage::Load(LPCTSTR pszFileName) {
  if (pszFileName == nullptr || *pszFileName == 0) return E_INVALIDARG;
  CFile file;
  if (!file.Open(pszFileName, CFile::modeRead | CFile::shareDenyNone)) return E_FAIL;
  return Load(&file);
}

// Reads from the current position to the end of the stream, so a picture may follow other data but
// must be the last thing in it. The remaining length is checked before the buffer is allocated.
HRESULT CImage::Load(CFile* pStream) {
  if (pStream == nullptr) return E_INVALIDARG;
  try {
    const ULONGLONG nLength = pStream->GetLength();
    const ULONGLONG nPosition = pStream->GetPosition();
    if (nPosition >= nLength) return E_FAIL;
    if (nLength - nPosition > kMaxBytes) return E_OUTOFMEMORY;
    std::vector<BYTE> bytes(static_cast<size_t>(nLength - nPosition));
    const UINT nRead = pStream->Read(bytes.data(), static_cast<UINT>(bytes.size()));
    // Passes on the number of bytes actually read, which may be less than was asked for; zero ends
    // in E_FAIL.
    return LoadBytes(bytes.data(), nRead);
  } catch (const CException&) {
    return E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CImage::Save(LPCTSTR pszFileName, const GUID& guidFileType) const {
  if (pszFileName == nullptr || *pszFileName == 0) return E_INVALIDARG;
  // GUID_NULL leaves the choice to the extension, so "a.dib" is saved as BMP.
  const char* pszFormat = guidFileType == GUID_NULL ? FormatOfPath(CString(pszFileName)) : FormatName(guidFileType);
  if (pszFormat == nullptr) return E_INVALIDARG;
  if (std::strcmp(pszFormat, "GIF") == 0) {
    // GIF goes through the program's own writer (the toolkit has no GIF encoder).
    return m_hBitmap != nullptr && SaveBitmapAsPicture(m_hBitmap, CString(pszFileName), PictureFormat::Gif) ? S_OK
                                                                                                         : E_FAIL;
  }
  // Encoding comes before the file is opened, because modeCreate empties an existing file; if it
  // fails, the old file is still intact.
  const QByteArray bytes = Encode(m_hBitmap, pszFormat);
  if (bytes.isEmpty()) return E_FAIL;
  try {
    CFile file(pszFileName, CFile::modeCreate | CFile::modeWrite);
    file.Write(bytes.constData(), static_cast<UINT>(bytes.size()));
    // Closed inside the try, so that an exception from closing also becomes E_FAIL.
    file.Close();
  } catch (const CException&) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CImage::Save(CFile* pStream, const GUID& guidFileType) const {
  if (pStream == nullptr) return E_INVALIDARG;
  const char* pszFormat = FormatName(guidFileType);
  // There is no file name to fall back on, so the GUID must name a format. GIF is refused because
  // its writer is given a path, not a stream.
  if (pszFormat == nullptr || std::strcmp(pszFormat, "GIF") == 0) return E_INVALIDARG;
  const QByteArray bytes = Encode(m_hBitmap, pszFormat);
  if (bytes.isEmpty()) return E_FAIL;
  try {
    pStream->Write(bytes.constData(), static_cast<UINT>(bytes.size()));
  } catch (const CException&) {
    return E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

BOOL CImage::Draw(HDC hDestDC, int xDest, int yDest, int nDestWidth, int nDestHeight) const {
  if (m_hBitmap == nullptr || hDestDC == nullptr) return FALSE;
  HDC hMem = ::CreateCompatibleDC(hDestDC);
  if (hMem == nullptr) return FALSE;
  // The previous object is selected back before the context is deleted, so m_hBitmap is not left
  // selected in it and can be used or deleted later.
  HGDIOBJ hOld = ::SelectObject(hMem, m_hBitmap);
  const BOOL bOk = ::StretchBlt(hDestDC, xDest, yDest, nDestWidth, nDestHeight, hMem, 0, 0, GetWidth(), GetHeight(),
                                SRCCOPY);
  ::SelectObject(hMem, hOld);
  ::DeleteDC(hMem);
  return bOk;
}

// Draws at the bitmap's own size with a raster operation chosen by the caller, where Draw
// stretches and always copies.
BOOL CImage::BitBlt(HDC hDestDC, int xDest, int yDest, DWORD dwROP) const {
  if (m_hBitmap == nullptr || hDestDC == nullptr) return FALSE;
  HDC hMem = ::CreateCompatibleDC(hDestDC);
  if (hMem == nullptr) return FALSE;
  HGDIOBJ hOld = ::SelectObject(hMem, m_hBitmap);
  const BOOL bOk = ::BitBlt(hDestDC, xDest, yDest, GetWidth(), GetHeight(), hMem, 0, 0, dwROP);
  ::SelectObject(hMem, hOld);
  ::DeleteDC(hMem);
  return bOk;
}
