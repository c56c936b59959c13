/*
 * Holds one picture behind a shared pointer and fills it from a file, an icon, a bitmap, raw bytes
 * or an archive. The file, bitmap and byte paths decode into a local pointer and replace the held
 * picture only on success, while the icon and archive paths may leave none. Replacing the pointer
 * changes this object alone, so copies that shared the old picture keep it. Measuring, drawing and
 * storing all accept an object without a picture.
 */
#include "IPicture.h"

#include <zlib.h>

#include <vector>

#include "Archive.h"
#include "DC.h"
#include "File.h"
#include "ModelArchive.h"
#include "Picture.h"
#include "Resources.h"
#include "WndDC.h"
#include "Saturated.h"

namespace {

constexpr size_t kPictureReservedBytes = 64;

LONG ReadPictureLong(CArchive& ar) {
  LONG v = 0;
  ar >> v;
  return v;
}

}  // namespace

BOOL CIPicture::LoadFromFile(const CString& strPath) {
  try {
    CFile file;
    if (!file.Open(strPath, CFile::modeRead | CFile::shareDenyWrite)) return FALSE;
    const ULONGLONG n = file.GetLength();
    // The bound comes before the allocation; it also keeps n well inside UINT, so the narrowing
    // casts below lose nothing.
    if (n == 0 || n > kMaxStoredBytes) return FALSE;
    std::vector<BYTE> bytes(static_cast<size_t>(n));
    if (file.Read(bytes.data(), static_cast<UINT>(n)) != n) return FALSE;
    std::unique_ptr<CPicture> p = CPicture::FromBytes(bytes.data(), bytes.size());
    if (!p) return FALSE;
    m_pPicture = std::move(p);
    return TRUE;
  } catch (const CException&) {
    return FALSE;
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
}

SIZE CIPicture::GetPixelSize(CWnd* pWnd) const {
  if (!m_pPicture) return SIZE{0, 0};
  SIZE s = m_pPicture->GetSize();
  if (pWnd) {
    CClientDC dc(pWnd);
    // Converts the HIMETRIC size in place, with the resolution of this window's device context.
    dc.HIMETRICtoDP(&s);
  }
  return s;
}

CSize CIPicture::GetPixelSize() const {
  if (!m_pPicture) return CSize(0, 0);
  const SIZE s = m_pPicture->GetSize();
  // HIMETRIC units are hundredths of a millimetre, 2540 to the inch, so this assumes 96 pixels per
  // inch: 1270 units give 48 pixels.
  return CSize(MulDiv(s.cx, 96, 2540), MulDiv(s.cy, 96, 2540));
}

void CIPicture::Render(CDC* pDC, const CRect& rect) {
  if (m_pPicture) m_pPicture->Render(pDC, rect);
}

void CIPicture::SetFromIcon(int nIconId) {
  if (nIconId < 0) return;
  HICON icon = LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(nIconId));
  m_pPicture = CPicture::FromIcon(icon);
}

HRESULT CIPicture::SetFromBitmap(HBITMAP hBitmap) {
  std::unique_ptr<CPicture> p = CPicture::FromBitmap(hBitmap);
  if (!p) return E_FAIL;
  m_pPicture = std::move(p);
  return S_OK;
}

BOOL CIPicture::SetFromBytes(const BYTE* pData, size_t nBytes) {
  std::unique_ptr<CPicture> p = pData && nBytes ? CPicture::FromBytes(pData, nBytes) : nullptr;
  if (!p) return FALSE;
  m_pPicture = std::move(p);
  return TRUE;
}

void CIPicture::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << static_cast<LONG>(2) << static_cast<LONG>(m_pPicture ? 1 : 0);
    if (m_pPicture) {
      const std::vector<BYTE>& bytes = m_pPicture->GetFileBytes();
      const uLong n = static_cast<uLong>(bytes.size());
      // Deflate can enlarge data that does not compress, so the buffer exceeds the input: 1000
      // bytes get 256 + 1200 = 1456.
      std::vector<BYTE> packed(256 + static_cast<size_t>(SaturatedLongLong(1.2 * n)));
      uLongf c = static_cast<uLongf>(packed.size());
      // c enters as the buffer's capacity and returns as the compressed length, which is what gets
      // written.
      if (compress2(packed.data(), &c, bytes.data(), n, 9) != Z_OK) AfxThrowUserException();
      ar << static_cast<LONG>(c);
      ar.Write(packed.data(), static_cast<UINT>(c));
      ar << static_cast<LONG>(n);
    }
    model_archive::WriteZeros(ar, kPictureReservedBytes);
    return;
  }
  const LONG schema = ReadPictureLong(ar);
  if (schema != 1 && schema != 2) AfxThrowArchiveException(CArchiveException::badSchema, ar.m_strFileName);
  if (ReadPictureLong(ar) != 1) {
    m_pPicture.reset();
  } else {
    std::vector<BYTE> bytes;
    if (schema > 1) {
      const LONG c = ReadPictureLong(ar);
      // Negative lengths are refused before the casts to unsigned types, which would turn -1 into
      // a huge count.
      if (c < 0) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
      ar.CheckRemaining(static_cast<ULONGLONG>(c));
      std::vector<BYTE> packed(static_cast<size_t>(c));
      if (c > 0 && ar.Read(packed.data(), static_cast<UINT>(c)) != static_cast<UINT>(c))
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
      const LONG n = ReadPictureLong(ar);
      // the size the bytes claim is bounded before anything that large is made
      if (n > 0 && static_cast<ULONGLONG>(n) <= kMaxStoredBytes) {
        model_archive::ChargeUnpacked(ar, static_cast<ULONGLONG>(n));
        try {
          bytes.resize(static_cast<size_t>(n));
          uLongf size = static_cast<uLongf>(n);
          // The unpacked length must equal the stored one exactly. A mismatch only empties the
          // buffer and does not throw: the packed bytes are already consumed, so the archive
          // stands at the right place and the rest of the document can still be read.
          if (uncompress(bytes.data(), &size, packed.data(), static_cast<uLong>(c)) != Z_OK || size != static_cast<uLongf>(n))
            bytes.clear();
        } catch (const std::bad_alloc&) {
          bytes.clear();
        }
      }
    } else {
      const LONG n = ReadPictureLong(ar);
      if (n < 0) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
      ar.CheckRemaining(static_cast<ULONGLONG>(n));
      bytes.resize(static_cast<size_t>(n));
      if (n > 0 && ar.Read(bytes.data(), static_cast<UINT>(n)) != static_cast<UINT>(n))
        AfxThrowArchiveException(CArchiveException::endOfFile, ar.m_strFileName);
    }
    std::unique_ptr<CPicture> p = bytes.empty() ? nullptr : CPicture::FromBytes(bytes.data(), bytes.size());
    m_pPicture = std::move(p);
  }
  // Skipped for both schemas and also without a picture, so that the next object's data start
  // where the reader expects them.
  model_archive::SkipBytes(ar, kPictureReservedBytes, CArchiveException::endOfFile);
}
