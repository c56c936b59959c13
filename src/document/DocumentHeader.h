// The head of a document file read without opening the document: its signature and the preview
// picture that follows it, for the file dialogs' preview. Also the preview-picture record itself,
// which the full document writes, and the scaling of a bitmap to a preview size.
//
// The file is opened read-only through the compound-file layer (a flat file is its "Contents"
// stream). The object items before the signature are read as this layer's item records and dropped;
// items of another form fail the reading, and the file then has no preview.
#pragma once

#include "Archive.h"
#include "Geometry.h"
#include "Image.h"
#include "OleDocument.h"
#include "WinGdi.h"

namespace KXSpecial {

// The item class the head is read with, archived as "CControlItem" like the document's own item
// class. It is registered after that class, so it holds the name until a full document is read;
// the preview makes it current again before it reads.
class CControlItem : public COleClientItem {
  DECLARE_SERIAL(CControlItem)

 public:
  // Loading: the item record, then 64 reserved bytes. Storing throws CUserException.
  void Serialize(CArchive& ar) override;
};

// The reduced document: reading only.
class CKXDocument {
 public:
  CKXDocument() = default;
  CKXDocument(const CKXDocument&) = delete;
  CKXDocument& operator=(const CKXDocument&) = delete;

  // Opens the file read-only and reads its head. Throws what the storage, the archive or the record
  // raise (COleException, CArchiveException, CFileException, CUserException, std::bad_alloc).
  void OnOpenDocument(LPCTSTR lpszPathName);
  // Loading: the object items, the signature, the preview picture. Storing throws CUserException.
  void Serialize(CArchive& ar);

  CImage m_imgPreview;
};

}  // namespace KXSpecial

// The reserved block after each object item's record, in both item classes.
inline constexpr UINT kControlItemReservedBytes = 64;

// The signature's prefix shared by every format version from 2 on.
inline constexpr const WCHAR* kDocumentSignaturePrefix = u"ARVELO QUINT DOCUMENT ";
// The first version that stores a preview picture.
inline constexpr int kFirstPreviewVersion = 42;

// The preview picture of a document file, a bitmap the caller deletes; null when there is no path,
// the file is not a document of version 42 or later, or anything fails. Reports nothing.
HBITMAP ReadDocumentPreview(LPCTSTR lpszPathName);

// A new bitmap of the given size and the source's colour depth holding the source stretched (half-tone
// stretching, copy); the source stays the caller's. Null when the source cannot be inspected or a
// step fails.
HBITMAP ScaleBitmap(HBITMAP hSource, int nWidth, int nHeight);

// The size a picture takes in a display area keeping its proportions: a picture wider than high
// takes the area's width, any other its height (integer arithmetic). Empty for an empty picture.
CSize FitPreviewSize(CSize sizePicture, CSize sizeArea);

// The picture shown where there is no preview: a 32-bit bitmap of the area's size in the button-face
// colour, "No preview" (string 176) centred across it from its vertical middle down, clipped to it, in
// the dialog's font made italic, ClearType and 1.15 times as high. The caller deletes it; null on
// failure.
HBITMAP MakeNoPreviewBitmap(CSize sizeArea, HFONT hDialogFont);

// Writes or reads the preview-picture record: DWORD version (1), DWORD length, the encoded picture.
// A failing encoding or decoding throws COleException with its status code; a length beyond the
// archive's remaining bytes throws CArchiveException (endOfFile).
void SerializePreviewImage(CArchive& ar, CImage& image, const GUID& guidFormat);
// Reads the record and drops it without decoding the picture (a picture that does not decode costs
// nothing but its bytes).
void SkipPreviewImage(CArchive& ar);
