/*
 * Gets the preview picture out of a document and prepares pictures for display.
 * ReadDocumentPreview drives the reading: it opens the storage stream through the reduced
 * CKXDocument, whose Serialize passes over the object items, checks the signature and hands over
 * to SerializePreviewImage. That record is a version, a length and the encoded bytes, and
 * ReadPreviewHead serves both the decoding and the skipping reader. The bitmap functions do not
 * depend on the reading and return handles that the caller owns.
 */
#include "DocumentHeader.h"

#include <climits>
#include <cmath>
#include <memory>
#include <unordered_set>
#include <vector>

#include "DC.h"
#include "DocumentFile.h"
#include "Exceptions.h"
#include "File.h"
#include "GdiObject.h"
#include "MessageBoxes.h"
#include "Saturated.h"
#include "Storage.h"
#include "resource.h"

namespace {

// The decimal number at the start of the text (white space skipped, optional sign), as the C
// library's conversion reads it; 0 when there is none.
int LeadingNumber(CString text) {
  text.TrimLeft();
  int i = 0;
  const int n = text.GetLength();
  bool bNegative = false;
  if (i < n && (text[i] == u'+' || text[i] == u'-')) bNegative = text[i++] == u'-';
  long long v = 0;
  // Capping at INT_MAX after each digit keeps v * 10 within long long however many digits follow;
  // "42" goes 4, then 42.
  for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) v = std::min<long long>(v * 10 + (text[i] - u'0'), INT_MAX);
  return static_cast<int>(bNegative ? -v : v);
}

// Reads the version and the length of a preview record, the length checked against the archive.
DWORD ReadPreviewHead(CArchive& ar) {
  DWORD nVersion = 0, nLength = 0;
  ar >> nVersion >> nLength;  // the version is not checked: only 1 was ever written
  // Checked before the caller sizes a buffer by it, so a damaged length cannot ask for a huge
  // allocation.
  ar.CheckRemaining(nLength);
  return nLength;
}

}  // namespace

namespace KXSpecial {

IMPLEMENT_SERIAL_ALTERNATIVE(CControlItem, COleClientItem, 2 | VERSIONABLE_SCHEMA, "CControlItem")

void CControlItem::Serialize(CArchive& ar) {
  if (ar.IsStoring()) AfxThrowUserException();
  COleClientItem::Serialize(ar);
  ar.CheckRemaining(kControlItemReservedBytes);
  BYTE reserved[kControlItemReservedBytes];
  if (ar.Read(reserved, kControlItemReservedBytes) != kControlItemReservedBytes)
    AfxThrowArchiveException(CArchiveException::endOfFile);
}

void CKXDocument::OnOpenDocument(LPCTSTR lpszPathName) {
  // The name "CControlItem" stays with this class until the full document reads again.
  EnsureClassRegistered(RUNTIME_CLASS(CControlItem));
  std::unique_ptr<CStorageReader> pStorage;
  HRESULT hr = CStorageReader::Open(lpszPathName, pStorage);
  if (FAILED(hr)) AfxThrowOleException(hr);
  std::unique_ptr<CStorageStream> pStream;
  hr = pStorage->OpenStream(kDocumentStreamName, pStream);
  if (FAILED(hr)) AfxThrowOleException(hr);
  CArchive ar(pStream.get(), CArchive::load | CArchive::bNoFlushOnDelete);
  try {
    Serialize(ar);
  } catch (...) {
    // Abort closes the archive without throwing, so the exception on its way out reaches the
    // caller unchanged.
    ar.Abort();
    throw;
  }
  ar.Close();
}

void CKXDocument::Serialize(CArchive& ar) {
  if (ar.IsStoring()) AfxThrowUserException();
  // The object items come first: a count, then the item objects, read and dropped. An object may be
  // a reference to one read before: each is deleted once.
  DWORD nItems = 0;
  ar >> nItems;
  std::vector<std::unique_ptr<CObject>> items;
  std::unordered_set<CObject*> seen;
  for (DWORD i = 0; i < nItems; ++i) {
    CObject* pItem = ar.ReadObject(RUNTIME_CLASS(CControlItem));
    // The items stay alive until the function ends, since a later record may refer back to an
    // earlier object.
    if (pItem && seen.insert(pItem).second) items.emplace_back(pItem);
  }
  CString strSignature;
  ar >> strSignature;
  const CString strPrefix(kDocumentSignaturePrefix);
  if (strSignature.Left(strPrefix.GetLength()) != strPrefix) AfxThrowUserException();
  // A signature ending in 41 stops here, because no picture follows it; later numbers such as 43
  // pass.
  if (LeadingNumber(strSignature.Mid(strPrefix.GetLength())) < kFirstPreviewVersion) AfxThrowUserException();
  SerializePreviewImage(ar, m_imgPreview, Gdiplus::ImageFormatJPEG);
}

}  // namespace KXSpecial

CSize FitPreviewSize(CSize sizePicture, CSize sizeArea) {
  if (sizePicture.cx <= 0 || sizePicture.cy <= 0) return CSize(0, 0);
  const long long w = sizePicture.cx, h = sizePicture.cy;
  // A 400 x 200 picture in a 100 x 100 area gives 100 x 50; a 200 x 400 one falls through to 50 x
  // 100, and a square takes the height. The products are formed in long long so that large sides
  // do not overflow.
  if (w > h) return CSize(sizeArea.cx, static_cast<int>(h * sizeArea.cx / w));
  return CSize(static_cast<int>(w * sizeArea.cy / h), sizeArea.cy);
}

HBITMAP MakeNoPreviewBitmap(CSize sizeArea, HFONT hDialogFont) {
  if (sizeArea.cx <= 0 || sizeArea.cy <= 0) return nullptr;
  HBITMAP hBitmap = ::CreateBitmap(sizeArea.cx, sizeArea.cy, 1, 32, nullptr);
  if (hBitmap == nullptr) return nullptr;
  LOGFONT lf{};
  if (hDialogFont == nullptr || ::GetObject(hDialogFont, sizeof(lf), &lf) == 0)
    ::GetObject(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
  lf.lfItalic = TRUE;
  lf.lfQuality = CLEARTYPE_QUALITY;
  // Scaling keeps the sign, and with it the meaning of a negative height as character height: -12
  // becomes about -14.
  lf.lfHeight = SaturatedRound(lf.lfHeight * 1.15);
  CFont font;
  font.CreateFontIndirect(&lf);
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  HGDIOBJ hOldBitmap = ::SelectObject(dc.GetSafeHdc(), hBitmap);
  CFont* pOldFont = dc.SelectObject(&font);
  CRect rect(0, 0, sizeArea.cx, sizeArea.cy);
  dc.FillSolidRect(&rect, ::GetSysColor(COLOR_BTNFACE));
  dc.SetBkMode(TRANSPARENT);
  CRect text(0, sizeArea.cy / 2, sizeArea.cx, sizeArea.cy);
  dc.DrawText(LoadStringById(IDS_NO_PREVIEW), &text, DT_CENTER | DT_TOP | DT_SINGLELINE);
  // Both old objects go back before the DC and the font are destroyed; a bitmap still selected in
  // one DC cannot be selected into another.
  dc.SelectObject(pOldFont);
  ::SelectObject(dc.GetSafeHdc(), hOldBitmap);
  return hBitmap;
}

void SerializePreviewImage(CArchive& ar, CImage& image, const GUID& guidFormat) {
  if (ar.IsStoring()) {
    // The picture is encoded into memory first because its length has to be written ahead of its
    // bytes.
    CMemFile memory(64 * 1024);
    const HRESULT hr = image.Save(&memory, guidFormat);
    if (FAILED(hr)) AfxThrowOleException(hr);
    const DWORD nLength = static_cast<DWORD>(memory.GetLength());
    ar << DWORD(1) << nLength;
    ar.Write(memory.GetBuffer(), nLength);
    return;
  }
  const DWORD nLength = ReadPreviewHead(ar);
  std::vector<BYTE> bytes(nLength);
  ar.EnsureRead(bytes.data(), nLength);
  // The memory file reads straight from the vector's storage, which must therefore outlive it.
  CMemFile memory(bytes.data(), nLength);
  const HRESULT hr = image.Load(&memory);
  if (FAILED(hr)) AfxThrowOleException(hr);
}

void SkipPreviewImage(CArchive& ar) {
  DWORD nLeft = ReadPreviewHead(ar);
  BYTE buffer[4096];
  while (nLeft > 0) {
    // A 10000-byte picture goes in pieces of 4096, 4096 and 1808, so the length does not set the
    // memory used.
    const UINT n = std::min<DWORD>(nLeft, sizeof(buffer));
    ar.EnsureRead(buffer, n);
    nLeft -= n;
  }
}

HBITMAP ReadDocumentPreview(LPCTSTR lpszPathName) {
  if (lpszPathName == nullptr || *lpszPathName == 0) return nullptr;
  KXSpecial::CKXDocument document;
  try {
    document.OnOpenDocument(lpszPathName);
  } catch (const CException&) {
  } catch (const std::bad_alloc&) {
  }
  // A picture read before a failure is still the file's picture.
  return document.m_imgPreview.IsNull() ? nullptr : document.m_imgPreview.Detach();
}

HBITMAP ScaleBitmap(HBITMAP hSource, int nWidth, int nHeight) {
  BITMAP bm{};
  if (hSource == nullptr || ::GetObject(hSource, sizeof(bm), &bm) == 0) return nullptr;
  if (nWidth <= 0 || nHeight <= 0) return nullptr;
  HBITMAP hTarget = ::CreateBitmap(nWidth, nHeight, bm.bmPlanes, bm.bmBitsPixel, nullptr);
  if (hTarget == nullptr) return nullptr;
  HDC hSrc = ::CreateCompatibleDC(nullptr);
  HDC hDst = ::CreateCompatibleDC(nullptr);
  BOOL bOk = hSrc != nullptr && hDst != nullptr;
  if (bOk) {
    HGDIOBJ hOldSrc = ::SelectObject(hSrc, hSource);
    HGDIOBJ hOldDst = ::SelectObject(hDst, hTarget);
    ::SetStretchBltMode(hDst, HALFTONE);
    bOk = ::StretchBlt(hDst, 0, 0, nWidth, nHeight, hSrc, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
    ::SelectObject(hSrc, hOldSrc);
    ::SelectObject(hDst, hOldDst);
  }
  if (hSrc != nullptr) ::DeleteDC(hSrc);
  if (hDst != nullptr) ::DeleteDC(hDst);
  // A failed step leaves no half-made bitmap behind; the source has already been deselected and
  // stays as it was.
  if (!bOk) {
    ::DeleteObject(hTarget);
    return nullptr;
  }
  return hTarget;
}
