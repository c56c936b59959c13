// The head of a document file: what precedes the palettes and the bank in the archive of the
// stream "Contents", written in the current format and read in every format the program has
// written. The fields a format version lacks take their defaults; values the reader cannot use are
// refused or mapped as the document expects.
#pragma once

#include "Archive.h"
#include "CString.h"
#include "Geometry.h"
#include "Image.h"
#include "WinTypes.h"

// The stream that holds a document's archive.
inline constexpr const WCHAR* kDocumentStreamName = u"Contents";
// The printable page read where a file stored 0 x 0, in millimetres.
inline constexpr int kUnknownPrinterWidthMM = 188;
inline constexpr int kUnknownPrinterHeightMM = 269;

// The format version a signature names (compared exactly); 0 when the signature is not one of ours.
int DocumentFormatVersionOfSignature(const CString& strSignature);
// The signature written for a format version (the current one when writing).
CString DocumentSignatureOfVersion(int nVersion);

struct TDocumentFileHead {
  int nFormatVersion = 42;
  int nCompressionLevel = 0;
  int nCreatorVersion[4] = {0, 0, 0, 0};  // major, minor, revision, build; zero when absent
  BOOL bHasCreatorVersion = FALSE;
  BOOL bScreenInterface = FALSE;
  BOOL bHasStoredPageSize = FALSE;
  CSize sizeStoredPage{-1, -1};
  int nPageCount = 1;
  BOOL bMasterPageMode = FALSE;
  CSize sizePrinterPage{0, 0};  // millimetres
  int nOrientation = 1;          // 1 portrait, 2 landscape, as stored; unchanged when absent
  BOOL bHasOrientation = FALSE;
  BOOL bLocked = FALSE;
  CString strPassword;  // plain; scrambled in the file
  CString strSignature;  // as read
};

// Object items, signature, thumbnail (the picture given, as JPEG), compression level, creator
// version, screen flag, page sizes and count, master-page flag, printer page, reserved block,
// orientation and lock, in the current format. Documents written here hold no object items.
void WriteDocumentFileHead(CArchive& ar, const TDocumentFileHead& head, CImage& imgThumbnail);

// Reads the same in any format. FALSE, with the signature read in the head, when the signature is
// not one of ours (nothing more is read). Throws CArchiveException for an object item (their records
// are the framework's and are not read), a compression level outside 0..9, or bytes that run out;
// the thumbnail is skipped undecoded.
BOOL ReadDocumentFileHead(CArchive& ar, TDocumentFileHead& head);
// The same in two steps: the object items (refused when there are any), then the rest.
void ReadDocumentObjectItems(CArchive& ar);
BOOL ReadDocumentSignatureAndHead(CArchive& ar, TDocumentFileHead& head);
