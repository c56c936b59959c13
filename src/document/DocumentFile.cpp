/*
 * Converts between TDocumentFileHead and the leading bytes of a document's archive. Writing
 * produces the current layout alone; reading first turns the signature into a version number, and
 * that number then decides field by field what the archive contains. As the fields carry no tags,
 * the order of the reads must match the order of the writes, and skipping or adding one shifts
 * everything after it. ReadDocumentSignatureAndHead expects the object item count to have been
 * consumed already.
 */
#include "DocumentFile.h"

#include "DocumentHeader.h"
#include "DocumentServices.h"
#include "Exceptions.h"
#include "ModelArchive.h"
#include "TextHelpers.h"

namespace {
constexpr const WCHAR* kFirstDocumentSignature = u"DOCUMENT ARVELO QUINT";
constexpr int kHeadReservedBytes = 56;

bool IsKnownDocumentVersion(int n) { return (n >= 1 && n <= 17) || n == 19 || n == 40 || n == 41 || n == 42; }

// 0 or 1 as written; any other value reads as 0.
BOOL ReadHeadFlag(CArchive& ar) {
  DWORD n = 0;
  ar >> n;
  return n == 1;
}
}  // namespace

int DocumentFormatVersionOfSignature(const CString& strSignature) {
  if (strSignature == kFirstDocumentSignature) return 1;
  const CString prefix(kDocumentSignaturePrefix);
  // A bare prefix is refused here, so digits holds at least one character when digits[0] is read
  // below.
  if (strSignature.GetLength() <= prefix.GetLength() || strSignature.Left(prefix.GetLength()) != prefix) return 0;
  const CString digits = strSignature.Mid(prefix.GetLength());
  // Two digits at most and no leading zero, so each version has one spelling: "42" passes, "042"
  // and "07" do not.
  if (digits.GetLength() > 2 || digits[0] == u'0') return 0;
  int n = 0;
  for (int i = 0; i < digits.GetLength(); ++i) {
    if (digits[i] < u'0' || digits[i] > u'9') return 0;
    n = n * 10 + (digits[i] - u'0');
  }
  // Version 1 has its own signature, so the prefix followed by 1 is refused, as are gaps such as
  // 18.
  return n >= 2 && IsKnownDocumentVersion(n) ? n : 0;
}

CString DocumentSignatureOfVersion(int nVersion) {
  if (nVersion == 1) return CString(kFirstDocumentSignature);
  CString s;
  s.Format(u"%s%d", kDocumentSignaturePrefix, nVersion);
  return s;
}

void WriteDocumentFileHead(CArchive& ar, const TDocumentFileHead& head, CImage& imgThumbnail) {
  ar << DWORD(0);  // object items
  ar << DocumentSignatureOfVersion(CURRENT_DOCUMENT_FORMAT_VERSION);
  SerializePreviewImage(ar, imgThumbnail, Gdiplus::ImageFormatJPEG);
  ar << DWORD(head.nCompressionLevel);
  for (int n : head.nCreatorVersion) ar << DWORD(n);
  ar << DWORD(head.bScreenInterface ? 1 : 0);
  ar << DWORD(head.sizeStoredPage.cx) << DWORD(head.sizeStoredPage.cy);
  ar << DWORD(head.nPageCount) << DWORD(head.bMasterPageMode ? 1 : 0);
  ar << DWORD(head.sizePrinterPage.cx) << DWORD(head.sizePrinterPage.cy);
  model_archive::WriteZeros(ar, kHeadReservedBytes);
  ar << WORD(head.nOrientation);
  // The constant 1 is the scrambling mode, stored ahead of the text so that the reader can hand
  // the same mode to ScrambleText.
  ar << DWORD(head.bLocked ? 1 : 0) << DWORD(1) << ScrambleText(head.strPassword, 1);
}

BOOL ReadDocumentFileHead(CArchive& ar, TDocumentFileHead& head) {
  ReadDocumentObjectItems(ar);
  return ReadDocumentSignatureAndHead(ar, head);
}

void ReadDocumentObjectItems(CArchive& ar) {
  DWORD nItems = 0;
  ar >> nItems;
  if (nItems != 0) AfxThrowArchiveException(CArchiveException::badClass);
}

BOOL ReadDocumentSignatureAndHead(CArchive& ar, TDocumentFileHead& head) {
  ar >> head.strSignature;
  const int v = DocumentFormatVersionOfSignature(head.strSignature);
  if (v == 0) return FALSE;
  head.nFormatVersion = v;
  if (v >= 42) SkipPreviewImage(ar);
  head.nCompressionLevel = 0;
  if (v >= 16) {
    DWORD level = 0;
    ar >> level;
    if (level > 9) AfxThrowArchiveException(CArchiveException::badSchema);
    head.nCompressionLevel = static_cast<int>(level);
  }
  head.bHasCreatorVersion = v >= 9;
  if (head.bHasCreatorVersion) {
    for (int& n : head.nCreatorVersion) {
      DWORD d = 0;
      ar >> d;
      n = static_cast<int>(d);
    }
  }
  head.bScreenInterface = v >= 15 ? ReadHeadFlag(ar) : FALSE;
  // Versions 15 to 40 hold the page size just for screen interface documents; from 41 on it is
  // present regardless.
  head.bHasStoredPageSize = v >= 41 || (v >= 15 && head.bScreenInterface);
  if (head.bHasStoredPageSize) {
    DWORD cx = 0, cy = 0;
    ar >> cx >> cy;
    head.sizeStoredPage = CSize(static_cast<LONG>(cx), static_cast<LONG>(cy));
  }
  DWORD pages = 0;
  ar >> pages;
  head.nPageCount = static_cast<int>(pages);
  head.bMasterPageMode = ReadHeadFlag(ar);
  head.sizePrinterPage = CSize(0, 0);
  if (v >= 5) {
    DWORD cx = 0, cy = 0;
    ar >> cx >> cy;
    // Only a pair of zeros is replaced, by 188 x 269; a single zero side is kept as read.
    head.sizePrinterPage = cx == 0 && cy == 0 ? CSize(kUnknownPrinterWidthMM, kUnknownPrinterHeightMM)
                                              : CSize(static_cast<LONG>(cx), static_cast<LONG>(cy));
    model_archive::SkipBytes(ar, kHeadReservedBytes, CArchiveException::endOfFile);
  }
  head.bHasOrientation = v >= 4;
  if (head.bHasOrientation) {
    WORD orientation = 0;
    ar >> orientation;
    head.nOrientation = orientation;
  }
  head.bLocked = FALSE;
  head.strPassword.Empty();
  if (v >= 7) {
    head.bLocked = ReadHeadFlag(ar);
    DWORD mode = 0;
    CString scrambled;
    ar >> mode >> scrambled;
    head.strPassword = ScrambleText(scrambled, static_cast<int>(mode));
  }
  return TRUE;
}
